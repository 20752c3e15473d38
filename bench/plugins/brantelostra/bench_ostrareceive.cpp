// The Ostra handler's receive path for measured values: 10 000 NVD_MDATA records with
// alternating values delivered at the handler's link in its worker thread (time per record
// there), and the queued signals they leave for the GUI thread (their number and the time the
// GUI thread takes to drain them).

#include "protocolhandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include "benchmain.h"

namespace {

constexpr int Records = 10000;

// The source's side of the link: what the bench delivers is read as packets of the source.
class BenchLink : public OstraLonLink
{
public:
    void open(const QString&, const LonSocketConfig&) override {}
    void close() override {}
    bool write(const LonSocketData&) override { return true; }
    QList<LonSocketData> readPackets() override
    {
        QList<LonSocketData> packets;
        packets.swap(m_incoming);
        return packets;
    }
    void deliver(const QByteArray& data)
    {
        m_incoming << LonSocketData(QDateTime::currentDateTime(), LonDataSelector(0x16, 0x44),
                                    data);
        emit readyRead();
    }

private:
    QList<LonSocketData> m_incoming;
};

QByteArray mdata(int step)
{
    // Actual and end values alternate between two ramps, as a source at its setpoint jitters.
    const int hv = 1750 + (step % 2) * 3;
    const int cu = 1500 + (step % 2) * 7;
    const int words[] = {1750, hv, cu, hv, cu, 0, 0};
    QByteArray bytes;
    for (int word : words)
        bytes += char(word >> 8), bytes += char(word & 0xFF);
    bytes += char(0x08 | 0x02);
    bytes += char(0x80 | 0x20);
    bytes += char(step & 0xFF);
    bytes += char(0x80);
    return bytes;
}

void BM_OstraReceiveMeasuredValues(benchmark::State& state)
{
    QThread worker;
    auto* handler = new ProtocolHandler;
    BenchLink* link = nullptr;
    handler->setLinkFactory([&link] { return link = new BenchLink; });
    handler->moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(
        handler, [handler] { handler->link(); }, Qt::BlockingQueuedConnection);

    // The GUI thread's side, as the device takes the handler's signals.
    QObject gui;
    long long measurements = 0;
    long long inspections = 0;
    QObject::connect(handler, &AbstractProtocolHandler::measurement, &gui,
                     [&measurements](MeasurementEventData) { ++measurements; });
    QObject::connect(handler, &AbstractProtocolHandler::inspectEvent, &gui,
                     [&inspections](int, QVariantHash) { ++inspections; });

    QList<QByteArray> records;
    for (int i = 0; i < Records; ++i)
        records << mdata(i);

    double workerNs = 0.0;
    double drainNs = 0.0;
    double backlog = 0.0;
    for (auto _ : state) {
        measurements = 0;
        inspections = 0;
        QMetaObject::invokeMethod(
            link,
            [&] {
                QElapsedTimer clock;
                clock.start();
                for (const QByteArray& record : records)
                    link->deliver(record);
                workerNs += double(clock.nsecsElapsed());
            },
            Qt::BlockingQueuedConnection);
        // Everything the worker emitted waits in the GUI thread's queue now.
        QElapsedTimer drain;
        drain.start();
        while (measurements < Records)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents();
        drainNs += double(drain.nsecsElapsed());
        backlog += double(measurements + inspections);
    }
    const double runs = double(state.iterations());
    state.counters["record_us"] = workerNs / 1000.0 / (runs * Records);
    state.counters["backlog_signals"] = backlog / runs;
    state.counters["gui_drain_us_per_record"] = drainNs / 1000.0 / (runs * Records);

    QMetaObject::invokeMethod(handler, "deleteLater");
    worker.quit();
    worker.wait();
}

} // namespace

BENCHMARK(BM_OstraReceiveMeasuredValues)->Unit(benchmark::kMillisecond)->Iterations(3);

CORVANE_BENCHMARK_MAIN(QApplication)
