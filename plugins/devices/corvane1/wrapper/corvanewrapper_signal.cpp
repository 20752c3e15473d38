// The wrapper's signal path: the test-voltage model of a measurement, the analysis of each
// test-voltage delivery, and the processing of each delivery at hand-over by measurement mode
// (cut to the test-voltage window, gate blanking and rectified charge; averaged PD pulse shape
// in a calibration; rectified charge in a sensitivity check).

#include "wrapper/corvanewrapper.h"

#include "common/risingedges.h"
#include "processing/pdanalysis/pdsignalservice.h"

#include <qxtlogger.h>

#include <QDebug>
#include <QtConcurrent/QtConcurrentMap>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
const char Tag[] = "[CorvaneWrapper]:";
constexpr double Inf = std::numeric_limits<double>::infinity();

// Fixed line numbers of the debug lines of the signal path.
constexpr int LineInvalidChannel = 401;
constexpr int LineAmplitudeOffset = 405;
constexpr int LineThreshold = 409;
constexpr int LineSampleRate = 413;
constexpr int LineKernel = 417;
constexpr int LineAmplitude = 791;
constexpr int LineFrequency = 795;
constexpr int LineAttenuation = 799;
constexpr int LineDelay = 803;
constexpr int LineResults = 421;
constexpr int LineEnvelope = 425;
constexpr int LineUnknownType = 429;
constexpr int LineSampleRateInvalid = 433;
constexpr int LineCut = 437;
constexpr int LineGate = 441;
constexpr int LineAmplitudeEstimation = 445;
constexpr int LineTriggerParameter = 449;
constexpr int LineTriggerFailed = 453;
constexpr int LineAveraging = 457;

void logLine(const char* message, int line)
{
    qDebug().noquote() << Tag << message << "at line " << line;
}

// Takes the start of each key in metadata entry 2, in the container's order. A delivery without
// that entry gives an empty list, which the callers treat as having no trigger stamp.
QList<double> triggerTimes(const ChannelData& delivery)
{
    QList<double> times;
    const auto kind = delivery.metadata.constFind(2);
    if (kind == delivery.metadata.constEnd())
        return times;
    for (auto it = kind->constBegin(); it != kind->constEnd(); ++it)
        times.append(it.key().begin());
    return times;
}

// Zero means the type is unknown. cutChannel tests for it before dividing by the width.
int bytesPerSample(int type)
{
    switch (type) {
    case 1:
    case 4:
    case 6:
        return 1;
    case 2:
    case 8:
        return 4;
    case 5:
        return 8;
    case 7:
        return 2;
    default:
        return 0;
    }
}

// The caller must have checked that data is not null. The pointer belongs to the current byte
// array, so it has to be fetched again after cutChannel has put another array in its place.
float* floatsOf(ChannelData& delivery)
{
    return reinterpret_cast<float*>(delivery.data->data());
}

// Integer division drops a trailing partial sample, so 10 bytes count as 2 floats. Missing data
// counts as 0.
int floatCount(const ChannelData& delivery)
{
    return delivery.data ? delivery.data->size() / int(sizeof(float)) : 0;
}

// A sample offset of a time, kept within 0 .. count in double before it becomes an int: the
// times come from the device's stamps, and an absurd stamp must cut everything or nothing.
int clampedOffset(double samples, int count)
{
    // Written as a negation so that a NaN offset also ends here, as 0, and never reaches the
    // conversion to int, which is undefined for it.
    if (!(samples > 0.0))
        return 0;
    if (samples >= double(count))
        return count;
    return int(samples);
}

// 2.5 becomes 3 and -2.5 becomes -2, which the clamp then raises to 0. NaN gives 0 as well.
int qtRound(double value, int count)
{
    // Qt's rounding of a double to an int, halves upward, clamped to 0 .. count.
    const double rounded = std::floor(value + 0.5);
    if (!(rounded > 0.0))
        return 0;
    if (rounded >= double(count))
        return count;
    return int(rounded);
}

