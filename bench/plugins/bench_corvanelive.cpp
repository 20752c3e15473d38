// A live PD measurement at the device's real rates, from the socket to the program-side take:
// PD records of 6.25 M samples (50 ms at 125 MHz, 16-bit on the link), test voltage (0.5 s at
// 100 kHz) and charge (0.5 s at 200 kHz, one or three phases) for every trigger.
//
// The Python device peer answers the connection, the parameters and the measurement states; a
// small stream source in this file sits between it and the device object and answers every
// data transfer itself with data frames built once and stamped anew per trigger, so the data
// come as fast as the loopback link and the program take them rather than at the rate a Python
// script can encode them.
//
// BM_LiveStream runs 10 s per measurement mode and phase count, one trigger of every channel
// kind per transfer (the device fetches each kind at most every 100 ms: about 125 MB/s on the
// wire, the gigabit link's rate). It reports the longest time the GUI thread spent in one
// event (wall and thread CPU time) against the 16 ms frame, which event that was and how often
// it waited or was preempted, the lateness of a 16 ms timer, the GUI thread's busy share, and
// per PD record the time from the start of the event that ends it to its hand-over by the
// wrapper (the device's chunk making and the wrapper's processing) and the program's take.
// BM_SocketToTake offers several triggers per transfer and reports the throughput on the wire
// against 110 MB/s, the latency from the source's write of a record's last packet to the
// program's take (median and maximum) and the most bytes held in waiting slices, chunks being
// made, pending and untaken chunks.
// BM_KeepingUp streams PD records at the full record rate in each operation mode (measurement
// mode 0, where the operation mode decides the test-voltage model and the cutting, and the
// averaging and plain modes) and asks whether the wrapper keeps up: the bytes it and the
// device's chunk makers hold, sampled every second (the largest in the first and in the second
// half of the run: a backlog that grows shows in the second), after the stop the time until the
// wrapper holds nothing, and what the chunk makers then still hold of records the stop cut short.
// A run lasts 10 s; CORVANE_KEEPUP_SECONDS sets another length (600 for ten minutes).

#include "benchmain.h"
#include "wrapperbench.h"

#include "common/zep/measurementcommands.h"
#include "core/corecontext.h"
#include "data/abstractqueryobject.h"
#include "device/corvane_v2.h"
#include "device/corvanechunkcreator_v2.h"
#include "device/corvanewrapper_v2.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaMethod>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using WrapperBench::Environment;

using Clock = std::chrono::steady_clock;

constexpr int RunMilliseconds = 10000;
constexpr double FrameBudgetMs = 16.0;
constexpr double LinkMBps = 110.0;

constexpr int PdSamples = 6250000;
constexpr int PdPacketSamples = 31250;          // 250 us per packet
constexpr int TestVoltageSamples = 50000;       // 0.5 s at 100 kHz
constexpr int ChargeSamples = 100000;           // 0.5 s at 200 kHz
constexpr int WordPacketSamples = 12500;        // 32-bit words: within one frame's 64 KiB
constexpr quint64 TriggerSpacingNs = 100000000; // 100 ms between triggers

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Times every event the GUI thread delivers at the outermost level.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // notify() also delivers the events of other threads (the device's protocol thread);
        // only the GUI thread's count.
        if (m_depth > 0 || !m_measuring || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = int(event->type());
        QString receiverClass = QLatin1String(receiver->metaObject()->className());
        // A timer is named by its owner and interval.
        if (const auto* timer = qobject_cast<QTimer*>(receiver)) {
            receiverClass +=
                QStringLiteral(" of %1, %2 ms")
                    .arg(QLatin1String(timer->parent() ? timer->parent()->metaObject()->className()
                                                       : "nothing"))
                    .arg(timer->interval());
        }
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        const auto wallStart = Clock::now();
        eventStartNs = wallStart.time_since_epoch().count();
        const qint64 cpuStart = threadCpuNs();
        const bool result = QApplication::notify(receiver, event);
        const qint64 cpu = threadCpuNs() - cpuStart;
        const qint64 wall =
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - wallStart).count();
        --m_depth;
        eventStartNs = 0;
        busyNs += wall;
        if (wall > longestWallNs) {
            rusage after{};
            getrusage(RUSAGE_THREAD, &after);
            longestWallNs = wall;
            longestCpuOfWallNs = cpu;
            // Whether the longest event waited (voluntary switches: a lock, a barrier, a page
            // fault on a busy memory map) or was put aside for other work (involuntary ones).
            longestWaits = after.ru_nvcsw - before.ru_nvcsw;
            longestPreemptions = after.ru_nivcsw - before.ru_nivcsw;
            longestEvent = QStringLiteral("%1 to %2").arg(type).arg(receiverClass);
        }
        longestCpuNs = std::max(longestCpuNs, cpu);
        return result;
    }

    void startMeasuring()
    {
        busyNs = longestWallNs = longestCpuNs = longestCpuOfWallNs = 0;
        longestWaits = longestPreemptions = 0;
        longestEvent.clear();
        m_measuring = true;
    }
    void stopMeasuring() { m_measuring = false; }

    qint64 busyNs = 0;
    qint64 longestWallNs = 0;
    qint64 longestCpuNs = 0;
    qint64 longestCpuOfWallNs = 0;
    qint64 eventStartNs = 0; // of the outermost event being delivered
    long longestWaits = 0;
    long longestPreemptions = 0;
    QString longestEvent; // event type and receiver class of the longest event

