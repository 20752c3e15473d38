/*
 * Turns the cable of a report's task into named parameters of a data source and saves the station
 * pictures as files. write() looks up the task, the cable and the template, whose switches decide
 * whether the recommendation and the cable data with its stations are written. Each helper
 * collects its parameters in a map and hands them over in one call. A missing task, cable or
 * wanted recommendation ends the work early, whereas a picture that cannot be saved only turns the
 * result false and lets the rest be written.
 */
#include "reports/cableparamsgenerator.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/task.h"
#include "reports/abstractreportdatasource.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QScopedPointer>
#include <QTextDocument>

namespace {

// Codes other than 1 to 3 give an empty text. The translations are looked up under the context of
// another class; context, source text and the remark "cable design" together form the look-up key,
// so changing one of them here loses the translation.
QString designText(int code)
{
    switch (code) {
    case 1:
        return QCoreApplication::translate("Db::CableTypeRepository", "Single-core",
                                           "cable design");
    case 2:
        return QCoreApplication::translate("Db::CableTypeRepository", "Three-core", "cable design");
    case 3:
        return QCoreApplication::translate("Db::CableTypeRepository", "Three single-core",
                                           "cable design");
    default:
        return QString();
    }
}

} // namespace

// The key is also the stem of a parameter name: writeStation() appends "Title" to it.
CableParamsGenerator::CableParamsGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("CableData"), parent)
{}

QString CableParamsGenerator::pageHeaderName(const QString& name)
{
    // The ellipsis is a single character, so a name of 31 characters comes out with 28, while one
    // of exactly 30 stays whole.
    return name.size() > 30 ? name.left(27) + QChar(0x2026) : name;
}

QString CableParamsGenerator::recommendationText(const QString& text, bool forRichText)
{
    QString plain = text;
    // QTextDocument::toHtml() starts its output with this doctype. The test is case-sensitive and
    // looks at the very start, so HTML that begins in another way is handled as plain text and its
    // tags stay visible.
    if (plain.startsWith(QLatin1String("<!DOCTYPE HTML PUBLIC"))) {
        QTextDocument document;
        document.setHtml(plain);
        plain = document.toPlainText();
    }
    // Printed as rich text: an operator's "<" or "&" must not turn into markup.
    if (forRichText)
        plain = plain.toHtmlEscaped();
    // Must come after the escaping, or the brackets of the break tags would be escaped as well. It
    // runs in both modes, so line breaks become tags even when the text is not meant as rich text.
    plain.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return plain;
}

bool CableParamsGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    const Task* task = report.task();
    if (!task)
        return false;
    const QString taskComment = task->comment();
    const Cable* cable = report.cable(task->cableId());
    if (!cable)
        return false;
    // The scoped pointer owns the template and deletes it on each of the return paths below.
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());

    bool result = true;
    if (reportTemplate->recommendation()) {
        bool found = false;
        const QString text =
            report.data() ? ParameterHelper::reportText(*report.data(), &found) : QString();
        // Without report data the look-up is skipped and found stays false, so missing data and a
        // missing parameter end alike. Returning here also leaves out the cable data and the
        // stations.
        if (!found) {
            qWarning() << "[CableParamsPart]:"
                       << "reportText parameter not found in report!";
            return false;
        }
        result = writeRecommendation(dataSource, text);
    }
    if (reportTemplate->cableData()) {
        // The helper stands left of the && so that it runs even when result is already false. With
        // the operands swapped, one failure would suppress the parameters that follow. The station
        // calls below keep to the same order.
        result = writeCableData(dataSource, *cable, taskComment) && result;
        // The report shows the cable from the end the task was measured at.
        const Station* stationB = cable->stationB();
        const bool fromB =
            stationB && !task->stationId().isNull() && task->stationId() == stationB->id();
        // One flag swaps stations, switchgears and terminations together, so that they stay
        // matched: for a task measured at station B, the parameters of side "A" hold station B
        // with its switchgear and termination.
        const Station* sideA = fromB ? cable->stationB() : cable->stationA();
        const Station* sideB = fromB ? cable->stationA() : cable->stationB();
        const SwitchGear* gearA = fromB ? cable->switchgearB() : cable->switchgearA();
        const SwitchGear* gearB = fromB ? cable->switchgearA() : cable->switchgearB();
        const Terminator* endA = fromB ? cable->terminationB() : cable->terminationA();
        const Terminator* endB = fromB ? cable->terminationA() : cable->terminationB();
        // A missing station leaves out the parameters of its side, including the switchgear and
        // termination names. A missing switchgear or termination only makes its own name empty.
        if (sideA)
            result = writeStation(dataSource, *sideA, gearA ? gearA->name() : QString(),
                                  endA ? endA->name() : QString(), QStringLiteral("A")) &&
                     result;
        if (sideB)
            result = writeStation(dataSource, *sideB, gearB ? gearB->name() : QString(),
                                  endB ? endB->name() : QString(), QStringLiteral("B")) &&
                     result;
    }
    return result;
}

