// The channel-data load queue on writer folders: several requests load at once within the
// cores and the memory their files need, and are answered one after the other in the order they
// came, every chunk carries the writer's samples and its time, tokens are taken once and keep
// growing across queues, a measurement is loaded and answered once per queue, and stopping or
// destroying the queue waits for a running load whose result is then dropped.

#include "logcapture.h"
#include "ondixtestsupport.h"

#include "data/channelhelper.h"
#include "devices/interface/channeldata.h"
#include "session/channeldataloadqueue.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace OndixTest;
using OndixImporter::OndixMeasurementEntry;
using OndixImporter::OndixSession;
using OndixImporter::Io::ChannelDataLoadQueue;

namespace {

struct Event
{
    QString kind;
    int measurementId = 0;
    int channelId = 0;
    int token = 0;
};

// Every signal of a queue in order.
struct Recorder
{
    explicit Recorder(ChannelDataLoadQueue& queue)
    {
        QObject::connect(&queue, &ChannelDataLoadQueue::measurementLoadingFinished,
                         [this](qint32 id) {
                             events.append({"finished", id, 0, 0});
                         });
        QObject::connect(&queue, &ChannelDataLoadQueue::measurementLoadingFailed,
                         [this](qint32 id) {
                             events.append({"failed", id, 0, 0});
                         });
        QObject::connect(&queue, &ChannelDataLoadQueue::channelDataAvailable,
                         [this](qint32 id, qint32 channel, qint32 token) {
                             events.append({"chunk", id, channel, token});
                         });
    }
    int ends() const
    {
        return int(std::count_if(events.begin(), events.end(),
                                 [](const Event& e) { return e.kind != "chunk"; }));
    }
    QList<int> endOrder() const
    {
        QList<int> ids;
        for (const Event& e : events) {
            if (e.kind != "chunk")
                ids << e.measurementId;
        }
        return ids;
    }
    QList<Event> chunksOf(int id) const
    {
        QList<Event> chunks;
        for (const Event& e : events) {
            if (e.kind == "chunk" && e.measurementId == id)
                chunks << e;
        }
        return chunks;
    }
    QList<Event> events;
};

// Whether this process holds one of the measurement's data files open or mapped.
bool filesInUse(const OndixMeasurementEntry& entry)
{
    const QString loc = entry.info().path;
    const QString tan = loc.left(loc.lastIndexOf('.')) + QStringLiteral(".tan");
    const QStringList paths{QFileInfo(loc).canonicalFilePath(), QFileInfo(tan).canonicalFilePath()};
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (paths.contains(QFile::symLinkTarget(fds.filePath(fd))))
            return true;
    }
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = maps.readAll();
    return all.contains(paths[0].toUtf8()) || all.contains(paths[1].toUtf8());
}

} // namespace

class TestOndixLoadQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void deliversInRequestOrderWithTheWritersSamplesAndTimes();
    void repeatedRequestsAreRefusedAndLoadNothing();
    void severalLoadsRunAtOnceWithinCoresAndMemory();
    void aLongLoadHoldsBackTheAnswersBehindIt();
    void tokensAreTakenOnceAndKeepGrowingAcrossQueues();
    void stopWaitsForARunningLoadAndDropsItsResult();
    void destructionWaitsForARunningLoad();

private:
    int idOf(const QString& file) const;
    QTemporaryDir m_dir;
    QString m_outdir;
    QJsonObject m_expected;
    std::unique_ptr<OndixSession> m_session;
    QString m_largeOutdir;
    std::unique_ptr<OndixSession> m_largeSession;
};

void TestOndixLoadQueue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_outdir = m_dir.filePath("queue");
    const QJsonObject scenario = requestScenario();
    QString errors;
    QVERIFY2(writeScenario(scenario, m_outdir, &errors), qPrintable(errors));
    m_expected = readExpected(m_outdir);
    m_session = std::make_unique<OndixSession>();
    openFolder(*m_session, m_outdir);
    QCOMPARE(m_session->measurementIds(0).size(), 4);

    // Large enough that a load is still running when the test stops it.
    m_largeOutdir = m_dir.filePath("large");
    QVERIFY2(runWriter({"size", "1", QString::number(96 << 20), "200000", m_largeOutdir}, &errors),
             qPrintable(errors));
    m_largeSession = std::make_unique<OndixSession>();
    openFolder(*m_largeSession, m_largeOutdir);
    QCOMPARE(m_largeSession->measurementIds(0).size(), 4);
}

