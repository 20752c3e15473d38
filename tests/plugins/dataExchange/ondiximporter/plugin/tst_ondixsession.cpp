// The import session of the built module, driven through the program-side harness on writer
// folders: choosing a folder loads both readers and offers one task whose measurement nodes carry
// their descriptors; every request is accepted before its chunks, every chunk is taken once and
// holds the writer's samples at the queue's times; unknown ids, repeated requests, a measurement
// that cannot be loaded, requests dropped by release or by a new folder, and the life of the
// session's counters and entries.

#include "../../../../core/coretestsupport.h"
#include "logcapture.h"
#include "ondixharness.h"
#include "ondixwriter.h"

#include "core/corecontext.h"
#include "data/channelhelper.h"
#include "exchange/channelnode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "exchange/tasknode.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace OndixHarness;
using namespace OndixTest;

namespace {

// These names must match the "file" entries in the writer's expected data, since idsByFile uses
// those as its keys. The four differ in what they yield: one chunk of raw PD, raw PD in two
// halves, raw PD in one piece, and a failure for want of a sample rate.
const QString Calibration = QStringLiteral("L1_1000.cal");
const QString AtVoltage = QStringLiteral("L1_12kV5_2019-05-13-10'22'33.loc");
const QString AtZero = QStringLiteral("L2_0kV0_2019-05-13-10'23'33.loc");
const QString WithoutTable = QStringLiteral("L3_12kV5_2019-05-13-10'24'33.loc");

// Whether this process holds a file of the folder open or mapped.
bool folderInUse(const QString& folder)
{
    // The links under /proc show resolved paths, hence the canonical form; the final slash keeps a
    // sibling folder with a longer name from matching. The folder must exist: for a missing one
    // the canonical path is empty, and the bare slash left over would match any absolute path.
    const QString canonical = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(canonical))
            return true;
    }
    // A mapping outlives the descriptor it was made from, so a file can be in use without
    // appearing among the descriptors.
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(canonical.toUtf8());
}

// One folder made by the writer, with the writer's own account of what an import should deliver.
struct Folder
{
    // The directory given to the writer; startMaskPath() leads from it to the file a session takes
    // as its source.
    QString outdir;
    QJsonObject expected;
};

} // namespace

// Each test builds its own ImportHarness, so no requests or events carry over from one to the
// next. What they share are the folders written by initTestCase, which the tests only read.
class TestOndixSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripDeliversTheWritersData();
    void unknownIdsAndRepeatedRequests();
    void droppedRequestsAreAnsweredBeforeTheCallReturns();
    void releaseDuringALargeLoadWaitsForIt();
    void aSecondFolderRestartsTheCountersOnly();

private:
    // The ids of the task node's measurements by the writer's file names.
    QHash<QString, int> idsByFile(ImportHarness& harness, const QJsonObject& expected);
    QTemporaryDir m_dir;
    QString m_module;
    Folder m_first;
    Folder m_second;
    // Written in the writer's "size" mode, so it has no expected data here; its measurements lie
    // in the subfolder "test".
    QString m_large;
};

void TestOndixSession::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(m_dir.isValid());
    m_module = installModule(m_dir.path());
    QVERIFY(!m_module.isEmpty());
    QString errors;
    // Both folders come from the same scenario and so hold the same file names. A test that
    // switches between them can look up either folder's ids by the same constants.
    for (Folder* folder : {&m_first, &m_second}) {
        folder->outdir = m_dir.filePath(folder == &m_first ? "first" : "second");
        QVERIFY2(writeScenario(requestScenario(), folder->outdir, &errors), qPrintable(errors));
        folder->expected = readExpected(folder->outdir);
        QCOMPARE(folder->expected.value("measurements").toArray().size(), 4);
    }
    m_large = m_dir.filePath("large");
    // The load has to last long enough for releaseDuringALargeLoadWaitsForIt to find it still
    // running; a small folder could be finished before the test looks.
    QVERIFY2(runWriter({"size", "1", QString::number(96 << 20), "200000", m_large}, &errors),
             qPrintable(errors));
}