private:
    int m_depth = 0;
    bool m_measuring = false;
};

void putU16(std::vector<char>& out, quint16 v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

// One record of one channel kind as TransferData answer frames: data packets of the kind's
// source, then the packet without samples that ends the trigger. The trigger and packet time
// stamps (payload bytes 8-23) are filled in per send.
struct RecordFrames
{
    std::vector<char> bytes;
    std::vector<size_t> stampOffsets;  // of each packet's trigger stamp
    std::vector<quint64> packetDelays; // packet stamp minus trigger stamp

    void addPacket(int source, const char* samples, int sampleBytes, quint64 delay)
    {
        const int payload = 24 + sampleBytes;
        putU16(bytes, 0x8F5B); // response of TransferData
        putU16(bytes, 0);      // state code
        putU16(bytes, 0);      // ack code
        putU16(bytes, quint16(payload));
        stampOffsets.push_back(bytes.size() + 8);
        packetDelays.push_back(delay);
        const char head[8] = {char(source), 0, 0, 0, 0, 0, 0, 0};
        bytes.insert(bytes.end(), head, head + 8);
        bytes.insert(bytes.end(), 16, 0);
        bytes.insert(bytes.end(), samples, samples + sampleBytes);
    }

    void stamp(quint64 trigger)
    {
        for (size_t i = 0; i < stampOffsets.size(); ++i) {
            const quint64 packet = trigger + packetDelays[i];
            std::memcpy(bytes.data() + stampOffsets[i], &trigger, 8);
            std::memcpy(bytes.data() + stampOffsets[i] + 8, &packet, 8);
        }
    }
};

RecordFrames pdRecord()
{
    // Noise of a few counts with a pulse every 2 ms, as a filtered PD signal looks.
    std::vector<qint16> samples(PdSamples);
    quint32 seed = 12345;
    for (int i = 0; i < PdSamples; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples[size_t(i)] = qint16(int(seed >> 24) - 128);
    }
    for (int i = 100000; i < PdSamples; i += 250000)
        samples[size_t(i)] = 20000;
    RecordFrames record;
    for (int p = 0; p < PdSamples / PdPacketSamples; ++p) {
        record.addPacket(0, reinterpret_cast<const char*>(samples.data() + p * PdPacketSamples),
                         PdPacketSamples * 2, 1000 + quint64(p) * 250000);
    }
    record.addPacket(0, nullptr, 0, 1000 + quint64(PdSamples / PdPacketSamples - 1) * 250000);
    return record;
}

RecordFrames wordRecord(int source, int count, double rate)
{
    std::vector<qint32> words(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = i / rate;
        const double value = source == 1 ? std::exp(-3.0 * t) * std::sin(2.0 * M_PI * 200.0 * t)
                                         : 0.01 * std::sin(2.0 * M_PI * 50.0 * t);
        words[size_t(i)] = qint32(std::lround(value * 4194304.0)) * 256;
    }
    RecordFrames record;
    const quint64 step = quint64(WordPacketSamples / rate * 1e9);
    for (int p = 0; p < count / WordPacketSamples; ++p) {
        record.addPacket(source,
                         reinterpret_cast<const char*>(words.data() + p * WordPacketSamples),
                         WordPacketSamples * 4, 1000 + quint64(p) * step);
    }
    record.addPacket(source, nullptr, 0, 1000 + quint64(count / WordPacketSamples - 1) * step);
    return record;
}

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= size_t(sent);
    }
    return true;
}

