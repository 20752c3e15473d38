/*
 * Writes a report section of time plots that its caller describes with names and callbacks. write
 * walks the task's measurements and their phases, lets the section choose and render each picture,
 * and collects one row per rendered picture before it hands table and header to the data source. A
 * render callback can load its curves with collectPoints and join their spans with shownSpan;
 * durationText turns the resulting span into the last cell.
 */
#include "reports/timeplotsection.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/displaytexts.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "processing/kernels/floatdatakernel.h"
#include "reports/abstractreportdatasource.h"
#include "reports/abstractreportgenerator.h"
#include "reports/iectablegenerator.h"
#include "reports/report.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace TimePlotSection {

namespace {

constexpr int OperatingMode = 3;
constexpr int DeviceOrigin = 2;

} // namespace

// Returns true when there is nothing to write, and false only when the report has no task or the
// task has no data. A picture that fails to render costs its row, not the section.
bool write(const Section& section, AbstractReportDataSource& dataSource, Report& report,
           bool templateSwitch)
{
    if (dataSource.isType(AbstractReportDataSource::TypeCsv) || !templateSwitch)
        return true;
    Task* task = report.task();
    if (!task)
        return false;
    if (!task->data()) {
        qDebug() << section.tag << section.function << "taskDataPtr is 0!";
        return false;
    }
    // The cable-database export has no folder for pictures: they would land in the process's
    // working folder, and without pictures there are no rows.
    if (!dataSource.isType(AbstractReportDataSource::TypeXml))
        return true;

    GlobalConfiguration* config = GlobalConfiguration::instance();
    QList<QVariantList> rows;
    for (Measurement* measurement : task->measurementList({7, 4, 5})) {
        if (!measurement || !measurement->data() || !section.isMarked(*measurement))
            continue;
        const int mode = IecTableGenerator::modeOf(
            measurement->parameterValue(ManagedDeviceUuid(), OperatingMode, -1, -1));
        // Sorted so that the rows and picture numbers of a measurement run by ascending phase.
        QList<int> phases = measurement->data()->phaseIds().values();
        std::sort(phases.begin(), phases.end());
        for (int phase : qAsConst(phases)) {
            if (!section.isPlottable(*measurement, phase))
                continue;
            // The number is the count of rows so far plus one, so it runs on across measurements.
            // With the pattern VWD_%1_L%2, no rows yet and phase 2, the name is VWD_1_L2; if that
            // renders, phase 3 gets VWD_2_L3. A failed render leaves its number to the next
            // picture.
            const QString path = AbstractReportGenerator::imageFilePath(
                dataSource.filePath(), section.imagePattern.arg(rows.size() + 1).arg(phase),
                QStringLiteral("png"));
            Timespan shown;
            if (!section.render(path, measurement, phase, shown))
                continue;
            // The cells must stay in the order of the columns passed to addTable below.
            rows.append(
                {report.uuid().toString(),
                 QLocale().toString(measurement->createdAt().toLocalTime(), QLocale::ShortFormat),
                 operationModeText(mode, true), config->phaseName(phase),
                 QFileInfo(path).absoluteFilePath(), durationText(shown)});
        }
    }
    if (rows.isEmpty())
        return true;
    dataSource.addTable({{4, QStringLiteral("ReportUuid")},
                         {4, QStringLiteral("CreatedAt")},
                         {4, QStringLiteral("OperationMode")},
                         {4, QStringLiteral("Phase")},
                         {4, QStringLiteral("PlotImageFile")},
                         {4, QStringLiteral("Duration")}},
                        rows, section.key + QStringLiteral("DS"));
    // The names derive from the section key: Vwd gives VwdDS for the table and VwdHeader and
    // VwdTitle here, both with the same text.
    dataSource.addParameter({{section.key + QStringLiteral("Header"), section.header},
                             {section.key + QStringLiteral("Title"), section.header}},
                            false);
    return true;
}

QVector<QPointF> collectPoints(Measurement* measurement, int phase, int semantic, Timespan& span)
{
    QVector<QPointF> points;
    const QSharedPointer<Data> data = measurement ? measurement->data() : nullptr;
    if (!data)
        return points;
    QList<AbstractChannel*> channels = data->findChannels(DeviceOrigin, semantic, -1);
    // Points are appended channel by channel and not sorted by time, so the channel ids decide
    // their order.
    std::sort(channels.begin(), channels.end(),
              [](const AbstractChannel* a, const AbstractChannel* b) {
                  return a->key().id < b->key().id;
              });
    const double largest = std::numeric_limits<double>::max();
    const Timespan everything(-largest, largest);
    for (AbstractChannel* channel : qAsConst(channels)) {
        auto* samples = dynamic_cast<FloatChannel*>(channel);
        if (!samples || samples->channelInfo().phaseId != phase)
            continue;
        samples->read(everything);
        points += FloatDataKernel().extract(*samples, everything);
        samples->free(everything);
    }
    for (const QPointF& point : qAsConst(points)) {
        const double x = point.x();
        // A null span starts at the first point's time. A span that arrives with a value is
        // widened, not reset, and a series without points leaves it as it was.
        if (span.isNull()) {
            span = Timespan(x, x);
            continue;
        }
        if (x < span.begin())
            span.setBegin(x, true);
        if (x > span.end())
            span.setEnd(x, true);
    }
    return points;
}

Timespan shownSpan(const Timespan& first, const Timespan& second)
{
    if (first.isNull())
        return second;
    if (second.isNull())
        return first;
    // Spans of 0 to 60 and -5 to 50 give -5 to 60.
    Timespan shown = first;
    shown.setEnd(std::max(first.end(), second.end()), true);
    shown.setBegin(std::min(first.begin(), second.begin()), true);
    return shown;
}

QString durationText(const Timespan& span)
{
    const double seconds = span.isNull() ? 0.0 : span.length();
    // llround takes halves away from zero: 5430 s are 90.5 minutes, become 91 and read 1:31. 90000
    // s give 25:00, and a null or non-finite length gives 0:00.
    const long long minutes = std::isfinite(seconds) ? std::llround(seconds / 60.0) : 0;
    return QStringLiteral("%1:%2 %3")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(QCoreApplication::translate("ControlWidget", "hr."));
}

} // namespace TimePlotSection
