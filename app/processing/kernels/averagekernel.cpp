/*
 * Lowers the noise of recurring pulses in a chunk in three stages. A band-filtered copy of the
 * samples serves to find pulse edges above 70 percent of its peak, and segmentStarts() turns these
 * into segments. The segments are then grouped by correlating short windows of the raw samples,
 * and groups of two or more are averaged in place on the raw samples. The filtered copy never
 * reaches the channel.
 */
#include "processing/kernels/averagekernel.h"

#include "processing/kernels/kernelsupport.h"
#include "processing/kernels/pdkernelsupport.h"
#include "processing/pdanalysis/pdlocfilter.h"
#include "processing/pdanalysis/signalhelpers.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

const char* const Tag = "[AverageKernel]:";

// Durations in seconds. At 125 MHz they give 250000 samples of dead time, segments of 125000, a
// pre-trigger of 50000 and a shape window of 10 + 60 samples.
constexpr double DeadTime = 0.002;
constexpr double SegmentLength = 0.001;
constexpr double PreTrigger = 0.0004;
constexpr double WindowLead = 8e-8;
constexpr double WindowTail = 4.8e-7;
// Pulses whose shapes correlate above this belong to one group.
constexpr double SameShape = 0.7;
// Guards the truncation of a product against its binary representation error.
constexpr double RepresentationTolerance = 1e-6;

int samplesIn(double sampleRate, double duration)
{
    return int(std::floor(sampleRate * duration + RepresentationTolerance));
}

// Pearson correlation of two windows of m samples; false when a statistic cannot be formed.
bool correlation(const float* a, const float* b, int m, double* r)
{
    // The caller passes at least two samples, since the sum is divided by m - 1.
    float meanA = 0.0f, meanB = 0.0f, sdA = 0.0f, sdB = 0.0f;
    if (PdSignal::mean(a, m, &meanA) != PdLocStatus::Ok ||
        PdSignal::mean(b, m, &meanB) != PdLocStatus::Ok ||
        PdSignal::standardDeviation(a, m, &sdA) != PdLocStatus::Ok ||
        PdSignal::standardDeviation(b, m, &sdB) != PdLocStatus::Ok)
        return false;
    double sum = 0.0;
    for (int k = 0; k < m; ++k)
        sum += (double(a[k]) - meanA) * (double(b[k]) - meanB);
    *r = sum / (m - 1) / (double(sdA) * double(sdB));
    return true;
}

} // namespace

struct AverageKernel::Private
{
    bool filterPd(FloatChunk& chunk, float lowerFrequency, float higherFrequency, float sampleRate);

    // Lives as long as the kernel; filterPd() sets the band and rate of the chunk before it
    // filters.
    PdLocFilter filter{50000.0f, 25000000.0f, 125000000.0f};
};

AverageKernel::AverageKernel()
    : d(new Private)
{}

AverageKernel::~AverageKernel() = default;

AverageKernel::Timing AverageKernel::timing(double sampleRate)
{
    return Timing{samplesIn(sampleRate, DeadTime), samplesIn(sampleRate, SegmentLength),
                  samplesIn(sampleRate, PreTrigger), samplesIn(sampleRate, WindowLead),
                  samplesIn(sampleRate, WindowTail)};
}

QList<int> AverageKernel::segmentStarts(const float* x, int n, float threshold, const Timing& t)
{
    QList<int> starts;
    // Starting as if above the threshold keeps a chunk that begins inside a pulse from reporting
    // an edge at its first sample.
    bool previousAbove = true;
    for (int i = 0; i < n; ++i) {
        bool above = std::fabs(x[i]) > threshold;
        if (above && !previousAbove) {
            const int u = i - t.preTrigger;
            // The whole segment must lie in the chunk. With a pre-trigger of 50000, an edge at
            // sample 40000 is dropped, and the scan goes on without a dead time. The 64-bit sum
            // cannot overflow.
            if (u >= 0 && qint64(u) + t.segment - 1 < n) {
                starts.append(u);
                // Ends the scan when the jump would leave the chunk, so the read after it stays in
                // range.
                if (i >= n - t.deadTime)
                    break;
                i += t.deadTime;
                // Looks again where the jump lands: a signal still above the threshold there is
                // not a new edge. With the values of timing() the dead time is at least one
                // segment long, so segments do not overlap.
                above = std::fabs(x[i]) > threshold;
            }
        }
        previousAbove = above;
    }
    return starts;
}