// Stands between the device object and the Python peer: forwards whole frames both ways and
// answers TransferData (0x0F5B) itself with one or more records of the asked kind.
class StreamSource
{
public:
    StreamSource(int kinds, int triggersPerTransfer)
        : m_triggersPerTransfer(triggersPerTransfer)
    {
        m_records.push_back(pdRecord());
        m_records.push_back(wordRecord(1, TestVoltageSamples, 1e5));
        for (int kind = 2; kind < kinds; ++kind)
            m_records.push_back(wordRecord(kind, ChargeSamples, 2e5));
        m_nextTrigger.assign(m_records.size(), 0);
    }

    ~StreamSource() { stop(); }

    quint16 listen()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return 0;
        return ntohs(address.sin_port);
    }

    void start(quint16 peerPort)
    {
        m_thread = std::thread([this, peerPort] { run(peerPort); });
    }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }

    qint64 sentBytes() const { return m_sentBytes; }

    // When the last packet of a record was written, by trigger stamp and source; -1 if unknown.
    qint64 sentAt(int source, quint64 trigger)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_sentAt.find({source, trigger});
        return it == m_sentAt.end() ? -1 : it->second;
    }

private:
    // Whole frames from a byte stream: commands carry header and length, responses also
    // state and ack before the length.
    static size_t frameSize(const std::vector<char>& buffer, bool responses)
    {
        const size_t head = responses ? 8 : 4;
        if (buffer.size() < head)
            return 0;
        quint16 length = 0;
        std::memcpy(&length, buffer.data() + head - 2, 2);
        return buffer.size() >= head + length ? head + length : 0;
    }

    void answerTransfer(int client, int kind)
    {
        if (kind < 0 || kind >= int(m_records.size())) {
            const char empty[8] = {char(0x5B), char(0x8F), 0, 0, 0, 0, 0, 0};
            sendAll(client, empty, sizeof(empty));
            return;
        }
        RecordFrames& record = m_records[size_t(kind)];
        for (int t = 0; t < m_triggersPerTransfer && !m_stop; ++t) {
            const quint64 trigger =
                1000000000ull + TriggerSpacingNs * ++m_nextTrigger[size_t(kind)];
            record.stamp(trigger);
            if (!sendAll(client, record.bytes.data(), record.bytes.size()))
                return;
            m_sentBytes += qint64(record.bytes.size());
            const qint64 now = Clock::now().time_since_epoch().count();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sentAt[{kind, trigger}] = now;
        }
    }

    void run(quint16 peerPort)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        pollfd accepting{m_listener, POLLIN, 0};
        while (!m_stop && Clock::now() < deadline && ::poll(&accepting, 1, 100) == 0) {
        }
        if (m_stop || !(accepting.revents & POLLIN))
            return;
        const int client = ::accept(m_listener, nullptr, nullptr);
        const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(peerPort);
        if (client < 0 ||
            ::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(client);
            ::close(peer);
            return;
        }
        const int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        std::vector<char> fromClient;
        std::vector<char> fromPeer;
        std::vector<char> buffer(65536);
        while (!m_stop && Clock::now() < deadline) {
            pollfd fds[2] = {{client, POLLIN, 0}, {peer, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0)
                continue;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                fromClient.insert(fromClient.end(), buffer.data(), buffer.data() + n);
                while (const size_t size = frameSize(fromClient, false)) {
                    quint16 header = 0;
                    std::memcpy(&header, fromClient.data(), 2);
                    if ((header & 0x7FFF) == 0x0F5B)
                        answerTransfer(client, size > 4 ? int(quint8(fromClient[4])) : 0);
                    else
                        sendAll(peer, fromClient.data(), size);
                    fromClient.erase(fromClient.begin(), fromClient.begin() + long(size));
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(peer, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                fromPeer.insert(fromPeer.end(), buffer.data(), buffer.data() + n);
                while (const size_t size = frameSize(fromPeer, true)) {
                    sendAll(client, fromPeer.data(), size);
                    fromPeer.erase(fromPeer.begin(), fromPeer.begin() + long(size));
                }
            }
        }
        ::close(client);
        ::close(peer);
    }

    std::vector<RecordFrames> m_records;
    std::vector<quint64> m_nextTrigger;
    const int m_triggersPerTransfer;
    int m_listener = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sentBytes{0};
    std::mutex m_mutex;
    std::map<std::pair<int, quint64>, qint64> m_sentAt;
};