// Pairs each measurement node with the writer's entry: a calibration by its kind, any other by its
// creation time to the second. The folder must therefore hold at most one calibration of each kind
// and no two other measurements of the same second, or several files could share an id unnoticed.
// Without a task the result is empty, which the callers' size checks catch.
QHash<QString, int> TestOndixSession::idsByFile(ImportHarness& harness, const QJsonObject& expected)
{
    QHash<QString, int> ids;
    const QSharedPointer<TaskNode> task = harness.tasks->takeTask(QUuid());
    if (!task)
        return ids;
    for (int id : task->measurementIds()) {
        const QSharedPointer<MeasurementNode> node = task->measurement(id);
        for (const QJsonValue& value : expected.value("measurements").toArray()) {
            const QJsonObject wanted = value.toObject();
            const bool calibration = node->semantic() == 1 || node->semantic() == 2;
            const bool same = calibration ? wanted.value("kind").toInt() == node->semantic()
                                          : node->creationTime().toString(Qt::ISODate) ==
                                                wanted.value("createdAt").toString();
            if (same)
                ids.insert(wanted.value("file").toString(), id);
        }
    }
    return ids;
}

void TestOndixSession::roundTripDeliversTheWritersData()
{
    ImportHarness harness(m_module);
    QVERIFY2(harness.isReady(), qPrintable(harness.errorString()));
    // Everything checked up to the requests happens within this call, with no event loop in
    // between: the change is announced, then both readers load. In each pair of loads the cable
    // reader's result comes first and the task reader's second.
    harness.session->setSourcePath(startMaskPath(m_first.outdir));
    QCOMPARE(harness.eventsNamed("configurationChanged").size(), 1);
    QCOMPARE(harness.loads, (QList<QPair<bool, bool>>{{true, true}}));
    QVERIFY(harness.session->isValid());

    const QList<QUuid> taskIds = harness.tasks->takeTasks();
    QCOMPARE(taskIds.size(), 1);
    const QSharedPointer<TaskNode> task = harness.tasks->takeTask(taskIds[0]);
    QVERIFY(task);
    QCOMPARE(task->childrenOfType<MeasurementNode>(false).size(), 4);
    const QHash<QString, int> ids = idsByFile(harness, m_first.expected);
    QCOMPARE(ids.size(), 4);

    // Descriptors: raw PD, charge and voltage for each (a calibration loads raw PD only);
    // channel and parameter ids count on from 1001 through the folder.
    QList<int> channelIds;
    // Channels and parameters are numbered by separate counters that both start at 1001, so the
    // same number can stand for a channel and for a parameter.
    QList<int> parameterIds;
    for (const QString& file : ids.keys()) {
        const QSharedPointer<MeasurementNode> node = task->measurement(ids[file]);
        QList<int> semantics;
        for (const auto& channel : node->childrenOfType<ChannelNode>(false)) {
            semantics << channel->semantic();
            channelIds << channel->id();
        }
        std::sort(semantics.begin(), semantics.end());
        // 1 is raw PD, 2 charge and 3 voltage, as the names given to the channels further down
        // show. The list is sorted first because the order of the nodes is not part of the check.
        QCOMPARE(semantics, (QList<int>{1, 2, 3}));
        const auto parameters = node->childrenOfType<ParameterNode>(false);
        QVERIFY(!parameters.isEmpty());
        for (const auto& parameter : parameters) {
            parameterIds << parameter->id();
            // A parameter can be read through the task reader or from its node, and both ways must
            // give the same value.
            QCOMPARE(harness.tasks->parameterData(ids[file], parameter->id()), parameter->value());
        }
        QVERIFY(!harness.tasks->parameterData(ids[file], 999999).isValid());
    }
    std::sort(channelIds.begin(), channelIds.end());
    std::sort(parameterIds.begin(), parameterIds.end());
    // With four measurements of three channels each there are twelve ids, so the last must be
    // 1012.
    QCOMPARE(channelIds.first(), 1001);
    QCOMPARE(channelIds.last(), 1000 + channelIds.size());
    QCOMPARE(parameterIds.first(), 1001);
    QCOMPARE(parameterIds.last(), 1000 + parameterIds.size());

    LogCapture log;
    for (const QString& file : {Calibration, AtVoltage, AtZero, WithoutTable})
        QVERIFY(harness.tasks->requestMeasurementData(ids[file]));
    // The answers arrive through the event loop, which this macro keeps running. It waits for
    // exactly one answer per id, so a request answered twice fails as well.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(ids.begin(), ids.end(), [&](int id) { return harness.answersFor(id) == 1; }),
        60000);

    // Each request is accepted before its first chunk and ends once.
    for (int id : ids) {
        // The events are walked in the order they came, so a chunk or an ending ahead of its
        // acceptance fails inside the loop. The check after the loop catches a request that was
        // never accepted.
        bool accepted = false;
        for (const Event& event : harness.events) {
            if (event.arguments.value(0).toInt() != id)
                continue;
            if (event.name == "accepted") {
                QCOMPARE(event.arguments.value(1).toInt(), 0);
                accepted = true;
            }
            if (event.name == "channelDataAvailable" || event.name == "finished" ||
                event.name == "failed")
                QVERIFY(accepted);
        }
        QVERIFY(accepted);
    }
    for (const Chunk& chunk : harness.chunks) {
        QVERIFY(chunk.taken);
        QVERIFY(!chunk.takenTwice);
    }
    QCOMPARE(harness.eventsNamed("failed").size(), 1);
    QCOMPARE(harness.eventsNamed("failed")[0].arguments, (QVariantList{ids[WithoutTable], 0}));
    QVERIFY(harness.chunksOf(ids[WithoutTable]).isEmpty());
    // The message is matched with the measurement's id, and the line must also name the table
    // file, so that a user can tell which one is at fault.
    const QString failure = QStringLiteral("[ChannelDataLoadQueue]: Request failed for measurement "
                                           "%1: No sample rate for channel VoltageRaw of ")
                                .arg(ids[WithoutTable]);
    QCOMPARE(log.count(failure), 1);
    QVERIFY(log.matching(failure)[0].contains("L3_12kV5_2019-05-13-10'24'33.tan"));

    for (const QString& file : {Calibration, AtVoltage, AtZero}) {
        const int id = ids[file];
        const QJsonObject load =
            expectedMeasurement(m_first.expected, file).value("load").toObject();
        const QJsonObject channels = load.value("channels").toObject();
        const QSharedPointer<MeasurementNode> node = task->measurement(id);
        QHash<int, QString> names;
        double pdRate = 0;
        for (const auto& channel : node->childrenOfType<ChannelNode>(false)) {
            // Turns channel ids into the keys of the writer's JSON, so that chunks and expected
            // samples can be compared by name.
            names.insert(channel->id(), channel->semantic() == 1   ? "pd"
                                        : channel->semantic() == 3 ? "voltage"
                                                                   : "charge");
            if (channel->semantic() == 1)
                pdRate = channel->sampleRate();
        }
        // Chunks of one channel are joined in the order they arrived, so raw PD delivered in two
        // halves is compared as a whole with the writer's samples. The start times are kept apart,
        // one for each chunk.
        QHash<QString, QByteArray> samples;
        QHash<QString, QList<double>> times;
        for (const Chunk& chunk : harness.chunksOf(id)) {
            QCOMPARE(chunk.data.channel, chunk.channelId);
            samples[names.value(chunk.channelId)] += *chunk.data.data;
            times[names.value(chunk.channelId)] << chunk.data.time;
        }
        // Equal counts rule out a missing channel, and the loop then compares the bytes. A
        // calibration has three channel nodes but delivers raw PD alone, so the count comes from
        // the writer's data and not from the nodes.
        QCOMPARE(samples.size(), channels.size());
        for (const QString& name : samples.keys())
            QVERIFY2(samples[name] == samplesOf(channels.value(name)), qPrintable(file + name));
        // The measurement number is the base time; raw PD starts at the voltage's zero
        // crossing and comes in two halves only at test voltage.
        const double base = double(id) + load.value("zeroCrossingTime").toDouble();
        if (file == AtVoltage) {
            QVERIFY(load.value("zeroCrossingTime").toDouble() > 0);
            // Dividing by 4 gives the samples in one half, at two bytes a sample and two halves.
            // For 4000 bytes that is 1000 samples, so at a rate of 1000000 the second half starts
            // 0.001 after the first.
            const int count = samplesOf(channels.value("pd")).size() / 4;
            QCOMPARE(times["pd"], (QList<double>{base, base + count / pdRate}));
        } else {
            QCOMPARE(times["pd"], QList<double>{base});
        }
        // Voltage and charge are not shifted by the zero crossing: they start at the measurement
        // number itself. The calibration has neither, so the test for the key skips them.
        for (const QString& name : {QStringLiteral("voltage"), QStringLiteral("charge")}) {
            if (channels.contains(name))
                QCOMPARE(times[name], QList<double>{double(id)});
        }
    }
}

