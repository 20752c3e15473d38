/*
 * Declares the jobs that each change one channel, named by its ChannelKey rather than by a pointer
 * and handed to the hooks as an AbstractChannel reference. A subclass supplies changeData(), which
 * edits the channel and answers with a Timespan; processChange() takes such a span and answers
 * with a ChannelChangeSet for the steps that follow. Subclasses narrow checkPrecondition() where
 * they need more than a channel, and two of them replace executeChange() as a whole. The event
 * edits share a further base that adds a check for the channel type and a common loop over event
 * ids.
 */
#pragma once

#include "data/channelkey.h"
#include "data/channels/chunk.h"
#include "data/jobs/abstractjob.h"
#include "data/jobs/channelchangeset.h"
#include "data/pdeventid.h"
#include "data/timespan.h"

#include <QList>
#include <QSharedPointer>

#include <functional>

// These types appear here only in references, smart pointers and function signatures, so forward
// declarations are enough. Code that looks inside them has to include their headers itself.
class AbstractChannel;
class Data;
class PdLocEvent;

namespace Jobs {

// The protocol of every change of a channel's data: check the channel, change it, let the
// processors recompute what depends on it, write it to storage and refresh the affected views.
class AbstractChannelChange : public AbstractJob
{
    Q_OBJECT
public:
    // The default sequence number 0 serves the changes that take none in their own constructors,
    // such as the event edits. The jobs that carry a chunk are given one explicitly.
    AbstractChannelChange(const QSharedPointer<Data>& data,
                          const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                          int containerSemantic, int sequenceNumber = 0);

    bool checkPrecondition() const override;
    bool execute() override;

    // The change itself; an invalid span means nothing changed.
    virtual Timespan changeData(AbstractChannel& channel) = 0;
    // Has a default, so a subclass overrides it only when its change needs different follow-up
    // work. ChannelAppendChunk, ChannelSetEventPosition and ChannelSetEventClass do;
    // ChannelInsertChunk gets the version of ChannelAppendChunk.
    virtual ChannelChangeSet processChange(const QSharedPointer<Data>& data,
                                           const QSharedPointer<Data>& controllerData,
                                           AbstractChannel& channel, const Timespan& changed);
    // Takes the channel by reference, so the caller must have resolved the key and ruled out a
    // null result first.
    virtual bool executeChange(const QSharedPointer<Data>& data,
                               const QSharedPointer<Data>& controllerData,
                               AbstractChannel& channel);

    // The reference points into the job; copy the key if it has to outlive the job.
    const ChannelKey& channelKey() const { return m_channelKey; }
    int containerSemantic() const { return m_containerSemantic; }
    int sequenceNumber() const { return m_sequenceNumber; }

protected:
    // The processors' change set for the change.
    ChannelChangeSet processorChanges(const QSharedPointer<Data>& controllerData,
                                      const Timespan& changed, AbstractChannel& channel,
                                      const QSharedPointer<Data>& data);
    QString channelText() const;

    // Shared ownership keeps both stores alive for as long as the job exists, however long it
    // waits in a queue.
    QSharedPointer<Data> m_dataPtr;
    QSharedPointer<Data> m_controllerDataPtr;

private:
    // Private and without setters: subclasses read these through the accessors and cannot redirect
    // a job once it is built.
    ChannelKey m_channelKey;
    int m_containerSemantic;
    int m_sequenceNumber;
};

class ChannelAppendChunk : public AbstractChannelChange
{
    Q_OBJECT
public:
    ChannelAppendChunk(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                       const ChannelKey& key, const ChunkPtr& chunk, int containerSemantic,
                       int sequenceNumber);

    bool checkPrecondition() const override;
    QString description() const override;
    // True accepts the cancellation, in the same sense as ChannelRefreshViews::onCancel(), which
    // answers false for a refresh that must complete. ChannelInsertChunk inherits this answer.
    bool onCancel() override { return true; }
    Timespan changeData(AbstractChannel& channel) override;
    ChannelChangeSet processChange(const QSharedPointer<Data>& data,
                                   const QSharedPointer<Data>& controllerData,
                                   AbstractChannel& channel, const Timespan& changed) override;

    const ChunkPtr& chunk() const { return m_chunk; }

protected:
    // Protected because ChannelInsertChunk brings its own changeData() for the same chunk.
    ChunkPtr m_chunk;
};

// Differs from ChannelAppendChunk in changeData() alone. Precondition, description, cancelling and
// processing are inherited, so an edit to any of them there takes effect here too.
class ChannelInsertChunk : public ChannelAppendChunk
{
    Q_OBJECT
public:
    using ChannelAppendChunk::ChannelAppendChunk;

    Timespan changeData(AbstractChannel& channel) override;
};

// Derives from the common base and not from ChannelAppendChunk, so it shares neither that class's
// precondition nor its answer to a cancellation.
class ChannelReplaceChunk : public AbstractChannelChange
{
    Q_OBJECT
public:
    ChannelReplaceChunk(const QSharedPointer<Data>& data,
                        const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                        const Timespan& replaced, const ChunkPtr& chunk, int containerSemantic,
                        int sequenceNumber);

    Timespan changeData(AbstractChannel& channel) override;

private:
    // Given separately from the chunk, so the span to be replaced need not equal the span the
    // chunk covers.
    Timespan m_replaced;
    ChunkPtr m_chunk;
};

// Copies a time range of a channel, possibly of another container, into this channel.
class ChannelAppendChannel : public AbstractChannelChange
{
    Q_OBJECT
public:
    // The source comes first, then the destination. Both groups have the same types, so swapping
    // them compiles and copies in the wrong direction.
    ChannelAppendChannel(const QSharedPointer<Data>& sourceData,
                         const QSharedPointer<Data>& sourceControllerData,
                         const ChannelKey& sourceKey, const QSharedPointer<Data>& data,
                         const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                         const Timespan& timespan, int containerSemantic);

