/*
 * Drives the process-wide release pass against a recording backend while the background worker of
 * CoreContext runs. initTestCase() starts that worker and puts a context object into its thread;
 * inWorker() then sends lambdas there and blocks, so a case can create, free, inspect and destroy
 * its channel in the access thread. The GUI thread watches the pass through the counters of the
 * backend, and cached timespans tell whether a chunk is still loaded.
 */
#include "../../core/coretestsupport.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "data/channels/channelrepository.h"
#include "data/channels/typedchannel.h"
#include "recordingbackend.h"

#include <QApplication>
#include <QRegularExpression>

#include <functional>
#include <memory>

namespace {

// The span runs from begin to begin + 1, so floatChunk(0) is covered exactly by the Timespan(0, 1)
// that the cases free. The 40 zero bytes have the size of ten 4-byte floats.
ChunkPtr floatChunk(double begin)
{
    return createChunk<FloatChunk>(Timespan(begin, begin + 1),
                                   makeSharedByteArray(QByteArray(40, 0)), Metadata());
}

} // namespace

// The release pass with a running background worker. The repository is process-wide and starts
// its pass only once, so the order of the cases matters: the first one sees no pass yet.
class TestChannelRepository : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void passesRunInTheWorkerThreadOnceABackendIsReached();
    void freedChunkGoesWithinOnePassAfterItsTimeout();
    void refusedReleaseStaysScheduled();
    void registeringTwiceKeepsOneEntry();

private:
    // Runs the function in the worker thread, where the channels are used, and waits for it.
    void inWorker(const std::function<void()>& function);
    // The backend stays reachable through the raw pointer of the caller, but the cases read it
    // only until they reset the channel.
    std::unique_ptr<FloatChannel> workerChannel(RecordingBackend* backend);

    // Borrowed from the background worker, not deleted here.
    QThread* m_workerThread = nullptr;
    // Lives in the worker thread and receives the queued calls of inWorker().
    QObject* m_workerContext = nullptr;
};

void TestChannelRepository::initTestCase()
{
    CoreContext* core = CoreContext::instance();
    m_workerThread = core->backgroundWorker()->workerThread();
    core->backgroundWorker()->start();
    QVERIFY(m_workerThread->isRunning());
    m_workerContext = new QObject;
    m_workerContext->moveToThread(m_workerThread);
}

// The deletion is posted to the thread the object lives in, so it is requested before the worker
// stops.
void TestChannelRepository::cleanupTestCase()
{
    m_workerContext->deleteLater();
    CoreContext::instance()->backgroundWorker()->stop();
}

void TestChannelRepository::inWorker(const std::function<void()>& function)
{
    // Blocking lets the lambdas capture locals by reference. Calling this from the worker thread
    // itself would deadlock.
    QMetaObject::invokeMethod(m_workerContext, function, Qt::BlockingQueuedConnection);
}

std::unique_ptr<FloatChannel> TestChannelRepository::workerChannel(RecordingBackend* backend)
{
    auto channel = std::make_unique<FloatChannel>(floatChannelInfo(), DataContainerUuid(),
                                                  ManagedDeviceUuid(), backend);
    // Set explicitly, since the first case calls this from the GUI thread.
    channel->setAccessThread(m_workerThread);
    return channel;
}