// `seconds`: how long the blocks must stay announced.
QJsonObject peerScenario(int kinds, int seconds)
{
    // The peer only announces waiting data; the stream source answers the transfers, so the
    // blocks stay announced for the whole run: the peer announces a block again after each
    // transfer, about ten times a second, for `repeat` transfers.
    const int repeat = std::max(1000, seconds * 20);
    QJsonObject blocks;
    for (int kind = 0; kind < kinds; ++kind)
        blocks.insert(QString::number(kind), QJsonObject{{"triggers", 1}, {"repeat", repeat}});
    return QJsonObject{{"identify", QJsonObject{{"protocol", 2},
                                                {"firmware", 23},
                                                {"software", 11},
                                                {"hardware", 4},
                                                {"device_type", 0}}},
                       // Muxer channel 0 carries the filtered PD signal.
                       {"blocks", QJsonObject{{"0f4a", "00000400"}}},
                       {"measurement", QJsonObject{{"blocks", blocks}}}};
}

// The peer ends by itself `lifetime` seconds after its start.
bool startPeer(QProcess& process, const QTemporaryDir& dir, int kinds, int lifetime, quint16* port)
{
    const QString script =
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane2/corvane2_peer.py");
    QFile file(dir.filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(peerScenario(kinds, lifetime)).toJson());
    file.close();
    process.start(QStandardPaths::findExecutable(QStringLiteral("python3")),
                  {script, QStringLiteral("--lifetime"), QString::number(lifetime),
                   QStringLiteral("--scenario"), file.fileName()});
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(10000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

qint64 heldBytes(CorvaneWrapper_v2& wrapper)
{
    qint64 bytes = wrapper.heldBytes();
    for (int channel : wrapper.device()->channels()) {
        if (CorvaneChunkCreator_v2* creator = wrapper.device()->chunkCreator(channel))
            bytes += creator->heldBytes();
    }
    return bytes;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5))];
}

struct RunResult
{
    bool ok = false;
    double seconds = 0.0;
    qint64 chunks = 0;
    qint64 pdChunks = 0;
    qint64 takenBytes = 0;
    qint64 wireBytes = 0;
    qint64 heldMost = 0;
    qint64 tickLateMost = 0;
    std::vector<double> latenciesMs;
    // Per PD record, in the GUI thread: from the start of the event that ends the record to its
    // hand-over by the wrapper (the device's chunk making, the wrapper's processing), and the
    // program's take of it.
    std::vector<double> handoverMs;
    std::vector<double> takeMs;
    // Bytes held by the wrapper and the chunk makers, once a second.
    std::vector<qint64> heldEverySecond;
    qint64 drainMs = 0;
    qint64 cutShortBytes = 0;
    QString error;
};

struct RunOptions
{
    int measurementMode = 0;
    int phases = 1;
    int triggersPerTransfer = 1;
    // Below 0: the device's own.
    int operationMode = -1;
    int milliseconds = RunMilliseconds;
};

