/*
 * Loads a stored channel's points without blocking the caller for the extraction: the read of the
 * channel is requested first, then an extractor job is queued.
 */
#include "ui/plotscreens/storedload.h"

#include "core/corecontext.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/timespan.h"
#include "devices/measurement.h"
#include "viewmodels/plots/leakcurrentplotviewmodel.h"

#include <QPointer>

#include <cfloat>

void queueStoredChannelLoad(Measurement* measurement, AbstractChannel* channel, int phaseId,
                            QObject* receiver, StoredPointsReceiver deliver)
{
    // On missing input the call ends silently and deliver is not called, so a caller must not wait
    // for it.
    if (!measurement || !channel || !measurement->data())
        return;
    const QSharedPointer<AbstractChannel> shared = measurement->data()->channel(channel->key());
    if (!shared)
        return;
    const Timespan whole(-DBL_MAX, DBL_MAX);
    auto* extractor = new FloatDataExtractor(shared, whole, phaseId);
    QPointer<QObject> target(receiver);
    // Connected before the job is queued, so its result cannot be missed.
    QObject::connect(extractor, &FloatDataExtractor::dataExtracted, receiver,
                     [target, deliver](QVector<QPointF> values, int phase) {
                         if (target)
                             deliver(target.data(), values, phase);
                     });
    measurement->readChannel(channel->key(), whole);
    CoreContext::instance()->addJob(extractor);
}