// Zeroes the samples within g seconds of the trigger.
template <typename T>
void fillGate(T* samples, int count, double sampleRate, double startTime, double trigger, double g)
{
    qDebug().noquote() << Tag << "Timestamps (start/stop Data & Fill):" << startTime << count
                       << trigger - g << trigger + g << "at line " << LineGate;
    // A half width of 0 makes both ends equal, so nothing is blanked; a NaN in the trigger or
    // width fails the comparison too.
    if (!samples || count <= 0 || !(trigger - g < trigger + g))
        return;
    // With a trigger at 0.001 s, g = 0.00025, a start of 0 and 1 MHz, the range runs from sample
    // 750 up to, but not including, 1250. Clamping keeps a gate that reaches past either end of
    // the record inside it.
    const int from = qtRound((trigger - g - startTime) * sampleRate, count);
    const int to = qtRound((trigger + g - startTime) * sampleRate, count);
    if (from < to)
        std::fill(samples + from, samples + to, T(0));
}

} // namespace

// Returns false just when 1101 holds no value. A value that cannot be read as a number still
// returns true and counts as mode 0, so the callers go on with the mode 0 treatment.
bool CorvaneWrapper::operationMode(int* mode) const
{
    const QVariant value = parameterValue(1101);
    if (!value.isValid())
        return false;
    bool ok = false;
    *mode = value.toInt(&ok);
    if (!ok)
        *mode = 0;
    return true;
}

// Guards the casts to float and the divisions by the sample rate in the callers. A refusal is
// logged here, so they can simply skip the step.
bool CorvaneWrapper::isValidChannel(const ChannelData& delivery, const ChannelInfo& info,
                                    int expectedType) const
{
    if (delivery.data && delivery.data->size() > 0 && info.type == expectedType &&
        info.sampleRate > 0.0 && delivery.data->constData())
        return true;
    logLine("invalid Channel", LineInvalidChannel);
    return false;
}

// Maps the operation mode to a model kind: 0 and 1 give kind 0, 2 and 5 give kind 1, 3, 6 and 7
// give kind 2. Mode 4, a mode outside this range, a missing 1101 or a missing factory gives null,
// and analyse then returns an unset result.
InterfacePdTestvoltage* CorvaneWrapper::createTestVoltageModel() const
{
    int mode = 0;
    if (!operationMode(&mode) || !m_testVoltageFactory)
        return nullptr;
    int kind = -1;
    if (mode == 0 || mode == 1)
        kind = 0;
    else if (mode == 2 || mode == 5)
        kind = 1;
    else if (mode == 3 || mode == 6 || mode == 7)
        kind = 2;
    if (kind < 0)
        return nullptr;
    InterfacePdTestvoltage* model = m_testVoltageFactory(kind);
    if (!model || kind != 2)
        return model;
    // The offset is the mean that processCalibrationMode measured on channel 1011; it is 0 until a
    // calibration has delivered one. A failure to set it is logged and the model is used all the
    // same.
    if (PdSignalService::setParameter(*model, 8, double(m_testVoltageOffset)) != 0)
        logLine("Error while setting amplitude offset", LineAmplitudeOffset);
    const QVariant calibration = parameterValue(1099);
    double factor = std::nan("");
    const QByteArray bytes = calibration.toByteArray();
    if (calibration.isValid() && bytes.size() == 8) {
        factor = qFromLittleEndian<double>(bytes.constData());
    } else {
        bool ok = false;
        const double number = calibration.toDouble(&ok);
        if (ok)
            factor = number;
    }
    // One percent of the factor's magnitude: a factor of -200 gives 2. Without a finite factor the
    // threshold is 0.01, as if the factor were 1.
    const double threshold = std::isfinite(factor) ? 0.01 * std::fabs(factor) : 0.01;
    if (PdSignalService::setParameter(*model, 9, threshold) != 0)
        logLine("Error while setting detection threshold", LineThreshold);
    return model;
}