void TestOndixSession::unknownIdsAndRepeatedRequests()
{
    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    harness.session->setSourcePath(startMaskPath(m_first.outdir));
    const QHash<QString, int> ids = idsByFile(harness, m_first.expected);
    QCOMPARE(ids.size(), 4);

    const int before = harness.events.size();
    // An unknown id is refused by the return value alone, with no event. A known id requested
    // again is different: the call returns true and the refusal arrives as a failure event.
    QVERIFY(!harness.tasks->requestMeasurementData(999999));
    QCOMPARE(harness.events.size(), before);

    LogCapture log;
    // The first request loads at once, the next two wait behind it.
    QVERIFY(harness.tasks->requestMeasurementData(ids[AtVoltage]));
    QVERIFY(harness.tasks->requestMeasurementData(ids[Calibration]));
    QVERIFY(harness.tasks->requestMeasurementData(ids[WithoutTable]));
    // One of these is at the head of the queue and the other waits behind it; a repeat is refused
    // alike in both states, and the original request goes on.
    for (const QString& file : {AtVoltage, Calibration}) {
        const int id = ids[file];
        const int events = harness.events.size();
        // The event count is read again without a return to the event loop, so both events must
        // have come from within the call.
        QVERIFY(harness.tasks->requestMeasurementData(id));
        // Accepted and answered at once.
        QCOMPARE(harness.events.size(), events + 2);
        QCOMPARE(harness.events[events].name, QString("accepted"));
        QCOMPARE(harness.events[events + 1].name, QString("failed"));
        QCOMPARE(harness.events[events + 1].arguments, (QVariantList{id, 0}));
    }
    // This measurement was requested last, so its answer means that the two ahead of it are done.
    QTRY_VERIFY_WITH_TIMEOUT(harness.answersFor(ids[WithoutTable]) == 1, 60000);
    QCOMPARE(harness.answersFor(ids[AtVoltage]), 2);
    QCOMPARE(harness.answersFor(ids[Calibration]), 2);
    const int chunks = harness.chunks.size();
    // Four chunks are two halves of raw PD, one of voltage and one of charge; the calibration has
    // its single raw PD chunk.
    QCOMPARE(harness.chunksOf(ids[AtVoltage]).size(), 4);
    QCOMPARE(harness.chunksOf(ids[Calibration]).size(), 1);

    // After delivery and after a failure.
    for (const QString& file : {AtVoltage, WithoutTable}) {
        QVERIFY(harness.tasks->requestMeasurementData(ids[file]));
        QCOMPARE(harness.events.last().name, QString("failed"));
    }
    // Three answers are the delivery and two refused repeats; the two of the measurement without a
    // table are its own failure and one repeat.
    QCOMPARE(harness.answersFor(ids[AtVoltage]), 3);
    QCOMPARE(harness.answersFor(ids[WithoutTable]), 2);
    // Two repeats came while the requests were pending and two after they had ended.
    QCOMPARE(log.count("requested again"), 4);
    // Nothing is loaded again: a fresh request behind them ends, and no further chunk came.
    QVERIFY(harness.tasks->requestMeasurementData(ids[AtZero]));
    QTRY_VERIFY_WITH_TIMEOUT(harness.answersFor(ids[AtZero]) == 1, 60000);
    QCOMPARE(harness.chunks.size(), chunks + harness.chunksOf(ids[AtZero]).size());
    // Each accepted request has one ending: eight acceptances against three deliveries and five
    // failures. The unknown id is in neither sum, as it sent no event.
    QCOMPARE(harness.eventsNamed("accepted").size(),
             harness.eventsNamed("finished").size() + harness.eventsNamed("failed").size());
}

