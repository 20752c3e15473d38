/*
 * Runs channel jobs one at a time and checks their return value, the backend calls they cause, the
 * views they fill and the follow-up jobs they leave. A typical test builds its own Data store,
 * adds channels through the helpers, calls run() and then fetches the follow-ups with takeJobs(),
 * running them itself when it needs the next stage. The helpers build keys from one container
 * UUID, so a small integer names the same channel in the store, in the links and in the processor
 * lambdas. Test processors are registered per semantic on the shared processing service, which is
 * why they have to be reset between tests.
 */
#include "../../core/coretestsupport.h"
#include "../channels/memorybackend.h"
#include "../containertestsupport.h"

#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "data/jobs/channelchangejobs.h"
#include "data/jobs/channelchangeset.h"
#include "data/jobs/channelrefreshjobs.h"
#include "data/parameters/parameterrefreshviews.h"
#include "processing/processors/processingservice.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/viewservice.h"

#include <QApplication>
#include <QSignalSpy>

namespace {

// A channel with this semantic is reported as changed itself when processed, even without a test
// processor.
constexpr int SourceSemantic = 3;
// A channel with this semantic takes its result from the processor, so with none set the result is
// empty.
constexpr int DerivedSemantic = 10005;

// Exposes the shared change operations of the job base.
class ProbeJob : public AbstractJob
{
public:
    // Does no work, because the tests call the two exposed operations directly and do not run this
    // job.
    bool execute() override { return true; }
    using AbstractJob::processChannel;
    using AbstractJob::propagateChanges;
};

// The UUID is random but made once, on the first call, so keys built at different moments of a run
// compare equal.
const DataContainerUuid& containerUuid()
{
    static const DataContainerUuid uuid(QUuid::createUuid());
    return uuid;
}

ChannelKey keyOf(int id)
{
    // The device part is default-constructed, so two keys from here differ in their id alone.
    return ChannelKey(containerUuid(), ManagedDeviceUuid(), id);
}

// A float channel of the store, initialized, over the backend (a counting one by default).
AbstractChannel* addFloatChannel(Data& data, int id, int semantic = SourceSemantic,
                                 AbstractChannelBackend* backend = nullptr)
{
    // The name is C1 for id 1, and it comes back in the job descriptions as the start of "C1L1".
    ChannelInfo info = floatInfo(id, QStringLiteral("C%1").arg(id));
    info.semantic = semantic;
    if (!backend)
        backend = new CountingBackend(keyOf(id));
    AbstractChannelPtr channel(
        new FloatChannel(info, containerUuid(), ManagedDeviceUuid(), backend));
    // The channel is initialized before the store gets it, so a job that finds it there can append
    // to it at once.
    channel->initialize();
    data.addChannel(channel);
    // The raw pointer outlives the local shared pointer because the store holds the channel, so
    // use it no longer than the store.
    return channel.data();
}

CountingBackend* countingBackend(AbstractChannel* channel)
{
    // The cast is unchecked: call this just for channels made with a CountingBackend, not for
    // those given a MemoryBackend.
    return static_cast<CountingBackend*>(channel->backend());
}

QList<ChannelKey> keysOf(const ChannelChangeSet& set)
{
    // One key per entry in set order, so a channel changed over two different spans is listed
    // twice.
    QList<ChannelKey> keys;
    for (int i = 0; i < set.size(); ++i)
        keys << set.at(i).channelKey;
    return keys;
}

QStringList childClasses(AbstractJob& job)
{
    QStringList names;
    // The name comes from the runtime class and includes the namespace, so expected lists are
    // written like "Jobs::ChannelFree".
    for (const AbstractJobSharedPtr& child : job.takeJobs())
        names << QString::fromLatin1(child->metaObject()->className());
    return names;
}

ProcessingService* processing()
{
    return CoreContext::instance()->processingService();
}

PdEventChannel* addEventChannel(Data& data, int id, AbstractChannelBackend* backend = nullptr)
{
    ChannelInfo info = floatInfo(id, QStringLiteral("Events"));
    // This type is what the channel append test meets as "data type 3", against 2 for a float
    // channel.
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;
    // With the default argument the channel gets a null backend, which is enough for tests that
    // work on events in memory.
    auto* channel = new PdEventChannel(info, containerUuid(), ManagedDeviceUuid(), backend);
    AbstractChannelPtr pointer(channel);
    channel->initialize();
    data.addChannel(pointer);
    return channel;
}

} // namespace