void TestChannelRepository::passesRunInTheWorkerThreadOnceABackendIsReached()
{
    // A chunk freed on the backend itself, which does not start the pass.
    auto* backend = new RecordingBackend(1);
    QVERIFY(backend->initialize());
    backend->setChunkConstructor(&createChunk<FloatChunk>);
    QVERIFY(backend->append(floatChunk(0)));
    QVERIFY(backend->free(Timespan(0, 1)));
    auto channel = workerChannel(backend);

    // A running pass would have asked about the freed chunk within one interval. Zero questions
    // therefore show that constructing a channel does not start it.
    QTest::qWait(ChannelRepository::PassIntervalMs + 500);
    QCOMPARE(backend->releaseQuestions.load(), 0);

    // The first operation that reaches a backend comes from the GUI thread.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Thread context must be the access")));
    // The access thread is the worker, so this call must log the warning; an ignored message that
    // never arrives fails the case. The count is still 1 because freeing alone does not remove the
    // chunk.
    QCOMPARE(channel->chunkCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(backend->releaseQuestions.load() > 0, 5000);
    QCOMPARE(backend->askingThread.load(), m_workerThread);
    bool released = false;
    // The question may be counted while the pass is still at work. This call queues behind it in
    // the same thread and so sees its result.
    inWorker([&] { released = channel->cachedChunkTimespans().isEmpty(); });
    QVERIFY(released);
    inWorker([&] { channel.reset(); });
}

void TestChannelRepository::freedChunkGoesWithinOnePassAfterItsTimeout()
{
    // In milliseconds, long enough for the chunk to be seen loaded before it is due.
    constexpr qint64 timeout = 1500;
    auto* backend = new RecordingBackend(timeout);
    std::unique_ptr<FloatChannel> channel;
    bool loaded = false;
    inWorker([&] {
        channel = workerChannel(backend);
        channel->initialize();
        channel->appendChunk(floatChunk(0));
        channel->free(Timespan(0, 1));
        // Read in the same lambda as free(), so no pass in this thread can come between them.
        loaded = !channel->cachedChunkTimespans().isEmpty();
    });
    QVERIFY(loaded);
    const auto isReleased = [&] {
        bool released = false;
        inWorker([&] { released = channel->cachedChunkTimespans().isEmpty(); });
        return released;
    };
    // The condition is evaluated repeatedly, each time with a blocking trip to the worker. The
    // limit is the timeout plus three intervals for a pass to notice the expiry.
    QTRY_VERIFY_WITH_TIMEOUT(isReleased(), int(timeout) + 3 * ChannelRepository::PassIntervalMs);
    QCOMPARE(backend->askingThread.load(), m_workerThread);
    inWorker([&] { channel.reset(); });
}

void TestChannelRepository::refusedReleaseStaysScheduled()
{
    auto* backend = new RecordingBackend(1);
    backend->refuse = true;
    std::unique_ptr<FloatChannel> channel;
    inWorker([&] {
        channel = workerChannel(backend);
        channel->initialize();
        channel->appendChunk(floatChunk(0));
        channel->free(Timespan(0, 1));
    });
    // A second question proves that the first refusal did not take the chunk off the schedule.
    QTRY_VERIFY_WITH_TIMEOUT(backend->releaseQuestions.load() >= 2,
                             4 * ChannelRepository::PassIntervalMs);
    bool loaded = false;
    inWorker([&] { loaded = !channel->cachedChunkTimespans().isEmpty(); });
    QVERIFY(loaded);

    // Nothing is freed again, so the release has to come from the entry that survived the
    // refusals.
    backend->refuse = false;
    const auto isReleased = [&] {
        bool released = false;
        inWorker([&] { released = channel->cachedChunkTimespans().isEmpty(); });
        return released;
    };
    QTRY_VERIFY_WITH_TIMEOUT(isReleased(), 4 * ChannelRepository::PassIntervalMs);
    inWorker([&] { channel.reset(); });
}

void TestChannelRepository::registeringTwiceKeepsOneEntry()
{
    // A repository of its own; it is left alive, since destroying any repository ends the
    // process-wide one's work as well.
    auto* repository = new ChannelRepository;
    FloatChannel first(floatChannelInfo(), DataContainerUuid(), ManagedDeviceUuid());
    FloatChannel second(floatChannelInfo(), DataContainerUuid(), ManagedDeviceUuid());
    repository->registerChannel(&first);
    repository->registerChannel(&first);
    repository->registerChannel(nullptr);
    QCOMPARE(repository->channelCount(), 1);
    // The second channel was never registered in this repository, so removing it must leave the
    // count at 1.
    repository->unregisterChannel(&second);
    repository->unregisterChannel(nullptr);
    QCOMPARE(repository->channelCount(), 1);
    QVERIFY(repository->isRegistered(&first));
    // Entries are not counted per registration: after two registrations, one removal brings the
    // count from 1 to 0.
    repository->unregisterChannel(&first);
    QCOMPARE(repository->channelCount(), 0);

    // Every channel is in the process-wide repository while it lives.
    QVERIFY(channelRepository.isRegistered(&first));
    // Taken as a baseline because the first and second channels are already included; the third
    // raises it by one and its destructor takes it back.
    const int count = channelRepository.channelCount();
    {
        FloatChannel third(floatChannelInfo(), DataContainerUuid(), ManagedDeviceUuid());
        QCOMPARE(channelRepository.channelCount(), count + 1);
    }
    QCOMPARE(channelRepository.channelCount(), count);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestChannelRepository)
#include "tst_channelrepository.moc"
