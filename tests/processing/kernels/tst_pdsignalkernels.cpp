#include "../support/signalgenerator.h"
#include "kernelfixtures.h"

#include "processing/kernels/averagekernel.h"
#include "processing/kernels/denoiserkernel.h"
#include "processing/kernels/pdfilterkernel.h"
#include "processing/kernels/pdlocatorkernel.h"
#include "processing/pdanalysis/pdlocfilter.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

using namespace KernelFixtures;
using namespace TestSignals;

namespace {

constexpr double Fs = 1.25e8;

// The 1000 m cable with v = 1.6e8 m/s and a PD site 300 m from the measuring end.
const TdrCable Cable{1000.0, 1.6e8, Fs};

std::vector<float> siteRecord()
{
    return tdrRecord(4000, Cable, {{300.0, 1.0}}, TdrPulse(), 0.01, 11);
}

PdLocatorParams cableParams(double length = 1000.0, double velocity = 1.6e8)
{
    PdLocatorParams params;
    params.cableLength = length;
    params.cableVelocity = velocity;
    params.additionalCableLength = 0.0;
    return params;
}

// A calibration record at 1e8 S/s: injected pulses at 500 and 1500 with their reflections
// `distance` samples later.
std::vector<float> calibrationRecord(int distance)
{
    std::vector<float> x = whiteNoise(3000, 0.01, 5);
    for (const double at : {500.0, 1500.0}) {
        addGaussianPulse(x, at, 3.0, 1.0);
        addGaussianPulse(x, at + distance, 3.6, 0.8);
    }
    return x;
}

PdLocEvent windowEvent(double time, double secondTime, double amplitude)
{
    PdLocEvent event;
    event.setTime(time);
    event.setSecondTime(secondTime);
    event.setAmplitude(amplitude);
    return event;
}

// A held event of the merge model: its window and the amplitude that tells events apart.
struct ModelEvent
{
    double time;
    double secondTime;
    double amplitude;
    bool removed;
};

// The merge rule as a scan over every held event, on a plain list in the channel's order.
void modelMerge(std::vector<ModelEvent>& held, const QList<PdLocEvent>& events)
{
    for (const PdLocEvent& e : events) {
        const double begin = std::min(e.time(), e.secondTime());
        const double end = std::max(e.time(), e.secondTime());
        bool replaced = false;
        for (ModelEvent& h : held) {
            if (h.removed)
                continue;
            const double hb = std::min(h.time, h.secondTime);
            const double he = std::max(h.time, h.secondTime);
            const double overlap = std::max(0.0, std::min(he, end) - std::max(hb, begin));
            if (std::fabs(overlap) / std::fabs(he - hb) > 0.999999) {
                h = ModelEvent{e.time(), e.secondTime(), e.amplitude(), false};
                replaced = true;
                break;
            }
        }
        if (!replaced)
            held.push_back(ModelEvent{e.time(), e.secondTime(), e.amplitude(), false});
    }
}

QList<double> amplitudesOf(const PdEventChannel& channel)
{
    QList<double> amplitudes;
    for (const PdEventWithId& e : channel.events())
        amplitudes.append(e.first->amplitude());
    return amplitudes;
}

QList<double> amplitudesOf(const std::vector<ModelEvent>& held)
{
    QList<double> amplitudes;
    for (const ModelEvent& h : held) {
        if (!h.removed)
            amplitudes.append(h.amplitude);
    }
    return amplitudes;
}

// A chunk of the averaging example: n samples of noise with pulses of one shape whose rising
// edges lie at the given samples.
std::vector<float> pulseChunk(const std::vector<int>& edges, bool sameShape)
{
    std::vector<float> x = whiteNoise(475000, 0.02, 21);
    for (size_t p = 0; p < edges.size(); ++p) {
        const int edge = edges[p];
        for (int k = 0; k < 40; ++k) {
            const double shape = (p == 0 || sameShape)
                                     ? std::exp(-k / 12.0)
                                     : std::sin(2.0 * Pi * 0.2 * k) * std::exp(-k / 20.0);
            x[size_t(edge + k)] += float(shape);
        }
    }
    return x;
}

double maxDifference(const std::vector<float>& x, int a, int b, int length)
{
    double d = 0.0;
    for (int k = 0; k < length; ++k)
        d = std::max(d, std::fabs(double(x[size_t(a + k)]) - x[size_t(b + k)]));
    return d;
}

} // namespace