// Change sets and their propagation, and the channel change, view, read, save and free jobs,
// run directly in the test thread.
class TestChannelJobs : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void changeSetEntries();
    void propagationFollowsOneLevel();
    void processingASourceChannel();
    void processingADerivedChannel();

    void refreshFreesEveryTenth_data();
    void refreshFreesEveryTenth();
    void refreshSkipsMissingChannels();
    void cancelledRefreshStopsAndSucceeds();
    void freeKeepsShownChunks();
    void freeLooksOnlyAtWhatCameSinceTheLastFree_data();
    void freeLooksOnlyAtWhatCameSinceTheLastFree();
    void saveAndViewRefresh();

    void refusedChunkQueuesNothing();
    void linkedChannelsAreRefreshed();
    void aChangeMadeIsDerivedWholeThoughItsJobsAreCancelled();
    void changedChannelStaysInTheSet();
    void eventJobs();
    void appendChannelNeedsSameType();
    void clearFailsWhenBackendCannot();
    void unstoredChunkFailsAndStaysLoaded();
    void descriptionsNameTheChannel();
};

void TestChannelJobs::cleanup()
{
    // Qt Test calls this after each test function, also after a failed one. Some processors
    // capture locals of their test by reference, such as the job that gets cancelled, so a
    // processor left on the shared service would refer to objects that are gone.
    processing()->setTestProcessor(DerivedSemantic, {});
    processing()->setTestProcessor(SourceSemantic, {});
}

void TestChannelJobs::changeSetEntries()
{
    const ChannelKey a = keyOf(1);
    ChannelChangeSet set;
    // An identical change, with the same key, index and span, is taken once. The span 1 to 3 added
    // next overlaps 1 to 2 but is not equal to it, so it becomes a second entry and the two are
    // not joined.
    set.add(ChannelChange(a, 0, Timespan(1, 2))).add(ChannelChange(a, 0, Timespan(1, 2)));
    QCOMPARE(set.size(), 1);
    set.add(ChannelChange(a, 0, Timespan(1, 3)));
    QCOMPARE(set.size(), 2);

    set.addParameter(ParameterKey(containerUuid(), ManagedDeviceUuid(), 5));
    const ChannelChangeSet copy = set;
    // The changes in the copy are already present, so their count stays at 2. Parameter keys are
    // not compared: one in the set plus one in the copy gives 2.
    set.merge(copy);
    QCOMPARE(set.size(), 2);
    QCOMPARE(set.parameterKeys().size(), 2);
    // Here source and target are the same object, so the merge has to cope with a list that grows
    // while it is read. The keys double exactly once, from 2 to 4.
    set.merge(set);
    QCOMPARE(set.size(), 2);
    QCOMPARE(set.parameterKeys().size(), 4);

    // The set has two entries, so -1 and 2 lie just outside the range on either side. Both give an
    // invalid, empty change instead of an access outside the list.
    for (int index : {-1, set.size()}) {
        const ChannelChange empty = set.at(index);
        QVERIFY(!empty.valid);
        QVERIFY(empty.timespan.isNull());
        QVERIFY(!empty.channelKey.isValid());
    }
}

