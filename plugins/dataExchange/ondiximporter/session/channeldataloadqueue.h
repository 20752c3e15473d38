#pragma once

#include "devices/interface/channeldata.h"
#include "io/channelloader.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <atomic>
#include <map>
#include <memory>

namespace OndixImporter {

class OndixMeasurementEntry;

namespace Io {

// Loads the channels of requested measurements on the global thread pool and hands every loaded
// channel out as chunks filed under tokens. Several requests load at once, as many as the
// machine has cores for and as the memory their files call for allows; their results are handed
// out one measurement after the other in the order of the requests. Lives and is used in the
// GUI thread.
class ChannelDataLoadQueue : public QObject
{
    Q_OBJECT
public:
    explicit ChannelDataLoadQueue(QObject* parent = nullptr);
    // Stops and waits for the running loads; announces nothing.
    ~ChannelDataLoadQueue() override;

    // False, loading nothing, for a measurement this queue holds pending, is loading, has
    // delivered or has failed: its files are read once and its data handed out once.
    bool requestMeasurement(const OndixMeasurementEntry& measurement);
    void enqueue(const QList<ChannelLoaderInputData>& requests);
    // Moves the chunk of the token into out and forgets it; false, out untouched, for a token
    // that is unknown or was taken.
    bool takeChannelData(int token, ChannelData& out);
    // Stops the running loads, waits for them and drops every request not handed out yet.
    // Returns the measurements whose requests were dropped, oldest first, so that they can be
    // answered.
    QList<int> stop();

    // The measurement is pending, loading, delivered or failed here.
    bool holds(int measurementId) const;
    // Why the load of the measurement failed (naming the file and what was wrong); empty while
    // it has not failed.
    QString failureText(int measurementId) const { return m_failures.value(measurementId); }

    // Loads running now, and at most this many at once.
    int runningLoads() const { return m_running; }
    int maxRunningLoads() const { return m_maxRunning; }
    // Loads whose estimated memory together passes this wait; one runs whatever its size.
    qint64 memoryBudget() const { return m_memoryBudget; }
    void setLimits(int maxRunningLoads, qint64 memoryBudget);

signals:
    void measurementLoadingFailed(qint32 measurementId);
    void measurementLoadingFinished(qint32 measurementId);
    void channelDataAvailable(qint32 measurementId, qint32 channelId, qint32 token);

private:
    // One request from its arrival until its result has been handed out.
    struct Request
    {
        ChannelLoaderInputData input;
        // What its samples may take in memory, from the sizes of its files.
        qint64 bytes = 0;
        std::unique_ptr<QFutureWatcher<void>> watcher;
        // Filled by the load. The future carries no result: a copy in it would keep the samples
        // until the watcher goes, and free them then, in the GUI thread.
        std::shared_ptr<ChannelLoaderResultData> output;
        bool loaded = false;
        ChannelLoaderResultData result;
    };

    void startLoads();
    void onLoadFinished(quint64 sequence);
    void deliverInOrder();
    void handleResult(const ChannelLoaderResultData& result);
    void deliverResult(const ChannelLoaderResultData& result);
    QList<int> makeChunks(const ChannelLoaderResultData& result, const ChannelData& channelData);
    int fileChunk(const ChannelData& chunk, double time);

    QSet<int> m_deliveredMeasurements;
    // Every measurement accepted here: pending, loading, delivered, failed or dropped.
    QSet<int> m_requested;
    QHash<int, QString> m_failures;
    QHash<int, ChannelData> m_chunks;
    QHash<int, double> m_chunkTimes;
    // Requests not handed out yet, by the order they came: pending, running or loaded.
    std::map<quint64, Request> m_requests;
    quint64 m_nextSequence = 0;
    int m_running = 0;
    qint64 m_bytesHeld = 0;
    int m_maxRunning = 1;
    qint64 m_memoryBudget = 0;
    // Shared with the loads started since the last stop.
    std::shared_ptr<std::atomic_bool> m_cancelled;
};

} // namespace Io
} // namespace OndixImporter