bool CableParamsGenerator::writeRecommendation(AbstractReportDataSource& dataSource,
                                               const QString& text) const
{
    // Only for this type are characters such as "<" and "&" escaped; other data sources get them
    // as typed.
    const bool richText = dataSource.isType(AbstractReportDataSource::TypeXml);
    dataSource.addParameter(
        {{QStringLiteral("CableRecommendation"), recommendationText(text, richText)},
         {QStringLiteral("CableRecommendationLabel"),
          tr("Recommendation", "Recommendation of cable in report")}},
        false);
    return true;
}

bool CableParamsGenerator::writeCableData(AbstractReportDataSource& dataSource, const Cable& cable,
                                          const QString& taskComment) const
{
    namespace Model = Common::Base::Model;
    // A default-constructed locale follows the application's default, so the dates below are
    // printed in its short format.
    const QLocale locale;
    // Converted first because the parameter and its label both promise an rms value.
    const QString voltage = ParameterHelper::formatValueWithPrefix(
        UnitConverter::peakToRms(cable.operationVoltage()),
        Model::ParameterHelper::cableOperatingVoltageInfo(), 7);
    // Filled by the formatting call that follows, so the map may only be built after it.
    QString lengthUnit;
    const QString length = ParameterHelper::formatValueRounded(
        cable.phaseLength(1000), Model::ParameterHelper::cableLengthInfo(), lengthUnit, 1.0, 0.0);
    // Either date may be invalid; the map then gets an empty text, so the parameter still exists.
    // The modification time is shown in local time.
    const QDateTime lastModified = cable.lastModified();
    const QDate installed = cable.installationDate();

    // A negative cable type is raised to 0 before the cast, since -1 as a 32-bit unsigned number
    // would turn into 4294967295. The headings "Station A" and "Station B" are fixed; which
    // station appears under them is decided by write() through its calls of writeStation().
    QVariantMap parameters{
        {QStringLiteral("CableType"), designText(cable.cableType())},
        {QStringLiteral("CableTypeId"), uint(qMax(0, cable.cableType()))},
        {QStringLiteral("CableNumber"), cable.cableNumber()},
        {QStringLiteral("CableLength"), length},
        {QStringLiteral("CableLengthUnit"), lengthUnit},
        {QStringLiteral("CableLengthUnitSI"), GlobalConfiguration::instance()->lengthUnitText()},
        {QStringLiteral("TaskComment"), taskComment},
        {QStringLiteral("CableComment"), cable.comment()},
        {QStringLiteral("CableLocation"), cable.location()},
        {QStringLiteral("CableOperationVoltageRms"), voltage},
        {QStringLiteral("CableLastModified"),
         lastModified.isValid() ? locale.toString(lastModified.toLocalTime(), QLocale::ShortFormat)
                                : QString()},
        {QStringLiteral("CableInstallationDate"),
         installed.isValid() ? locale.toString(installed, QLocale::ShortFormat) : QString()},
        {QStringLiteral("CableTypeLabel"), tr("Type", "Label of cable type in report")},
        {QStringLiteral("CableNumberLabel"), tr("Number", "Label of cable number in report")},
        {QStringLiteral("CableLengthLabel"), tr("Length", "Label of cable length in report")},
        {QStringLiteral("TaskCommentHeader"), tr("Comment", "Label of cable comment in report")},
        {QStringLiteral("CableCommentLabel"), tr("Comment", "Label of cable comment in report")},
        {QStringLiteral("CableLocationLabel"), tr("Location", "Label of cable location in report")},
        {QStringLiteral("CableOperationVoltageRmsLabel"),
         tr("U0 [kV rms]", "Label of cable operation voltage in report! Keep unit!")},
        {QStringLiteral("CableLastModifiedLabel"),
         tr("Last modified", "Label of cable last modified date in report")},
        {QStringLiteral("CableInstallationDateLabel"),
         tr("Installation date", "Label of cable installtion date in report")},
        {QStringLiteral("CableSectionHeader"), tr("Cable", "Headline of cable section in report")},
        {QStringLiteral("CableStationA"), tr("Station A")},
        {QStringLiteral("CableStationB"), tr("Station B")},
    };
    dataSource.addParameter(parameters, false);
    return true;
}

