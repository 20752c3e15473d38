/*
 * Reports the latest calibration of each phase the template selects, as a picture of the curve
 * around the calibration pulses and a table row with cable length, velocity and charge. For each
 * measurement write pairs the event channels with the PD channels and works through each pair in a
 * fixed order: the events are read first, displayTimespan derives the shown span from them, the
 * curve is read for that span, and the picture and row are made before the channel data is freed.
 * A phase whose data or channels are missing is skipped with a warning.
 */
#include "reports/calibrationgenerator.h"

#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/uuidtext.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "reports/abstractreportdatasource.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "viewmodels/pdeventchannelview.h"

#include <QDebug>
#include <QFileInfo>
#include <QMap>
#include <QScopedPointer>

#include <algorithm>
#include <limits>

namespace {

const char* const Tag = "[CalibrationGenerator]:";

constexpr int PdSemantic = 10002;
constexpr int PdEventSemantic = 10001;
constexpr int NominalChargeSemantic = 14;
constexpr int DeviceOrigin = 2;
constexpr int AllPhases = 1000;

// The device channels of the semantic in any phase, earliest registered first.
// The device channels of the phase, in id order; those of any phase when the measurement has
// none of it. A calibration that covers several phases pairs each phase's curve with that
// phase's events only, never with another phase's.
QList<const AbstractChannel*> deviceChannels(const Data& data, int semantic, int phase)
{
    QList<const AbstractChannel*> channels = data.findChannels(DeviceOrigin, semantic, phase);
    if (channels.isEmpty())
        channels = data.findChannels(DeviceOrigin, semantic, -1);
    std::sort(channels.begin(), channels.end(),
              [](const AbstractChannel* a, const AbstractChannel* b) {
                  return a->key().id < b->key().id;
              });
    return channels;
}

} // namespace

CalibrationGenerator::CalibrationGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("CableCalibration"), parent)
{}

// Takes the stretch common to the events, from the latest first pulse to the earliest second
// pulse, and then widens it. Events at 10 and 50 and at 12 and 48 give 12 to 48, and a quarter of
// 36 on each side makes it 3 to 57.
Timespan CalibrationGenerator::displayTimespan(const QList<PdEventData>& events,
                                               const Timespan& pdTimespan)
{
    const double largest = std::numeric_limits<double>::max();
    Timespan span(-largest, largest);
    if (events.isEmpty()) {
        span = pdTimespan;
    } else {
        for (const PdEventData& event : events) {
            // The two times of an event may come in either order, so the smaller one bounds the
            // begin and the larger one the end.
            const double t1 = event.time();
            const double t2 = event.secondTime();
            span.setBegin(std::max(std::min(t1, t2), span.begin()), true);
            span.setEnd(std::min(std::max(t1, t2), span.end()), true);
        }
    }
    // Taken before either edge moves. Read again after the begin had moved, the length 36 would be
    // 45 and the end would be pushed out too far.
    const double length = span.length();
    span.setBegin(span.begin() - 0.25 * length, true);
    span.setEnd(span.end() + 0.25 * length, true);
    return span;
}