int TestOndixLoadQueue::idOf(const QString& file) const
{
    for (int id : m_session->measurementIds(0)) {
        if (QFileInfo(m_session->measurementEntry(id)->info().path).fileName() == file)
            return id;
    }
    return 0;
}

void TestOndixLoadQueue::deliversInRequestOrderWithTheWritersSamplesAndTimes()
{
    const QStringList files{"L1_1000.cal", "L1_12kV5_2019-05-13-10'22'33.loc",
                            "L2_0kV0_2019-05-13-10'23'33.loc", "L3_12kV5_2019-05-13-10'24'33.loc"};
    QList<int> ids;
    for (const QString& file : files) {
        ids << idOf(file);
        QVERIFY2(ids.last() > 0, qPrintable(file));
    }
    // Issued in reverse id order, so that the order shown is the order of the requests.
    const QList<int> order{ids[3], ids[1], ids[0], ids[2]};

    LogCapture log;
    ChannelDataLoadQueue queue;
    Recorder recorder(queue);
    for (int id : order)
        QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(id)));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 4, 60000);
    QCOMPARE(recorder.endOrder(), order);

    // Nothing of the failed measurement is filed, not even its loaded channels.
    for (const Event& e : recorder.events) {
        if (e.kind != "chunk")
            QCOMPARE(e.kind, QString(e.measurementId == ids[3] ? "failed" : "finished"));
    }
    QVERIFY(recorder.chunksOf(ids[3]).isEmpty());
    const QString failure =
        QStringLiteral("[ChannelDataLoadQueue]: Request failed for measurement %1: ").arg(ids[3]);
    QCOMPARE(log.count(failure), 1);
    QVERIFY2(log.matching(failure).value(0).contains("L3_12kV5_2019-05-13-10'24'33.tan"),
             qPrintable(log.messages().join('\n')));

    for (int i = 0; i < 3; ++i) {
        const int id = ids[i];
        const OndixMeasurementEntry& entry = *m_session->measurementEntry(id);
        const QJsonObject load = expectedMeasurement(m_expected, files[i]).value("load").toObject();
        QVERIFY(load.value("success").toBool());
        const double crossing = load.value("zeroCrossingTime").toDouble();
        QHash<int, QByteArray> samples;
        QHash<int, QList<double>> times;
        bool ended = false;
        for (const Event& chunk : recorder.events) {
            if (chunk.measurementId != id)
                continue;
            if (chunk.kind != "chunk") {
                ended = true;
                continue;
            }
            // Every chunk comes before the measurement's end.
            QVERIFY(!ended);
            ChannelData data;
            QVERIFY(queue.takeChannelData(chunk.token, data));
            QCOMPARE(data.channel, chunk.channelId);
            QVERIFY(data.metadata.isEmpty());
            samples[chunk.channelId] += *data.data;
            times[chunk.channelId] << data.time;
        }
        const QJsonObject channels = load.value("channels").toObject();
        QCOMPARE(samples.size(), channels.size());
        ChannelInfo pd;
        QVERIFY(entry.channelInfoBySemantic(ChannelSemantic::PdRaw, pd));
        const QByteArray pdSamples = samplesOf(channels.value("pd"));
        QCOMPARE(samples.value(pd.id), pdSamples);
        const double base = double(id);
        if (load.value("split").toBool()) {
            // The lower half first, then the rest after the time of all the channel's samples.
            QCOMPARE(times.value(pd.id).size(), 2);
            QCOMPARE(times.value(pd.id)[0], base + crossing);
            QCOMPARE(times.value(pd.id)[1],
                     base + crossing + (pdSamples.size() / 4) / entry.info().pdSampleRate);
        } else {
            QCOMPARE(times.value(pd.id), QList<double>{base + crossing});
        }
        for (const QString& name : {QStringLiteral("voltage"), QStringLiteral("charge")}) {
            if (!channels.contains(name))
                continue;
            ChannelInfo info;
            QVERIFY(entry.channelInfoBySemantic(name == "voltage" ? ChannelSemantic::VoltageRaw
                                                                  : ChannelSemantic::ChargeRaw,
                                                info));
            QCOMPARE(samples.value(info.id), samplesOf(channels.value(name)));
            QCOMPARE(times.value(info.id), QList<double>{base});
        }
    }
    QVERIFY(m_expected.value("measurements").toArray().size() == 4);
    QVERIFY(
        expectedMeasurement(m_expected, files[1]).value("load").toObject().value("split").toBool());
    QVERIFY(expectedMeasurement(m_expected, files[1])
                .value("load")
                .toObject()
                .value("zeroCrossingTime")
                .toDouble() > 0);
    QVERIFY(!expectedMeasurement(m_expected, files[2])
                 .value("load")
                 .toObject()
                 .value("split")
                 .toBool());
}