void TestChannelJobs::propagationFollowsOneLevel()
{
    QSharedPointer<Data> data(new Data);
    AbstractChannel* a = addFloatChannel(*data, 1);
    AbstractChannel* b = addFloatChannel(*data, 2);
    addFloatChannel(*data, 3);
    addFloatChannel(*data, 4);
    // The dependent channel comes first and its source second. Channels 2 and 3 therefore hang on
    // 1, while 4 hangs on 2 and is two steps away from the change.
    data->linkChannels(keyOf(2), keyOf(1));
    data->linkChannels(keyOf(3), keyOf(1));
    data->linkChannels(keyOf(4), keyOf(2));

    ChannelChangeSet changes;
    changes.add(ChannelChange(keyOf(1), 0, Timespan(0, 1)));
    ProbeJob job;
    bool written = false;
    // The result holds the changed channel and its direct dependents, so 1, 2 and 3 but not 4. The
    // changed channel is also written to its backend, and the flag reports that this worked.
    const ChannelChangeSet result = job.propagateChanges(data, changes, &written);
    QVERIFY(written);
    QList<ChannelKey> keys = keysOf(result);
    QCOMPARE(keys.size(), 3);
    QVERIFY(keys.contains(keyOf(1)) && keys.contains(keyOf(2)) && keys.contains(keyOf(3)));
    QCOMPARE(countingBackend(a)->writes.size(), 1);
    // A channel reached through a link is added to the set without being written, as nothing in it
    // has changed yet.
    QCOMPARE(countingBackend(b)->writes.size(), 0);
}

void TestChannelJobs::processingASourceChannel()
{
    QSharedPointer<Data> data(new Data);
    AbstractChannel* channel = addFloatChannel(*data, 1);
    ProbeJob job;
    // The channel holds no chunk, so its backend is not asked for data. The requested span is
    // still reported in full, not cut to what the channel holds.
    ChannelChangeSet result = job.processChannel(data, data, *channel, Timespan(0, 5));
    QCOMPARE(countingBackend(channel)->reads.size(), 0);
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.at(0).channelKey, keyOf(1));
    QCOMPARE(result.at(0).timespan, Timespan(0, 5));

    // With one chunk present the same call goes to the backend. The chunk covers 0 to 1 of the
    // requested 0 to 5, and the read count rises from 0 to 1.
    QVERIFY(channel->appendChunk(floatChunk(Timespan(0, 1))).isValid());
    job.processChannel(data, data, *channel, Timespan(0, 5));
    QCOMPARE(countingBackend(channel)->reads.size(), 1);
}

void TestChannelJobs::processingADerivedChannel()
{
    QSharedPointer<Data> data(new Data);
    AbstractChannel* source = addFloatChannel(*data, 1);
    AbstractChannel* derived = addFloatChannel(*data, 2, DerivedSemantic);
    data->linkChannels(keyOf(2), keyOf(1));
    ProbeJob job;
    // Without a processor nothing is reported as changed, yet the linked source has been read
    // once. Unlike a source channel processed for itself, it is read although it is empty.
    QVERIFY(job.processChannel(data, data, *derived, Timespan(0, 5)).size() == 0);
    QCOMPARE(countingBackend(source)->reads.size(), 1);

    processing()->setTestProcessor(DerivedSemantic,
                                   [](auto&&, const Timespan& span, auto&&, auto&&, int) {
                                       ChannelChangeSet set;
                                       // Key 7 is not in the store. Getting it back shows that the
                                       // processor's set is passed on as it is, without a lookup
                                       // and without the derived channel being added.
                                       set.add(ChannelChange(keyOf(7), 0, span));
                                       return set;
                                   });
    const ChannelChangeSet result = job.processChannel(data, data, *derived, Timespan(0, 5));
    QCOMPARE(keysOf(result), QList<ChannelKey>{keyOf(7)});
}

void TestChannelJobs::refreshFreesEveryTenth_data()
{
    QTest::addColumn<int>("sequenceNumber");
    QTest::addColumn<QStringList>("children");
    // The columns are the sequence number and the follow-ups expected from it: a multiple of ten
    // queues a free job, so 7 gives none and 10 gives one.
    QTest::newRow("7") << 7 << QStringList();
    QTest::newRow("10") << 10 << QStringList{QStringLiteral("Jobs::ChannelFree")};
    // Zero counts as a multiple of ten, so a refresh numbered 0 also frees.
    QTest::newRow("0") << 0 << QStringList{QStringLiteral("Jobs::ChannelFree")};
}

void TestChannelJobs::refreshFreesEveryTenth()
{
    QFETCH(int, sequenceNumber);
    QFETCH(QStringList, children);
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    Jobs::ChannelRefreshViews job(data, data, keyOf(1), Timespan(0, 1), sequenceNumber);
    QVERIFY(job.run());
    QCOMPARE(childClasses(job), children);
}

