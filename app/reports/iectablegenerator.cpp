/*
 * Builds the IEC summary table of a report, one row per cable phase, and saves figures from it as
 * database records. write() first gathers a set of values per phase, keyed by column, from helpers
 * that search the task's measurements. It then picks unit prefixes, builds titles and cells in the
 * same column order, and stores the records before it adds the table. The operating mode has to be
 * known before the inception and extinction voltages, because it decides their conversion to rms.
 * A value that was not found is absent from the set and shows as "-".
 */
#include "reports/iectablegenerator.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/typedchannel.h"
#include "data/data.h"
#include "data/displaytexts.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "db/databasemanager.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "devices/measurement.h"
#include "devices/operationmode.h"
#include "devices/task.h"
#include "plots/siprefixhelper.h"
#include "processing/kernels/findkernel.h"
#include "processing/kernels/maxamplitudekernel.h"
#include "processing/processors/chargeprocessors.h"
#include "reports/abstractreportdatasource.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"

#include <QDebug>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const Tag = "[IecTablePart]:";

// Channel semantics.
constexpr int RawCharge = 2;
constexpr int RawVoltage = 3;
constexpr int VoltageAmplitude = 10005;
// Parameter semantics.
constexpr int OperatingModeSemantic = 3;
constexpr int CurrentTestVoltage = 5;
constexpr int FrequencySemantic = 15;
constexpr int Amplitude = 16;
constexpr int Capacitance = 17;
constexpr int PdExtinctionVoltage = 24;
constexpr int PdInceptionVoltage = 29;
constexpr int SensitivityLevelSemantic = 37;
// Device channels only.
constexpr int DeviceOrigin = 2;
// rmsVoltage() leaves voltages of this mode unconverted, and write() excludes the mode from the
// voltage factor columns.
constexpr int VlfCrMode = 5;
// The phase id of a measurement of all conductors at once.
constexpr int AllPhases = 1000;

// NaN marks a value that does not convert, so callers can tell it from a real zero with
// std::isfinite().
double toDouble(const QVariant& value)
{
    bool ok = false;
    const double x = value.toDouble(&ok);
    return ok ? x : std::numeric_limits<double>::quiet_NaN();
}

// Chooses the search in findWindows(): these modes are searched for intervals within the voltage
// band, while for other modes one period per chunk is tested, provided the frequency is known.
bool isSinusoidal(int mode)
{
    return mode == 3 || mode == 6 || mode == 7;
}

// The peak-to-rms conversion for every mode but the one whose voltages are stored as they are.
QVariant rmsVoltage(const QVariant& value, int operationMode)
{
    if (operationMode == VlfCrMode)
        return value;
    return QVariant(UnitConverter::peakToRms(toDouble(value)));
}

// Works on its own copy, so the caller's parameter keeps its decimals. Only the display
// information changes; the number itself is not rounded.
ParameterValue withDecimals(ParameterValue value, int decimals)
{
    value.info.decimalPlaces = decimals;
    return value;
}

int prefixOf(const QHash<int, int>& prefixes, int column)
{
    return prefixes.value(column, SiPrefixHelper::NoPrefix);
}

// The charge maxima of the windows on every raw-charge channel of the measurement.
void collectWindowMaxima(Measurement* measurement, int phase, const QList<Timespan>& windows,
                         QVector<double>& maxima, double& runningMax)
{
    const QSharedPointer<Data> data = measurement->data();
    for (AbstractChannel* channel : data->findChannels(DeviceOrigin, RawCharge, phase)) {
        auto* raw = dynamic_cast<FloatChannel*>(channel);
        if (!raw)
            continue;
        ChannelInfo info = raw->channelInfo();
        info.isTransient = true;
        // A scratch channel for the processor's output, with fresh ids of its own. It is declared
        // before the processor, so it is destroyed after the processor that points to it.
        FloatChannel target(info, DataContainerUuid(QUuid::createUuid()),
                            ManagedDeviceUuid(QUuid::createUuid()));
        target.initialize();
        const double calibration = ParameterHelper::calibrationFactor(*data, raw->key());
        Processors::ChargeChannelProcessor processor(true, false);
        processor.setSource(raw);
        processor.setTarget(&target);
        processor.setCalibrationFactor(calibration);
        processor.setDetectLevel(0.0);
        for (const Timespan& window : windows) {
            // The windows come from the voltage channels, so charge data can be missing for one of
            // them. Such a window is left out rather than counted as zero, which would pull the
            // median down.
            if (!raw->read(window)) {
                qWarning() << Tag << "Can't load raw charge data of" << window;
                continue;
            }
            processor.append(window);
            const double j = processor.maxAmplitude();
            // Both results are references that the caller carries through all its measurements, so
            // this appends to them and does not reset them.
            maxima.append(j);
            runningMax = std::max(runningMax, j);
            // Raw data and scratch output are released after each window, so that they do not pile
            // up over a long list of windows.
            raw->free(window);
            target.clear();
        }
        raw->freeCache(true);
    }
}

