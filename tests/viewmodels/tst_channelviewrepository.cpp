// The channel view repository: which views it hands out for which channels, the spans its live
// views show, the debounced cleanup that frees a container's chunk data, and configuration
// changes that arrive after their view is gone.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "core/backgroundworker.h"
#include "data/channelinfo.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/prpdchannelview.h"
#include "workertestcase.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// Given to most views here; handsOutViewsByDataType reads it back from the registered view.
constexpr int Token = 4;

// A plain container with one channel of every data type; channel id = data type.
struct Container
{
    Container()
        : container(std::make_unique<DataContainer>(nullptr, nullptr))
    {
        // Type 9 has no channel in this fixture, and neither has any id outside the list, such as
        // the 99 that refusesWhatItCannotShow asks for.
        for (int type : {2, 3, 4, 5, 6, 7, 8, 10}) {
            ChannelInfo info = floatInfo(type, QStringLiteral("Channel %1").arg(type), 1);
            // floatInfo describes a float channel, so the type is overwritten before the channel
            // is added. Type 3, for example, ends up as channel 3 with data type 3.
            info.type = type;
            container->addChannel(info, ManagedDeviceUuid());
        }
    }

    // Reads the uuid from the live container, so neither this nor channel() may be called once a
    // test has reset the container.
    ChannelKey key(int type) const
    {
        return ChannelKey(container->dataContainerUuid(), ManagedDeviceUuid(), type);
    }
    QSharedPointer<AbstractChannel> channel(int type) const
    {
        return container->data()->channel(key(type));
    }

    // Held by pointer so that a test can destroy the container at a chosen moment while the
    // fixture stays in scope.
    std::unique_ptr<DataContainer> container;
};

// The highest job id the worker has recorded so far.
quint64 lastJobId()
{
    // Stays 0 when no job is recorded yet. Tests read this as a baseline before an action and hand
    // it to jobsSince afterwards.
    quint64 last = 0;
    for (const BackgroundWorker::JobInfo& info : worker()->jobStates())
        last = qMax(last, info.id);
    return last;
}

// Jobs of the class recorded after the given id.
int jobsSince(quint64 id, const QString& name)
{
    // The comparison is strict, so the baseline job itself is left out: with a baseline of 12 and
    // matching jobs 12, 13 and 14, the count is 2.
    int count = 0;
    for (const BackgroundWorker::JobInfo& info : worker()->jobStates())
        count += (info.id > id && info.name == name) ? 1 : 0;
    return count;
}

// Compared literally with JobInfo::name; under any other spelling jobsSince finds 0 jobs, which
// would also satisfy the checks that expect none.
const QString FreeJob = QStringLiteral("Jobs::ChannelFree");
const QString RefreshJob = QStringLiteral("Jobs::ChannelViewRefresh");

} // namespace