void TestChannelJobs::refreshSkipsMissingChannels()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    AbstractChannel* derived = addFloatChannel(*data, 2, DerivedSemantic);
    data->linkChannels(keyOf(2), keyOf(1));
    QSharedPointer<ChannelView> view(new ChannelView(data->channel(keyOf(2)), 1));
    view->setViewTimespan(Timespan(0, 1));
    // The refresh job is given no view; it finds this one through the application-wide repository
    // by the channel the view shows.
    CoreContext::instance()->channelViewRepository()->addView(nullptr, view);
    QSignalSpy refreshed(view.data(), &AbstractChannelView::dataChanged);

    processing()->setTestProcessor(
        DerivedSemantic, [](auto&&, const Timespan& span, auto&&, auto&&, int) {
            ChannelChangeSet set;
            // The missing channel is put first on purpose: the view of channel 2 can be refreshed
            // only if the job logs the gap and goes on with the next entry.
            set.add(ChannelChange(keyOf(99), 0, span)).add(ChannelChange(keyOf(2), 0, span));
            return set;
        });
    LogCapture log;
    Jobs::ChannelRefreshViews job(data, data, keyOf(2), Timespan(0, 1), 1);
    QVERIFY(job.run());
    // Just one of the two reported channels is missing, so the message must appear exactly once.
    QCOMPARE(log.count(QStringLiteral("is 0!")), 1);
    QVERIFY(log.contains(QStringLiteral("[ChannelRefreshViews]: changedChannel")));
    // The derived channel's view was filled once, from the still empty channel.
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(refreshed.at(0).at(0).toInt(), 1);
    QVERIFY(view->isEmpty());
    QVERIFY(!view->statistics().valid);
    QVERIFY(derived->isEmpty());
}

void TestChannelJobs::cancelledRefreshStopsAndSucceeds()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    addFloatChannel(*data, 2, DerivedSemantic);
    data->linkChannels(keyOf(2), keyOf(1));
    QSharedPointer<ChannelView> first(new ChannelView(data->channel(keyOf(2)), 1));
    QSharedPointer<ChannelView> second(new ChannelView(data->channel(keyOf(2)), 2));
    // Two views show the same channel, so the test would also notice a job that refreshes one view
    // before it looks at the cancel.
    for (const QSharedPointer<ChannelView>& view : {first, second}) {
        view->setViewTimespan(Timespan(0, 1));
        CoreContext::instance()->channelViewRepository()->addView(nullptr, view);
    }
    QSignalSpy firstRefreshed(first.data(), &AbstractChannelView::dataChanged);
    QSignalSpy secondRefreshed(second.data(), &AbstractChannelView::dataChanged);

    Jobs::ChannelRefreshViews job(data, data, keyOf(2), Timespan(0, 1), 3);
    // The cancel arrives while the job is running, before it reaches the views.
    processing()->setTestProcessor(DerivedSemantic,
                                   [&job](auto&&, const Timespan& span, auto&&, auto&&, int) {
                                       job.cancel();
                                       ChannelChangeSet set;
                                       // The processor still reports a real change of the shown
                                       // channel. Without the cancel both views would be due, so
                                       // the missing signals can be put down to it.
                                       set.add(ChannelChange(keyOf(2), 0, span));
                                       return set;
                                   });
    // A cancelled refresh is not a failed one: run() returns true, and isCancelled() tells the
    // difference.
    QVERIFY(job.run());
    QVERIFY(job.isCancelled());
    QCOMPARE(firstRefreshed.count(), 0);
    QCOMPARE(secondRefreshed.count(), 0);
}

void TestChannelJobs::freeKeepsShownChunks()
{
    QSharedPointer<Data> data(new Data);
    AbstractChannel* channel = addFloatChannel(*data, 1);
    // Measured against the view's span of 0 to 10, the first chunk lies inside, the second
    // overlaps from 8 to 10 and the third lies outside. An overlap is enough to keep a chunk, so
    // 20 to 30 is the one freed.
    for (const Timespan& span : {Timespan(0, 5), Timespan(8, 12), Timespan(20, 30)})
        QVERIFY(channel->appendChunk(floatChunk(span)).isValid());
    QSharedPointer<ChannelView> view(new ChannelView(data->channel(keyOf(1)), 1));
    view->setViewTimespan(Timespan(0, 10));
    CoreContext::instance()->channelViewRepository()->addView(nullptr, view);

    Jobs::ChannelFree job(data);
    QVERIFY(job.run());
    QCOMPARE(countingBackend(channel)->freed, QList<Timespan>{Timespan(20, 30)});
}