// The windows of all voltage-amplitude channels of the measurement.
QList<Timespan> findWindows(Measurement* measurement, int phase, bool bandSearch, double frequency,
                            double lower, double upper)
{
    QList<Timespan> windows;
    const QSharedPointer<Data> data = measurement->data();
    for (AbstractChannel* channel : data->findChannels(DeviceOrigin, VoltageAmplitude, phase)) {
        auto* amplitude = dynamic_cast<FloatChannel*>(channel);
        if (!amplitude)
            continue;
        for (const Timespan& span : amplitude->chunkTimespans()) {
            if (!amplitude->read(span)) {
                qWarning() << Tag << "Can't load voltage amplitude data of" << span;
                continue;
            }
            // The band search can return several intervals of one chunk, or none. The other branch
            // tests a single period and adds one window at most.
            if (bandSearch) {
                windows += FindKernel().findIntervals(*amplitude, span, FindKernel::MagnitudeWindow,
                                                      float(lower), float(upper));
            } else {
                Timespan period = span;
                // Divides by the frequency, so the caller must ask for the band search whenever
                // the frequency is zero or unknown. At 0.1 Hz the window covers the first 10
                // seconds of the chunk.
                period.setEnd(span.begin() + 1.0 / frequency, true);
                const double m = MaxAmplitudeKernel().maxAmplitude(*amplitude, period);
                // Both limits are exclusive: a period whose maximum equals a limit is not taken.
                if (lower < m && m < upper)
                    windows.append(period);
            }
            amplitude->free(span);
        }
        amplitude->freeCache(true);
    }
    return windows;
}

} // namespace

// Accepts a variant that holds the enum as well as a plain number. What converts to neither
// becomes 0, while the -1 that operatingModeValue() uses for "not found" passes through unchanged.
int IecTableGenerator::modeOf(const QVariant& value)
{
    if (value.userType() == qMetaTypeId<OperationMode>())
        return int(value.value<OperationMode>());
    bool ok = false;
    const int mode = value.toInt(&ok);
    return ok ? mode : 0;
}

IecTableGenerator::IecTableGenerator(QObject* parent)
    : AbstractReportGenerator(QStringLiteral("IecTable"), parent)
{}

// Takes the mode from the measurement with the largest voltage amplitude on this phase. Amplitudes
// must be above zero, and of two equal ones the earlier in the list wins. Unlike the other helpers
// it returns an entry in any case: without a mode the value is -1.
IecValueSet IecTableGenerator::operatingModeValue(const QList<Measurement*>& measurements,
                                                  int phase)
{
    ParameterValue result{QVariant(-1), Common::Base::Model::ParameterHelper::operationModeInfo()};
    Measurement* chosen = nullptr;
    double largest = 0.0;
    for (Measurement* measurement : measurements) {
        bool found = false;
        const ParameterValue amplitude =
            findChannelParameter(measurement, VoltageAmplitude, phase, Amplitude, &found);
        if (!found)
            continue;
        bool ok = false;
        const double value = amplitude.value.toDouble(&ok);
        if (!ok) {
            qWarning() << Tag << "Can't convert max voltage amplitude to double!";
            continue;
        }
        if (value > largest) {
            largest = value;
            chosen = measurement;
        }
    }
    bool found = false;
    ParameterValue mode;
    if (chosen)
        mode = findParameter(1, chosen, OperatingModeSemantic, -1, &found);
    if (found) {
        result = mode;
        // The mode was looked up with -1 in place of a phase, so the phase is entered here.
        result.info.phaseId = phase;
    } else {
        qWarning() << Tag << "No operation mode parameter detected in measurement!";
    }
    return {{IecColumn::OperatingMode, result}};
}