// False means that the report has no task; having no calibration to show counts as success.
bool CalibrationGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    Task* task = report.task();
    if (!task)
        return false;
    const QHash<int, Measurement*> calibrations = task->latestMeasurementsPerPhase(
        [](const Measurement* m) { return m->semantic() == 2 || m->semantic() == 3; });

    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    QList<int> candidates = GlobalConfiguration::phaseList(false, false);
    candidates.append(AllPhases);
    // Rows follow the phase ids in ascending order.
    QMap<int, Measurement*> selected;
    for (int phase : qAsConst(candidates)) {
        // Without a template no phase passes this test, and the section is left out as if none had
        // been selected.
        if (reportTemplate && reportTemplate->phaseCalibration(phase) &&
            calibrations.contains(phase))
            selected.insert(phase, calibrations.value(phase));
    }
    // Must stay ahead of addParameter, or a report without calibrations would get the heading and
    // an empty table.
    if (selected.isEmpty())
        return true;

    const QString header = tr("Calibration", "Header of calibration plots in report");
    // Set before the measurements are checked, so heading and table are written even if every
    // phase is skipped below.
    dataSource.addParameter(
        {{QStringLiteral("CalibrationHeader"), header}, {key() + QStringLiteral("Title"), header}},
        false);

    const bool xml = dataSource.isType(AbstractReportDataSource::TypeXml);
    const bool csv = dataSource.isType(AbstractReportDataSource::TypeCsv);
    QList<ReportDataColumn> columns;
    // The order and number of columns must match the rows appended below: twelve values for XML,
    // four for CSV.
    if (xml)
        columns = {{4, QStringLiteral("ReportUuid")},
                   {4, QStringLiteral("MeasurementUuid")},
                   {4, QStringLiteral("DeviceUuid")},
                   {3, QStringLiteral("PhaseId")},
                   {4, QStringLiteral("PhaseLabel")},
                   {4, QStringLiteral("PlotImageFile")},
                   {4, QStringLiteral("CableLengthLabel")},
                   {4, QStringLiteral("CableLength")},
                   {4, QStringLiteral("CableVelocityLabel")},
                   {4, QStringLiteral("CableVelocity")},
                   {4, QStringLiteral("CableNominalChargeLabel")},
                   {3, QStringLiteral("CableNominalCharge")}};
    else if (csv)
        columns = {{4, tr("Phase")}, {4, tr("Cable length")}, {4, tr("v/2")}, {3, tr("Charge")}};

    GlobalConfiguration* config = GlobalConfiguration::instance();
    const double largest = std::numeric_limits<double>::max();
    const Timespan everything(-largest, largest);
    QList<QVariantList> rows;
    for (auto it = selected.cbegin(); it != selected.cend(); ++it) {
        const int phase = it.key();
        Measurement* measurement = it.value();
        if (!measurement) {
            qWarning() << Tag << "Measurement is empty in report " + config->phaseName(phase);
            continue;
        }
        const QSharedPointer<Data> data = measurement->data();
        const QString uuid = uuidToText(measurement->entityId());
        if (!data) {
            qWarning() << Tag << "Datapointer of measurement is empty in report" << uuid;
            continue;
        }
        const QList<const AbstractChannel*> pdChannels = deviceChannels(*data, PdSemantic, phase);
        if (pdChannels.isEmpty()) {
            qWarning() << Tag << "Calibration PD channel not found in report" << uuid;
            continue;
        }
        const QList<const AbstractChannel*> eventChannels =
            deviceChannels(*data, PdEventSemantic, phase);
        if (eventChannels.isEmpty()) {
            qWarning() << Tag << "Calibration PD events channel not found in report" << uuid;
            continue;
        }
        // Keys are kept instead of channel pointers, because the loops below read and free channel
        // data and fetch data() anew after each read; the channel is then looked up by its key.
        QList<ChannelKey> pdKeys;
        for (const AbstractChannel* channel : pdChannels)
            pdKeys.append(channel->key());
        QList<ChannelKey> eventKeys;
        for (const AbstractChannel* channel : eventChannels)
            eventKeys.append(channel->key());

        // For XML, two event channels and three PD channels give six pictures and six rows.
        for (const ChannelKey& eventKey : qAsConst(eventKeys)) {
            // Queued from the worker, the read and refresh jobs run at once inside the calls:
            // the view holds the channel's events when they return.
            measurement->readChannel(eventKey, everything);
            QSharedPointer<AbstractChannelView> view = createChannelView(measurement, eventKey);
            // A view of another type leaves events empty, and displayTimespan then falls back to
            // the span of the PD curve.
            const auto* eventView = qobject_cast<const PdEventChannelView*>(view.data());
            const QList<PdEventData> events =
                eventView ? eventView->events() : QList<PdEventData>();
            for (const ChannelKey& pdKey : qAsConst(pdKeys)) {
                // A PD channel that is not found is replaced by a default Timespan, which matters
                // only when there are no events either.
                const QSharedPointer<Data> current = measurement->data();
                const AbstractChannelPtr pdChannel = current ? current->channel(pdKey) : nullptr;
                const Timespan span =
                    displayTimespan(events, pdChannel ? pdChannel->timespan() : Timespan());
                measurement->readChannel(pdKey, span);
                const QSharedPointer<Data> loaded = measurement->data();
                const double storedCharge =
                    ParameterHelper::nominalCharge(*loaded, pdKey.deviceUuid, phase);
                const QString lengthText =
                    UnitConverter::lengthText(ParameterHelper::cableLength(*loaded, phase));
                const QString velocityText =
                    UnitConverter::velocityText(ParameterHelper::cableVelocity(*loaded, phase));
                if (xml) {
                    double charge = storedCharge;
                    // Written as a negated test so that NaN, as well as zero and negative values,
                    // leads to the lookup by semantic.
                    if (!(charge > 0.0))
                        charge =
                            findParameter(DeviceOrigin, measurement, NominalChargeSemantic, phase)
                                .value.toDouble();
                    // Phase and both channel ids go into the name so that pairs do not overwrite
                    // each other's picture: phase 1 with channels 7 and 9 gives
                    // CalibrationPhase1Channel7EventChannel9.
                    const QString path =
                        imageFilePath(dataSource.filePath(),
                                      QStringLiteral("CalibrationPhase%1Channel%2EventChannel%3")
                                          .arg(phase)
                                          .arg(pdKey.id)
                                          .arg(eventKey.id),
                                      QStringLiteral("png"));
                    renderScopePlot(path, measurement, pdKey, eventKey, span, false);
                    // The row holds the bare file name, without the folder the picture was written
                    // to.
                    rows.append({report.uuid().toString(), uuidToText(pdKey.containerUuid),
                                 uuidToText(pdKey.deviceUuid), phase, config->phaseName(phase),
                                 QFileInfo(path).fileName(), tr("Cable length"), lengthText,
                                 tr("v/2"), velocityText, tr("Charge"),
                                 UnitConverter::chargeText(charge)});
                } else if (csv) {
                    rows.append({config->phaseName(phase), lengthText, velocityText,
                                 UnitConverter::chargeText(storedCharge)});
                } else {
                    rows.append(QVariantList());
                }
                // Has to follow the picture and the row. The events were taken into a list of
                // their own above, so the next PD channel can still use them.
                measurement->freeChannelData();
            }
            view.clear();
        }
    }
    dataSource.addTable(columns, rows, key() + QStringLiteral("DS"));
    return true;
}