void TestOndixLoadQueue::repeatedRequestsAreRefusedAndLoadNothing()
{
    const int calibration = idOf("L1_1000.cal");
    const int measurement = idOf("L1_12kV5_2019-05-13-10'22'33.loc");
    const int failing = idOf("L3_12kV5_2019-05-13-10'24'33.loc");
    const QString again =
        QStringLiteral("[ChannelDataLoadQueue]: Measurement %1 was requested again");
    LogCapture log;
    ChannelDataLoadQueue queue;
    Recorder recorder(queue);
    QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(calibration)));
    QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(measurement)));
    QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(failing)));
    // Loading (the first), pending (the other two).
    for (int id : {calibration, measurement, failing}) {
        QVERIFY(queue.holds(id));
        QVERIFY(!queue.requestMeasurement(*m_session->measurementEntry(id)));
        QCOMPARE(log.count(again.arg(id)), 1);
    }
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 3, 60000);
    const int chunks = recorder.chunksOf(measurement).size();
    QCOMPARE(chunks, 4);
    // Delivered and failed.
    for (int id : {calibration, measurement, failing}) {
        QVERIFY(!queue.requestMeasurement(*m_session->measurementEntry(id)));
        QCOMPARE(log.count(again.arg(id)), 2);
    }
    // Nothing more comes: a fresh request behind them ends, and the refused ones stay silent.
    const int zero = idOf("L2_0kV0_2019-05-13-10'23'33.loc");
    QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(zero)));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 4, 60000);
    QCOMPARE(recorder.endOrder(), (QList<int>{calibration, measurement, failing, zero}));
    QCOMPARE(recorder.chunksOf(measurement).size(), chunks);
    QCOMPARE(log.count("loaded multiple times"), 0);
}

void TestOndixLoadQueue::severalLoadsRunAtOnceWithinCoresAndMemory()
{
    const QList<int> ids = m_session->measurementIds(0);
    QCOMPARE(ids.size(), 4);
    {
        ChannelDataLoadQueue queue;
        // The machine's cores bound the loads, never below one.
        QVERIFY(queue.maxRunningLoads() >= 1);
        QVERIFY(queue.maxRunningLoads() <= std::max(1, QThread::idealThreadCount()));
        QVERIFY(queue.memoryBudget() > 0);
        queue.setLimits(3, qint64(1) << 30);
        Recorder recorder(queue);
        for (int id : ids)
            QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(id)));
        // Three start at once; the fourth waits for one of them.
        QCOMPARE(queue.runningLoads(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 4, 60000);
        QCOMPARE(recorder.endOrder(), ids);
        QCOMPARE(queue.runningLoads(), 0);
    }
    {
        // Files larger than the memory left: one load at a time, whatever the cores allow.
        ChannelDataLoadQueue queue;
        queue.setLimits(4, 1);
        Recorder recorder(queue);
        for (int id : ids)
            QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(id)));
        QCOMPARE(queue.runningLoads(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 4, 60000);
        QCOMPARE(recorder.endOrder(), ids);
    }
}