void TestOndixSession::droppedRequestsAreAnsweredBeforeTheCallReturns()
{
    // Releasing the session and choosing another folder must both settle the open requests, so the
    // same checks run for each.
    for (const bool byNewFolder : {false, true}) {
        ImportHarness harness(m_module);
        QVERIFY(harness.isReady());
        harness.session->setSourcePath(startMaskPath(m_first.outdir));
        const QHash<QString, int> ids = idsByFile(harness, m_first.expected);
        const QList<int> order{ids[AtVoltage], ids[Calibration], ids[AtZero]};
        for (int id : order)
            QVERIFY(harness.tasks->requestMeasurementData(id));
        // Events before this point belong to the requests themselves; failures are gathered from
        // here on.
        const int mark = harness.events.size();
        if (byNewFolder)
            harness.session->setSourcePath(startMaskPath(m_second.outdir));
        else
            harness.session->release();
        // Every request has its one answer now; the dropped ones failed, oldest first.
        QList<int> failedOrder;
        for (int i = mark; i < harness.events.size(); ++i) {
            if (harness.events[i].name == "failed")
                failedOrder << harness.events[i].arguments.value(0).toInt();
        }
        for (int id : order)
            QCOMPARE(harness.answersFor(id), 1);
        QVERIFY(!failedOrder.isEmpty());
        // A load already under way may still finish, so the failures must be the tail of the
        // order. If the first request was delivered, two failures remain and order.mid(1) gives
        // the last two ids.
        QCOMPARE(failedOrder, order.mid(order.size() - failedOrder.size()));

        // Nothing of the dropped loads follows: a later request is served alone.
        const int later =
            byNewFolder ? idsByFile(harness, m_second.expected)[Calibration] : ids[WithoutTable];
        // After a new folder the old ids no longer exist, so the later request uses one of the
        // second folder. After release() the entries remain, and the measurement without a table
        // has not been requested yet, so it is not refused as a repeat.
        const int answered = harness.events.size();
        QVERIFY(harness.tasks->requestMeasurementData(later));
        QTRY_VERIFY_WITH_TIMEOUT(harness.answersFor(later) == 1, 60000);
        // An event with another id here would be a leftover of a dropped load.
        for (int i = answered; i < harness.events.size(); ++i)
            QCOMPARE(harness.events[i].arguments.value(0).toInt(), later);
    }
}