// Runs the delivery through the model and derives frequency, amplitude, attenuation, first zero
// crossing and end of decay. It changes the delivery itself: the samples are overwritten by the
// model's output and the start time is moved back by the model's delay. Without a valid type 2
// channel or a model, the result keeps its minus infinities and no parameter is written.
TestVoltageResult CorvaneWrapper::analyse(ChannelData& delivery, const ChannelInfo& info)
{
    TestVoltageResult result;
    InterfacePdTestvoltage* model = m_testVoltageModel.get();
    if (!isValidChannel(delivery, info, 2) || !model)
        return result;
    const double sr = info.sampleRate;
    if (PdSignalService::setParameter(*model, 1, sr) != 0) {
        logLine("Error while setting samplerate", LineSampleRate);
        return result;
    }
    float* x = floatsOf(delivery);
    const int n = floatCount(delivery);
    // Input and output are the same buffer, so the crossing and envelope searches below work on
    // the processed samples. A failure is logged, and the results are still read.
    if (PdSignalService::process(*model, x, x, n) != 0)
        logLine("Error while processing kernel", LineKernel);
    // A quantity that cannot be read becomes plus infinity, distinct from the minus infinity of
    // one never set. For the frequency, cutToTestVoltageWindow rejects both, so the deliveries of
    // that trigger stay uncut.
    const auto read = [model](int id, double* field, const char* message, int line) {
        if (PdSignalService::result(*model, id, field) != 0) {
            *field = Inf;
            logLine(message, line);
        }
    };
    read(2, &result.amplitude, "Error while measuring amplitude", LineAmplitude);
    read(1, &result.frequency, "Error while measuring frequency", LineFrequency);
    read(5, &result.attenuation, "Error while measuring attenuation", LineAttenuation);
    // The output lags the input by the delay, so the start time moves back by it: a delivery
    // stamped 0.100 s with a delay of 0.001 s becomes 0.099 s.
    double delay = 0.0;
    if (PdSignalService::result(*model, 6, &delay) == 0) {
        // A delay that is no number would move the delivery to nowhere.
        if (std::isfinite(delay))
            delivery.time -= delay;
    } else {
        logLine("Error while measuring delay", LineDelay);
    }
    // Taken after the shift, because the crossing and decay times below are counted from the
    // corrected start.
    const double t0 = delivery.time;
    qDebug().noquote() << Tag << "set Frequency:" << result.frequency
                       << "set Amplitude:" << result.amplitude << "at line " << LineResults;
    setParameterValue(1163, result.frequency);
    setParameterValue(1164, result.amplitude);
    setParameterValue(1165, result.attenuation);
    emit parameterChanged(ownParameterIds());

    for (int i = 1; i < n; ++i) {
        if (x[i - 1] <= 0.0f && x[i] > 0.0f) {
            // Linear interpolation between the two samples around the first rising crossing. With
            // x[0] = -1 and x[1] = 3, p = 1 - 3/4 = 0.25, a quarter of a sample after the first.
            const double p = double(i) - double(x[i]) / (double(x[i]) - double(x[i - 1]));
            if (p > 0.0)
                result.zeroCrossingTime = p / sr + t0;
            break;
        }
    }

    bool ok = false;
    if (parameterValue(1161).toInt(&ok) == 1 && ok) {
        const float threshold = float(m_tvAmplitudeThreshold);
        // An amplitude already under the threshold has no decay to search for, so the decay counts
        // as ended at the start of the delivery.
        if (result.amplitude < double(threshold)) {
            result.decayEndTime = t0;
        } else if (n >= 1) {
            std::unique_ptr<float[]> envelope(new float[size_t(n)]);
            if (PdSignalService::currentAmplitude(*model, x, envelope.get(), n) != 0) {
                logLine("Error while processing currentAmplitude", LineEnvelope);
            } else {
                for (int i = 1; i < n; ++i) {
                    // Finds the first fall of the envelope through the threshold and interpolates:
                    // from 16000 to 14000 with a threshold of 15000, p = i - (-1000 / -2000) = i -
                    // 0.5. If the envelope does not fall through it, decayEndTime stays minus
                    // infinity and sets no limit to the window.
                    if (envelope[i - 1] >= threshold && envelope[i] < threshold) {
                        const double p =
                            double(i) - (double(envelope[i]) - double(threshold)) /
                                            (double(envelope[i]) - double(envelope[i - 1]));
                        if (p > 0.0)
                            result.decayEndTime = p / sr + t0;
                        break;
                    }
                }
            }
        }
    }
    return result;
}

