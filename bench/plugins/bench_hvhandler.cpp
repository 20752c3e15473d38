// The measured-value path of an HV source's protocol handler: an adapter in the protocol thread
// reports 1000 measurements a second for 10 s; the handler turns each into a measurement event
// that reaches a receiver in the main thread, queued, as a source's device object receives it.
// Reports the delivered rate, the latency from report to delivery (p50, p99, max) and whether
// any report was lost or came out of order. A real source reports every 250 ms.
#include "benchhvadapter.h"
#include "benchmain.h"

#include "common/hvsource/abstracthvdeviceprotocolhandler.h"
#include "core/corecontext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Measures how measurement events travel from a protocol thread to the main thread. The adapter
// made by the handler numbers and time-stamps its reports inside ordinary measurement fields, and
// the receiver reads both back to get latency, gaps and order. The main thread waits in a local
// event loop until the expected count has arrived or a time limit ends it. The handler must be
// shut down inside its own thread before that thread is stopped and the handler deleted.
constexpr int ReportsPerSecond = 1000;
constexpr int Seconds = 10;
constexpr int Reports = ReportsPerSecond * Seconds;

double nowMs()
{
    return benchNowMs();
}

// The least handler: every hook empty.
class BenchHandler : public AbstractHvDeviceProtocolHandler
{
protected:
    void prepareIntern(const PrepareCmdData&, const QPair<double, double>&,
                       const QPair<double, double>&, const QPair<QTime, QTime>&) override
    {}
    void setTargetVoltageIntern(const SetTargetVoltageCmdData&) override {}
    void onShotFinished(bool) override {}
    void onHvEventIntern(HvEvents) override {}
    void onTestDurationIntern(const QTime&) override {}
    void onChargingStoppedIntern() override {}
    void onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData&) override {}
    void onSocketDisconnectedIntern() override {}
    void onConnectedIntern() override {}
    void onInspectRequestIntern(InspectRequest, const QVariantHash&) override {}
    // The voltage carries the sequence number and the current the send time, which the receiver in
    // the benchmark decodes. A double holds such small whole numbers exactly, so rounding there
    // gives back the same sequence. Changing either field here means changing the receiver too.
    AbstractHvDeviceAdapter* createAdapter(QObject* parent) override
    {
        return new BenchHvAdapter(
            parent,
            [](qint64 sequence, double sentAtMs) {
                AbstractHvDeviceAdapter::MeasurementData data;
                data.voltage = double(sequence);
                data.current = sentAtMs;
                data.voltageMean = 7000.0;
                data.currentMean = 0.001;
                data.frequency = 0.1;
                data.remainingSeconds = 3600.0 - sequence / 1000.0;
                data.capacitance = std::numeric_limits<double>::quiet_NaN();
                return data;
            },
            Reports, ReportsPerSecond, true);
    }
    void openIntern(const OpenCmdData&) override {}
    void onStatusFlagChanged(int, bool) override {}
    void onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates,
                             AbstractHvDeviceAdapter::HvDeviceStates) override
    {}
};

void BM_MeasurementsToDeviceThread(benchmark::State& state)
{
    CoreContext::registerMetaTypes();
    for (auto _ : state) {
        QThread thread;
        auto* handler = new BenchHandler;
        // Moved before the thread starts, so the queued open() runs in the protocol thread. The
        // handler has no parent, which moveToThread requires.
        handler->moveToThread(&thread);
        std::vector<double> latencies;
        // Reserved up front so that no reallocation in the receiver adds to the latencies.
        latencies.reserve(Reports);
        long long lost = 0;
        long long outOfOrder = 0;
        long long expected = 0;
        QObject receiver;
        QEventLoop loop;
        // The receiver object lives in the main thread and the connection is queued, so the lambda
        // runs there. That is why the vector and the counters need no lock.
        QObject::connect(
            handler, &AbstractHvDeviceProtocolHandler::measurement, &receiver,
            [&](MeasurementEventData event) {
                latencies.push_back(nowMs() - event.current());
                const long long sequence = std::llround(event.voltage());
                // A sequence above the expected one counts the gap as lost: after 0 and 1 the
                // expected value is 2, so 4 adds 2 lost reports and the next expected is 5. A
                // lower sequence counts as out of order.
                if (sequence < expected)
                    ++outOfOrder;
                else
                    lost += sequence - expected;
                expected = sequence + 1;
                if (latencies.size() >= size_t(Reports))
                    loop.quit();
            },
            Qt::QueuedConnection);
        thread.start();
        // Started before open() is posted, so the time until the first report lowers the reported
        // rate a little.
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(handler, "open", Qt::QueuedConnection,
                                  Q_ARG(OpenCmdData, OpenCmdData(QStringLiteral("bench"))));
        // The count that normally ends the loop is not reached if a report is lost, so this ends
        // it after 30 s, three times the planned duration. With the loop as context object, a
        // timer still pending when the loop is destroyed does not fire.
        QTimer::singleShot(3 * Seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double seconds = clock.elapsed() / 1000.0;
        // Blocks until the protocol thread has run shutdown(), so the thread must still be running
        // its event loop here. Called after quit(), it could wait for good.
        QMetaObject::invokeMethod(handler, "shutdown", Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait(10000);
        // Deleted after the thread has ended, when it no longer delivers events to the handler.
        delete handler;

        // Gaps are noticed only when a later report arrives, so reports missing at the end are
        // added here. If 9989 was the last sequence, expected is 9990 and 10 more are lost.
        lost += Reports - expected;
        state.counters["reports"] = double(latencies.size());
        state.counters["reports_per_s"] = latencies.size() / seconds;
        state.counters["p50_ms"] = percentile(latencies, 0.50);
        state.counters["p99_ms"] = percentile(latencies, 0.99);
        // max_element returns the end iterator for an empty vector, which must not be
        // dereferenced.
        state.counters["max_ms"] =
            latencies.empty() ? 0.0 : *std::max_element(latencies.begin(), latencies.end());
        state.counters["lost"] = double(lost);
        state.counters["out_of_order"] = double(outOfOrder);
        state.counters["cores"] = double(QThread::idealThreadCount());
    }
}
// Real time, because the main thread spends much of the run waiting for events and its CPU time
// would say little about the duration.
BENCHMARK(BM_MeasurementsToDeviceThread)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

CORVANE_BENCHMARK_MAIN(QCoreApplication)