class TestPdSignalKernels : public QObject
{
    Q_OBJECT
private slots:
    void filterOverflowLeavesTheCopy_data();
    void filterOverflowLeavesTheCopy();
    void denoiserChecksItsValuesInOrder();
    void filterAndDenoiserWorkInPlace();
    void averagingTiming_data();
    void averagingTiming();
    void segmentStarts_data();
    void segmentStarts();
    void averagingOfPulsesOfOneShape();
    void pulsesOfDifferentShapesStayAsTheyAre();
    void locatorStoresEventsOnTheChannelsTimeAxis();
    void locatorLogsAFailedChunk();
    void mergeReplacesCoveredEvents();
    void mergeFollowsEditsBetweenMerges();
    void locatorParametersAndTheirRecord();
    void onlyCalibrationsReturnTheRunsParameters();
    void firstOnlyStopsAtTheFirstChunkWithEvents();
};

void TestPdSignalKernels::filterOverflowLeavesTheCopy_data()
{
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("higher");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("text");
    QTest::newRow("lower") << 1e39 << 2.5e7 << Fs
                           << "Float overflow of lowerFrequency. Input channel is copied to "
                              "output channel!";
    QTest::newRow("higher") << 5e4 << 1e39 << Fs
                            << "Float overflow of higherFrequency. Input channel is copied to "
                               "output channel!";
    QTest::newRow("sample rate") << 5e4 << 2.5e7 << 1e39 << "Float overflow of sampleRate.";
}

void TestPdSignalKernels::filterOverflowLeavesTheCopy()
{
    QFETCH(double, lower);
    QFETCH(double, higher);
    QFETCH(double, rate);
    QFETCH(QString, text);
    const std::vector<float> x = whiteNoise(1000, 1.0, 2);
    for (const bool average : {false, true}) {
        const auto channel = floatChannel(rate, {{0.0, x}});
        LogRecorder log;
        if (average)
            AverageKernel().filter(*channel, InfiniteTimespan, lower, higher);
        else
            PdFilterKernel().filter(*channel, InfiniteTimespan, lower, higher);
        QCOMPARE(log.warnings({average ? "[AverageKernel]:" : "[PdFilterKernel]:", text}), 1);
        QCOMPARE(log.messages.size(), 1);
        QCOMPARE(samplesAt(*channel, 0), x);
    }
}

void TestPdSignalKernels::denoiserChecksItsValuesInOrder()
{
    const std::vector<float> x = whiteNoise(1000, 1.0, 2);
    const auto channel = floatChannel(Fs, {{0.0, x}});
    LogRecorder log;
    DenoiserKernel().filter(*channel, InfiniteTimespan, 5e6, 1e39, 1e39);
    QCOMPARE(log.warnings({"[DenoiserKernel]:", "Float overflow of filter weight. Input channel is "
                                                "copied to output channel!"}),
             1);
    QCOMPARE(log.messages.size(), 1);
    QCOMPARE(samplesAt(*channel, 0), x);
}

void TestPdSignalKernels::filterAndDenoiserWorkInPlace()
{
    const std::vector<float> x = siteRecord();
    const auto channel = floatChannel(Fs, {{0.0, x}, {4000 / Fs, x}});
    LogRecorder log;
    PdFilterKernel().filter(*channel, InfiniteTimespan, 5e4, 2.5e7);
    std::vector<float> expected(x.size());
    PdLocFilter filter(5e4f, 2.5e7f, float(Fs));
    QCOMPARE(filter.filter(x.data(), expected.data(), int(x.size())), PdLocStatus::Ok);
    QCOMPARE(samplesAt(*channel, 0), expected);
    QCOMPARE(samplesAt(*channel, 1), expected);

    DenoiserKernel().filter(*channel, InfiniteTimespan, 5e6, 1.0, 10.0);
    QVERIFY(samplesAt(*channel, 0) != expected);
    QVERIFY2(log.messages.isEmpty(), qPrintable(log.text()));
}