void TestChannelJobs::freeLooksOnlyAtWhatCameSinceTheLastFree_data()
{
    QTest::addColumn<bool>("releasable");
    QTest::newRow("released chunks") << true;
    // This row is the one that exposes a repeated scan: the chunks stay in the channel, so a pass
    // that looked at everything again would ask for them a second time.
    QTest::newRow("chunks that must stay") << false;
}

// A long measurement holds many chunks; each release pass must cost what came in since the last
// one, not what is held.
void TestChannelJobs::freeLooksOnlyAtWhatCameSinceTheLastFree()
{
    QFETCH(bool, releasable);
    QSharedPointer<Data> data(new Data);
    AbstractChannel* channel =
        addFloatChannel(*data, 1, SourceSemantic, new CountingBackend(keyOf(1), releasable));
    // No view shows this channel, so each of the hundred chunks is a candidate for release.
    for (int i = 0; i < 100; ++i)
        QVERIFY(channel->appendChunk(floatChunk(Timespan(i, i + 1))).isValid());
    QVERIFY(Jobs::ChannelFree(data).run());
    // The backend records a request even when it refuses the release. Both rows therefore count
    // 100 requests, while the channel ends up with 0 chunks or with 100.
    QCOMPARE(countingBackend(channel)->freed.size(), 100);
    QCOMPARE(channel->cachedChunkTimespans().size(), releasable ? 0 : 100);

    for (int i = 100; i < 105; ++i)
        QVERIFY(channel->appendChunk(floatChunk(Timespan(i, i + 1))).isValid());
    QVERIFY(Jobs::ChannelFree(data).run());
    const QList<Timespan> freed = countingBackend(channel)->freed;
    // The second pass adds five requests to the first hundred. Going through all held chunks again
    // would give 100 + 105 = 205 in the row where nothing can be released.
    QCOMPARE(freed.size(), 105);
    QCOMPARE(freed.last(), Timespan(104, 105));
    QCOMPARE(channel->cachedChunkTimespans().size(), releasable ? 0 : 105);
}

void TestChannelJobs::saveAndViewRefresh()
{
    QSharedPointer<Data> data(new Data);
    AbstractChannel* channel = addFloatChannel(*data, 1);
    QVERIFY(channel->appendChunk(floatChunk(Timespan(0, 2))).isValid());
    // A null span fails before the backend is reached. The empty write list also shows that
    // appendChunk() alone does not store the chunk; saving is a separate step.
    Jobs::ChannelSave nullSpan(channel, Timespan());
    QVERIFY(!nullSpan.run());
    QVERIFY(countingBackend(channel)->writes.isEmpty());
    // A missing channel makes the job fail instead of being dereferenced.
    Jobs::ChannelSave noChannel(nullptr, Timespan(0, 2));
    QVERIFY(!noChannel.run());
    Jobs::ChannelSave save(channel, Timespan(0, 2));
    QVERIFY(save.run());
    QCOMPARE(countingBackend(channel)->writes.size(), 1);

    QSharedPointer<ChannelView> view(new ChannelView(data->channel(keyOf(1)), 1));
    view->setViewTimespan(Timespan(0, 2));
    // The view is handed to the job directly and is not registered in the repository. This job
    // takes no sequence number and queues a free job after the refresh.
    Jobs::ChannelViewRefresh refresh(data, data, keyOf(1), view);
    QVERIFY(refresh.run());
    QCOMPARE(childClasses(refresh), QStringList{QStringLiteral("Jobs::ChannelFree")});
    // The whole channel counts as changed: the chunk's ten samples are drawn one by one.
    QCOMPARE(view->points().size(), 10);
    QCOMPARE(view->statistics().count, 10);
    QCOMPARE(view->chunkTimeSpans(), QList<Timespan>{Timespan(0, 2)});
}