// The order matters: the cut comes first because it moves delivery.time and replaces the byte
// array, and the gate is placed by both. The sample pointers are therefore fetched after it. A
// delivery without a trigger stamp passes unchanged.
void CorvaneWrapper::processDefaultMode(ChannelData& delivery, const ChannelInfo& info)
{
    const QList<double> triggers = triggerTimes(delivery);
    const bool hasStamp = !triggers.isEmpty();
    const double t = hasStamp ? triggers.first() : 0.0;
    int mode = 0;
    const bool gate = operationMode(&mode) && (mode == 0 || mode == 1 || mode == 2 || mode == 5);
    // The result is looked up by the exact trigger time. If none is stored, the default with its
    // frequency of minus infinity is used, and the cut does nothing.
    if (hasStamp && m_postAcquisitionCut)
        cutToTestVoltageWindow(delivery, info, m_testVoltageResults.value(t, TestVoltageResult()));
    // Channel 1010 is rectified in every operation mode, but blanked around the trigger just in
    // modes 0, 1, 2 and 5. If the cut has left it empty, isValidChannel stops both.
    if (info.id == 1010 && hasStamp && isValidChannel(delivery, info, 2)) {
        float* samples = floatsOf(delivery);
        const int count = floatCount(delivery);
        if (gate)
            fillGateFloats(samples, count, info.sampleRate, delivery.time, t);
        PdSignalService::absoluteValues(samples, samples, count);
    }
    // Type 6 has one byte per sample, so the byte count is the sample count. These samples are
    // blanked but not rectified.
    if (info.id == 1018 && hasStamp && gate && isValidChannel(delivery, info, 6)) {
        fillGateBytes(delivery.data->data(), delivery.data->size(), info.sampleRate, delivery.time,
                      t);
    }
}

void CorvaneWrapper::cutToTestVoltageWindow(ChannelData& delivery, const ChannelInfo& info,
                                            const TestVoltageResult& result)
{
    int mode = 0;
    if (!operationMode(&mode))
        return;
    const double f = result.frequency;
    // Rejects both infinities and NaN as well as implausible frequencies, so the divisions by f
    // below give finite window lengths.
    if (!(f > 0.0 && f < 1000.0) || mode < 0 || mode > 7)
        return;
    const QList<double> triggers = triggerTimes(delivery);
    if (mode == 0 || mode == 1) {
        if (triggers.isEmpty())
            return;
        const double t = triggers.first();
        // Ten periods from the trigger, 0.2 s at 50 Hz, or less if the decay ended earlier. The
        // finite test keeps an unset decay end from emptying the window.
        double stop = t + 10.0 / f;
        if (std::isfinite(result.decayEndTime) && result.decayEndTime < stop)
            stop = result.decayEndTime;
        cutChannel(delivery, info, t, stop);
    } else if (mode == 2 || mode == 5) {
        if (triggers.isEmpty())
            return;
        const double t = triggers.first();
        // Just under half a period: 4.9 s at 0.1 Hz.
        cutChannel(delivery, info, t, t + 0.49 / f);
    } else if (mode == 3 || mode == 6 || mode == 7) {
        // These modes count the window from the rising zero crossing, not from the trigger.
        // Without a crossing the delivery stays whole.
        if (result.zeroCrossingTime > -Inf)
            cutChannel(delivery, info, result.zeroCrossingTime, result.zeroCrossingTime + 10.0 / f);
    }
}