namespace {

// The largest value of a channel parameter that converts to a double; the first one's info.
IecValueSet largestChannelParameter(const QList<Measurement*>& measurements, int phase,
                                    int channelSemantic, int parameterSemantic, int key)
{
    bool any = false;
    ParameterValue result;
    double largest = 0.0;
    for (Measurement* measurement : measurements) {
        bool found = false;
        const ParameterValue value = AbstractReportGenerator::findChannelParameter(
            measurement, channelSemantic, phase, parameterSemantic, &found);
        bool ok = false;
        const double x = value.value.toDouble(&ok);
        // Measurements without a usable number are passed over. The separate flag, rather than a
        // start value of zero, lets the first number count even when it is zero or negative.
        if (!found || !ok)
            continue;
        if (!any) {
            result = value;
            largest = x;
            any = true;
        } else {
            largest = std::max(largest, x);
        }
    }
    if (!any)
        return {};
    // Unit and decimals come from the first usable measurement, the number from the largest: 0.1
    // followed by 0.2 gives 0.2 with the information of the 0.1.
    result.value = largest;
    return {{key, result}};
}

} // namespace

IecValueSet IecTableGenerator::frequencyValue(const QList<Measurement*>& measurements, int phase)
{
    return largestChannelParameter(measurements, phase, RawVoltage, FrequencySemantic,
                                   IecColumn::Frequency);
}

IecValueSet IecTableGenerator::capacityValue(const QList<Measurement*>& measurements, int phase)
{
    return largestChannelParameter(measurements, phase, RawCharge, Capacitance,
                                   IecColumn::Capacity);
}

// Searches from the end of the list and returns the first hit, so a later measurement takes
// precedence over an earlier one. The value is passed on without a check that it is a number.
IecValueSet IecTableGenerator::disturbanceLevelValue(const QList<Measurement*>& measurements,
                                                     int phase)
{
    for (int i = measurements.size() - 1; i >= 0; --i) {
        bool found = false;
        const ParameterValue value =
            findChannelParameter(measurements.at(i), RawCharge, phase, Amplitude, &found);
        if (found)
            return {{IecColumn::DisturbanceLevel, value}};
    }
    return {};
}

// Combines two sources: a level stored for this report and phase comes first, then the parameter
// saved with a sensitivity measurement. The measurements must supply at least one such parameter,
// because a stored level is a bare number and borrows its unit information; without one the result
// is empty even if a level is stored.
IecValueSet IecTableGenerator::sensitivityLevelValue(const QList<Measurement*>& measurements,
                                                     const QUuid& reportId, int phase)
{
    if (measurements.isEmpty())
        return {};
    bool found = false;
    ParameterValue parameter;
    for (Measurement* measurement : measurements) {
        parameter = findParameter(3, measurement, SensitivityLevelSemantic, -1, &found);
        if (found)
            break;
    }
    // Filled by phase index, so if two entities name the same phase, the later one replaces the
    // earlier.
    QMap<int, double> stored;
    if (CoreContext::instance()->databaseManager()) {
        const Db::OverviewRepository* repository =
            CoreContext::instance()->databaseManager()->overviewRepository();
        if (repository) {
            for (const Db::IecEntityPtr& entity : repository->iecEntities(reportId))
                if (entity)
                    stored.insert(entity->phaseIndex(), entity->sensitivityLevel());
        }
    }
    if (!found)
        return {};
    if (stored.contains(phase)) {
        parameter.value = stored.value(phase);
        return {{IecColumn::SensitivityLevel, withDecimals(parameter, 0)}};
    }
    // No level picked from a pulse for this report: the saved check of the phase tells the
    // level it proved, rather than nothing.
    for (int i = measurements.size() - 1; i >= 0; --i) {
        Measurement* measurement = measurements.at(i);
        const QSharedPointer<Data> data = measurement ? measurement->data() : nullptr;
        if (!data)
            continue;
        // The parameter is looked up without a phase, so the measurement has to show that it
        // covers this one, either directly or as a measurement of all conductors.
        const QSet<int> phases = data->phaseIds();
        if (!phases.contains(phase) && !phases.contains(AllPhases))
            continue;
        bool checked = false;
        const ParameterValue level =
            findParameter(3, measurement, SensitivityLevelSemantic, -1, &checked);
        bool number = false;
        const double value = level.value.toDouble(&number);
        // Zero, negative, infinite and NaN levels count as no level, and the search goes on with
        // the measurement before.
        if (checked && number && std::isfinite(value) && value > 0.0)
            return {{IecColumn::SensitivityLevel, withDecimals(level, 0)}};
    }
    return {};
}