// Each test builds its own containers and repository, but job records belong to the worker, so job
// counts are taken relative to an id read just before the action.
class TestChannelViewRepository : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void viewTimespansMergeWhatLiveViewsShow_data()
    {
        QTest::addColumn<QList<Timespan>>("shown");
        QTest::addColumn<QList<Timespan>>("merged");
        // The second span begins at 4, before the first ends at 6, so both become one from 2 to 9.
        QTest::newRow("overlapping")
            << QList<Timespan>{Timespan(2, 6), Timespan(4, 9)} << QList<Timespan>{Timespan(2, 9)};
        QTest::newRow("apart, in begin order") << QList<Timespan>{Timespan(7, 8), Timespan(2, 3)}
                                               << QList<Timespan>{Timespan(2, 3), Timespan(7, 8)};
        // The larger end must win: a merge that simply took the end of the later span could shrink
        // [0, 10] to [0, 5].
        QTest::newRow("same begin")
            << QList<Timespan>{Timespan(0, 10), Timespan(0, 5)} << QList<Timespan>{Timespan(0, 10)};
        // Sorted by begin these are [0, 3], [2, 6] and [5, 7]. The first two join to [0, 6], which
        // then reaches the third and gives [0, 7]; [0, 3] and [5, 7] do not touch by themselves.
        QTest::newRow("a chain") << QList<Timespan>{Timespan(5, 7), Timespan(0, 3), Timespan(2, 6)}
                                 << QList<Timespan>{Timespan(0, 7)};
        // A fresh view stands at [0, 0] until it is given a span: it shows nothing, so it
        // neither splits overlapping spans nor is kept itself.
        QTest::newRow("a fresh view among overlapping ones")
            << QList<Timespan>{Timespan(0, 10), Timespan(0, 0), Timespan(5, 20)}
            << QList<Timespan>{Timespan(0, 20)};
        QTest::newRow("a fresh view alone") << QList<Timespan>{Timespan(0, 0)} << QList<Timespan>{};
        QTest::newRow("none") << QList<Timespan>{} << QList<Timespan>{};
    }

    // Registers one live view per input span on the same channel, adds one view without a span and
    // one already dropped, then compares the merged result.
    void viewTimespansMergeWhatLiveViewsShow()
    {
        QFETCH(QList<Timespan>, shown);
        QFETCH(QList<Timespan>, merged);
        Container fixture;
        ChannelViewRepository repository;
        QList<QSharedPointer<AbstractChannelView>> views;
        for (const Timespan& span : shown) {
            QSharedPointer<ChannelView> view(new ChannelView(fixture.channel(2), Token));
            view->setViewTimespan(span);
            repository.addView(nullptr, view);
            // The repository does not keep views alive, so without this list each view would be
            // gone by the end of its loop pass.
            views << view;
        }
        // A view with the null span adds nothing, nor does a view that is gone.
        QSharedPointer<AbstractChannelView> unset(new PrPdChannelView(fixture.channel(2), Token));
        repository.addView(nullptr, unset);
        QSharedPointer<ChannelView> gone(new ChannelView(fixture.channel(2), Token));
        // Far from the spans in the data rows, so if the dropped view were still counted, [100,
        // 200] would show up as an extra entry.
        gone->setViewTimespan(Timespan(100, 200));
        repository.addView(nullptr, gone);
        gone.reset();

        QCOMPARE(repository.viewTimespans(fixture.channel(2).data()), merged);
        // The extra 1 is unset, which is alive though it shows nothing; gone is not counted. Fresh
        // views at [0, 0] are listed here too, even though the merged spans leave them out.
        QCOMPARE(repository.views(fixture.channel(2).data()).size(), shown.size() + 1);
        // Channel 5 belongs to the same container but has no view, so spans must be picked by
        // channel and not by container.
        QVERIFY(repository.viewTimespans(fixture.channel(5).data()).isEmpty());
    }

    void handsOutViewsByDataType_data()
    {
        QTest::addColumn<int>("type");
        // Selects the pair of repository calls to test and is also the number that the made view's
        // viewType() must return.
        QTest::addColumn<int>("viewType");
        QTest::newRow("float") << 2 << 0;
        QTest::newRow("bool") << 4 << 0;
        QTest::newRow("double") << 5 << 0;
        QTest::newRow("8 bit") << 6 << 0;
        QTest::newRow("16 bit") << 7 << 0;
        QTest::newRow("32 bit") << 8 << 0;
        QTest::newRow("PD events") << 3 << 1;
        QTest::newRow("PRPD") << 10 << 2;
    }

    // Runs both ways to get a view: the create call takes a channel and registers nothing, while
    // the other takes a container and key, finds the channel and registers the view.
    void handsOutViewsByDataType()
    {
        QFETCH(int, type);
        QFETCH(int, viewType);
        Container fixture;
        ChannelViewRepository repository;
        LogCapture log;
        QSharedPointer<AbstractChannelView> made;
        QSharedPointer<AbstractChannelView> registered;
        switch (viewType) {
        case 0:
            made = repository.createChannelView(fixture.channel(type), Token);
            registered = repository.channelView(fixture.container.get(), fixture.key(type), Token);
            break;
        case 1:
            made = repository.createPdEventChannelView(fixture.channel(type), Token);
            registered =
                repository.pdEventChannelView(fixture.container.get(), fixture.key(type), Token);
            break;
        default:
            made = repository.createPrPdChannelView(fixture.channel(type), Token);
            registered =
                repository.prPdChannelView(fixture.container.get(), fixture.key(type), Token);
            break;
        }
        QVERIFY(log.messages().isEmpty());
        QVERIFY(made && registered);
        QCOMPARE(int(made->viewType()), viewType);
        QCOMPARE(registered->token(), Token);
        // Looking up by key must lead to the very channel object the container holds.
        QCOMPARE(registered->channel(), fixture.channel(type));
        // Only the asked-for view is registered.
        QCOMPARE(repository.views(fixture.channel(type).data()),
                 QList<QSharedPointer<AbstractChannelView>>{registered});
        QCOMPARE(repository.entryCount(), 1);
    }

    // The log is cleared between steps so that each comparison sees just the messages of its own
    // call.
    void refusesWhatItCannotShow()
    {
        Container fixture;
        ChannelViewRepository repository;
        DataContainer* container = fixture.container.get();
        LogCapture log;

        QVERIFY(!repository.createPdEventChannelView(fixture.channel(2), Token));
        QCOMPARE(log.messages(), QStringList{QStringLiteral(
                                     "[ChannelViewRepository]: Channel datatype 2 differs from "
                                     "expected data type 3")});
        log.clear();
        // Two messages, in this order: the refused creation reports the type, then the null result
        // is reported on the way to registration. The create call above logs the first kind alone.
        QVERIFY(!repository.prPdChannelView(container, fixture.key(3), Token));
        QCOMPARE(log.messages(),
                 (QStringList{QStringLiteral("[ChannelViewRepository]: Channel datatype 3 differs "
                                             "from expected data type 10"),
                              QStringLiteral("[ChannelViewRepository]: channelView is 0")}));
        log.clear();

        QVERIFY(!repository.channelView(container, fixture.key(3), Token));
        QCOMPARE(log.messages(),
                 (QStringList{QStringLiteral("[ChannelViewRepository]: Input channel has invalid "
                                             "type 3"),
                              QStringLiteral("[ChannelViewRepository]: channelView is 0")}));
        log.clear();

        QVERIFY(!repository.channelView(container, fixture.key(99), Token));
        // A single message shows that the call stops at the failed lookup, without going on to
        // report a null view. Just the start is compared, since the text continues with the
        // printed pair.
        QCOMPARE(log.messages().size(), 1);
        QVERIFY(log.messages().first().startsWith(
            QStringLiteral("[ChannelViewRepository]: Channel not found QPair(")));
        log.clear();

        QVERIFY(!repository.createChannelView({}, Token));
        QVERIFY(!repository.createPrPdChannelView({}, Token));
        QCOMPARE(log.count(QStringLiteral("[ChannelViewRepository]: channelPtr is 0!")), 2);
        // None of the refused requests may leave an entry behind.
        QCOMPARE(repository.entryCount(), 0);
    }

    void cleanupFreesChunkDataOncePerDroppedView()
    {
        Container fixture;
        // Destroyed during the test, to show that cleanup copes with an entry whose container is
        // gone.
        Container vanishing;
        ChannelViewRepository repository;
        // A raw pointer suffices for the lookups: the fixture's container keeps the channel after
        // the views on it are dropped.
        AbstractChannel* channel = fixture.channel(2).data();
        QSharedPointer<ChannelView> first =
            repository.channelView(fixture.container.get(), fixture.key(2), 1);
        QSharedPointer<ChannelView> second =
            repository.channelView(fixture.container.get(), fixture.key(2), 2);
        QSharedPointer<ChannelView> kept =
            repository.channelView(fixture.container.get(), fixture.key(5), 3);
        QSharedPointer<ChannelView> orphan =
            repository.channelView(vanishing.container.get(), vanishing.key(2), 4);
        QVERIFY(first && second && kept && orphan);
        QVERIFY(first != second);
        QCOMPARE(repository.views(channel).size(), 2);
        // Lets jobs started by handing out the views finish before the baseline id is read, so
        // they cannot be counted as cleanup jobs.
        QVERIFY(waitForWorker());
        const quint64 before = lastJobId();

        // Gone from the lookups at once, from the records after the debounce.
        first.reset();
        QCOMPARE(repository.views(channel), QList<QSharedPointer<AbstractChannelView>>{
                                                second.staticCast<AbstractChannelView>()});
        // The container goes before its view, so by the time orphan's entry is cleaned there is
        // nobody left to free chunk data for.
        vanishing.container.reset();
        orphan.reset();
        second.reset();
        QElapsedTimer sinceLastDrop;
        // Started just after the last drop. The removal must come no sooner than 450 ms from here,
        // so the earlier drops of first and orphan must not bring it forward.
        sinceLastDrop.start();
        QVERIFY(repository.views(channel).isEmpty());
        // All four records are still there although three views are gone; after the cleanup,
        // kept's is the one that remains.
        QCOMPARE(repository.entryCount(), 4);

        QTRY_COMPARE_WITH_TIMEOUT(repository.entryCount(), 1, 10000);
        QVERIFY2(sinceLastDrop.elapsed() >= 450,
                 qPrintable(QString::number(sinceLastDrop.elapsed())));
        QVERIFY(waitForWorker());
        // Once per removed entry of the container that is still there; none for the other.
        QCOMPARE(jobsSince(before, FreeJob), 2);

        // Nothing left to clean: another pass calls nobody.
        repository.cleanup();
        QVERIFY(waitForWorker());
        QCOMPARE(jobsSince(before, FreeJob), 2);
        // The live view on channel 5 must survive both cleanup passes.
        QCOMPARE(repository.views(fixture.channel(5).data()).size(), 1);
    }

    // A look-up holds a promoted reference to each view for a moment. When the other holder drops
    // the view meanwhile, the view goes inside the look-up, in the repository's own thread, and
    // its destruction notice must not wait for the lock that the look-up holds.
    void aViewDroppedDuringALookUpGoesWithoutDeadlock()
    {
        Container fixture;
        // Deleted by hand at the end, because it may go only after the thread it is moved to has
        // finished.
        auto* repository = new ChannelViewRepository;
        AbstractChannel* channel = fixture.channel(2).data();
        std::atomic<bool> stop{false};
        std::atomic<int> lookUps{0};
        // QThread::create runs just this function, without an event loop, so no timer or queued
        // call reaches the repository in this thread and records of dropped views pile up until
        // cleanup() is called below.
        QThread* owner = QThread::create([&] {
            while (!stop.load()) {
                repository->viewTimespans(channel);
                repository->views(channel);
                ++lookUps;
            }
        });
        // Moved before the thread starts, so a view released inside a look-up sends its notice
        // from the repository's own thread, where it arrives as a direct call within that look-up.
        repository->moveToThread(owner);
        owner->start();
        QElapsedTimer running;
        running.start();
        // Many views at once, so that a look-up holds one of them whenever a batch is dropped.
        QList<QSharedPointer<ChannelView>> batch;
        // Repeats for 1.5 seconds to give the two threads many chances to overlap, and stops early
        // if the owner thread ends.
        while (running.elapsed() < 1500 && !owner->isFinished()) {
            for (int i = 0; i < 200; ++i) {
                QSharedPointer<ChannelView> view(new ChannelView(fixture.channel(2), Token));
                view->setViewTimespan(Timespan(i, i + 1));
                repository->addView(nullptr, view);
                batch << view;
            }
            // Drops the test's 200 references in one go. A view that a look-up holds at that
            // moment lives on until the look-up lets go and is destroyed there.
            batch.clear();
        }
        stop = true;
        // Had the notice taken the lock again, the repository's thread would never end.
        QVERIFY2(owner->wait(10000), "the repository's thread is stuck in a look-up");
        // Allowed only after wait() succeeded, as destroying a running QThread aborts the program.
        // On failure the check above returns first and leaves thread and repository undeleted.
        delete owner;
        // Guards against a pass without any look-up having run.
        QVERIFY(lookUps.load() > 0);
        // The owner thread has ended, so calling this from the test's thread cannot race with a
        // look-up. Every view is gone, so no entry may remain.
        repository->cleanup();
        QCOMPARE(repository->entryCount(), 0);
        delete repository;
    }

    void configChangesReachTheContainer()
    {
        Container fixture;
        ChannelViewRepository repository;
        QSharedPointer<ChannelView> view =
            repository.channelView(fixture.container.get(), fixture.key(2), Token);
        // Jobs from registering the view must be over before the baseline, so that the 1 below
        // stands for the span change alone.
        QVERIFY(waitForWorker());
        quint64 before = lastJobId();
        view->setViewTimespan(Timespan(1, 2));
        QVERIFY(waitForWorker());
        QCOMPARE(jobsSince(before, RefreshJob), 1);

        // A view the repository never registered is ignored.
        QSharedPointer<ChannelView> temporary =
            repository.createChannelView(fixture.channel(2), -1);
        // The create call does not register the view, so the test connects the signal itself; the
        // slot then runs for a sender the repository has no entry for and must start no job.
        connect(temporary.data(), &AbstractChannelView::viewConfigChanged, &repository,
                &ChannelViewRepository::onViewConfigChanged);
        before = lastJobId();
        temporary->setViewTimespan(Timespan(1, 2));
        QVERIFY(waitForWorker());
        QCOMPARE(jobsSince(before, RefreshJob), 0);
    }

    // First shows that a change made in another thread leads to one refresh job, then repeats it
    // but destroys the view before the queued change is delivered.
    void aChangeQueuedByAViewDestroyedSinceIsIgnored()
    {
        Container fixture;
        ChannelViewRepository repository;
        QSharedPointer<ChannelView> view =
            repository.channelView(fixture.container.get(), fixture.key(2), Token);
        QVERIFY(waitForWorker());

        // From another thread the change arrives queued, as it does from the worker.
        auto changeElsewhere = [&view](const Timespan& span) {
            // The wait keeps the test's thread from handling events, so on return the signal has
            // been emitted and its delivery to the repository is still pending. It also keeps the
            // captured view reference valid for the thread's whole run.
            std::unique_ptr<QThread> thread(
                QThread::create([&view, span] { view->setViewTimespan(span); }));
            thread->start();
            return thread->wait(10000);
        };
        quint64 before = lastJobId();
        QVERIFY(changeElsewhere(Timespan(1, 2)));
        // The retry loop handles events, which delivers the queued change while the view still
        // lives. Without this 1, the 0 at the end could simply mean that such changes never
        // arrive.
        QTRY_COMPARE(jobsSince(before, RefreshJob), 1);
        // Whatever the first change still has queued runs before the count starts again.
        QCoreApplication::processEvents();
        QVERIFY(waitForWorker());

        before = lastJobId();
        QVERIFY(changeElsewhere(Timespan(3, 4)));
        // Must come before any event handling: the change to [3, 4] is already queued, and Qt
        // still delivers a queued call after its sender has been destroyed.
        view.reset();
        // Delivers the late change, lets the worker finish whatever it might have started, then
        // handles events once more, so a wrongly started refresh would be recorded before the
        // count.
        QCoreApplication::processEvents();
        QVERIFY(waitForWorker());
        QCoreApplication::processEvents();
        QCOMPARE(jobsSince(before, RefreshJob), 0);
    }
};

// A QCoreApplication is enough here, since these tests need an event loop but no GUI.
CORVANE_TEST_MAIN_WITH(QCoreApplication, TestChannelViewRepository)
#include "tst_channelviewrepository.moc"