// Keeps the samples between a and b and moves the start time to match. With a start of 0, 1000 Hz,
// 1000 floats, a = 0.1 and b = 0.3, it skips 100 samples (400 bytes), keeps 200 (800 bytes) and
// sets the time to 0.1. For an unknown type or an invalid sample rate the delivery stays as it
// was.
void CorvaneWrapper::cutChannel(ChannelData& delivery, const ChannelInfo& info, double a,
                                double b) const
{
    const int width = bytesPerSample(info.type);
    const double sr = info.sampleRate;
    if (width == 0) {
        logLine("unknown datatype", LineUnknownType);
    } else if (!(sr > 0.0)) {
        logLine("samplerate invalid", LineSampleRateInvalid);
    } else if (delivery.data) {
        const double t0 = delivery.time;
        const int total = delivery.data->size();
        const int count = total / width;
        int bytes = total;
        // A window that begins before the delivery can give no earlier samples, so the start is
        // never moved back.
        const double start = t0 > a ? t0 : a;
        double newStart = t0;
        int skipped = 0;
        if (start > t0) {
            // The new start is computed from the whole number of skipped samples, not taken from
            // a, so the kept samples retain their true times.
            const int k = clampedOffset((start - t0) * sr + 0.5, count);
            newStart = t0 + double(k) / sr;
            skipped = k * width;
            bytes -= skipped;
        }
        if (b > start) {
            const int length = clampedOffset((b - start) * sr + 0.5, count) * width;
            bytes = std::min(bytes, length);
        }
        qDebug().noquote() << Tag << "Cut Channel:" << info.id << "with Arguments start/stop"
                           << QString::number(start, 'g', 15) << QString::number(b, 'g', 15)
                           << "new startindex/samples" << skipped << bytes << "timestamp old/new"
                           << QString::number(t0, 'g', 15) << QString::number(newStart, 'g', 15)
                           << "at line " << LineCut;
        // Only the kept bytes are copied, once.
        ByteArrayPtr kept(new QByteArray);
        // A window that ends at or before its start leaves an empty array. The delivery still gets
        // its time and goes on.
        if (bytes > 0 && b > start)
            *kept = delivery.data->mid(skipped, bytes);
        delivery.time = newStart;
        delivery.data = kept;
    }
    if (!delivery.data || delivery.data->isEmpty())
        qxtLog->warning(Tag, "Channeldata is empty after cutting");
}

// The blanked span is twice this value, so 0.00025 blanks half a millisecond around the trigger.
// Without a readable, listed 1161 the width is 0 and nothing is blanked.
double CorvaneWrapper::gateHalfWidth() const
{
    double g = 0.0;
    bool ok = false;
    const int type = parameterValue(1161).toInt(&ok);
    if (ok && type == 1)
        g = 0.00075;
    else if (ok && (type == 0 || type == 2 || type == 3 || type == 4 || type == 5))
        g = 0.00025;
    // A gating time of 0 or more replaces the default of the type, and 0 switches the gate off.
    // The initial -1 leaves the default in force.
    if (m_gatingTime >= 0.0 && std::isfinite(m_gatingTime))
        g = m_gatingTime;
    return g;
}

void CorvaneWrapper::fillGateFloats(float* samples, int count, double sampleRate, double startTime,
                                    double trigger) const
{
    fillGate(samples, count, sampleRate, startTime, trigger, gateHalfWidth());
}

void CorvaneWrapper::fillGateBytes(char* samples, int count, double sampleRate, double startTime,
                                   double trigger) const
{
    fillGate(samples, count, sampleRate, startTime, trigger, gateHalfWidth());
}

void CorvaneWrapper::processCalibrationMode(ChannelData& delivery, const ChannelInfo& info)
{
    if (info.id == 1010) {
        if (isValidChannel(delivery, info, 2)) {
            float* samples = floatsOf(delivery);
            PdSignalService::absoluteValues(samples, samples, floatCount(delivery));
        }
        return;
    }
    if (info.id == 1011) {
        if (isValidChannel(delivery, info, 2)) {
            float mean = 0.0f;
            // The mean is kept for createTestVoltageModel, which hands it to a continuous AC
            // model. On failure the earlier offset stays.
            if (PdSignalService::meanValue(floatsOf(delivery), floatCount(delivery), &mean) == 0)
                m_testVoltageOffset = mean;
        }
        return;
    }
    // The pulses of 1001 are averaged on the calibration stage before the delivery is announced
    // (intake); what reaches the hand-over here is done.
}

