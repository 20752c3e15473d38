#pragma once

#include <QObject>
#include <QPointF>
#include <QUuid>
#include <QVector>

#include <functional>

class AbstractChannel;
class Measurement;

// Queues, for one float channel of a stored measurement, the read of the whole channel and then
// the extraction of its points, whose result reaches the receiver's slot through a queued call.
// The worker runs jobs in order, so the read finishes first.
using StoredPointsReceiver = void (*)(QObject*, const QVector<QPointF>&, int);
void queueStoredChannelLoad(Measurement* measurement, AbstractChannel* channel, int phaseId,
                            QObject* receiver, StoredPointsReceiver deliver);

// What a plot of one stored measurement remembers of its last load.
struct StoredLoadKey
{
    // True when (task, measurement, phase) is the one shown; otherwise remembers it.
    bool isRepeat(const QUuid& task, const QUuid& measurement, int phase)
    {
        if (task == taskId && measurement == measurementId && phase == phaseId)
            return true;
        taskId = task;
        measurementId = measurement;
        phaseId = phase;
        return false;
    }

    QUuid taskId;
    QUuid measurementId;
    int phaseId = -1;
};
