/*
 * Finds one stretch of measured data per row of the template's charge-voltage table and selected
 * phase, has it drawn as a picture and lists the pictures in a report table. write() works out the
 * voltage band of a row and passes it to findTimespan(), which first collects the stretches whose
 * voltage amplitude fits and then ranks them by their charge or their start. The chosen stretch
 * comes back as a measurement and a time span, and write() loads its channels, renders them and
 * frees the data again. Pictures are made only for data sources of the XML type.
 */
#include "reports/chargevoltagegenerator.h"

#include "cables/cable.h"
#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "plots/siprefixhelper.h"
#include "processing/kernels/findkernel.h"
#include "processing/kernels/maxamplitudekernel.h"
#include "reports/abstractreportdatasource.h"
#include "reports/iectablegenerator.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"

#include <QDebug>
#include <QScopedPointer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const Tag = "[ChargeVoltageGenerator]:";

// Channel semantics.
constexpr int RawVoltage = 3;
constexpr int Charge = 10000;
constexpr int Voltage = 10004;
constexpr int VoltageAmplitude = 10005;
// Parameter semantics.
constexpr int OperatingMode = 3;
constexpr int CurrentTestVoltage = 5;
constexpr int Frequency = 15;
constexpr int PdExtinctionVoltage = 24;
constexpr int PdInceptionVoltage = 29;

constexpr int DeviceOrigin = 2;
constexpr int AnyOrigin = 3;
// Half width of the voltage band around a level, in multiples of Uo. With Uo = 10000 V and a
// factor of 1.0 the band runs from 9490 V to 10510 V.
constexpr double FactorDelta = 0.051;
// The two markers stand in for a factor in the template row and for both voltage bounds in
// findTimespan(). They must stay negative: write() skips levels whose band reaches below zero, so
// a real bound cannot be mistaken for a marker.
constexpr double PdivMarker = -2.0;
constexpr double PdevMarker = -3.0;
// Used for both the scaling and the unit symbol in voltageText(); the two must agree, or the
// number and its unit would differ.
constexpr int KiloPrefix = 7;

bool isSinusoidal(int mode)
{
    return mode == 3 || mode == 6 || mode == 7;
}

// Sorts its own copy by channel id, so that taking the first channel gives the lowest id whatever
// order the search returned. As a template it serves lists of const and of non-const channels.
template <typename ChannelT> QList<ChannelT*> byId(QList<ChannelT*> channels)
{
    std::sort(channels.begin(), channels.end(),
              [](const ChannelT* a, const ChannelT* b) { return a->key().id < b->key().id; });
    return channels;
}

// The channel of the semantic in the phase; when the measurement has none there, the first of
// any phase.
const AbstractChannel* pictureChannel(const Data& data, int semantic, int phase)
{
    // Unlike findTimespan(), which asks for DeviceOrigin, the picture accepts channels of any
    // origin.
    QList<const AbstractChannel*> ofPhase = byId(data.findChannels(AnyOrigin, semantic, phase));
    if (!ofPhase.isEmpty())
        return ofPhase.first();
    QList<const AbstractChannel*> any = byId(data.findChannels(AnyOrigin, semantic, -1));
    return any.isEmpty() ? nullptr : any.first();
}

// How far the charge of the measurement extends: the charge channel holds only what has been
// derived of its raw charge so far (nothing when the measurement was loaded from its files), so
// the raw charge's extent counts where there is one.
Timespan chargeExtent(const Data& data, const AbstractChannel& charge)
{
    // A missing or empty raw channel falls back to the extent of the charge channel itself.
    const FloatChannel* raw = data.chargeRawChannel(charge.key(), charge.channelInfo().phaseId);
    return raw && !raw->isEmpty() ? raw->timespan() : charge.timespan();
}

// Takes a peak voltage and passes the factor 1/sqrt(2) along, the ratio of RMS to peak for a sine:
// 14142 V peak stands for 10000 V RMS.
QString voltageText(double peak)
{
    // Written as a negated comparison so that NaN gives an empty text too, as do zero and the
    // negative voltage of a marker row without a result.
    if (!(peak > 0.0))
        return QString();
    return ParameterHelper::formatValueScaledWithPrefix(
               peak, Common::Base::Model::ParameterHelper::testVoltageInfo(), 1.0 / std::sqrt(2.0),
               KiloPrefix) +
           SiPrefixHelper::symbol(KiloPrefix) + QStringLiteral("V");
}

} // namespace