void TestPdSignalKernels::averagingTiming_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<int>>("expected"); // dead time, segment, pre-trigger, lead, tail
    // 1.25e8 x 4.8e-7 is a hair below 60 in binary; plain truncation would give 59.
    QTest::newRow("125 MHz") << 1.25e8 << QList<int>{250000, 125000, 50000, 10, 60};
    QTest::newRow("100 MHz") << 1e8 << QList<int>{200000, 100000, 40000, 8, 48};
    QTest::newRow("110 MHz truncates") << 1.1e8 << QList<int>{220000, 110000, 44000, 8, 52};
}

void TestPdSignalKernels::averagingTiming()
{
    QFETCH(double, rate);
    QFETCH(QList<int>, expected);
    const AverageKernel::Timing t = AverageKernel::timing(rate);
    QCOMPARE((QList<int>{t.deadTime, t.segment, t.preTrigger, t.windowLead, t.windowTail}),
             expected);
}

void TestPdSignalKernels::segmentStarts_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("crossings");
    QTest::addColumn<QList<int>>("starts");
    QTest::newRow("two pulses") << 475000 << QList<int>{60000, 400000} << QList<int>{10000, 350000};
    // A crossing within the dead time after a segment opens nothing.
    QTest::newRow("dead time") << 475000 << QList<int>{60000, 200000, 400000}
                               << QList<int>{10000, 350000};
    // Before the pre-trigger there is no room for a segment, and no dead time follows.
    QTest::newRow("too early") << 475000 << QList<int>{100, 60000} << QList<int>{10000};
    QTest::newRow("too late") << 475000 << QList<int>{400001} << QList<int>{};
}

void TestPdSignalKernels::segmentStarts()
{
    QFETCH(int, n);
    QFETCH(QList<int>, crossings);
    QFETCH(QList<int>, starts);
    std::vector<float> x(size_t(n), 0.0f);
    for (const int i : crossings)
        std::fill(x.begin() + i, x.begin() + i + 5, 1.0f);
    QCOMPARE(AverageKernel::segmentStarts(x.data(), n, 0.7f, AverageKernel::timing(1.25e8)),
             starts);
}

void TestPdSignalKernels::averagingOfPulsesOfOneShape()
{
    const std::vector<float> x = pulseChunk({60000, 400000}, true);
    const auto channel = floatChannel(Fs, {{0.0, x}});
    LogRecorder log;
    AverageKernel().filter(*channel, InfiniteTimespan, 5e4, 2.5e7);
    QVERIFY2(log.warnings() == 0, qPrintable(log.text()));
    const std::vector<float> y = samplesAt(*channel, 0);

    // Only the two segments of 125000 samples from 50000 before each edge are written.
    const auto changed = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (y[size_t(i)] != x[size_t(i)])
                return true;
        }
        return false;
    };
    QVERIFY(!changed(0, 9990));
    QVERIFY(changed(10010, 134990));
    QVERIFY(!changed(135010, 349990));
    QVERIFY(changed(350010, 474990));
    // Both segments now hold averages of the group: their noise has become much alike.
    QVERIFY(maxDifference(y, 10000, 350000, 125000) <
            0.5 * maxDifference(x, 10000, 350000, 125000));
}

void TestPdSignalKernels::pulsesOfDifferentShapesStayAsTheyAre()
{
    const std::vector<float> x = pulseChunk({60000, 400000}, false);
    const auto channel = floatChannel(Fs, {{0.0, x}});
    LogRecorder log;
    AverageKernel().filter(*channel, InfiniteTimespan, 5e4, 2.5e7);
    QVERIFY2(log.warnings() == 0, qPrintable(log.text()));
    QCOMPARE(samplesAt(*channel, 0), x);
}

