// The Ostra handler's HV-off latency: from the device's stop (the handler's discharge slot,
// invoked across threads) to the discharge request on the wire, with the source at high voltage
// and its watch replies delayed 0, 800 and 1500 ms, and with the watch transaction held by
// xe_requ_on records. The source is scripted at the handler's link in the worker thread; each
// stop comes at a random moment of the 200 ms refresh tick. Reports p50 and p99 in ms.

#include "protocoldefinitions.h"
#include "protocolhandler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>

#include "benchmain.h"

namespace {

using PD = ProtocolDefinitions;

constexpr int Samples = 20;

// A source at high voltage: it watches, answers every request at once (watches after the delay,
// or held with xe_requ_on every 100 ms for the delay), and notes when a discharge arrives.
class HvSource : public OstraLonLink
{
public:
    HvSource(const QElapsedTimer& clock, int watchDelayMs, bool held)
        : m_clock(clock)
        , m_watchDelayMs(watchDelayMs)
        , m_held(held)
    {}

    std::atomic<qint64> dischargeAtNs{-1};
    std::atomic<bool> hvOn{false};

    void open(const QString&, const LonSocketConfig&) override
    {
        QTimer::singleShot(0, this, [this] {
            emit connected();
            auto* watches = new QTimer(this);
            connect(watches, &QTimer::timeout, this, [this] {
                deliver(0x12, 0x01,
                        QByteArray::fromHex("04") + char(++m_count) +
                            QByteArray::fromHex("0802320102 00").replace(' ', ""));
            });
            watches->start(300);
        });
    }
    void close() override { QTimer::singleShot(0, this, &OstraLonLink::disconnected); }
    bool write(const LonSocketData& packet) override
    {
        if (packet.selector().nv() != 0x41)
            return true;
        const NVD_PDM_TO_VLF request(packet.data());
        const int code = request.xrnum();
        if (code == PD::xr_hvdis)
            dischargeAtNs = m_clock.nsecsElapsed();
        const auto answer = [this, request](int event) {
            deliver(0x16, 0x42, reply(request.transaction(), request.xrnum(), event));
        };
        if (code == PD::xr_watch && m_watchDelayMs > 0) {
            if (m_held)
                for (int ms = 100; ms < m_watchDelayMs; ms += 100)
                    QTimer::singleShot(ms, this, [answer] { answer(PD::xe_requ_on); });
            QTimer::singleShot(m_watchDelayMs, this, [answer] { answer(PD::xe_requ_ok); });
        } else {
            answer(PD::xe_requ_ok);
        }
        return true;
    }
    QList<LonSocketData> readPackets() override
    {
        QList<LonSocketData> packets;
        packets.swap(m_incoming);
        return packets;
    }
    void goActive() { deliver(0x16, 0x42, reply(0, 0, PD::xe_hv_inf)); }

private:
    QByteArray reply(int transaction, int xrnum, int event) const
    {
        QByteArray bytes(12, 0);
        bytes[0] = char(transaction);
        bytes[1] = char(xrnum);
        bytes[2] = char(event);
        bytes[7] = char(hvOn ? PD::st_active : PD::st_setpar);
        bytes[9] = char(35);
        return bytes;
    }
    void deliver(quint8 hi, quint8 lo, const QByteArray& data)
    {
        m_incoming << LonSocketData(QDateTime::currentDateTime(), LonDataSelector(hi, lo), data);
        emit readyRead();
    }

    const QElapsedTimer& m_clock;
    const int m_watchDelayMs;
    const bool m_held;
    QList<LonSocketData> m_incoming;
    quint8 m_count = 0;
};

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_OstraHvOffLatency(benchmark::State& state)
{
    const int watchDelayMs = int(state.range(0));
    const bool held = state.range(1) != 0;
    QElapsedTimer clock;
    clock.start();
    QThread worker;
    auto* handler = new ProtocolHandler;
    HvSource* source = nullptr;
    handler->setLinkFactory([&] { return source = new HvSource(clock, watchDelayMs, held); });
    handler->moveToThread(&worker);
    worker.start();
    bool opened = false;
    QObject::connect(
        handler, &AbstractProtocolHandler::opened, &worker,
        [&opened](OstraOpenedEventData) { opened = true; }, Qt::DirectConnection);
    QMetaObject::invokeMethod(
        handler, "open", Q_ARG(OstraOpenCmdData, OstraOpenCmdData(QStringLiteral("bench"), 3)));
    for (int i = 0; i < 100 && !opened; ++i)
        waitMs(100);
    if (!opened) {
        state.SkipWithError("the handler did not open");
        QMetaObject::invokeMethod(handler, "deleteLater");
        worker.quit();
        worker.wait();
        return;
    }
    source->hvOn = true;
    QMetaObject::invokeMethod(source, [source] { source->goActive(); });
    waitMs(1500); // the handler now watches the source, one watch after another

    QList<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        for (int i = 0; i < Samples; ++i) {
            waitMs(200 + int(QRandomGenerator::global()->bounded(1000)));
            source->dischargeAtNs = -1;
            const qint64 stopAt = clock.nsecsElapsed();
            QMetaObject::invokeMethod(handler, "discharge");
            while (source->dischargeAtNs < 0 && clock.nsecsElapsed() - stopAt < 10000000000LL)
                waitMs(1);
            latencies << double(source->dischargeAtNs - stopAt) / 1e6;
        }
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies.at(latencies.size() / 2);
    state.counters["p99_ms"] =
        latencies.at(qMin(latencies.size() - 1, int(std::ceil(latencies.size() * 0.99)) - 1));
    state.counters["max_ms"] = latencies.last();

    QMetaObject::invokeMethod(handler, "deleteLater");
    worker.quit();
    worker.wait();
}

} // namespace

// Watch reply delay in ms, and whether the watch transaction is held with xe_requ_on.
BENCHMARK(BM_OstraHvOffLatency)
    ->Args({0, 0})
    ->Args({800, 0})
    ->Args({1500, 0})
    ->Args({1500, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

CORVANE_BENCHMARK_MAIN(QApplication)