// The last measurement with semantic 5 that has the parameter decides. Null entries are tolerated.
// The voltage is converted according to the operating mode of the phase, which the caller has to
// determine beforehand.
IecValueSet IecTableGenerator::extinctionVoltageValue(const QList<Measurement*>& measurements,
                                                      int phase, int operationMode)
{
    for (int i = measurements.size() - 1; i >= 0; --i) {
        Measurement* measurement = measurements.at(i);
        if (!measurement || measurement->semantic() != 5)
            continue;
        bool found = false;
        ParameterValue value = findParameter(2, measurement, PdExtinctionVoltage, phase, &found);
        if (!found)
            continue;
        value.value = rmsVoltage(value.value, operationMode);
        return {{IecColumn::Pdev, value}};
    }
    return {};
}

// Returns voltage and charge together or not at all, both from the same measurement, because the
// charge column only makes sense at the voltage beside it. The last measurement with semantic 4
// that offers both wins.
IecValueSet IecTableGenerator::inceptionVoltageValues(const QList<Measurement*>& measurements,
                                                      int phase, int operationMode)
{
    for (int i = measurements.size() - 1; i >= 0; --i) {
        Measurement* measurement = measurements.at(i);
        if (!measurement || measurement->semantic() != 4)
            continue;
        bool found = false;
        // Four places are tried in turn and the first hit is kept: amplitude and then test voltage
        // of the raw voltage channel, after that the inception voltage and the test voltage found
        // through findParameter(). Changing the order changes which number is reported when
        // several exist.
        ParameterValue voltage =
            findChannelParameter(measurement, RawVoltage, phase, Amplitude, &found);
        if (!found)
            voltage =
                findChannelParameter(measurement, RawVoltage, phase, CurrentTestVoltage, &found);
        if (!found)
            voltage = findParameter(2, measurement, PdInceptionVoltage, phase, &found);
        if (!found)
            voltage = findParameter(2, measurement, CurrentTestVoltage, phase, &found);
        if (!found)
            continue;
        const ParameterValue charge =
            findChannelParameter(measurement, RawCharge, phase, Amplitude, &found);
        // Without a charge the voltage already found is dropped, and the loop moves on to an
        // earlier measurement.
        if (!found)
            continue;
        voltage.value = rmsVoltage(voltage.value, operationMode);
        return {{IecColumn::Pdiv, withDecimals(voltage, 1)},
                {IecColumn::PdMaxAtPdiv, withDecimals(charge, 0)}};
    }
    return {};
}

// Takes the vector by value because nth_element reorders it. For 4, 1, 3, 2 the upper middle is 3
// and the largest element before it is 2, which gives 2.5; for 5, 1, 3 the middle element 3 is
// returned directly. An empty vector gives 0.
double IecTableGenerator::median(QVector<double> values)
{
    const int n = values.size();
    if (n == 0)
        return 0.0;
    auto middle = values.begin() + n / 2;
    std::nth_element(values.begin(), middle, values.end());
    const double upper = *middle;
    if (n % 2 == 1)
        return upper;
    // After nth_element the part before the middle holds no larger element, though in no order, so
    // its maximum is the lower of the two middle values.
    const double lower = *std::max_element(values.begin(), middle);
    return (lower + upper) / 2.0;
}