void TestPdSignalKernels::locatorStoresEventsOnTheChannelsTimeAxis()
{
    constexpr double t0 = 50.0;
    const auto channel = floatChannel(Fs, {{t0, siteRecord()}});
    const auto events = eventChannel();
    PdLocatorKernel kernel;
    kernel.locate(*channel, InfiniteTimespan, *events, false, cableParams(), 7, 3);
    const PdEventWithIdList stored = events->events();
    QCOMPARE(stored.size(), 1);
    const PdLocEvent& e = *stored.first().first;
    // Discharge 1 us into the record, direct pulse 1.875 us and reflection 10.625 us later.
    QVERIFY(std::fabs(e.time() - (t0 + 2.875e-6)) <= 1.0 / Fs);
    QVERIFY(std::fabs(e.secondTime() - (t0 + 11.625e-6)) <= 1.0 / Fs);
    QCOMPARE(e.operationMode(), 3);
    QVERIFY(std::fabs(e.position() - 300.0) <= 2.0);
}

void TestPdSignalKernels::locatorLogsAFailedChunk()
{
    const auto channel = floatChannel(Fs, {{0.0, siteRecord()}});
    const auto events = eventChannel();
    LogRecorder log;
    PdLocatorKernel().locate(*channel, InfiniteTimespan, *events, false, cableParams(-1.0), 7, 3);
    QCOMPARE(log.warnings(
                 {"[PdLocatorKernel]:", "Error while locating pd events:", "Invalid parameter"}),
             1);
    QCOMPARE(log.warnings({"Error while locating pd events in chunk"}), 1);
    QVERIFY(events->events().isEmpty());
}

void TestPdSignalKernels::mergeReplacesCoveredEvents()
{
    const auto events = eventChannel();
    events->addEvents({windowEvent(1.0, 2.0, 1.0), windowEvent(5.0, 6.0, 2.0)});
    PdLocatorKernel kernel;
    // Covers [1, 2] completely: replaces it.
    kernel.mergeEvents(*events, {windowEvent(0.5, 2.5, 10.0)});
    // Covers 99 % of [5, 6]: a new event.
    kernel.mergeEvents(*events, {windowEvent(5.01, 6.0, 20.0)});
    QList<double> amplitudes;
    for (const PdEventWithId& e : events->events())
        amplitudes.append(e.first->amplitude());
    QCOMPARE(amplitudes, (QList<double>{10.0, 2.0, 20.0}));

    // Of several covered events the first in the channel's order is replaced, whatever their
    // times; a later new event of the same merge may replace one added before it.
    const auto ordered = eventChannel();
    ordered->addEvents({windowEvent(5.0, 6.0, 1.0), windowEvent(1.0, 2.0, 2.0)});
    kernel.mergeEvents(*ordered, {windowEvent(0.5, 7.0, 10.0), windowEvent(8.0, 9.0, 20.0),
                                  windowEvent(7.5, 9.5, 30.0), windowEvent(0.0, 8.0, 40.0)});
    amplitudes.clear();
    for (const PdEventWithId& e : ordered->events())
        amplitudes.append(e.first->amplitude());
    QCOMPARE(amplitudes, (QList<double>{40.0, 2.0, 30.0}));
}

