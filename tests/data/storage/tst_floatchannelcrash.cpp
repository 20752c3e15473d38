#include "core/corecontext.h"
#include "data/storage/floatchannelfilebackend.h"
#include "storagetesthelpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// A writer killed at random instants while it appends chunks: every chunk that comes back holds
// exactly what was delivered for it, and every chunk reported as stored is there.
class TestFloatChannelCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void killedWriterLeavesNoTornChunk_data();
    void killedWriterLeavesNoTornChunk();
};

void TestFloatChannelCrash::killedWriterLeavesNoTornChunk_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("kills");
    QTest::addColumn<int>("mostChunks");
    QTest::newRow("500 samples") << 500 << 20 << 400;
    QTest::newRow("5000 samples") << 5000 << 20 << 60;
    QTest::newRow("50000 samples") << 50000 << 20 << 12;
}

void TestFloatChannelCrash::killedWriterLeavesNoTornChunk()
{
    QFETCH(int, samples);
    QFETCH(int, kills);
    QFETCH(int, mostChunks);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo() << "seed" << seed;
    QTemporaryDir dir;
    const ChannelKey key(DataContainerUuid(QUuid::createUuid()),
                         ManagedDeviceUuid(QUuid("00112233-4455-6677-8899-aabbccddeeff")), 7);

    int acknowledged = -1;
    int torn = 0;
    for (int run = 0; run < kills; ++run) {
        QProcess writer;
        writer.start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_chunkwriter"),
                     {dir.path(), QString::number(samples)});
        QVERIFY(writer.waitForStarted(10000));
        // Killed right after a random chunk was reported, while the next ones are written;
        // for one run in four a little later still.
        const int target = acknowledged + 1 + int(random.bounded(mostChunks));
        QElapsedTimer timer;
        timer.start();
        QByteArray pending;
        bool killed = false;
        while (!killed && timer.elapsed() < 60000) {
            if (!writer.waitForReadyRead(10000) && writer.state() != QProcess::Running)
                break;
            pending += writer.readAllStandardOutput();
            int newline;
            while (!killed && (newline = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(newline);
                pending.remove(0, newline + 1);
                if (!line.startsWith("stored "))
                    continue;
                acknowledged = line.mid(7).toInt();
                if (acknowledged >= target) {
                    const int spin = random.bounded(4) == 0 ? int(random.bounded(3000)) : 0;
                    QElapsedTimer wait;
                    wait.start();
                    while (wait.nsecsElapsed() < qint64(spin) * 1000) {
                    }
                    ::kill(pid_t(writer.processId()), SIGKILL);
                    killed = true;
                }
            }
        }
        QVERIFY2(killed, qPrintable("the writer stopped on its own: " +
                                    QString::fromLocal8Bit(writer.readAllStandardError())));
        QVERIFY(writer.waitForFinished(10000));

        FloatChannelFileBackend backend(key, dir.path() + "/ch_7_1.dat", 0, 6, 1 << 20);
        backend.setChunkConstructor(&createChunk<FloatChunk>);
        QVERIFY(backend.initialize());
        const QList<Timespan> spans = backend.chunkTimespans();
        QVERIFY2(spans.size() >= acknowledged + 1,
                 qPrintable(QString("run %1: %2 chunks back, %3 reported stored (seed %4)")
                                .arg(run)
                                .arg(spans.size())
                                .arg(acknowledged + 1)
                                .arg(seed)));
        for (int i = 0; i < spans.size(); ++i) {
            QCOMPARE(spans.at(i), Timespan(i, i + 1));
            QVERIFY(backend.read(spans.at(i)));
            const Chunk* chunk = backend.chunksIn(spans.at(i)).value(0);
            QVERIFY(chunk);
            QVERIFY2(*chunk->byteArray() == *StorageTest::floatBytes(samples, float(i)),
                     qPrintable(
                         QString("run %1: chunk %2 differs (seed %3)").arg(run).arg(i).arg(seed)));
            Metadata metadata;
            if (i % 3 == 0)
                metadata[1].insert(spans.at(i), i);
            QCOMPARE(chunk->metadata(), metadata);
            backend.free(spans.at(i));
        }
        torn += spans.size() > acknowledged + 1 ? 0 : 1;
        acknowledged = spans.size() - 1;
    }
    qInfo() << kills << "kills," << torn << "left the chunk being written out";
}

QTEST_GUILESS_MAIN(TestFloatChannelCrash)
#include "tst_floatchannelcrash.moc"
