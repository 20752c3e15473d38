#include "session/channeldataloadqueue.h"

#include "data/channelhelper.h"
#include "model/ondixmeasuremententry.h"

#include <QDebug>
#include <QtConcurrent>

namespace OndixImporter {
namespace Io {

namespace {

// Tokens run on across every queue of the process and are never handed out twice.
int lastToken = 0;

bool splitsIntoHalves(const ChannelLoaderResultData& result, const ChannelInfo& info)
{
    // A PD channel without a rate cannot place its second half; it stays whole.
    return result.splitPdData && info.semantic == ChannelSemantic::PdRaw && info.sampleRate > 0;
}

// Runs on the pool thread, so that cutting large PD records in two never holds up the GUI
// thread: the lower half stays in the loaded array (shrunk in place), the upper half is copied.
ChannelLoaderResultData loadAndSplit(const ChannelLoaderInputData& request)
{
    ChannelLoaderResultData result = loadChannels(request);
    if (!result.success)
        return result;
    for (auto it = result.channelData.begin(); it != result.channelData.end(); ++it) {
        if (!it.value() || !splitsIntoHalves(result, result.channelInfos.value(it.key())))
            continue;
        QByteArray& samples = *it.value();
        const int firstBytes = (samples.size() / 8) * 4;
        result.pdSecondHalves.insert(it.key(), ByteArrayPtr::create(samples.mid(firstBytes)));
        samples.truncate(firstBytes);
        samples.squeeze();
    }
    return result;
}

} // namespace

ChannelDataLoadQueue::ChannelDataLoadQueue(QObject* parent)
    : QObject(parent)
{
    connect(&m_watcher, &QFutureWatcher<ChannelLoaderResultData>::finished, this,
            &ChannelDataLoadQueue::onRunningFinished);
    connect(&m_watcher, &QFutureWatcher<ChannelLoaderResultData>::canceled, this,
            &ChannelDataLoadQueue::onRunningCancelled);
    connect(&m_watcher, &QFutureWatcher<ChannelLoaderResultData>::resultReadyAt, this,
            &ChannelDataLoadQueue::onResultReadyAt);
}

ChannelDataLoadQueue::~ChannelDataLoadQueue()
{
    stop();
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
    for (const ChannelLoaderInputData& request : requests)
        m_requested.insert(request.measurementId);
    if (m_running) {
        m_pending.append(requests);
        return;
    }
    m_running = true;
    m_discardRunning = false;
    m_loading.clear();
    for (const ChannelLoaderInputData& request : requests)
        m_loading << request.measurementId;
    m_watcher.setFuture(QtConcurrent::mapped(requests, loadAndSplit));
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
    // A load that has ended on the pool but whose end has not been handled yet counts as
    // running: its result must not be delivered after this.
    if (!m_running)
        return dropped;
    // The running load is not interrupted; it is waited for and its result dropped.
    m_watcher.cancel();
    m_watcher.waitForFinished();
    dropped = m_loading;
    for (const ChannelLoaderInputData& request : qAsConst(m_pending))
        dropped << request.measurementId;
    m_pending.clear();
    m_loading.clear();
    m_running = false;
    m_discardRunning = true;
    return dropped;
}

void ChannelDataLoadQueue::onResultReadyAt(int index)
{
    if (m_discardRunning)
        return;
    const ChannelLoaderResultData result = m_watcher.resultAt(index);
    const int id = result.measurementId;
    if (m_deliveredMeasurements.contains(id)) {
        qDebug() << "Channel data for measurement" << id << "loaded multiple times! ";
        return;
    }
    m_deliveredMeasurements.insert(id);
    m_loading.removeOne(id);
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

void ChannelDataLoadQueue::onRunningFinished()
{
    if (m_discardRunning)
        return;
    m_running = false;
    m_loading.clear();
    if (m_pending.isEmpty())
        return;
    enqueue({m_pending.takeFirst()});
}

void ChannelDataLoadQueue::onRunningCancelled()
{
    m_pending.clear();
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
    if (!pd || !second || !splitsIntoHalves(result, info))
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