void TestPdSignalKernels::mergeFollowsEditsBetweenMerges()
{
    // The channel keeps its event windows indexed between merges; edits made elsewhere in the
    // meantime (removing, moving, clearing, chunks put in directly) must be seen by
    // the next merge exactly as a scan of all held events sees them.
    const auto channel = eventChannel();
    std::vector<ModelEvent> model;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> at(0.0, 50.0);
    std::uniform_real_distribution<double> length(0.01, 2.0);
    std::uniform_int_distribution<int> choice(0, 9);
    PdLocatorKernel kernel;
    double amplitude = 0.0;
    const auto randomEvent = [&] {
        const double begin = at(random);
        const double end = begin + length(random);
        return choice(random) < 5 ? windowEvent(begin, end, ++amplitude)
                                  : windowEvent(end, begin, ++amplitude);
    };
    for (int round = 0; round < 300; ++round) {
        const PdEventWithIdList held = channel->events();
        const int action = choice(random);
        if (action < 5 || held.isEmpty()) {
            QList<PdLocEvent> events;
            const int count = 1 + choice(random) % 4;
            for (int i = 0; i < count; ++i) {
                if (!held.isEmpty() && choice(random) < 5) {
                    // Covers a held window (or one added in this merge) a little more widely.
                    const PdLocEvent* h = held.at(int(random() % unsigned(held.size()))).first;
                    const double b = std::min(h->time(), h->secondTime());
                    const double e = std::max(h->time(), h->secondTime());
                    events.append(windowEvent(b - 0.001, e + 0.001, ++amplitude));
                } else {
                    events.append(randomEvent());
                }
            }
            kernel.mergeEvents(*channel, events);
            modelMerge(model, events);
        } else {
            // The model lists every event ever added in index order, removed ones included.
            const int pick = int(random() % unsigned(held.size()));
            const PdEventId id = held.at(pick).second;
            const double picked = held.at(pick).first->amplitude();
            const auto entry = std::find_if(model.begin(), model.end(), [&](const ModelEvent& m) {
                return !m.removed && m.amplitude == picked;
            });
            QVERIFY(entry != model.end());
            if (action < 7) {
                // Marked removed in its record, as the stored channels do.
                PdLocEvent removed = *held.at(pick).first;
                removed.setRemoved(true);
                QVERIFY(!channel->setEvent(id, removed).isNull());
                entry->removed = true;
            } else if (action < 9) {
                const PdLocEvent moved = randomEvent();
                QVERIFY(!channel->setEvent(id, moved).isNull());
                *entry = ModelEvent{moved.time(), moved.secondTime(), moved.amplitude(), false};
            } else {
                // A chunk put in directly, as a load or an undo does: a copy of the last chunk
                // with its first event moved.
                const Chunk* last = nullptr;
                for (const Chunk* chunk : qAsConst(*channel).chunksIn(InfiniteTimespan))
                    last = chunk;
                QVERIFY(last);
                QByteArray bytes = *last->byteArray();
                PdLocEvent moved = randomEvent();
                PdLocEvent first;
                std::memcpy(static_cast<void*>(&first), bytes.constData(), sizeof(PdLocEvent));
                if (first.isRemoved())
                    continue;
                const auto stored =
                    std::find_if(model.begin(), model.end(), [&](const ModelEvent& m) {
                        return !m.removed && m.amplitude == first.amplitude();
                    });
                QVERIFY(stored != model.end());
                std::memcpy(bytes.data(), static_cast<const void*>(&moved), sizeof(PdLocEvent));
                auto copy = QSharedPointer<PdEventChunk>::create(
                    last->timespan(), makeSharedByteArray(bytes), Metadata());
                copy->setAccessThread(last->accessThread());
                const auto* lastEvents = dynamic_cast<const PdEventChunk*>(last);
                QVERIFY(lastEvents);
                for (int p = 0; p < lastEvents->count(); ++p)
                    copy->setEventId(lastEvents->eventId(p), p);
                QVERIFY(channel->insertChunk(copy).isValid());
                *stored = ModelEvent{moved.time(), moved.secondTime(), moved.amplitude(), false};
            }
        }
        QCOMPARE(amplitudesOf(*channel), amplitudesOf(model));

        // The events of a time span, found through the same index, are those a walk over all
        // events finds, in the same order.
        const double from = at(random);
        const Timespan span(from, from + length(random) * 5.0);
        QList<int> indices;
        const PdEventWithIdList all = channel->events(&indices);
        QList<QPair<double, double>> walked;
        for (int i = 0; i < all.size(); ++i) {
            if (span.contains(all.at(i).first->time()))
                walked.append({all.at(i).first->amplitude(), double(indices.at(i))});
        }
        QList<QPair<double, double>> found;
        for (const PdEventAt& e : channel->eventsInTime(span))
            found.append({e.first->amplitude(), e.second.begin()});
        QCOMPARE(found, walked);
    }

    // A record added marked removed is no event, and no merge may replace it.
    PdLocEvent gone = windowEvent(100.0, 101.0, ++amplitude);
    gone.setRemoved(true);
    channel->addEvents({gone});
    const PdLocEvent after = windowEvent(200.0, 201.0, ++amplitude);
    channel->addEvents({after});
    model.push_back(ModelEvent{after.time(), after.secondTime(), after.amplitude(), false});
    const QList<PdLocEvent> covering{windowEvent(99.0, 102.0, ++amplitude)};
    kernel.mergeEvents(*channel, covering);
    modelMerge(model, covering);
    QCOMPARE(amplitudesOf(*channel), amplitudesOf(model));

    // After a clear the next merge starts from nothing.
    channel->clear();
    model.clear();
    const QList<PdLocEvent> fresh{windowEvent(1.0, 2.0, ++amplitude),
                                  windowEvent(0.5, 2.5, ++amplitude)};
    kernel.mergeEvents(*channel, fresh);
    modelMerge(model, fresh);
    QCOMPARE(amplitudesOf(*channel), amplitudesOf(model));
    QCOMPARE(channel->events().size(), 1);
}