ChargeVoltageGenerator::ChargeVoltageGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("ChargeVoltage"), parent)
{}

// Searches all measurements for the one best stretch of the phase. The best value so far is kept
// across the loop, so measurements compete with each other. When nothing fits, the result has a
// null measurement, which callers must check before they use the time span.
ChargeVoltageGenerator::SearchResult
ChargeVoltageGenerator::findTimespan(const QList<Measurement*>& measurements, double lower,
                                     double upper, int phase) const
{
    // Both bounds have to carry the same marker.
    const bool markerMode = (lower == PdivMarker && upper == PdivMarker) ||
                            (lower == PdevMarker && upper == PdevMarker);
    if (markerMode) {
        // The marker search has no level to meet, so the band is opened to take in practically
        // every amplitude above zero; the stretches are then told apart by their start alone.
        lower = 0.0;
        upper = 1e14;
    }
    const double largest = std::numeric_limits<double>::max();
    SearchResult best;
    // The start lies at the lowest possible time, so in marker mode the first candidate already
    // counts as later than this.
    best.timespan = Timespan(-largest, largest);
    // A stretch must exceed this value to win: in level mode one whose charge maximum is 0 is not
    // chosen, and of two equal maxima the one met first stays.
    double bestValue = 0.0;
    // Extent of the charge belonging to the current best stretch. It is set together with the best
    // result and limits the final time span.
    Timespan reference(-largest, largest);

    for (Measurement* measurement : measurements) {
        const QSharedPointer<Data> data = measurement ? measurement->data() : nullptr;
        if (!data)
            continue;
        // A measurement of other phases has neither test voltage nor frequency for this one.
        if (qAsConst(*data).findChannels(DeviceOrigin, RawVoltage, phase).isEmpty())
            continue;
        // A measurement without the parameter says nothing about its source: not sinusoidal.
        bool sine = false;
        bool found = false;
        const ParameterValue mode = findParameter(1, measurement, OperatingMode, -1, &found);
        if (found && mode.value.isValid())
            sine = isSinusoidal(IecTableGenerator::modeOf(mode.value));

        double frequency = 0.0;
        const ParameterValue f =
            findChannelParameter(measurement, RawVoltage, phase, Frequency, &found);
        if (!found) {
            qWarning() << Tag << "No frequency detected in measurement!";
        } else {
            // A frequency that is present but cannot be read as a number is taken as 0.1, which
            // gives a period of 10 s.
            bool ok = false;
            frequency = f.value.toDouble(&ok);
            if (!ok)
                frequency = 0.1;
        }
        // Selects how fitting stretches are found. The band search can return parts of a chunk;
        // the other way measures the amplitude over one period and takes or drops the chunk as a
        // whole.
        const bool bandSearch = sine || frequency <= 0.0;

        QList<Timespan> candidates;
        for (AbstractChannel* channel :
             byId(data->findChannels(DeviceOrigin, VoltageAmplitude, phase))) {
            auto* amplitude = dynamic_cast<FloatChannel*>(channel);
            if (!amplitude)
                continue;
            // The amplitude is loaded chunk by chunk, and each chunk that was read is freed before
            // the next one is loaded, so a long measurement does not have to fit into memory at
            // once. A chunk that cannot be read is skipped and needs no free().
            for (const Timespan& chunk : amplitude->chunkTimespans()) {
                if (!amplitude->read(chunk)) {
                    qWarning() << Tag << "Can't load voltage amplitude data of" << chunk;
                    continue;
                }
                if (bandSearch) {
                    candidates += FindKernel().findIntervals(
                        *amplitude, chunk, FindKernel::MagnitudeWindow, float(lower), float(upper));
                } else {
                    // Only the first period of the chunk is judged. At 0.1 Hz and a chunk starting
                    // at 20 s this is the stretch from 20 s to 30 s.
                    Timespan period = chunk;
                    period.setEnd(chunk.begin() + 1.0 / frequency, true);
                    const double m = MaxAmplitudeKernel().maxAmplitude(*amplitude, period);
                    // Both limits are exclusive, so a chunk with amplitude 0 does not pass even in
                    // the open band of the marker search.
                    if (lower < m && m < upper)
                        candidates.append(chunk);
                }
                amplitude->free(chunk);
            }
            amplitude->freeCache(true);
        }
        if (candidates.isEmpty())
            continue;

        // Only the charge channel with the lowest id is ranked. If there is none, or it is not a
        // FloatChannel, this measurement adds no result.
        const QList<AbstractChannel*> charges =
            byId(data->findChannels(DeviceOrigin, Charge, phase));
        auto* charge = charges.isEmpty() ? nullptr : dynamic_cast<FloatChannel*>(charges.first());
        if (charge) {
            for (const Timespan& candidate : qAsConst(candidates)) {
                // The charge is kept in memory only: the read job derives it again from the raw
                // charge, as a measurement loaded from its files has none yet and data that no
                // view shows may have been released.
                measurement->readChannel(charge->key(), candidate);
                if (!charge->read(candidate)) {
                    qWarning() << Tag << "Can't load charge data of" << candidate;
                    continue;
                }
                bool better = false;
                double value = 0.0;
                if (markerMode) {
                    // Latest start wins; the charge itself is not compared, though it must still
                    // be readable for the candidate to count.
                    better = candidate.begin() > best.timespan.begin();
                } else {
                    value = MaxAmplitudeKernel().maxAmplitude(*charge, candidate);
                    better = value > bestValue;
                }
                // The maximum is already held as a plain number, so the data can go before the
                // comparison.
                charge->free(candidate);
                if (better) {
                    best.measurement = measurement;
                    best.timespan = candidate;
                    bestValue = value;
                    reference = chargeExtent(*data, *charge);
                }
            }
            charge->freeCache(true);
        }

        if (bandSearch && best.measurement) {
            // Cuts the stretch to one period around its centre and shifts it to stay inside the
            // recorded charge. At 50 Hz the period is 0.02 s: a stretch from 1.00 to 1.10 s gives
            // 1.04 to 1.06 s, but if the charge ends at 1.055 s the span becomes 1.035 to 1.055 s.
            // A charge shorter than one period is taken whole.
            const double width = 1.0 / frequency;
            const double half = 0.5 / frequency;
            const double centre = best.timespan.center();
            const double left = centre - half;
            const double right = centre + half;
            if (reference.begin() > left && reference.length() > width)
                best.timespan = Timespan(reference.begin(), reference.begin() + width);
            else if (right > reference.end() && reference.length() > width)
                best.timespan = Timespan(reference.end() - width, reference.end());
            else if (width > reference.length())
                best.timespan = reference;
            else
                best.timespan = Timespan(left, right);
        }
    }
    return best;
}