RunResult runStream(const RunOptions& options)
{
    const int measurementMode = options.measurementMode;
    const int phases = options.phases;
    const int triggersPerTransfer = options.triggersPerTransfer;
    RunResult result;
    auto* app = static_cast<TimedApplication*>(qApp);
    const int kinds = 2 + phases;
    QTemporaryDir dir;
    QProcess peer;
    quint16 peerPort = 0;
    // The connection, the run and the drain, with room to spare.
    if (!startPeer(peer, dir, kinds, options.milliseconds / 1000 + 120, &peerPort)) {
        result.error = QStringLiteral("peer did not start");
        return result;
    }
    StreamSource source(kinds, triggersPerTransfer);
    const quint16 port = source.listen();
    source.start(peerPort);

    CorvaneWrapper_v2 wrapper;
    if (!WrapperBench::connectWrapper(wrapper, port, 1)) {
        result.error = QStringLiteral("device did not connect");
        return result;
    }
    if (options.operationMode >= 0)
        wrapper.device()->dataStore()->update(2001, options.operationMode, 0);
    wrapper.setEnvironment(Environment(measurementMode));
    wrapper.setPartnerReady(true);

    const qint64 epoch = Clock::now().time_since_epoch().count();
    QObject::connect(&wrapper, &AbstractDevice::channelDataAvailable, [&](int channel, int token) {
        const qint64 handover = Clock::now().time_since_epoch().count();
        bool ok = false;
        const ChannelData chunk = wrapper.takeChannelData(channel, token, &ok);
        if (!ok)
            return;
        const qint64 now = Clock::now().time_since_epoch().count();
        if (channel == 1001 && app->eventStartNs > 0) {
            result.handoverMs.push_back(double(handover - app->eventStartNs) / 1e6);
            result.takeMs.push_back(double(now - handover) / 1e6);
        }
        ++result.chunks;
        result.takenBytes += chunk.data ? chunk.data->size() : 0;
        const auto trigger = chunk.metadata.value(2);
        if (channel != 1001 || trigger.isEmpty())
            return;
        ++result.pdChunks;
        const quint64 stamp = quint64(std::llround(trigger.firstKey().begin() * 1e3)) * 1000000;
        const qint64 sent = source.sentAt(0, stamp);
        if (sent > epoch)
            result.latenciesMs.push_back(double(now - sent) / 1e6);
    });
    QElapsedTimer frame;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(16);
    QElapsedTimer sampled;
    sampled.start();
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        result.tickLateMost = std::max(result.tickLateMost, frame.restart() - 16);
        const qint64 held = heldBytes(wrapper);
        result.heldMost = std::max(result.heldMost, held);
        if (sampled.elapsed() >= 1000) {
            sampled.restart();
            result.heldEverySecond.push_back(held);
        }
    });

    wrapper.start();
    // The first records arrive after the start handshake; the run counts from the first take.
    QElapsedTimer wait;
    wait.start();
    while (result.chunks == 0 && wait.elapsed() < 40000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    result.chunks = result.pdChunks = result.takenBytes = 0;
    result.latenciesMs.clear();
    result.handoverMs.clear();
    result.takeMs.clear();
    const qint64 wireStart = source.sentBytes();
    frame.start();
    ticker.start();
    app->startMeasuring();
    QElapsedTimer run;
    run.start();
    // The loop sleeps until events come, as the program's does; a spinning loop would run a
    // real-time benchmark process into the kernel's real-time throttling. The 16 ms ticker
    // wakes it in time for the end.
    while (run.elapsed() < options.milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    app->stopMeasuring();
    ticker.stop();
    result.seconds = run.elapsed() / 1000.0;
    result.wireBytes = source.sentBytes() - wireStart;
    wrapper.stop(false);
    // Until the wrapper holds nothing (at most 10 s), then half a second more for stragglers;
    // what the chunk makers still hold then are records the stop cut short.
    QElapsedTimer drain;
    drain.start();
    while (drain.elapsed() < 10000 && wrapper.heldBytes() > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    result.drainMs = drain.elapsed();
    result.cutShortBytes = heldBytes(wrapper) - wrapper.heldBytes();
    while (drain.elapsed() < result.drainMs + 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    wrapper.close();
    source.stop();
    peer.kill();
    peer.waitForFinished(5000);
    result.ok = true;
    return result;
}

void BM_LiveStream(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const int phases = int(state.range(1));
    auto* app = static_cast<TimedApplication*>(qApp);
    for (auto _ : state) {
        RunOptions options;
        options.measurementMode = mode;
        options.phases = phases;
        const RunResult r = runStream(options);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        state.counters["stall_ms"] = app->longestWallNs / 1e6;
        state.counters["stall_cpu_ms"] = app->longestCpuOfWallNs / 1e6;
        state.counters["stall_waits"] = double(app->longestWaits);
        state.counters["stall_preempted"] = double(app->longestPreemptions);
        state.counters["event_cpu_max_ms"] = app->longestCpuNs / 1e6;
        state.counters["budget_ms"] = FrameBudgetMs;
        state.counters["tick_late_ms"] = double(r.tickLateMost);
        state.counters["gui_busy_pct"] = 100.0 * app->busyNs / (r.seconds * 1e9);
        state.counters["pd_records_per_s"] = r.pdChunks / r.seconds;
        state.counters["wire_MB_per_s"] = r.wireBytes / r.seconds / 1e6;
        state.counters["pd_handover_median_ms"] = percentile(r.handoverMs, 0.5);
        state.counters["pd_handover_max_ms"] = percentile(r.handoverMs, 1.0);
        state.counters["pd_take_max_ms"] = percentile(r.takeMs, 1.0);
        state.counters["pd_handovers_timed"] = double(r.handoverMs.size());
    }
    state.SetLabel(QStringLiteral("mode %1, %2 phase(s); longest event: %3")
                       .arg(mode)
                       .arg(phases)
                       .arg(app->longestEvent)
                       .toStdString());
}
BENCHMARK(BM_LiveStream)
    ->ArgsProduct({{0, 1, 2}, {1, 3}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SocketToTake(benchmark::State& state)
{
    const int triggersPerTransfer = int(state.range(0));
    auto* app = static_cast<TimedApplication*>(qApp);
    for (auto _ : state) {
        RunOptions options;
        options.triggersPerTransfer = triggersPerTransfer;
        const RunResult r = runStream(options);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        const double wire = r.wireBytes / r.seconds / 1e6;
        state.counters["wire_MB_per_s"] = wire;
        state.counters["x_link"] = wire / LinkMBps;
        state.counters["pd_records_per_s"] = r.pdChunks / r.seconds;
        state.counters["latency_median_ms"] = percentile(r.latenciesMs, 0.5);
        state.counters["latency_max_ms"] = percentile(r.latenciesMs, 1.0);
        state.counters["held_max_MB"] = r.heldMost / 1e6;
        state.counters["stall_ms"] = app->longestWallNs / 1e6;
    }
    state.SetLabel(
        QStringLiteral("%1 trigger(s) per transfer").arg(triggersPerTransfer).toStdString());
}
BENCHMARK(BM_SocketToTake)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_KeepingUp(benchmark::State& state)
{
    RunOptions options;
    options.measurementMode = int(state.range(0));
    options.operationMode = int(state.range(1));
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("CORVANE_KEEPUP_SECONDS", &ok);
    if (ok && seconds > 0)
        options.milliseconds = seconds * 1000;
    for (auto _ : state) {
        const RunResult r = runStream(options);
        if (!r.ok) {
            state.SkipWithError(qPrintable(r.error));
            return;
        }
        const size_t half = r.heldEverySecond.size() / 2;
        qint64 first = 0;
        qint64 second = 0;
        for (size_t i = 0; i < r.heldEverySecond.size(); ++i)
            (i < half ? first : second) = std::max(i < half ? first : second, r.heldEverySecond[i]);
        state.counters["held_first_half_max_MB"] = first / 1e6;
        state.counters["held_second_half_max_MB"] = second / 1e6;
        state.counters["held_at_end_MB"] =
            r.heldEverySecond.empty() ? 0.0 : r.heldEverySecond.back() / 1e6;
        state.counters["drain_ms"] = double(r.drainMs);
        state.counters["cut_short_after_stop_MB"] = r.cutShortBytes / 1e6;
        state.counters["pd_records_per_s"] = r.pdChunks / r.seconds;
        state.counters["wire_MB_per_s"] = r.wireBytes / r.seconds / 1e6;
        state.counters["seconds"] = r.seconds;
    }
    state.SetLabel(QStringLiteral("measurement mode %1, operation mode %2")
                       .arg(options.measurementMode)
                       .arg(options.operationMode)
                       .toStdString());
}
BENCHMARK(BM_KeepingUp)
    ->ArgsProduct({{0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Args({2, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    BenchSupport::preferOffscreen();
    TimedApplication app(argc, argv);
    CoreContext::registerMetaTypes();
    qRegisterMetaType<MeasurementCommands>("MeasurementCommands");
    return BenchSupport::runBenchmarks(argc, argv);
}
