/*
 * Collects the facts that hold for the whole report and hands them to the data source as named
 * parameters, followed by the template's free texts as a table. The data source's type decides
 * which names are set: the XML type gets the logo, the address and the text blocks, the CSV type
 * only the tester, dates and version with their labels. Tester and measurement date come from the
 * report's task, the rest from the template, the configuration and the clock.
 */
#include "reports/commongenerator.h"

#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "reports/abstractreportdatasource.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"

#include <QDateTime>
#include <QDebug>
#include <QLocale>
#include <QPixmap>
#include <QScopedPointer>

CommonGenerator::CommonGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("CustomText"), parent)
{}

bool CommonGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    QString tester;
    QDateTime createdAt;
    // Without a task the tester stays empty and the date invalid, which is shown as "Unknown"
    // below.
    if (const Task* task = report.task()) {
        tester = task->tester();
        createdAt = task->entity().createdAt();
    }
    // The default locale decides how both dates are written, so their format can differ between
    // installations.
    const QLocale locale;
    const QString measurementDate =
        createdAt.isValid() ? locale.toString(createdAt, QLocale::ShortFormat) : tr("Unknown");
    const QString currentDate = locale.toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
    const QString version = GlobalConfiguration::instance()->version();
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());

    QVariantMap parameters;
    if (dataSource.isType(AbstractReportDataSource::TypeXml)) {
        // The logo is written as a picture file of its own, because the parameter carries only its
        // path.
        const QString logoPath = imageFilePath(dataSource.filePath(), QStringLiteral("ReportLogo"),
                                               QStringLiteral("PNG"));
        if (!reportTemplate->logo().save(logoPath, "PNG"))
            qWarning() << "[CommonPart]:"
                       << "Report Logo saving failed!";
        parameters.insert(QStringLiteral("CommonLogoFile"), logoPath);
        const QString address = reportTemplate->address();
        if (address.isEmpty())
            qWarning() << "[CommonPart]:"
                       << "Report Address is empty!";
        parameters.insert(QStringLiteral("CommonStreetAddress"), address);
        parameters.insert(QStringLiteral("CommonTester"), tester);
        parameters.insert(QStringLiteral("CurrentDate"), currentDate);
        parameters.insert(QStringLiteral("CurrentDateLabel"), tr("Date"));
        parameters.insert(QStringLiteral("SwVersion"), version);
        parameters.insert(QStringLiteral("SwVersionLabel"), tr("SW-Version"));
        parameters.insert(QStringLiteral("MeasurementsHeader"),
                          tr("Measurements", "Headline of measurements in report"));
        parameters.insert(QStringLiteral("MeasurementDateLabel"), tr("Date"));
        parameters.insert(QStringLiteral("MeasurementDate"), measurementDate);
    } else if (dataSource.isType(AbstractReportDataSource::TypeCsv)) {
        // These names have to match the ones CsvDataSource::write() looks up, where each label is
        // paired with its value on one line. The tester's label is set only here.
        parameters.insert(QStringLiteral("CommonTester"), tester);
        parameters.insert(QStringLiteral("CommonTesterLabel"), tr("Tester"));
        parameters.insert(QStringLiteral("CurrentDate"), currentDate);
        parameters.insert(QStringLiteral("CurrentDateLabel"), tr("Date"));
        parameters.insert(QStringLiteral("SwVersion"), version);
        parameters.insert(QStringLiteral("SwVersionLabel"), tr("SW-Version"));
        parameters.insert(QStringLiteral("MeasurementDateLabel"), tr("Date"));
        parameters.insert(QStringLiteral("MeasurementDate"), measurementDate);
    }
    // For a data source of neither type the map is still empty at this point.
    dataSource.addParameter(parameters, false);

    if (dataSource.isType(AbstractReportDataSource::TypeXml)) {
        QList<QVariantList> rows;
        for (const ReportTemplate::TextBlock& block : reportTemplate->customTexts()) {
            // Index 0 is the headline, index 1 the body and index 2 the switch that decides
            // whether the block is printed.
            if (!block.value(2).toBool())
                continue;
            // The layout prints the body as rich text: operator text must reach it as typed.
            QString body = block.value(1).toString().toHtmlEscaped();
            // Must come after the escaping, or the inserted tags would be escaped themselves. A
            // body of "a<b", a line break and "c" becomes "a&lt;b<br>c".
            body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            rows.append({block.value(0).toString(), body});
        }
        // With no block switched on, no table is added at all.
        if (!rows.isEmpty())
            dataSource.addTable({{4, QStringLiteral("Headline")}, {4, QStringLiteral("Body")}},
                                rows, key() + QStringLiteral("DS"));
    }
    return true;
}