// Returns false only when the report has no task or its cable is not found. A section with nothing
// to show, or a picture that could not be made, still counts as success.
bool ChargeVoltageGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    if (dataSource.isType(AbstractReportDataSource::TypeCsv))
        return true;
    Task* task = report.task();
    if (!task)
        return false;
    // The template object is deleted when this method ends; the rows are taken as a list of their
    // own.
    QScopedPointer<ReportTemplate> reportTemplate(report.getTemplate());
    const QList<ReportTemplate::Row> templateRows =
        reportTemplate ? reportTemplate->chargeVoltageTable() : QList<ReportTemplate::Row>();
    if (templateRows.isEmpty())
        return true;
    Cable* cable = report.cable(task->cableId());
    if (!cable) {
        qWarning() << Tag << "Cable not found in report";
        return false;
    }
    const double uo = cable->operationVoltage();

    const QString header = tr("Q(t)/U(t)", "Header of charge voltage plots in report");
    // Added before the check for the data source type, so the headings and the "not found" texts
    // are there even when the table stays empty.
    dataSource.addParameter({{QStringLiteral("ChargeVoltageHeader"), header},
                             {key() + QStringLiteral("Title"), header},
                             {QStringLiteral("NoChargeVoltagePlot"), tr("No Q(t)/U(t) Plot found")},
                             {QStringLiteral("NoChargeVoltagePdivPlot"), tr("No PDIV found")},
                             {QStringLiteral("NoChargeVoltagePdevPlot"), tr("No PDEV found")}},
                            false);

    const QList<ReportDataColumn> columns = {
        {4, QStringLiteral("Phase")},         {4, QStringLiteral("Voltage")},
        {4, QStringLiteral("VoltageFactor")}, {3, QStringLiteral("VoltageFactorDelta")},
        {4, QStringLiteral("PlotImageFile")}, {4, QStringLiteral("Message")}};
    // The cable-database export has no folder for pictures: they would land in the process's
    // working folder, and its output writes no file anyway.
    if (!dataSource.isType(AbstractReportDataSource::TypeXml)) {
        // The table is registered with its columns but without rows.
        dataSource.addTable(columns, {}, key() + QStringLiteral("DS"));
        return true;
    }

    GlobalConfiguration* config = GlobalConfiguration::instance();
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    // Three lists keep the order of the output fixed, PDIV before PDEV before the levels, however
    // the template mixes its rows.
    QList<QVariantList> pdivRows;
    QList<QVariantList> pdevRows;
    QList<QVariantList> levelRows;
    for (const ReportTemplate::Row& row : templateRows) {
        // Index 1 holds the factor of Uo or one of the markers. The markers are whole numbers that
        // a double holds exactly, so comparing with == works.
        const double k = row.value(1, 0.0);
        const double lower = uo * (k - FactorDelta);
        const double upper = uo * (k + FactorDelta);
        for (int phase : phases) {
            // The selection for phase p is at index p + 3; a value of 0 or a row too short to have
            // one means that the phase is not selected.
            if (row.value(phase + 3, 0.0) == 0.0)
                continue;
            // For a marker row this product is negative, for example -20000 with Uo = 10000 V. If
            // no measurement is found it stays so and voltageText() leaves the voltage empty.
            double voltage = uo * k;
            QString message;
            SearchResult result;
            QList<QVariantList>* target = &levelRows;
            if (k == PdivMarker) {
                result =
                    findTimespan(task->measurementsOfSemantic(4), PdivMarker, PdivMarker, phase);
                if (result.measurement) {
                    bool found = false;
                    ParameterValue value = findParameter(DeviceOrigin, result.measurement,
                                                         PdInceptionVoltage, phase, &found);
                    // Without a stored inception voltage the test voltage of the measurement is
                    // shown instead. The extinction row below has no such substitute.
                    if (!found)
                        value = findParameter(DeviceOrigin, result.measurement, CurrentTestVoltage,
                                              phase);
                    voltage = value.value.toDouble();
                }
                message = QStringLiteral("PDIV");
                target = &pdivRows;
            } else if (k == PdevMarker) {
                result =
                    findTimespan(task->measurementsOfSemantic(5), PdevMarker, PdevMarker, phase);
                if (result.measurement)
                    voltage =
                        findParameter(DeviceOrigin, result.measurement, PdExtinctionVoltage, phase)
                            .value.toDouble();
                message = QStringLiteral("PDEV");
                target = &pdevRows;
            } else {
                // A level whose band reaches below zero is left out without a row; with a positive
                // Uo that means factors under 0.051.
                if (std::min(lower, upper) < 0.0)
                    continue;
                result = findTimespan(task->measurementList({7, 11}), lower, upper, phase);
            }
            const QString phaseText = config->phaseName(phase);
            const QString text = voltageText(voltage);
            if (!result.measurement) {
                // Nothing found still gives a row, with an empty picture path. The message then
                // tells a PDIV or PDEV row from a level row, where it is empty.
                target->append({phaseText, text, k, FactorDelta, QString(), message});
                continue;
            }
            Measurement* measurement = result.measurement;
            const QSharedPointer<Data> data = measurement->data();
            if (!data)
                continue;
            const AbstractChannel* voltageChannel = pictureChannel(*data, Voltage, phase);
            if (!voltageChannel) {
                qWarning() << Tag << "Voltage channel not found in report";
                continue;
            }
            const AbstractChannel* chargeChannel = pictureChannel(*data, Charge, phase);
            if (!chargeChannel) {
                qWarning() << Tag << "Charge channel not found in report";
                continue;
            }
            const ChannelKey voltageKey = voltageChannel->key();
            const ChannelKey chargeKey = chargeChannel->key();
            // Queued from the worker, the read jobs run at once inside the calls.
            measurement->readChannel(voltageKey, result.timespan);
            measurement->readChannel(chargeKey, result.timespan);
            // The name holds the phase and the peak voltage with six significant digits, such as
            // 14142.1, while the row text shows the RMS value.
            const QString path = imageFilePath(
                dataSource.filePath(),
                QStringLiteral("ChargeVoltagePlot-%1-%2V").arg(phaseText).arg(voltage, 0, 'g', 6),
                QStringLiteral("png"));
            // A row is added only once its picture exists, so a path in the table points to a
            // rendered file.
            if (renderChargeVoltagePlot(path, measurement, voltageKey, chargeKey, result.timespan))
                target->append({phaseText, text, k, FactorDelta, path, message});
            // Runs whether or not rendering worked, so the loaded data does not pile up from one
            // picture to the next.
            measurement->freeChannelData();
        }
    }
    dataSource.addTable(columns, pdivRows + pdevRows + levelRows, key() + QStringLiteral("DS"));
    return true;
}