void TestChannelJobs::refusedChunkQueuesNothing()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    // An integer chunk is offered to a float channel, so the append is refused because of the
    // type.
    const ChunkPtr wrongType =
        createChunk<IntChunk>(Timespan(0, 1), makeSharedByteArray(QByteArray(40, 0)), Metadata());
    Jobs::ChannelAppendChunk job(data, data, keyOf(1), wrongType, 7, 1);
    QVERIFY(!job.run());
    // Nothing was changed, so there is nothing to refresh. Compare the chunk that is accepted but
    // cannot be stored: that job fails too, yet it leaves a refresh behind.
    QVERIFY(job.takeJobs().isEmpty());
}

void TestChannelJobs::linkedChannelsAreRefreshed()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    addFloatChannel(*data, 2);
    addFloatChannel(*data, 3);
    data->linkChannels(keyOf(2), keyOf(1));
    data->linkChannels(keyOf(3), keyOf(1));
    // The last argument is the sequence number. The job passes it on unchanged to each refresh it
    // queues, and there it decides whether memory is freed.
    Jobs::ChannelAppendChunk job(data, data, keyOf(1), floatChunk(Timespan(0, 1)), 7, 4);
    QVERIFY(job.run());
    QList<ChannelKey> refreshed;
    for (const AbstractJobSharedPtr& child : job.takeJobs()) {
        auto* refresh = qobject_cast<Jobs::ChannelRefreshViews*>(child.data());
        QVERIFY(refresh);
        QCOMPARE(refresh->sequenceNumber(), 4);
        refreshed << refresh->channelKey();
    }
    QCOMPARE(refreshed.size(), 3);
    // The changed channel comes first; the order of the linked ones is left open, so they are
    // checked by membership.
    QCOMPARE(refreshed.first(), keyOf(1));
    QVERIFY(refreshed.contains(keyOf(2)) && refreshed.contains(keyOf(3)));
}

// A stop that drops the records still queued cancels the jobs of a record already appended
// too: the record's derived channels are made all the same, or the record stays half derived
// (a PD record without its sensitivity signal).
void TestChannelJobs::aChangeMadeIsDerivedWholeThoughItsJobsAreCancelled()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    addFloatChannel(*data, 2, DerivedSemantic);
    data->linkChannels(keyOf(2), keyOf(1));
    QList<Timespan> derived;
    processing()->setTestProcessor(DerivedSemantic,
                                   [&derived](auto&&, const Timespan& span, auto&&, auto&&, int) {
                                       derived << span;
                                       return ChannelChangeSet();
                                   });
    Jobs::ChannelAppendChunk job(data, data, keyOf(1), floatChunk(Timespan(0, 1)), 7, 1);
    QVERIFY(job.run());
    const QList<AbstractJobSharedPtr> children = job.takeJobs();
    // One refresh is for the changed channel and one for the channel derived from it.
    QCOMPARE(children.size(), 2);
    for (const AbstractJobSharedPtr& child : children) {
        child->cancel();
        // Follow-ups of a change already made ignore cancel(), so they still run in full.
        QVERIFY(!child->isCancelled());
        QVERIFY(child->run());
    }
    // The processor ran exactly once, in the refresh of channel 2. The refresh of channel 1 does
    // not derive channel 2 as well, or the span would be listed twice.
    QCOMPARE(derived, QList<Timespan>{Timespan(0, 1)});

    // A refresh of its own, not part of a change, is still cancelled.
    Jobs::ChannelRefreshViews alone(data, data, keyOf(2), Timespan(0, 1), 0);
    alone.cancel();
    QVERIFY(alone.isCancelled());
}