// Finds the stretches in which the test voltage lay near factor times uo, takes the charge maximum
// of each, and reports the largest under maxKey and the median under levelKey. Window maxima of
// 120, 200 and 150 give 200 and 150. Either both keys are returned or neither.
IecValueSet IecTableGenerator::voltageFactorValues(const QList<Measurement*>& measurements,
                                                   int phase, double factor, double uo, int maxKey,
                                                   int levelKey, const QSet<int>& excludedModes)
{
    const double tolerance = GlobalConfiguration::iecLevelTolerance();
    // The band is the factor plus and minus the tolerance, times uo. With a tolerance of 0.1, a
    // factor of 1.7 and a uo of 10 it runs from 16 to 18. A factor smaller than the tolerance gets
    // 0 as its lower limit.
    double lower = uo * std::max(factor - tolerance, 0.0);
    double upper = uo * (factor + tolerance);
    if (lower > upper)
        std::swap(lower, upper);

    QVector<double> maxima;
    // Starts below every possible maximum, so if no window is found the test after the loop fails
    // and the result is empty.
    double runningMax = std::numeric_limits<double>::lowest();
    for (int i = measurements.size() - 1; i >= 0; --i) {
        Measurement* measurement = measurements.at(i);
        if (!measurement || !measurement->data())
            continue;
        // A measurement of other phases has neither test voltage nor frequency for this one.
        if (qAsConst(*measurement->data()).findChannels(DeviceOrigin, RawVoltage, phase).isEmpty())
            continue;
        bool modeFound = false;
        const ParameterValue mode =
            findParameter(1, measurement, OperatingModeSemantic, -1, &modeFound);
        if (!modeFound)
            qWarning() << Tag << "No operation mode parameter detected in measurement!";
        bool frequencyFound = false;
        const ParameterValue frequencyValue = findChannelParameter(
            measurement, RawVoltage, phase, FrequencySemantic, &frequencyFound);
        if (!frequencyFound)
            qWarning() << Tag << "No frequency detected in measurement!";
        // A missing, unreadable or infinite frequency becomes 0, which switches findWindows() to
        // the band search and keeps it from dividing by zero.
        double frequency = frequencyFound ? toDouble(frequencyValue.value) : 0.0;
        if (!std::isfinite(frequency))
            frequency = 0.0;

        bool sinusoidal = false;
        // A measurement with an unknown mode is not excluded; it is treated as not sinusoidal, and
        // its frequency then decides on the search.
        if (modeFound && mode.value.isValid()) {
            const int operationMode = modeOf(mode.value);
            if (excludedModes.contains(operationMode))
                continue;
            sinusoidal = isSinusoidal(operationMode);
        }

        bool amplitudeFound = false;
        const ParameterValue amplitude =
            findChannelParameter(measurement, VoltageAmplitude, phase, Amplitude, &amplitudeFound);
        if (!amplitudeFound)
            continue;
        bool ok = false;
        const double largest = amplitude.value.toDouble(&ok);
        if (!ok) {
            qWarning() << Tag << "Can't convert max voltage amplitude to double!";
            continue;
        }
        // A measurement that never reached the band is skipped before its data is loaded. There is
        // no such test against the upper limit, because a higher test voltage can pass through the
        // band on its way up.
        if (largest < lower)
            continue;

        const QList<Timespan> windows = findWindows(
            measurement, phase, sinusoidal || frequency <= 0.0, frequency, lower, upper);
        if (!windows.isEmpty())
            collectWindowMaxima(measurement, phase, windows, maxima, runningMax);
    }
    // Written as a negated comparison so that NaN also ends here. A maximum of exactly zero counts
    // as no result.
    if (!(runningMax > 0.0))
        return {};
    ParameterInfo info = Common::Base::Model::ParameterHelper::amplitudeInfo(0);
    info.baseunit = tr("C", "Unit for charge (Coloumb)");
    return {{maxKey, {runningMax, info}}, {levelKey, {median(maxima), info}}};
}

// Creates the record of one phase and fills it through fillIecEntity(). An empty reason means
// success; otherwise the reason is logged and a null pointer returned, so callers must test the
// result. Exactly three voltage factors are required.
QSharedPointer<Db::IecEntity> IecTableGenerator::createIecEntity(int phase, const QUuid& reportId,
                                                                 const IecValueSet& values,
                                                                 const QVector<double>& factors)
{
    QString reason;
    QSharedPointer<Db::IecEntity> entity(new Db::IecEntity());
    if (factors.size() != 3)
        reason = QStringLiteral("Not enough voltage factors available!");
    if (reason.isEmpty()) {
        entity->setReportId(reportId);
        entity->setPhaseIndex(phase);
        reason = fillIecEntity(entity, values, factors);
    }
    if (!reason.isEmpty()) {
        qWarning().noquote() << Tag << "Error instantiating iecEntity: " + reason;
        return {};
    }
    return entity;
}