void TestOndixSession::releaseDuringALargeLoadWaitsForIt()
{
    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    harness.session->setSourcePath(QDir(m_large).filePath("test/StartMask.dat"));
    QCOMPARE(harness.loads, (QList<QPair<bool, bool>>{{true, true}}));
    const QSharedPointer<TaskNode> task = harness.tasks->takeTask(QUuid());
    // Stays 0 if there is no measurement besides calibrations, which the check after the loop
    // reports.
    int large = 0;
    for (int id : task->measurementIds()) {
        if (task->measurement(id)->semantic() != 1 && task->measurement(id)->semantic() != 2)
            large = id;
    }
    QVERIFY(large > 0);
    QVERIFY(harness.tasks->requestMeasurementData(large));
    // An open or mapped file shows that the load has begun. Releasing before that would test a
    // waiting request, not a running one.
    QTRY_VERIFY_WITH_TIMEOUT(folderInUse(QDir(m_large).filePath("test")), 60000);
    QElapsedTimer timer;
    timer.start();
    // release() must not return while the loader still holds the files, so they are looked for
    // straight afterwards. The time taken is only reported, with no limit set on it.
    harness.session->release();
    qInfo("release took %lld ms during the load", timer.elapsed());
    QVERIFY(!folderInUse(QDir(m_large).filePath("test")));
    QCOMPARE(harness.answersFor(large), 1);
    QCOMPARE(harness.events.last().name, QString("failed"));
    const int count = harness.events.size();
    // Delivers whatever the loader may have left in the event queue; neither a late chunk nor a
    // second answer may come out of it.
    QCoreApplication::processEvents();
    QCOMPARE(harness.events.size(), count);
    QVERIFY(harness.chunks.isEmpty());
}

