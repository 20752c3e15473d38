#pragma once

#include "devices/interface/channeldata.h"
#include "io/channelloader.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

namespace OndixImporter {

class OndixMeasurementEntry;

namespace Io {

// Loads the channels of requested measurements on the global thread pool, one request at a
// time in the order they came, and hands every loaded channel out as chunks filed under tokens.
// Lives and is used in the GUI thread.
class ChannelDataLoadQueue : public QObject
{
    Q_OBJECT
public:
    explicit ChannelDataLoadQueue(QObject* parent = nullptr);
    // Cancels and waits for a running load; announces nothing.
    ~ChannelDataLoadQueue() override;

    // False, loading nothing, for a measurement this queue holds pending, is loading, has
    // delivered or has failed: its files are read once and its data handed out once.
    bool requestMeasurement(const OndixMeasurementEntry& measurement);
    void enqueue(const QList<ChannelLoaderInputData>& requests);
    // Moves the chunk of the token into out and forgets it; false, out untouched, for a token
    // that is unknown or was taken.
    bool takeChannelData(int token, ChannelData& out);
    // Cancels a running load, waits for it and drops the pending requests. Returns the
    // measurements whose requests were dropped, oldest first, so that they can be answered.
    QList<int> stop();

    // The measurement is pending, loading, delivered or failed here.
    bool holds(int measurementId) const;
    // Why the load of the measurement failed (naming the file and what was wrong); empty while
    // it has not failed.
    QString failureText(int measurementId) const { return m_failures.value(measurementId); }

signals:
    void measurementLoadingFailed(qint32 measurementId);
    void measurementLoadingFinished(qint32 measurementId);
    void channelDataAvailable(qint32 measurementId, qint32 channelId, qint32 token);

private slots:
    void onResultReadyAt(int index);
    void onRunningFinished();
    void onRunningCancelled();

private:
    void deliverResult(const ChannelLoaderResultData& result);
    QList<int> makeChunks(const ChannelLoaderResultData& result, const ChannelData& channelData);
    int fileChunk(const ChannelData& chunk, double time);

    QSet<int> m_deliveredMeasurements;
    // Every measurement accepted here: pending, loading, delivered, failed or dropped.
    QSet<int> m_requested;
    QHash<int, QString> m_failures;
    QHash<int, ChannelData> m_chunks;
    QHash<int, double> m_chunkTimes;
    QFutureWatcher<ChannelLoaderResultData> m_watcher;
    QList<ChannelLoaderInputData> m_pending;
    bool m_running = false;
    // The measurements of the running load.
    QList<int> m_loading;
    // The running load was stopped: what it still reports is not delivered.
    bool m_discardRunning = false;
};

} // namespace Io
} // namespace OndixImporter