// Returns an empty string on success and the reason for the failure otherwise. Operating mode and
// capacity are not copied into the record.
QString IecTableGenerator::fillIecEntity(const QSharedPointer<Db::IecEntity>& entity,
                                         const IecValueSet& values, const QVector<double>& factors)
{
    if (values.isEmpty())
        return QStringLiteral("No data available!");
    if (!entity)
        return QStringLiteral("Iec entity is nullptr!");
    // A missing or unreadable value is stored as NaN rather than 0, so a gap stays distinct from a
    // measured zero.
    const auto number = [&](int key) {
        return values.contains(key) ? toDouble(values.value(key).value)
                                    : std::numeric_limits<double>::quiet_NaN();
    };
    const auto k = [&](int j) { return j < factors.size() ? factors.at(j) : 0.0; };
    entity->setGroundNoise(number(IecColumn::DisturbanceLevel));
    entity->setFrequency(number(IecColumn::Frequency));
    entity->setPdivVoltage(number(IecColumn::Pdiv));
    entity->setPdevVoltage(number(IecColumn::Pdev));
    entity->setPdivMaxCharge(number(IecColumn::PdMaxAtPdiv));
    QMap<double, double> maxCharges;
    QMap<double, double> levels;
    const int maxKeys[] = {IecColumn::PdMaxFactor1, IecColumn::PdMaxFactor2,
                           IecColumn::PdMaxFactor3};
    const int levelKeys[] = {IecColumn::PdLevelFactor1, IecColumn::PdLevelFactor2,
                             IecColumn::PdLevelFactor3};
    for (int j = 0; j < 3; ++j) {
        // The maps are keyed by the factor itself, not by its index. Equal factors share one entry
        // and the later value replaces the earlier: 1.0, 1.0 and 1.7 leave two entries, the first
        // holding the value of the second column.
        maxCharges.insert(k(j), number(maxKeys[j]));
        levels.insert(k(j), number(levelKeys[j]));
    }
    entity->setMaxCharges(maxCharges);
    entity->setMedCharges(levels);
    entity->setSensitivityLevel(number(IecColumn::SensitivityLevel));
    return QString();
}

// Reads the unit prefix from the same table as formatCell(), so the unit in the title fits the
// numbers below it. The factor appears only in the charge titles tied to a voltage factor, where
// 1.70 is written as "1.7"; other columns ignore it.
QString IecTableGenerator::columnTitle(int column, const QHash<int, int>& prefixes, double factor)
{
    const QString symbol = SiPrefixHelper::symbol(prefixOf(prefixes, column));
    const QString k = QString::number(factor, 'g');
    switch (column) {
    case IecColumn::DisturbanceLevel:
        return QCoreApplication::translate("IecTableWidget", "Disturbance level [%1C]",
                                           "The disturbance level of the system")
            .arg(symbol);
    case IecColumn::SensitivityLevel:
        return QCoreApplication::translate("IecTableWidget", "Sensitivity level [%1C]",
                                           "The sensitivity level of the system")
            .arg(symbol);
    case IecColumn::Pdiv:
        return QCoreApplication::translate("IecTableWidget", "PDIV [%1V rms]",
                                           "%1 will be replaced by SI-Prifix (e.g. k)")
            .arg(symbol);
    case IecColumn::Pdev:
        return QCoreApplication::translate("IecTableWidget", "PDEV [%1V rms]",
                                           "%1 will be replaced by SI-Prifix (e.g. k)")
            .arg(symbol);
    case IecColumn::PdMaxAtPdiv:
        return tr("PD max [%1C] (PDIV)", "%1 will be replaced by SI-Prifix (e.g. p)").arg(symbol);
    case IecColumn::PdMaxFactor1:
    case IecColumn::PdMaxFactor2:
    case IecColumn::PdMaxFactor3:
        return QCoreApplication::translate("IecTableWidget", "PD max [%1C] (%2 Uo)",
                                           "%1 will be replaced by SI-Prifix (e.g. p) and %2 "
                                           "with a factor (e.g. 1.7)")
            .arg(symbol, k);
    case IecColumn::PdLevelFactor1:
    case IecColumn::PdLevelFactor2:
    case IecColumn::PdLevelFactor3:
        return QCoreApplication::translate("IecTableWidget", "PD Level [%1C] (%2 Uo)",
                                           "%1 will be replaced by SI-Prifix (e.g. p) and %2 "
                                           "with a factor (e.g. 1.7)")
            .arg(symbol, k);
    case IecColumn::Frequency:
        return QCoreApplication::translate("IecTableWidget", "Frequency [%1Hz]",
                                           "%1 will be replaced by SI-Prifix (e.g. k)")
            .arg(symbol);
    case IecColumn::Capacity:
        return QCoreApplication::translate("IecTableWidget", "Capacity [%1F]",
                                           "%1 will be replaced by SI-Prifix (e.g. p)")
            .arg(symbol);
    case IecColumn::OperatingMode:
        return QCoreApplication::translate("IecTableWidget", "Operating Mode");
    default:
        return tr("Unkown column");
    }
}

