#include "core/corecontext.h"
#include "data/channels/pdeventchannel.h"
#include "data/storage/pdeventchannelfilebackend.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// A PD-event channel whose saves change stored chunks (test voltages set after the events were
// saved) and add new ones, killed at random instants: every chunk that comes back is whole, as
// it was before the save that was cut or after it, and every save reported done is there.
class TestPdEventChannelCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void killedSaveLeavesEveryChunkOldOrNew_data();
    void killedSaveLeavesEveryChunkOldOrNew();
};

void TestPdEventChannelCrash::killedSaveLeavesEveryChunkOldOrNew_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("kills");
    QTest::addColumn<int>("mostSaves");
    QTest::newRow("10 events a chunk") << 10 << 15 << 60;
    QTest::newRow("2000 events a chunk") << 2000 << 15 << 12;
}

void TestPdEventChannelCrash::killedSaveLeavesEveryChunkOldOrNew()
{
    QFETCH(int, events);
    QFETCH(int, kills);
    QFETCH(int, mostSaves);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo() << "seed" << seed;
    QTemporaryDir dir;
    const DataContainerUuid container(QUuid::createUuid());
    const ManagedDeviceUuid device(QUuid("00112233-4455-6677-8899-aabbccddeeff"));
    ChannelInfo info;
    info.id = 7;
    info.type = 3;
    info.semantic = 10001;
    info.sampleRate = 1.0;

    int acknowledged = -1;
    // The first save of the run, and the test voltage of each chunk found after the last run.
    int first = 0;
    QVector<double> known;
    for (int run = 0; run < kills; ++run) {
        QProcess writer;
        writer.start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_pdeventwriter"),
                     {dir.path(), QString::number(events)});
        QVERIFY(writer.waitForStarted(10000));
        const int target = acknowledged + 1 + int(random.bounded(mostSaves));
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
                    // Right after a save was reported, or somewhere in the next one.
                    const int spin = int(random.bounded(4000));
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

        auto* backend = new PdEventChannelFileBackend(ChannelKey(container, device, 7),
                                                      dir.path() + "/ch_7_1.dat", 0, 6);
        PdEventChannel channel(info, container, device, backend);
        QVERIFY(channel.initialize());
        const QList<Timespan> spans = channel.chunkTimespans();
        const int count = spans.size();
        const QString where = QString("run %1, save %2 reported, %3 chunks (seed %4)")
                                  .arg(run)
                                  .arg(acknowledged)
                                  .arg(count)
                                  .arg(seed);
        // Saves may have ended after the last one read from the writer's output. The file holds
        // every save up to some save done >= acknowledged and part of the one after it (cut),
        // which may or may not have added its chunk yet.
        QVERIFY2(count >= acknowledged + 1, qPrintable(where));
        QVector<double> voltages;
        for (int c = 0; c < count; ++c) {
            QCOMPARE(spans.at(c), Timespan(c * events, (c + 1) * events));
            const PdEventAtList held = channel.eventsIn(spans.at(c));
            QVERIFY2(held.size() == events, qPrintable(where));
            const double voltage = held.first().first->testVoltage();
            for (int i = 0; i < held.size(); ++i) {
                const PdLocEvent* event = held.at(i).first;
                QVERIFY2(event->testVoltage() == voltage,
                         qPrintable(
                             QString("%1: chunk %2 is torn at event %3").arg(where).arg(c).arg(i)));
                QCOMPARE(event->time(), c + i / double(events));
                QCOMPARE(event->position(), 10.0 * i);
            }
            voltages.append(voltage);
        }
        // Each chunk stands as after the last save done, or as after the cut one.
        auto explains = [&](int done) {
            const int cut = done + 1;
            for (int c = 0; c < count; ++c) {
                const int last = std::min(c + 2, done);
                const double after = last >= std::max(c, first) ? double(last) : known.value(c, -1);
                const bool old = c <= done && voltages.at(c) == after;
                const bool cutOne = c >= cut - 2 && voltages.at(c) == cut;
                if (!old && !cutOne)
                    return false;
            }
            return true;
        };
        const bool explained = (count - 1 >= acknowledged && explains(count - 1)) ||
                               (count - 2 >= acknowledged && explains(count - 2));
        QVERIFY2(explained, qPrintable(QString("%1: voltages %2").arg(where).arg([&] {
                     QStringList texts;
                     for (double v : qAsConst(voltages))
                         texts << QString::number(v);
                     return texts.join(' ');
                 }())));
        known = voltages;
        // The next writer goes on after every chunk there is.
        acknowledged = spans.size() - 1;
        first = spans.size();
    }
}

QTEST_GUILESS_MAIN(TestPdEventChannelCrash)
#include "tst_pdeventchannelcrash.moc"
