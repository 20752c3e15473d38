#include "session/channeldataloadqueue.h"

#include "data/channelhelper.h"
#include "io/ondixio.h"
#include "model/ondixmeasuremententry.h"

#include <QDebug>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

#include <unistd.h>

namespace OndixImporter {
namespace Io {

namespace {

// Tokens run on across every queue of the process and are never handed out twice.
int lastToken = 0;

// Loads beyond this gain nothing: the files come from one disk, and the program stores what
// they deliver on its own threads.
constexpr int MostRunningLoads = 8;
// What the loads of one queue may hold at once: an eighth of the memory, within these bounds.
constexpr qint64 LeastMemoryBudget = qint64(256) << 20;
constexpr qint64 MostMemoryBudget = qint64(4) << 30;
// Each sample takes four bytes: a PD record's byte becomes one, a table line of at least four
// characters two, with room for the growth of the arrays.
constexpr qint64 BytesPerFileByte = 4;

qint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : 0;
}

qint64 fileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

// What the samples of the request may take, from the sizes of the files it reads.
qint64 estimatedBytes(const ChannelLoaderInputData& request)
{
    qint64 fileBytes = 0;
    bool table = false;
    for (const ChannelInfo& channel : request.channels) {
        if (channel.semantic == ChannelSemantic::PdRaw)
            fileBytes += fileSize(replaceSuffix(request.sourcePath, request.calibration
                                                                        ? QStringLiteral("cal")
                                                                        : QStringLiteral("loc")));
        else if (channel.semantic == ChannelSemantic::VoltageRaw ||
                 channel.semantic == ChannelSemantic::ChargeRaw)
            table = true;
    }
    if (table)
        fileBytes += fileSize(replaceSuffix(request.sourcePath, QStringLiteral("tan")));
    return fileBytes * BytesPerFileByte;
}

} // namespace

ChannelDataLoadQueue::ChannelDataLoadQueue(QObject* parent)
    : QObject(parent)
    , m_cancelled(std::make_shared<std::atomic_bool>(false))
{
    const qint64 memory = physicalMemory();
    setLimits(std::clamp(QThread::idealThreadCount(), 1, MostRunningLoads),
              std::clamp(memory / 8, LeastMemoryBudget, MostMemoryBudget));
}

ChannelDataLoadQueue::~ChannelDataLoadQueue()
{
    stop();
}

void ChannelDataLoadQueue::setLimits(int maxRunningLoads, qint64 memoryBudget)
{
    m_maxRunning = std::max(1, maxRunningLoads);
    m_memoryBudget = std::max<qint64>(0, memoryBudget);
    startLoads();
}

bool ChannelDataLoadQueue::holds(int measurementId) const
{
    return m_requested.contains(measurementId);
}

bool ChannelDataLoadQueue::requestMeasurement(const OndixMeasurementEntry& measurement)
{
    const int id = measurement.info().id;
    if (holds(id)) {
        qWarning().noquote() << QStringLiteral("[ChannelDataLoadQueue]: Measurement %1 was "
                                               "requested again; its data are loaded and handed "
                                               "out once.")
                                    .arg(id);
        return false;
    }
    enqueue({measurement.loadRequest()});
    return true;
}

void ChannelDataLoadQueue::enqueue(const QList<ChannelLoaderInputData>& requests)
{
    for (const ChannelLoaderInputData& input : requests) {
        m_requested.insert(input.measurementId);
        Request& request = m_requests[m_nextSequence++];
        request.input = input;
        request.input.splitWhileLoading = true;
        request.bytes = estimatedBytes(input);
    }
    startLoads();
}

void ChannelDataLoadQueue::startLoads()
{
    // In the order of the requests: a large one is not overtaken for ever by small ones behind
    // it, it waits until the memory it needs is free.
    for (auto it = m_requests.begin(); it != m_requests.end() && m_running < m_maxRunning; ++it) {
        Request& request = it->second;
        if (request.watcher || request.loaded)
            continue;
        if (m_bytesHeld > 0 && m_bytesHeld + request.bytes > m_memoryBudget)
            break;
        request.input.cancelled = m_cancelled;
        request.output = std::make_shared<ChannelLoaderResultData>();
        request.watcher = std::make_unique<QFutureWatcher<void>>();
        const quint64 sequence = it->first;
        connect(request.watcher.get(), &QFutureWatcher<void>::finished, this,
                [this, sequence] { onLoadFinished(sequence); });
        m_bytesHeld += request.bytes;
        ++m_running;
        request.watcher->setFuture(QtConcurrent::run(
            [input = request.input, output = request.output] { *output = loadChannels(input); }));
    }
}

void ChannelDataLoadQueue::onLoadFinished(quint64 sequence)
{
    const auto it = m_requests.find(sequence);
    if (it == m_requests.end() || !it->second.watcher)
        return;
    Request& request = it->second;
    // The watcher goes after this signal of its own has returned.
    request.watcher.release()->deleteLater();
    request.result = std::move(*request.output);
    request.output.reset();
    request.loaded = true;
    --m_running;
    deliverInOrder();
    startLoads();
}

void ChannelDataLoadQueue::deliverInOrder()
{
    // What a receiver does with a signal (a new request, a stop) may change the requests: each
    // turn starts from the oldest one again.
    while (!m_requests.empty() && m_requests.begin()->second.loaded) {
        const ChannelLoaderResultData result = std::move(m_requests.begin()->second.result);
        m_bytesHeld -= m_requests.begin()->second.bytes;
        m_requests.erase(m_requests.begin());
        handleResult(result);
    }
}

void ChannelDataLoadQueue::handleResult(const ChannelLoaderResultData& result)
{
    const int id = result.measurementId;
    if (m_deliveredMeasurements.contains(id)) {
        qDebug() << "Channel data for measurement" << id << "loaded multiple times! ";
        return;
    }
    m_deliveredMeasurements.insert(id);
    if (!result.success) {
        m_failures.insert(id, result.errorText.isEmpty()
                                  ? QStringLiteral("its data could not be loaded")
                                  : result.errorText);
        qWarning().noquote() << QStringLiteral(
                                    "[ChannelDataLoadQueue]: Request failed for measurement %1: %2")
                                    .arg(id)
                                    .arg(result.errorText);
        emit measurementLoadingFailed(id);
        return;
    }
    deliverResult(result);
    emit measurementLoadingFinished(id);
}

bool ChannelDataLoadQueue::takeChannelData(int token, ChannelData& out)
{
    if (!m_chunks.contains(token) || !m_chunkTimes.contains(token))
        return false;
    const ChannelData chunk = m_chunks.take(token);
    out.channel = chunk.channel;
    out.data = chunk.data;
    out.metadata = chunk.metadata;
    out.time = m_chunkTimes.take(token);
    return true;
}

QList<int> ChannelDataLoadQueue::stop()
{
    QList<int> dropped;
    if (m_requests.empty())
        return dropped;
    // The running loads end at their next look at the flag; they are waited for and their
    // results dropped with everything not handed out yet.
    m_cancelled->store(true);
    for (auto& [sequence, request] : m_requests) {
        Q_UNUSED(sequence)
        if (request.watcher)
            request.watcher->waitForFinished();
        dropped << request.input.measurementId;
    }
    m_requests.clear();
    m_running = 0;
    m_bytesHeld = 0;
    m_cancelled = std::make_shared<std::atomic_bool>(false);
    return dropped;
}

void ChannelDataLoadQueue::deliverResult(const ChannelLoaderResultData& result)
{
    for (auto it = result.channelData.constBegin(); it != result.channelData.constEnd(); ++it) {
        ChannelData channelData;
        channelData.channel = it.key();
        channelData.time = 0;
        channelData.data = it.value();
        for (int token : makeChunks(result, channelData))
            emit channelDataAvailable(result.measurementId, it.key(), token);
    }
}

int ChannelDataLoadQueue::fileChunk(const ChannelData& chunk, double time)
{
    const int token = ++lastToken;
    m_chunks.insert(token, chunk);
    m_chunkTimes.insert(token, time);
    return token;
}

QList<int> ChannelDataLoadQueue::makeChunks(const ChannelLoaderResultData& result,
                                            const ChannelData& channelData)
{
    const ChannelInfo info = result.channelInfos.value(channelData.channel);
    // The measurement's number is the base time of all its chunks.
    double time = double(result.measurementId);
    const bool pd = info.semantic == ChannelSemantic::PdRaw;
    if (pd)
        time += result.voltageZeroCrossingTime;
    const ByteArrayPtr second = result.pdSecondHalves.value(channelData.channel);
    if (!pd || !second || !splitsPdIntoHalves(result, info))
        return {fileChunk(channelData, time)};
    // The full sample count of the channel places the upper half.
    const int size = (channelData.data ? channelData.data->size() : 0) + second->size();
    ChannelData upper = channelData;
    upper.data = second;
    const int firstToken = fileChunk(channelData, time);
    const int secondToken = fileChunk(upper, time + (size / 4) / info.sampleRate);
    return {firstToken, secondToken};
}

} // namespace Io
} // namespace OndixImporter