void TestOndixSession::aSecondFolderRestartsTheCountersOnly()
{
    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    harness.session->setSourcePath(startMaskPath(m_first.outdir));
    const QHash<QString, int> first = idsByFile(harness, m_first.expected);
    QVERIFY(harness.tasks->requestMeasurementData(first[Calibration]));
    QTRY_VERIFY_WITH_TIMEOUT(harness.answersFor(first[Calibration]) == 1, 60000);
    const int firstToken = harness.chunks.last().token;
    // Holding the pointer keeps the first task and its nodes alive after the session has moved on,
    // so they can still be compared and asked for ids below.
    const QSharedPointer<TaskNode> firstTask = harness.tasks->takeTask(QUuid());
    const auto channel =
        firstTask->measurement(first[Calibration])->childrenOfType<ChannelNode>(false);
    const auto parameter =
        firstTask->measurement(first[AtVoltage])->childrenOfType<ParameterNode>(false);
    QVERIFY(!channel.isEmpty() && !parameter.isEmpty());

    // A repeated load without a change adds no second set of measurements.
    QVERIFY(harness.cables->load());
    QVERIFY(harness.tasks->load());
    QCOMPARE(harness.tasks->takeTask(QUuid())->childrenOfType<MeasurementNode>(false).size(), 4);

    harness.session->setSourcePath(startMaskPath(m_second.outdir));
    QCOMPARE(harness.loads.last(), qMakePair(true, true));
    const QHash<QString, int> second = idsByFile(harness, m_second.expected);
    QCOMPARE(second.size(), 4);
    const QSharedPointer<TaskNode> secondTask = harness.tasks->takeTask(QUuid());
    QVERIFY(secondTask != firstTask);
    QCOMPARE(secondTask->childrenOfType<MeasurementNode>(false).size(), 4);
    // Starts at the largest int, so a task without channels fails the comparison with 1001.
    int lowestChannel = INT_MAX;
    for (const auto& node : secondTask->childrenOfType<MeasurementNode>(false)) {
        for (const auto& c : node->childrenOfType<ChannelNode>(false))
            lowestChannel = std::min(lowestChannel, c->id());
    }
    QCOMPARE(lowestChannel, 1001);
    // Measurement ids go on counting across folders, unlike channel and parameter ids. An id kept
    // from the first folder therefore cannot refer to a measurement of the second.
    const int newest = *std::max_element(first.begin(), first.end());
    for (int id : second)
        QVERIFY(id > newest);

    // The first folder's entries are gone.
    QVERIFY(!harness.tasks->parameterData(first[AtVoltage], parameter[0]->id()).isValid());
    const int events = harness.events.size();
    // This measurement was never requested, so the refusal comes from the missing entry; a repeat
    // would have returned true and sent events.
    QVERIFY(!harness.tasks->requestMeasurementData(first[AtZero]));
    QCOMPARE(harness.events.size(), events);

    // Tokens never start again.
    QVERIFY(harness.tasks->requestMeasurementData(second[Calibration]));
    QTRY_VERIFY_WITH_TIMEOUT(harness.answersFor(second[Calibration]) == 1, 60000);
    // Were tokens to restart with the folder, a token kept from the first could name a chunk of
    // the second.
    QVERIFY(harness.chunks.last().token > firstToken);
}

// No widgets are used, so a QCoreApplication is enough; its event loop is what the waiting macros
// run.
CORVANE_TEST_MAIN_WITH(QCoreApplication, TestOndixSession)
#include "tst_ondixsession.moc"