void AverageKernel::filter(FloatChannel& channel, const Timespan& span, double lowerFrequency,
                           double higherFrequency)
{
    PdKernelSupport::filterBand(Tag, channel, span, lowerFrequency, higherFrequency,
                                [this](FloatChunk& chunk, float lower, float higher, float rate) {
                                    return d->filterPd(chunk, lower, higher, rate);
                                });
}

// A failure before the averaging returns false with the raw samples untouched; a chunk without
// recurring pulses returns true, equally unchanged.
bool AverageKernel::Private::filterPd(FloatChunk& chunk, float lowerFrequency,
                                      float higherFrequency, float sampleRate)
{
    const int n = chunk.count();
    const float* raw = KernelSupport::samples(chunk);
    PdLocStatus status = PdLocStatus::InvalidParameter;
    std::vector<float> filtered;
    if (raw && n > 0) {
        try {
            filtered.assign(raw, raw + n);
            status = PdLocStatus::Ok;
        } catch (const std::bad_alloc&) {
            status = PdLocStatus::OutOfMemory;
        }
    }
    if (status == PdLocStatus::Ok)
        status = filter.setBand(lowerFrequency, higherFrequency, sampleRate, 1.0f);
    if (status == PdLocStatus::Ok)
        status = filter.filter(filtered.data(), filtered.data(), n);
    float peak = 0.0f;
    if (status == PdLocStatus::Ok)
        status = PdSignal::maximumAbsolute(filtered.data(), n, &peak);

    const Timing t = AverageKernel::timing(sampleRate);
    // A peak of 2.0 gives a threshold of 1.4.
    const float threshold = std::fabs(0.7f * peak);
    // A rate below 1000 samples per second makes the segment zero samples long and is refused
    // here.
    if (status == PdLocStatus::Ok &&
        (t.deadTime < 0 || !PdLoc::isFinite(threshold) || t.segment <= 0))
        status = PdLocStatus::InvalidParameter;
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }

    const QList<int> starts = AverageKernel::segmentStarts(filtered.data(), n, threshold, t);
    // The copy is as large as the chunk and has done its work once the starts are known.
    filtered.clear();
    filtered.shrink_to_fit();

    // Group the segments by the shape of the raw pulse around its rising edge.
    const int windowLength = t.windowLead + t.windowTail;
    // Gives null when the window would leave the chunk or has fewer than two samples. At 125 MHz
    // it covers 70 samples from u + 49990.
    const auto windowAt = [&](int u) -> const float* {
        const qint64 first = qint64(u) + t.preTrigger - t.windowLead;
        if (first < 0 || first + windowLength > n || windowLength <= 1)
            return nullptr;
        return raw + first;
    };
    QList<QList<int>> groups;
    // Starts already claimed, so that a segment is averaged in one group at most.
    QSet<int> grouped;
    for (int i = 0; i < starts.size(); ++i) {
        QList<int> group;
        for (int j = 0; j < starts.size(); ++j) {
            if (starts.at(j) < starts.at(i))
                continue;
            const float* a = windowAt(starts.at(i));
            const float* b = windowAt(starts.at(j));
            double r = 0.0;
            // Ends the comparisons for this pulse; members found so far stay in the group.
            if (!a || !b || !correlation(a, b, windowLength, &r))
                break;
            if (r > SameShape && !grouped.contains(starts.at(j)))
                group.append(starts.at(j));
        }
        // A pulse without a partner has nothing to be averaged with and keeps its samples.
        if (group.size() >= 2) {
            groups.append(group);
            for (const int u : group)
                grouped.insert(u);
        }
    }
    if (groups.isEmpty())
        return true;

    // Average in place on the raw samples: forwards, then backwards so that every member ends
    // up with the average of the whole group.
    float* out = KernelSupport::writableSamples(chunk);
    for (const QList<int>& group : groups) {
        // Clears the average of the previous group. It must not be cleared between the two passes,
        // because the backward pass builds on the forward one.
        filter.resetAverage();
        for (int pass = 0; pass < 2; ++pass) {
            for (int m = 0; m < group.size(); ++m) {
                // For starts a, b, c the calls run a, b, c, c, b, a.
                const int u = pass == 0 ? group.at(m) : group.at(group.size() - 1 - m);
                status = filter.averageByNoise(out + u, out + u, t.segment);
                if (status != PdLocStatus::Ok)
                    break;
            }
        }
    }
    if (status != PdLocStatus::Ok) {
        qDebug().noquote() << Q_FUNC_INFO << AbstractKernel::statusText(int(status));
        return false;
    }
    return true;
}