    bool checkPrecondition() const override;
    QString description() const override;
    Timespan changeData(AbstractChannel& channel) override;

private:
    QSharedPointer<Data> m_srcDataPtr;
    QSharedPointer<Data> m_srcControllerDataPtr;
    ChannelKey m_sourceKey;
    Timespan m_timespan;
};

class ChannelInitialize : public AbstractChannelChange
{
    Q_OBJECT
public:
    ChannelInitialize(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                      const ChannelKey& key, int containerSemantic);

    QString description() const override;
    Timespan changeData(AbstractChannel& channel) override;
    // Takes the place of the base sequence: a step added to AbstractChannelChange::executeChange()
    // reaches this job only if this override calls it.
    bool executeChange(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                       AbstractChannel& channel) override;
};

class ChannelClearData : public AbstractChannelChange
{
    Q_OBJECT
public:
    ChannelClearData(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                     const ChannelKey& key, int containerSemantic);

    QString description() const override;
    Timespan changeData(AbstractChannel& channel) override;
    // Replaces the base sequence as in ChannelInitialize; keep both overrides in mind when the
    // base version changes.
    bool executeChange(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                       AbstractChannel& channel) override;
};

// Base of the operator's edits of PD events: they need a PD-event channel.
class AbstractChannelEventChange : public AbstractChannelChange
{
    Q_OBJECT
public:
    using AbstractChannelChange::AbstractChannelChange;

protected:
    // The members' precondition, logged with the member's own signature text.
    bool checkEventChannel(const char* signature) const;
    static QString idsText(const QList<PdEventId>& ids);
    // Edits a copy of every listed event and stores the copies the edit reports as changed;
    // missing events are logged with the signature and skipped. The union of the changes.
    using EventEdit = std::function<bool(const PdLocEvent& event, PdLocEvent& copy)>;
    // Static, so an edit reaches the fields of a job only through what its function object
    // captures. The edit sees the stored event as const and writes to the copy; by returning false
    // it leaves the stored event as it is.
    static Timespan editEvents(AbstractChannel& channel, const QList<PdEventId>& ids,
                               const char* signature, const EventEdit& edit);
};

class ChannelSetEventPosition : public AbstractChannelEventChange
{
    Q_OBJECT
public:
    // The semantic is an int and the position a double, which convert into each other silently, so
    // check the order of the arguments at each call.
    ChannelSetEventPosition(const QSharedPointer<Data>& data,
                            const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                            const PdEventId& id, int containerSemantic, double position,
                            bool first);

    bool checkPrecondition() const override;
    QString description() const override;
    Timespan changeData(AbstractChannel& channel) override;
    ChannelChangeSet processChange(const QSharedPointer<Data>& data,
                                   const QSharedPointer<Data>& controllerData,
                                   AbstractChannel& channel, const Timespan& changed) override;

    PdEventId eventId() const { return m_id; }
    double position() const { return m_position; }
    bool isFirst() const { return m_first; }

private:
    PdEventId m_id;
    double m_position;
    bool m_first;
};

class ChannelRemoveEvent : public AbstractChannelEventChange
{
    Q_OBJECT
public:
    ChannelRemoveEvent(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                       const ChannelKey& key, const QList<PdEventId>& ids, int containerSemantic);

    bool checkPrecondition() const override;
    QString description() const override;
    Timespan changeData(AbstractChannel& channel) override;

private:
    // The job's own copy of the list: what the caller does to its selection afterwards does not
    // alter what is removed.
    QList<PdEventId> m_ids;
};

class ChannelSetEventClass : public AbstractChannelEventChange
{
    Q_OBJECT
public:
    // Three ints stand in a row here, and the compiler accepts them in any order.
    ChannelSetEventClass(const QSharedPointer<Data>& data,
                         const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                         const QList<PdEventId>& ids, int setBits, int keepBits,
                         int containerSemantic);

    bool checkPrecondition() const override;
    QString description() const override;
    Timespan changeData(AbstractChannel& channel) override;
    ChannelChangeSet processChange(const QSharedPointer<Data>& data,
                                   const QSharedPointer<Data>& controllerData,
                                   AbstractChannel& channel, const Timespan& changed) override;

    QList<PdEventId> eventIds() const { return m_ids; }
    int setBits() const { return m_setBits; }
    int keepBits() const { return m_keepBits; }

private:
    QList<PdEventId> m_ids;
    int m_setBits;
    int m_keepBits;
};

class ChannelMoveEventTo : public AbstractChannelEventChange
{
    Q_OBJECT
public:
    // The flag comes before the semantic; bool and int convert implicitly, so exchanged arguments
    // still compile.
    ChannelMoveEventTo(const QSharedPointer<Data>& data, const QSharedPointer<Data>& controllerData,
                       const ChannelKey& key, const QList<PdEventId>& ids, bool endFlag,
                       int containerSemantic);

    bool checkPrecondition() const override;
    Timespan changeData(AbstractChannel& channel) override;

    QList<PdEventId> eventIds() const { return m_ids; }
    bool endFlag() const { return m_endFlag; }

private:
    QList<PdEventId> m_ids;
    bool m_endFlag;
};

} // namespace Jobs