void TestChannelJobs::changedChannelStaysInTheSet()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    const ParameterKey parameter(containerUuid(), ManagedDeviceUuid(), 12);
    // The processor reports a parameter and leaves out the channel that was appended to. The job
    // has to add that channel itself, or its views would miss the new chunk.
    processing()->setTestProcessor(SourceSemantic,
                                   [parameter](auto&&, auto&&, auto&&, auto&&, int) {
                                       ChannelChangeSet set;
                                       set.addParameter(parameter);
                                       return set;
                                   });
    Jobs::ChannelAppendChunk job(data, data, keyOf(1), floatChunk(Timespan(0, 1)), 7, 1);
    QVERIFY(job.run());
    const QList<AbstractJobSharedPtr> children = job.takeJobs();
    QCOMPARE(children.size(), 2);
    // Parameter views come before channel views in the queue, so the two children can be taken by
    // position.
    auto* parameters = qobject_cast<Jobs::ParameterRefreshViews*>(children.at(0).data());
    QVERIFY(parameters);
    QCOMPARE(parameters->keys(), QList<ParameterKey>{parameter});
    auto* refresh = qobject_cast<Jobs::ChannelRefreshViews*>(children.at(1).data());
    QVERIFY(refresh);
    QCOMPARE(refresh->channelKey(), keyOf(1));
    QCOMPARE(refresh->timespan(), Timespan(0, 1));
}

void TestChannelJobs::eventJobs()
{
    QSharedPointer<Data> data(new Data);
    PdEventChannel* channel = addEventChannel(*data, 5);
    QList<PdLocEvent> events;
    // The two distances add up to 100 for each event. The one with i = 1 starts at position 10, 90
    // from the far end, with class flags 0x01.
    for (int i = 0; i < 3; ++i) {
        PdLocEvent event;
        event.setTime(i);
        event.setPosition(10.0 * i);
        event.setDistanceFromFarEnd(100.0 - 10.0 * i);
        event.setClassFlags(0x01);
        events << event;
    }
    QVERIFY(channel->addEvents(events).isValid());
    // The ids are read back from the channel, since the jobs address events by id and the events
    // added above carry none here.
    QList<PdEventId> ids;
    for (const PdEventWithId& entry : channel->events())
        ids << entry.second;
    QCOMPARE(ids.size(), 3);

    // These arguments alter none of the events. A job without effect returns false and queues no
    // refresh.
    Jobs::ChannelSetEventClass unchanged(data, data, keyOf(5), ids, 0, -1, 7);
    QVERIFY(!unchanged.run());
    QVERIFY(unchanged.takeJobs().isEmpty());

    Jobs::ChannelRemoveEvent unknown(data, data, keyOf(5), {PdEventId(123456), PdEventId(123457)},
                                     7);
    QVERIFY(!unknown.run());

    // The move swaps the two distances: the event at 10 and 90 goes to 90 and 10. It also sets
    // flag 0x20 next to the existing 0x01, which gives 0x21.
    Jobs::ChannelMoveEventTo move(data, data, keyOf(5), ids, false, 7);
    QVERIFY(move.run());
    const PdLocEvent* moved = channel->event(ids.at(1));
    QVERIFY(moved->fromFarEnd());
    QCOMPARE(moved->position(), 90.0);
    QCOMPARE(moved->distanceFromFarEnd(), 10.0);
    QCOMPARE(moved->classFlags(), 0x21);
    Jobs::ChannelMoveEventTo again(data, data, keyOf(5), ids, false, 7);
    // The events are already measured from that end, so a second move fails and does not swap the
    // distances back.
    QVERIFY(!again.run());
    QCOMPARE(channel->event(ids.at(1))->position(), 90.0);

    QSharedPointer<Data> floats(new Data);
    addFloatChannel(*floats, 1);
    LogCapture log;
    Jobs::ChannelRemoveEvent wrongChannel(floats, floats, keyOf(1), ids, 7);
    // The precondition is called on its own, without run(), so the rejected channel type can be
    // seen in the log before any event is looked up.
    QVERIFY(!wrongChannel.checkPrecondition());
    QVERIFY(log.contains(QStringLiteral("Jobs::ChannelRemoveEvent::checkPrecondition() const "
                                        "Channel has wrong data type 2")));
}