void TestPdSignalKernels::locatorParametersAndTheirRecord()
{
    PdLocatorParams params = cableParams(1234.567891, 1.6e8);
    QVERIFY(params.settings()->isEnabled(17, 1) && params.settings()->isEnabled(17, 2));
    params.settings()->applyParams();
    QCOMPARE(params.settings()->cableLength(), 1234.567891f);
    params.settings()->setCableVelocity(1.7e8f);
    params.settings()->takeParams();
    QCOMPARE(params.cableLength, double(1234.567891f));
    QCOMPARE(params.cableVelocity, double(1.7e8f));
    QCOMPARE(params.bitResolution, 12);

    // A copy owns its own record, which refers back to the copy.
    PdLocatorParams copy(params);
    QVERIFY(copy.settings() != params.settings());
    QCOMPARE(copy.settings()->owner(), &copy);
    copy.settings()->setLowerBound(0, 1.0f);
    QCOMPARE(params.settings()->lowerBound(0), 0.0f);
    params = copy;
    QCOMPARE(params.settings()->lowerBound(0), 1.0f);
    QCOMPARE(params.settings()->owner(), &params);
}

void TestPdSignalKernels::onlyCalibrationsReturnTheRunsParameters()
{
    const auto channel = floatChannel(1e8, {{0.0, calibrationRecord(150)}});
    const PdLocatorParams params = cableParams(100.0, 1.5e8);
    PdLocatorKernel kernel;

    // The run rewrites the record's search range, yet a measurement gets its own values back.
    PdLocatorParams run(params);
    QList<PdLocEvent> located;
    QVERIFY(kernel.locateChunk(*static_cast<const FloatChunk*>(channel->firstChunk()), 7, run, 1e8f,
                               located));
    QVERIFY(*run.settings() != *params.settings());
    const auto events = eventChannel();
    const PdLocatorParams measured =
        kernel.locate(*channel, InfiniteTimespan, *events, false, params, 7, 0);
    QVERIFY(*measured.settings() == *params.settings());
    QCOMPARE(measured.cableLength, 100.0);

    // Calibration by length: L = v dt / 2 = 1.5e8 x 1.5e-6 / 2.
    const PdLocatorParams calibrated =
        kernel.locate(*channel, InfiniteTimespan, *eventChannel(), true, params, 2, 0);
    QVERIFY(std::fabs(calibrated.cableLength - 112.5) < 1e-3);
    QCOMPARE(calibrated.cableVelocity, 1.5e8);
}

void TestPdSignalKernels::firstOnlyStopsAtTheFirstChunkWithEvents()
{
    // A stored chunk that is not loaded, then two calibration records: 1.5 us and 1.8 us apart.
    const double second = 3000 / 1e8;
    const auto channel = storedChannel(1e8,
                                       {{0.0, calibrationRecord(150)},
                                        {second, calibrationRecord(150)},
                                        {2 * second, calibrationRecord(180)}},
                                       Timespan(second + 1e-6, 3 * second - 1e-6));
    const auto events = eventChannel();
    const PdLocatorParams calibrated = PdLocatorKernel().locate(
        *channel, InfiniteTimespan, *events, true, cableParams(100.0, 1.5e8), 2, 0);
    // The second record's two pairs give one event; the third record is not run.
    QVERIFY(std::fabs(calibrated.cableLength - 112.5) < 1e-3);
    const PdEventWithIdList stored = events->events();
    QCOMPARE(stored.size(), 1);
    QVERIFY(std::fabs(stored.first().first->time() - (second + 500e-8)) < 1e-9);
}

QTEST_GUILESS_MAIN(TestPdSignalKernels)
#include "tst_pdsignalkernels.moc"
