#pragma once

#include <QList>
#include <QSharedPointer>
#include <QUuid>
#include <QVariant>
#include <QVector>

class MeasurementNode;
class TaskNode;
struct ChannelData;

// Reads the tasks of an import session's source and hands over their measurements, each named by
// its query id. The operations keep their order (see DataExchangePluginInterface).
class TaskReaderInterface
{
public:
    virtual bool load() = 0;
    virtual QList<QUuid> takeTasks() = 0;
    // Null when unknown.
    virtual QSharedPointer<TaskNode> takeTask(const QUuid& id) = 0;
    // Invalid when the reader has no such value.
    virtual QVariant parameterData(int queryId, int parameterId) = 0;
    // True when accepted; the reader then reports measurementDataRequestAccepted.
    virtual bool requestMeasurementData(int queryId) = 0;
    // One chunk announced by channelDataAvailable; false when there is none.
    virtual bool takeChannelData(int queryId, int token, ChannelData* data) = 0;
    // Copies the measurement's files into the data folder. False when the copy could not begin;
    // the end is always reported through the session, and may come later, on the session's
    // thread, after measurementDataProgress reports while a long copy goes on.
    virtual bool copyMeasurementData(int queryId) = 0;
    // Null when the query id is unknown.
    virtual QSharedPointer<MeasurementNode> measurementInfo(int queryId) = 0;
    // Copies the reports' files into the data folder and returns the ids whose copy failed or
    // could not begin. The end of every other one is reported through the session
    // (reportCopyFinished or reportCopyFailed), and may come later, on the session's thread.
    virtual QVector<QUuid> copyReports(const QVector<QUuid>& reportIds) = 0;
    // The import gave up these report copies: the ones still on their way stop, what they staged
    // is taken away, and their ends are reported no more. Once it returns, none of them places a
    // file any more. A reader whose copies all end inside copyReports has nothing to stop.
    virtual void cancelReportCopies(const QVector<QUuid>& /*reportIds*/) {}

protected:
    ~TaskReaderInterface() = default;
};