void TestOndixLoadQueue::aLongLoadHoldsBackTheAnswersBehindIt()
{
    // The large record first, then the small measurements, which load in a fraction of its
    // time: they are answered after it, in the order asked.
    const int large = m_largeSession->measurementIds(0).last();
    const QList<int> small = m_session->measurementIds(0);
    ChannelDataLoadQueue queue;
    queue.setLimits(4, qint64(4) << 30);
    Recorder recorder(queue);
    QVERIFY(queue.requestMeasurement(*m_largeSession->measurementEntry(large)));
    for (int id : small)
        QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(id)));
    QCOMPARE(queue.runningLoads(), 4);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 5, 60000);
    QCOMPARE(recorder.endOrder(), QList<int>{large} + small);
    // Every chunk of a measurement comes before its end and after the end of the one before.
    QList<int> seen;
    for (const Event& e : recorder.events) {
        if (seen.isEmpty() || seen.last() != e.measurementId)
            seen << e.measurementId;
    }
    QCOMPARE(seen, QList<int>{large} + small);
}

void TestOndixLoadQueue::tokensAreTakenOnceAndKeepGrowingAcrossQueues()
{
    const int calibration = idOf("L1_1000.cal");
    int lastToken = 0;
    for (int round = 0; round < 2; ++round) {
        ChannelDataLoadQueue queue;
        Recorder recorder(queue);
        QVERIFY(queue.requestMeasurement(*m_session->measurementEntry(calibration)));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, 60000);
        const QList<Event> chunks = recorder.chunksOf(calibration);
        QCOMPARE(chunks.size(), 1);
        QVERIFY(chunks[0].token > lastToken);
        lastToken = chunks[0].token;

        ChannelData data;
        QVERIFY(queue.takeChannelData(chunks[0].token, data));
        ChannelData untouched;
        untouched.channel = -7;
        untouched.time = -1.5;
        QVERIFY(!queue.takeChannelData(chunks[0].token, untouched));
        QVERIFY(!queue.takeChannelData(chunks[0].token + 1000, untouched));
        QCOMPARE(untouched.channel, -7);
        QCOMPARE(untouched.time, -1.5);
        QVERIFY(!untouched.data);
    }
}

void TestOndixLoadQueue::stopWaitsForARunningLoadAndDropsItsResult()
{
    const QList<int> ids = m_largeSession->measurementIds(0);
    const int large = ids.last();
    QVERIFY(m_largeSession->measurementEntry(large)->info().path.endsWith(".loc"));
    ChannelDataLoadQueue queue;
    Recorder recorder(queue);
    const OndixMeasurementEntry& entry = *m_largeSession->measurementEntry(large);
    QVERIFY(queue.requestMeasurement(entry));
    QVERIFY(queue.requestMeasurement(*m_largeSession->measurementEntry(ids.first())));
    QTRY_VERIFY_WITH_TIMEOUT(filesInUse(entry), 60000);
    QCOMPARE(queue.stop(), (QList<int>{large, ids.first()}));
    // The load has ended when stop returns: it was not left running behind the queue's back.
    QVERIFY(!filesInUse(entry));
    QVERIFY(queue.stop().isEmpty());

    // A later request is served, and what the stopped load still had to say never comes.
    QVERIFY(queue.requestMeasurement(*m_largeSession->measurementEntry(ids[1])));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.ends(), 1, 60000);
    QCOMPARE(recorder.endOrder(), QList<int>{ids[1]});
    for (const Event& e : recorder.events)
        QCOMPARE(e.measurementId, ids[1]);
    // Dropped requests stay answered: they are not loaded again by this queue.
    QVERIFY(!queue.requestMeasurement(*m_largeSession->measurementEntry(large)));
}

void TestOndixLoadQueue::destructionWaitsForARunningLoad()
{
    const int large = m_largeSession->measurementIds(0).last();
    auto queue = std::make_unique<ChannelDataLoadQueue>();
    Recorder recorder(*queue);
    const OndixMeasurementEntry& entry = *m_largeSession->measurementEntry(large);
    QVERIFY(queue->requestMeasurement(entry));
    QTRY_VERIFY_WITH_TIMEOUT(filesInUse(entry), 60000);
    queue.reset();
    QVERIFY(!filesInUse(entry));
    QCoreApplication::processEvents();
    QVERIFY(recorder.events.isEmpty());
}

QTEST_MAIN(TestOndixLoadQueue)
#include "tst_ondixloadqueue.moc"