void CorvaneWrapper::averageCalibrationPulses(ChannelData& delivery, double sr, float* triggerLevel)
{
    // The lead before the edge, the window length and the rest after an edge, in whole samples
    // rounded down: at 101 kHz they are 50, 80 and 90.
    const int c = int(sr * 0.0005);
    const int d = int(sr * 0.0008);
    const int e = int(sr * 0.0009);
    float* x = floatsOf(delivery);
    const int n = floatCount(delivery);
    // The level is written back through the pointer, so a later call given the same variable uses
    // it instead of estimating again. If the estimate fails, the level is 0.
    if (*triggerLevel <= 0.0f) {
        float largest = 0.0f;
        if (PdSignalService::maxAbsoluteValue(x, n, &largest) != 0)
            largest = 0.0f;
        if (!(largest > 0.0f))
            logLine("Pd Amplitude estimation failed", LineAmplitudeEstimation);
        *triggerLevel = 0.5f * largest;
    }
    if (c <= 0)
        logLine("Triggerparameter failed, maybe samplerate to low", LineTriggerParameter);
    QVector<int> starts;
    const float level = *triggerLevel;
    if (n > 0 && e >= 0 && std::isfinite(level) && d > 0) {
        // The sample before the first counts as above, so the first never starts a window;
        // after a recorded window the scan rests e samples and goes on with the sample after.
        const std::vector<int> edges = risingEdges(x, n, std::fabs(level));
        int rest = -1;
        for (int edge : edges) {
            if (edge <= rest)
                continue;
            // The whole window must lie in the record. An edge too close to either end is passed
            // over without a rest, so the next edge can still start one. With the 101 kHz values,
            // an edge at 30 is skipped, one at 100 gives samples 50 to 129, and edges up to 190
            // are then ignored.
            const int s = edge - c;
            if (s < 0 || s + d - 1 >= n)
                continue;
            starts.append(s);
            // The rest would reach the end of the record, so no later edge can count.
            if (edge >= n - e)
                break;
            rest = edge + e;
        }
    } else {
        logLine("Pd trigger failed", LineTriggerFailed);
    }
    // Recorded starts lie more than e samples apart, and e is at least d, so the windows do not
    // overlap and just the first can begin within the first d samples.
    if (!starts.isEmpty()) {
        std::unique_ptr<InterfacePdLocFilter> filter(PdSignalService::createAveragingFilter());
        // Each window weighs by its noise level, which costs more than the averaging itself:
        // the levels of the windows the averages never overwrite are found at once on several
        // cores. The average is written over the first d samples, so a window that starts
        // within them is read (copied) only when its turn comes.
        std::vector<float> levels(size_t(starts.size()), 0.0f);
        std::vector<int> found(size_t(starts.size()), -1);
        std::vector<int> untouched;
        for (int k = 0; k < starts.size(); ++k) {
            if (k == 0 || starts.at(k) >= d)
                untouched.push_back(k);
        }
        // Each call writes its own elements of levels and found, so no lock is needed. The call
        // returns when all are done, before the averaging starts to overwrite x.
        QtConcurrent::blockingMap(untouched, [&](int k) {
            found[size_t(k)] = PdSignalService::noiseLevel(x + starts.at(k), d, &levels[size_t(k)]);
        });
        for (int k = 0; k < starts.size(); ++k) {
            const int s = starts.at(k);
            QVector<float> copy;
            const float* in = x + s;
            // Here input and output would overlap in x, so the input is copied first.
            if (s < d) {
                copy = QVector<float>(x + s, x + s + d);
                in = copy.constData();
            }
            // A window whose noise level could not be found is averaged through the overload that
            // takes no level.
            const int status = found[size_t(k)] == 0
                                   ? PdSignalService::average(*filter, in, levels[size_t(k)], x, d)
                                   : PdSignalService::average(*filter, in, x, d);
            if (status != 0)
                logLine("Pd averaging failed", LineAveraging);
        }
    }
    // Time 0 becomes the rising edge: at 101 kHz the 50 samples of lead give a start of about
    // -0.000495 s.
    delivery.time = -double(c) / sr;
    ByteArrayPtr kept(new QByteArray);
    // The average stands in the first d samples, and the rest of the record is dropped. Without a
    // window the delivery goes on empty.
    if (!starts.isEmpty())
        *kept = delivery.data->left(d * int(sizeof(float)));
    delivery.data = kept;
}

// Rectifies each valid float delivery whatever its channel id; the other modes choose by id.
void CorvaneWrapper::processSensitivityMode(ChannelData& delivery, const ChannelInfo& info)
{
    if (!delivery.data || delivery.data->isEmpty() || info.type != 2 || !(info.sampleRate > 0.0)) {
        logLine("invalid Channel", LineInvalidChannel);
        return;
    }
    float* samples = floatsOf(delivery);
    PdSignalService::absoluteValues(samples, samples, floatCount(delivery));
}
