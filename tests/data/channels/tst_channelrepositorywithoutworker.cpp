/*
 * Runs the release pass where no background worker is started, so it has to settle in the access
 * thread of the channel that first reaches a backend. A second channel bound to the main thread
 * shows which channels a pass leaves alone. The destruction case must stay last, because channels
 * are no longer registered once it has deleted a repository.
 */
#include "data/channels/channelrepository.h"
#include "data/channels/typedchannel.h"
#include "recordingbackend.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

namespace {} // namespace

// The release pass in a process without background worker, and the end of a repository.
class TestChannelRepositoryWithoutWorker : public QObject
{
    Q_OBJECT
private slots:
    void passRunsInTheAccessThreadOfTheFirstChannel();
    void nothingHappensAfterDestruction();
};

// A backend holding one chunk freed on the backend itself, which does not start the pass.
RecordingBackend* backendWithFreedChunk()
{
    // With a timeout of 1 the chunk is due almost at once, so a backend that is never asked was
    // skipped by the pass, not merely early.
    auto* backend = new RecordingBackend(1);
    backend->initialize();
    backend->setChunkConstructor(&createChunk<FloatChunk>);
    backend->append(createChunk<FloatChunk>(Timespan(0, 1), makeSharedByteArray(QByteArray(40, 0)),
                                            Metadata()));
    backend->free(Timespan(0, 1));
    return backend;
}

void TestChannelRepositoryWithoutWorker::passRunsInTheAccessThreadOfTheFirstChannel()
{
    QThread thread;
    // The default run() of QThread provides the event loop that the queued call below needs.
    thread.start();
    QObject context;
    context.moveToThread(&thread);

    RecordingBackend* backend = backendWithFreedChunk();
    // Refused releases are asked for again at every pass.
    backend->refuse = true;
    auto channel = std::make_unique<FloatChannel>(floatChannelInfo(), DataContainerUuid(),
                                                  ManagedDeviceUuid(), backend);
    channel->setAccessThread(&thread);
    RecordingBackend* hereBackend = backendWithFreedChunk();
    FloatChannel here(floatChannelInfo(), DataContainerUuid(), ManagedDeviceUuid(), hereBackend);
    here.setAccessThread(QThread::currentThread());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("Thread context must be the access")));
    // Called from the main thread, yet the pass must start in the access thread of the channel.
    QCOMPARE(channel->chunkCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(backend->releaseQuestions.load() >= 2, 5000);
    QCOMPARE(backend->askingThread.load(), &thread);
    // A pass touches only the channels of its own thread.
    QCOMPARE(hereBackend->releaseQuestions.load(), 0);

    QThread* const mainThread = QThread::currentThread();
    // An object can only be moved away from the thread it lives in, so the context is sent back
    // from inside that thread, where the channel is destroyed too.
    QMetaObject::invokeMethod(
        &context,
        [&] {
            channel.reset();
            context.moveToThread(mainThread);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    // Destroying a QThread that still runs aborts the process, so its end is awaited before the
    // locals go.
    QVERIFY(thread.wait(5000));
}

void TestChannelRepositoryWithoutWorker::nothingHappensAfterDestruction()
{
    const int count = channelRepository.channelCount();
    // Deletes an unrelated, empty repository; that alone must stop the process-wide one from
    // taking new channels.
    delete new ChannelRepository;
    {
        FloatChannel channel(floatChannelInfo(), DataContainerUuid(), ManagedDeviceUuid());
        QCOMPARE(channelRepository.channelCount(), count);
        QVERIFY(!channelRepository.isRegistered(&channel));
    }
    // The destructor of the unregistered channel must not lower the count either.
    QCOMPARE(channelRepository.channelCount(), count);
}

QTEST_GUILESS_MAIN(TestChannelRepositoryWithoutWorker)
#include "tst_channelrepositorywithoutworker.moc"