QString IecTableGenerator::formatCell(const IecValueSet& values, int column,
                                      const QHash<int, int>& prefixes, double scale)
{
    QString text = QStringLiteral("-");
    const ParameterValue value = values.value(column);
    // An absent column yields a default value whose variant is invalid, which leaves the dash in
    // place.
    if (value.value.isValid())
        text = ParameterHelper::formatValueScaledWithPrefix(value.value, value.info, scale,
                                                            prefixOf(prefixes, column));
    // The comparison is made on the finished text, so a small number that is formatted as "0" also
    // becomes a dash, whereas "0.0" would stay.
    if (text == QLatin1String("0"))
        text = QStringLiteral("-");
    return text;
}

bool IecTableGenerator::write(AbstractReportDataSource& dataSource, Report& report) const
{
    Task* task = report.task();
    if (!task)
        return false;
    const ReportTemplate* reportTemplate = report.getTemplate();
    if (reportTemplate && !reportTemplate->iecTables())
        return true;
    Cable* cable = report.cable(task->cableId());
    if (!cable)
        return false;
    // Without task data the list is empty. The factors then count as 0 in titles and searches, and
    // createIecEntity() refuses to make records, while the table itself is still written.
    const QVector<double> factors =
        task->data() ? ParameterHelper::iecFactorList(*task->data()) : QVector<double>();
    const QString heading = tr("Summary", "Headline of Summary section in report");
    dataSource.addParameter(
        {{QStringLiteral("IecTableHeader"), heading}, {key() + QStringLiteral("Title"), heading}},
        false);
    const double uo = cable->operationVoltage();

    QList<int> phases;
    // The phases come from the cable's segments, not from the measurements, so a phase that was
    // never measured still gets its row. Negative indices are left out and duplicates merged.
    for (Segment* segment : cable->segments())
        if (segment && segment->phaseIndex() >= 0 && !phases.contains(segment->phaseIndex()))
            phases.append(segment->phaseIndex());
    std::sort(phases.begin(), phases.end());

    // The lists are made once for all phases. The numbers for inception and extinction have to
    // agree with the semantics that inceptionVoltageValues() and extinctionVoltageValue() test
    // for.
    const QList<Measurement*> voltageTests = task->measurementList({4, 5, 7});
    const QList<Measurement*> disturbance = task->measurementsOfSemantic(6);
    const QList<Measurement*> sensitivity = task->measurementsOfSemantic(10);
    const QList<Measurement*> inception = task->measurementsOfSemantic(4);
    const QList<Measurement*> extinction = task->measurementsOfSemantic(5);
    const QUuid reportId = report.entityId();
    const auto factorAt = [&](int j) { return j < factors.size() ? factors.at(j) : 0.0; };
    const int maxKeys[] = {IecColumn::PdMaxFactor1, IecColumn::PdMaxFactor2,
                           IecColumn::PdMaxFactor3};
    const int levelKeys[] = {IecColumn::PdLevelFactor1, IecColumn::PdLevelFactor2,
                             IecColumn::PdLevelFactor3};

    QHash<int, IecValueSet> values;
    double largestCapacity = 0.0;
    bool withCapacity = false;
    for (int phase : phases) {
        IecValueSet set;
        // Merges a partial result into the set of the phase; a key that is already there would be
        // overwritten.
        const auto unite = [&set](const IecValueSet& part) {
            for (auto it = part.begin(); it != part.end(); ++it)
                set.insert(it.key(), it.value());
        };
        unite(disturbanceLevelValue(disturbance, phase));
        unite(sensitivityLevelValue(sensitivity, reportId, phase));
        const IecValueSet mode = operatingModeValue(voltageTests, phase);
        unite(mode);
        // Needed by the next two calls, which choose the voltage conversion by it. If no mode was
        // found this is -1, and the voltages are converted from peak to rms.
        const int operationMode = modeOf(mode.value(IecColumn::OperatingMode).value);
        unite(inceptionVoltageValues(inception, phase, operationMode));
        unite(extinctionVoltageValue(extinction, phase, operationMode));
        for (int j = 0; j < 3; ++j)
            unite(voltageFactorValues(voltageTests, phase, factorAt(j), uo, maxKeys[j],
                                      levelKeys[j], {VlfCrMode}));
        unite(frequencyValue(voltageTests, phase));
        const IecValueSet capacity = capacityValue(voltageTests, phase);
        // The largest capacity of all phases sets one common prefix, since the column has a single
        // title. One finite value is enough to show the column; if no phase has one, it is left
        // out of titles and rows alike.
        if (capacity.contains(IecColumn::Capacity)) {
            const double c = toDouble(capacity.value(IecColumn::Capacity).value);
            if (std::isfinite(c)) {
                withCapacity = true;
                largestCapacity = std::max(largestCapacity, std::abs(c));
            }
        }
        unite(capacity);
        values.insert(phase, set);
    }

    QHash<int, int> prefixes;
    prefixes.insert(IecColumn::Capacity,
                    withCapacity ? SiPrefixHelper::bestPrefix(largestCapacity, 1.1, 3, 9)
                                 : SiPrefixHelper::NoPrefix);
    for (int column : {0, 1, 4, 8, 10, 12, 14, 16, 18})
        prefixes.insert(column, 2);
    prefixes.insert(IecColumn::Pdiv, 7);
    prefixes.insert(IecColumn::Pdev, 7);
    prefixes.insert(IecColumn::Frequency, SiPrefixHelper::NoPrefix);

    const QList<int> numericColumns = {0, 1, 2, 3, 4, 8, 10, 12, 14, 16, 18};
    QList<ReportDataColumn> columns;
    columns.append({4, QCoreApplication::translate("IecTableWidget", "Phase")});
    for (int column : numericColumns) {
        double k = 0.0;
        // The integer division maps a column to its factor: offsets 0 to 3 from the first factor
        // column give factor 0, 4 to 7 give 1 and 8 to 11 give 2. The maximum and the level column
        // of one factor must therefore stay within the same group of four.
        if (column >= IecColumn::PdMaxFactor1 && column <= IecColumn::PdLevelFactor3)
            k = factorAt((column - IecColumn::PdMaxFactor1) / 4);
        columns.append({3, columnTitle(column, prefixes, k)});
    }
    columns.append({3, columnTitle(IecColumn::Frequency, prefixes, 0.0)});
    columns.append({4, columnTitle(IecColumn::OperatingMode, prefixes, 0.0)});
    if (withCapacity)
        columns.append({3, columnTitle(IecColumn::Capacity, prefixes, 0.0)});

    QList<QVariantList> rows;
    const GlobalConfiguration* config = GlobalConfiguration::instance();
    for (int phase : phases) {
        const IecValueSet& set = values[phase];
        QVariantList row;
        // Cells follow the order in which the titles were added: phase, numeric columns,
        // frequency, operating mode and, if shown, capacity. Both places have to be changed
        // together.
        row.append(config->phaseName(phase));
        for (int column : numericColumns)
            row.append(formatCell(set, column, prefixes, 1.0));
        const double frequency = set.contains(IecColumn::Frequency)
                                     ? set.value(IecColumn::Frequency).value.toDouble()
                                     : 0.0;
        // Frequency has its own text conversion instead of formatCell(), and a frequency of zero
        // shows as a dash.
        row.append(frequency != 0.0 ? UnitConverter::frequencyText(frequency, false)
                                    : QStringLiteral("-"));
        if (set.contains(IecColumn::OperatingMode)) {
            row.append(operationModeText(modeOf(set.value(IecColumn::OperatingMode).value), true));
        } else {
            row.append(QStringLiteral("-"));
        }
        if (withCapacity)
            row.append(formatCell(set, IecColumn::Capacity, prefixes, 1.0));
        rows.append(row);
    }

    // Saved only after the values of all phases have been read, because sensitivityLevelValue()
    // looks up the entities of this same report.
    QList<Db::IecEntityPtr> records;
    for (int phase : phases) {
        const QSharedPointer<Db::IecEntity> entity =
            createIecEntity(phase, reportId, values[phase], factors);
        // A phase whose record can't be made keeps its table row and is missing only from the
        // saved records.
        if (!entity)
            continue;
        const QString reason = fillIecEntity(entity, values[phase], factors);
        if (!reason.isEmpty()) {
            qWarning().noquote() << Tag << "Error setting iecEntity: " + reason;
            continue;
        }
        records.append(entity);
    }
    // Nothing is stored when there are no records. A failed save is logged but does not stop the
    // report: the table is still added and the result is true.
    if (!records.isEmpty()) {
        Db::OverviewRepository* repository =
            CoreContext::instance()->databaseManager()->overviewRepository();
        if (!repository || !repository->setIecEntities(reportId, records))
            qWarning() << Tag
                       << "Error setting iecEntity: Failed to set the entity on the "
                          "OverviewRepository";
    }
    dataSource.addTable(columns, rows, key() + QStringLiteral("DS"));
    return true;
}