// The side becomes part of the parameter names: "A" gives CableStationALocation, "B" gives
// CableStationBLocation. The labels and the title carry no side, so the second call supplies them
// again with the same texts.
bool CableParamsGenerator::writeStation(AbstractReportDataSource& dataSource,
                                        const Station& station, const QString& switchGearName,
                                        const QString& terminationName, const QString& side) const
{
    bool result = true;
    QVariantMap parameters;
    // Other data sources get neither a picture file nor an ImageFile parameter.
    if (dataSource.isType(AbstractReportDataSource::TypeXml)) {
        // The side in the file name keeps the pictures of the two stations apart.
        const QString path = imageFilePath(dataSource.filePath(), QStringLiteral("Station") + side,
                                           QStringLiteral("jpg"));
        // Saving fails for a null image too, not just for a path that cannot be written. The texts
        // of the station are still added afterwards.
        if (!station.image().save(path, "JPG")) {
            qWarning() << "[CableParamsPart]:"
                       << "Can't save station" << side << "image file to path:" << path;
            result = false;
        }
        // Added whether or not the picture was saved; a failure shows only in the return value.
        parameters.insert(QStringLiteral("CableStation%1ImageFile").arg(side), path);
    }
    const QString name = station.name();
    parameters.insert(QStringLiteral("CableStation%1LocationForPageHeader").arg(side),
                      pageHeaderName(name));
    parameters.insert(QStringLiteral("CableStation%1Location").arg(side), name);
    parameters.insert(QStringLiteral("CableStation%1Description").arg(side), station.description());
    parameters.insert(QStringLiteral("CableStation%1SwitchGear").arg(side), switchGearName);
    parameters.insert(QStringLiteral("CableStation%1Terminator").arg(side), terminationName);
    parameters.insert(QStringLiteral("CableStationDescriptionLabel"),
                      tr("Manufacturer", "Label of station manufacturer in report"));
    // Taken from the translations of a dialog, so the source text has to match the one used there.
    parameters.insert(QStringLiteral("CableStationSwitchGearLabel"),
                      QCoreApplication::translate("CableTypeEditorDialog", "Insulation"));
    parameters.insert(QStringLiteral("CableStationTerminatorLabel"),
                      tr("Termination", "Label of station termination in report"));
    parameters.insert(key() + QStringLiteral("Title"),
                      tr("Stations", "Header of station overview in report"));
    dataSource.addParameter(parameters, false);
    return result;
}