void TestChannelJobs::appendChannelNeedsSameType()
{
    QSharedPointer<Data> source(new Data);
    addFloatChannel(*source, 1);
    QSharedPointer<Data> destination(new Data);
    addEventChannel(*destination, 2);
    LogCapture log;
    // Source and destination each come with their own store. Their data types are compared before
    // anything is copied, and the message names the source type first.
    Jobs::ChannelAppendChannel job(source, source, keyOf(1), destination, destination, keyOf(2),
                                   InfiniteTimespan, 7);
    QVERIFY(!job.run());
    QVERIFY(log.contains(QStringLiteral("[ChannelAppendChannel]: srcChannel data type 2 is "
                                        "different from dstChannel data type 3")));
}

void TestChannelJobs::clearFailsWhenBackendCannot()
{
    QSharedPointer<Data> data(new Data);
    auto* backend = new MemoryBackend(0, keyOf(1));
    AbstractChannel* channel = addFloatChannel(*data, 1, SourceSemantic, backend);
    QVERIFY(channel->appendChunk(floatChunk(Timespan(0, 1))).isValid());
    backend->failErase = true;
    // An erase refused by the backend makes the whole job fail, so the caller learns that the
    // stored data may still be there.
    Jobs::ChannelClearData job(data, data, keyOf(1), 7);
    QVERIFY(!job.run());
    backend->failErase = false;
    // A new job on the same channel succeeds once the backend erases again, so the failed attempt
    // leaves the channel in a state that can be cleared.
    Jobs::ChannelClearData retry(data, data, keyOf(1), 7);
    QVERIFY(retry.run());
}

void TestChannelJobs::unstoredChunkFailsAndStaysLoaded()
{
    QSharedPointer<Data> data(new Data);
    auto* backend = new MemoryBackend(0, keyOf(1));
    AbstractChannel* channel = addFloatChannel(*data, 1, SourceSemantic, backend);
    backend->failWrite = true;

    LogCapture log;
    // The sequence number 10 is chosen so that the refresh queued by this job goes on to queue a
    // free job.
    Jobs::ChannelAppendChunk job(data, data, keyOf(1), floatChunk(Timespan(0, 1)), 7, 10);
    QVERIFY(!job.run());
    QVERIFY(log.contains(QStringLiteral("could not store")));
    QList<AbstractJobSharedPtr> children = job.takeJobs();
    // The job has failed, but the chunk is in the channel's memory, so the views still need their
    // refresh.
    QCOMPARE(children.size(), 1);
    QVERIFY(children.at(0)->run());
    QList<AbstractJobSharedPtr> frees = children.at(0)->takeJobs();
    QCOMPARE(frees.size(), 1);
    QVERIFY(frees.at(0)->run());
    // The whole chain of append, refresh, free and release has now run, and the chunk is still
    // cached. It was not stored, so dropping it would lose the only copy.
    backend->releaseScheduledChunks(true);
    QCOMPARE(channel->cachedChunkTimespans(), QList<Timespan>{Timespan(0, 1)});
}

void TestChannelJobs::descriptionsNameTheChannel()
{
    QSharedPointer<Data> data(new Data);
    addFloatChannel(*data, 1);
    const Timespan span(0, 1);
    // The description is available without running the job. A job with a span appends it after a
    // semicolon, while the clear job gives the channel alone.
    QCOMPARE(Jobs::ChannelAppendChunk(data, data, keyOf(1), floatChunk(span), 7, 1).description(),
             QStringLiteral("Jobs::ChannelAppendChunk[C1L1; %1]").arg(span.toString()));
    QCOMPARE(Jobs::ChannelClearData(data, data, keyOf(1), 7).description(),
             QStringLiteral("Jobs::ChannelClearData[C1L1]"));

    // A channel that is gone is named by its key.
    const QString missing = Jobs::ChannelClearData(data, data, keyOf(2), 7).description();
    QVERIFY(missing.startsWith(QStringLiteral("Jobs::ChannelClearData[")));
    QVERIFY(missing.contains(containerUuid().toString()));
    // The text of the key ends with the channel id, here 2, followed by the key's own closing
    // brackets.
    QVERIFY(missing.endsWith(QStringLiteral(",2))]")));
}

// The moc include that follows is needed because a class with Q_OBJECT is defined in this source
// file and not in a header.
CORVANE_TEST_MAIN_WITH(QApplication, TestChannelJobs)
#include "tst_channeljobs.moc"
