// The exchange node tree and the session bases: typed walks, single slots, stations by end, query
// ids, ratings, the tree root and the session signals that program and plugins share by index.

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/dataexportsession.h"
#include "exchange/dataimportsession.h"
#include "exchange/evaluationnode.h"
#include "exchange/measurementnode.h"
#include "exchange/parameternode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentisolationnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QFile>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each call without an id draws a new uuid, so two stations built from the same name still differ.
// A test that needs a station without a uuid has to pass QUuid() itself.
QSharedPointer<StationNode> station(const QString& name, const QUuid& id = QUuid::createUuid())
{
    StationRecord record;
    record.uuid = id;
    record.location = name;
    return QSharedPointer<StationNode>::create(record);
}

// The time is the only thing set on the otherwise default node. Passing QDateTime() gives a
// measurement without a valid time, which is enough where only ids and children are checked.
QSharedPointer<MeasurementNode> measurement(const QDateTime& createdAt)
{
    auto node = QSharedPointer<MeasurementNode>::create();
    MeasurementInfo info;
    info.createdAt = createdAt;
    node->setInfo(info);
    return node;
}

// Every report gets a uuid of its own, so reports made here do not displace each other in a map
// keyed by id.
QSharedPointer<ReportNode> report(const QDateTime& createdAt)
{
    ReportRecord record;
    record.uuid = QUuid::createUuid();
    record.createdAt = createdAt;
    return QSharedPointer<ReportNode>::create(record);
}

// The kind decides what the id stands for: callers pass RatingValue::Segment, TerminationA or
// TerminationB, and the same id may occur under more than one of them.
RatingValue rating(const QUuid& id, double value, int kind)
{
    RatingValue entry;
    entry.id = id;
    entry.value = value;
    entry.kind = kind;
    return entry;
}

// Starting at methodOffset() leaves out what the class inherits, such as QObject's destroyed().
// The names come in the order of the meta object, which is the order of declaration, so a place in
// this list equals the signal's index relative to the class as long as its signals precede its
// other methods.
QStringList signalNames(const QMetaObject& meta)
{
    QStringList names;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Signal)
            names.append(QString::fromLatin1(method.methodSignature()));
    }
    return names;
}

// The overrides do nothing, so whatever a test observes on such an object comes from
// DataExportSession. Without Q_OBJECT the class adds no meta object of its own and leaves the
// signal indexes alone.
class BareExportSession : public DataExportSession
{
public:
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

// The import counterpart: isValid() stays false and the rest is empty, so signals and paths seen
// in the tests are the work of DataImportSession.
class BareImportSession : public DataImportSession
{
public:
    bool isValid() override { return false; }
    void reset() override {}
    void createConfigurationWidget(QLayout*) override {}
    void release() override {}
};

} // namespace

// QtTest runs the private slots in the order of their declaration. Each builds its own nodes or
// sessions, so they can also be run singly; the query ids are the exception that outlives a slot,
// which is why they are compared relative to each other.
class TestExchangeNodes : public QObject
{
    Q_OBJECT

private slots:
    void stationsBelowSegmentsOnlyWhenRecursive();
    void singleSlotsWarnAndTheLastCounts();
    void stationFoundByUuidThenByLocation();
    void queryIdsRunOnAcrossTasks();
    void latestReportAndTimestamp();
    void ratingValues();
    void recordEquality();
    void rootKeepsTheLaterNodeOfOneUuid();
    void byIdMapsReachTheWholeTree();
    void displayNamesAndDebugText();
    void sessionSignalsKeepTheirIndexes();
    void sourcePathReportsOnlyChanges();
};

// The segment is added between the two stations, which shows that nodes of another type are passed
// over without disturbing the order of the matches. The third station hangs below the segment and
// may appear only in the recursive walk.
void TestExchangeNodes::stationsBelowSegmentsOnlyWhenRecursive()
{
    CableNode cable;
    const auto a = station("A");
    const auto b = station("B");
    cable.setStationA(a);
    SegmentRecord record;
    record.phase = 1;
    auto segment = QSharedPointer<SegmentNode>::create(record);
    const auto deep = station("deep");
    segment->addChild(deep);
    cable.addSegment(segment);
    cable.setStationB(b);

    QCOMPARE(cable.collectChildren<StationNode>(false), (QList<QSharedPointer<StationNode>>{a, b}));
    // Level by level: the cable's own stations first, then the one below the segment.
    QCOMPARE(cable.collectChildren<StationNode>(true),
             (QList<QSharedPointer<StationNode>>{a, b, deep}));
    // One segment sits directly below the cable, and the recursive walk must report it once
    // although it also descends into it.
    QCOMPARE(cable.collectChildren<SegmentNode>(true).size(), 1);
}

// Setting an occupied slot logs a warning but still adds the node: the getter returns the latest
// one while the earlier one stays among the children. Station ends behave differently, see
// stationFoundByUuidThenByLocation().
void TestExchangeNodes::singleSlotsWarnAndTheLastCounts()
{
    CableNode cable;
    const auto first = QSharedPointer<EvaluationNode>::create();
    const auto second = QSharedPointer<EvaluationNode>::create();
    QVERIFY(!cable.evaluation());
    cable.setEvaluation(first);
    // The expected message has to be announced before the call that logs it, and the test fails if
    // it never arrives. The text is compared exactly, including the two spaces after the colon.
    QTest::ignoreMessage(QtWarningMsg, "[CableNode]:  Already has a evaluation!");
    cable.setEvaluation(second);
    QCOMPARE(cable.evaluation(), second);
    // Both evaluations are still children; the second did not replace the first.
    QCOMPARE(cable.children().size(), 2);

    TaskNode task;
    task.setCable(QSharedPointer<CableNode>::create());
    task.setStation(station("S"));
    // This evaluation already hangs below the cable above. Nodes are held by shared pointers, so
    // one node can be a child of two parents.
    task.setEvaluation(first);
    const auto laterCable = QSharedPointer<CableNode>::create();
    const auto laterStation = station("T");
    QTest::ignoreMessage(QtWarningMsg, "[TaskNode]: Already has cable!");
    task.setCable(laterCable);
    QTest::ignoreMessage(QtWarningMsg, "[TaskNode]: Already has a station!");
    task.setStation(laterStation);
    QTest::ignoreMessage(QtWarningMsg, "[TaskNode]: Already has a evaluation!");
    task.setEvaluation(second);
    QCOMPARE(task.cable(), laterCable);
    QCOMPARE(task.station(), laterStation);
    QCOMPARE(task.evaluation(), second);
    // Three slots were each filled twice and nothing was removed, hence 3 * 2 = 6 children.
    QCOMPARE(task.children().size(), 6);
}

// An end of the cable keeps its first station: a second call for the same end warns and changes
// nothing, unlike the slots where the last node counts.
void TestExchangeNodes::stationFoundByUuidThenByLocation()
{
    CableNode cable;
    const auto first = station("North");
    cable.setStationA(first);
    // A pattern is used because only the start of the message and the name of the station already
    // in place matter here, not the text between them.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Station already set: .*North"));
    cable.setStationA(station("South"));
    QCOMPARE(cable.stationA(), first);
    // The refused station must not turn up at the other end either.
    QVERIFY(!cable.stationB());

    // Without a uuid the end is found by its location text.
    CableNode byName;
    // The null uuid is passed on purpose, since the helper would otherwise make one and the lookup
    // by location would not be reached.
    const auto unnamed = station("Quay", QUuid());
    byName.setStationB(unnamed);
    QCOMPARE(byName.stationB(), unnamed);
}

// Ids come from one counter shared by all tasks, so an id is unique across them and not just
// within its task. The test takes the first id as its base, because the counter's value depends on
// what ran before in the process.
void TestExchangeNodes::queryIdsRunOnAcrossTasks()
{
    TaskNode one;
    TaskNode two;
    const auto m1 = measurement(QDateTime());
    const int first = one.addMeasurement(m1);
    const int second = two.addMeasurement(measurement(QDateTime()));
    const int third = one.addMeasurement(QSharedPointer<MeasurementNode>());
    QVERIFY(first > 0);
    QCOMPARE(second, first + 1);
    QCOMPARE(third, first + 2);
    QCOMPARE(one.measurement(first), m1);
    // A null measurement has its id and entry, but is no child.
    QVERIFY(one.measurementIds().contains(third));
    // The lookup gives null here although the id is listed, so a caller that must tell an empty
    // entry from an unknown id has to ask measurementIds().
    QVERIFY(!one.measurement(third));
    QCOMPARE(one.children().size(), 1);
    // The id is valid in the other task, but each task answers only for its own measurements.
    QVERIFY(!one.measurement(second));
}

// The latest report is chosen by creation time, and on a tie the one added first is kept. The
// latest timestamp needs a measurement; a rating's time only takes part once there is one.
void TestExchangeNodes::latestReportAndTimestamp()
{
    const QDateTime noon(QDate(2026, 3, 4), QTime(12, 0), Qt::LocalTime);
    TaskNode task;
    QVERIFY(!task.latestReport());
    const auto early = report(noon.addDays(-1));
    const auto lateFirst = report(noon);
    const auto lateSecond = report(noon);
    task.addChild(early);
    task.addChild(lateFirst);
    task.addChild(lateSecond);
    // Two reports share the latest time. The first of them wins, so a later child must be strictly
    // newer to take over.
    QCOMPARE(task.latestReport(), lateFirst);

    // A rating alone gives no time.
    EvaluationRecord rated;
    // Two days after noon puts the rating behind every measurement added below, so it must decide
    // the result once a measurement is present.
    rated.measureTime = noon.addDays(2).toUTC();
    task.setEvaluation(QSharedPointer<EvaluationNode>::create(rated));
    QVERIFY(!task.latestTimestamp().isValid());

    // The measurement's clock reading counts as local time, whatever zone it carries.
    task.addMeasurement(measurement(QDateTime(noon.date(), noon.time(), Qt::UTC)));
    task.addMeasurement(measurement(noon.addSecs(-3600)));
    // The measurements lie on noon's day, the rating two days later, so the rating's time is
    // returned unchanged.
    QCOMPARE(task.latestTimestamp(), rated.measureTime);

    TaskNode unrated;
    unrated.addMeasurement(measurement(noon));
    QCOMPARE(unrated.latestTimestamp(), noon.toUTC());
    // QDateTime compares instants, so the comparison above would also pass for a local time. The
    // zone is therefore checked separately.
    QCOMPARE(unrated.latestTimestamp().timeSpec(), Qt::UTC);
}

// Values are stored per phase as a plain list in which an id may repeat. Reading gives -1.0 when
// nothing matches, and writing changes a matching entry or appends one, but never starts a phase.
void TestExchangeNodes::ratingValues()
{
    const QUuid seg = QUuid::createUuid();
    const QUuid end = QUuid::createUuid();
    EvaluationRecord record;
    // The same segment is entered twice, with 1.0 and 2.0, around a termination, so that the tests
    // can tell which entry is read and which is written.
    record.values.insert(0, {rating(seg, 1.0, RatingValue::Segment),
                             rating(end, 3.0, RatingValue::TerminationA),
                             rating(seg, 2.0, RatingValue::Segment)});
    EvaluationNode node(record);
    // The second entry's 2.0 is returned, not the 1.0 that stands first.
    QCOMPARE(node.segmentValue(0, seg), 2.0);
    QCOMPARE(node.segmentValue(1, seg), -1.0);
    QCOMPARE(node.segmentValue(0, QUuid::createUuid()), -1.0);
    QCOMPARE(node.terminationAValue(0), 3.0);
    QCOMPARE(node.terminationBValue(0), -1.0);
    // The raw lists keep the stored order, the repeated id and the termination, so ids and values
    // can be paired by position.
    QCOMPARE(node.segmentIds(0), (QList<QUuid>{seg, end, seg}));
    QCOMPARE(node.phaseValues(0), (QList<double>{1.0, 3.0, 2.0}));
    QVERIFY(node.segmentIds(2).isEmpty());

    // A phase without values takes none.
    node.setSegmentValue(1, seg, 5.0);
    node.setTerminationBValue(1, end, 5.0);
    QVERIFY(!node.record().values.contains(1));
    // The same id and kind is overwritten (the first match); a new kind is appended.
    node.setSegmentValue(0, seg, 7.0);
    node.setTerminationBValue(0, end, 4.0);
    // Starting from 1, 3, 2, the segment write turns the first entry into 7. The termination id
    // exists only as kind A, so writing kind B appends 4 instead of changing the 3.
    QCOMPARE(node.phaseValues(0), (QList<double>{7.0, 3.0, 2.0, 4.0}));
    QCOMPARE(node.terminationBValue(0), 4.0);
    node.setTerminationAValue(0, end, 6.0);
    QCOMPARE(node.terminationAValue(0), 6.0);
    // Writing end A again changed its 3 to 6 in place, so the list still has four entries.
    QCOMPARE(node.record().values.value(0).size(), 4);
}

// Equality of records ignores some fields by design of the operators. Code that must notice a
// changed length, comment or rating value can't rely on these comparisons.
void TestExchangeNodes::recordEquality()
{
    CableRecord a;
    a.uuid = QUuid::createUuid();
    a.number = "K1";
    a.comment = "one";
    a.length = 10;
    CableRecord b = a;
    b.uuid = QUuid::createUuid();
    b.comment = "two";
    b.length = 20;
    b.lastModified = QDateTime::currentDateTime();
    // Uuid, comment, length and modification time all differ, yet the records count as equal. A
    // different switchgear is enough to separate them.
    QVERIFY(a == b);
    b.switchgearB = QUuid::createUuid();
    QVERIFY(a != b);

    const QUuid seg = QUuid::createUuid();
    EvaluationRecord x;
    x.comment = "fine";
    x.values.insert(0, {rating(seg, 1.0, RatingValue::Segment)});
    EvaluationRecord y = x;
    y.taskID = QUuid::createUuid();
    // The containers are shared until written, so this write detaches the copy and leaves the
    // first record at 1.0.
    y.values[0][0].value = 9.0;
    QVERIFY(x == y);
    y.values[0][0].kind = RatingValue::TerminationA;
    QVERIFY(x != y);
}

// The root keeps an index by uuid beside its list of children. Appending a second cable with a
// known uuid redirects the index to the newer node, but the older one remains a child.
void TestExchangeNodes::rootKeepsTheLaterNodeOfOneUuid()
{
    DataExchangeNode root;
    QCOMPARE(root.state(), int(DataExchangeNode::NothingRead));
    CableRecord record;
    record.uuid = QUuid::createUuid();
    const auto first = QSharedPointer<CableNode>::create(record);
    const auto second = QSharedPointer<CableNode>::create(record);
    root.appendCable(first);
    root.appendCable(second);
    root.appendCable(QSharedPointer<CableNode>());
    root.appendTask(QSharedPointer<TaskNode>());
    QCOMPARE(root.cableIds(), QList<QUuid>{record.uuid});
    QCOMPARE(root.cable(record.uuid), second);
    // Both cables are counted and neither of the null nodes is, so children() and cableIds() may
    // differ in size.
    QCOMPARE(root.children().size(), 2);
    QVERIFY(root.taskIds().isEmpty());
    QVERIFY(!root.task(record.uuid));
}

// The by-id maps are built from everything below the node they are called on, at whatever depth.
// Here the isolation lies four levels down: root, cable, segment, description, isolation.
void TestExchangeNodes::byIdMapsReachTheWholeTree()
{
    DataExchangeNode root;
    CableRecord cableRecord;
    cableRecord.uuid = QUuid::createUuid();
    auto cable = QSharedPointer<CableNode>::create(cableRecord);
    // One uuid is given to a station below the cable and to another below the task, to force a
    // collision in the map.
    const QUuid shared = QUuid::createUuid();
    const auto stationA = station("A", shared);
    const auto stationB = station("B", shared);
    cable->setStationA(stationA);
    auto segment = QSharedPointer<SegmentNode>::create();
    SegmentDescriptionRecord description;
    description.uuid = QUuid::createUuid();
    auto descriptionNode = QSharedPointer<SegmentDescriptionNode>::create(description);
    const QUuid isolation = QUuid::createUuid();
    descriptionNode->addChild(QSharedPointer<SegmentIsolationNode>::create(isolation));
    segment->setSegmentDescription(descriptionNode);
    cable->addSegment(segment);
    root.appendCable(cable);
    TaskRecord taskRecord;
    taskRecord.uuid = QUuid::createUuid();
    auto task = QSharedPointer<TaskNode>::create(taskRecord);
    task->addChild(stationB);
    task->addChild(report(QDateTime::currentDateTime()));
    root.appendTask(task);

    QCOMPARE(root.cablesById().keys(), QList<QUuid>{cableRecord.uuid});
    QCOMPARE(root.tasksById().value(taskRecord.uuid), task);
    QCOMPARE(root.segmentDescriptionsById().value(description.uuid), descriptionNode);
    QCOMPARE(root.segmentIsolationsById().keys(), QList<QUuid>{isolation});
    QCOMPARE(root.reportsById().size(), 1);
    // Of two stations with one uuid the one found last (the task's, walked after the cable's)
    // wins.
    QCOMPARE(root.stationsById().size(), 1);
    QCOMPARE(root.stationsById().value(shared), stationB);
    // Called on the cable, the walk starts there, so the task, which is its sibling below the
    // root, is out of reach.
    QVERIFY(cable->tasksById().isEmpty());
}

void TestExchangeNodes::displayNamesAndDebugText()
{
    // The numbers 0 and 4 lie just outside the named types 1 to 3 and must give an empty name.
    const QStringList types{cableTypeName(0), cableTypeName(1), cableTypeName(2), cableTypeName(3),
                            cableTypeName(4)};
    QCOMPARE(types, (QStringList{"", "Single-core", "Three-core", "Three single-core", ""}));
    QCOMPARE((QStringList{segmentTypeName(0), segmentTypeName(1), segmentTypeName(2)}),
             (QStringList{"", "Cable", "Joint"}));

    ParameterInfo info;
    info.id = 7;
    info.name = "Gain";
    info.baseunit = "dB";
    const ParameterNode parameter(QUuid(), QUuid(), info, 2.5);
    QString text;
    // The temporary QDebug hands over its text at the latest when it is destroyed at the end of
    // this statement, so the string is complete on the next line. The trailing space expected
    // there is part of the output.
    QDebug(&text) << parameter;
    QCOMPARE(text, QString("ParameterNode [name=\"Gain\" id=7 value=\"2.5\" unit=\"dB\"] "));
}

// The full lists are compared, so inserting, removing, renaming or reordering a signal fails here.
// Such a change would shift the index of the signals after it.
void TestExchangeNodes::sessionSignalsKeepTheirIndexes()
{
    QCOMPARE(signalNames(DataExportSession::staticMetaObject),
             (QStringList{"configurationChanged()", "exportFinished(bool)", "exportCanceled()",
                          "exportProgressRangeChanged(int,int)", "exportProgressChanged(int)",
                          "exportError(QString)"}));
    QCOMPARE(signalNames(DataImportSession::staticMetaObject),
             (QStringList{
                 "configurationChanged()", "cableDataRequested(QUuid)", "cableDataAvailable(QUuid)",
                 "cableDataRequestFailed(QUuid)", "measurementDataRequestAccepted(int,int)",
                 "measurementDataRequestFailed(int,int)", "measurementDataRequestFinished(int,int)",
                 "channelDataAvailable(int,int,int)", "requestConfigurationValue(QString,QString)",
                 "changeConfigurationValue(QString,QString,QVariant)",
                 "configurationValueChanged(QString,QString,QVariant)", "sourcePathChanged()",
                 "measurementDataProgress(int,qlonglong,qlonglong)", "reportCopyFinished(QUuid)",
                 "reportCopyFailed(QUuid)"}));
    // The signals are the first methods of each class, so their index is their place above.
    const QMetaObject& meta = DataImportSession::staticMetaObject;
    // indexOfSignal() counts inherited methods too, so the offset is taken off. Counted from zero,
    // sourcePathChanged() is entry 11 of the list above.
    QCOMPARE(meta.indexOfSignal("sourcePathChanged()") - meta.methodOffset(), 11);

    BareExportSession exportSession;
    QVERIFY(qobject_cast<DataExchangeSession*>(&exportSession));
    QCOMPARE(exportSession.requiredSpace(), qint64(0));
    // The size is beyond the range of 32 bits, so a narrowing anywhere between setter and getter
    // would show.
    exportSession.setExportSize(123456789012);
    QCOMPARE(exportSession.requiredSpace(), qint64(123456789012));
}

// A new path raises both signals, the source first; setting the same path again raises none. The
// directory is only reported for a file that exists.
void TestExchangeNodes::sourcePathReportsOnlyChanges()
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/data.keld";
    // Opening for writing creates the empty file, and the temporary QFile closes it again at once.
    QFile(file).open(QIODevice::WriteOnly);
    BareImportSession session;
    QVERIFY(qobject_cast<DataExchangeSession*>(&session));
    QStringList order;
    connect(&session, &DataImportSession::sourcePathChanged, [&] { order << "source"; });
    connect(&session, &DataImportSession::configurationChanged, [&] { order << "configuration"; });
    QVERIFY(session.sourceDirectory().isEmpty());

    session.setSourcePath(file);
    QCOMPARE(order, (QStringList{"source", "configuration"}));
    // The expected path goes through QFileInfo as well, so that both sides have the same absolute
    // form.
    QCOMPARE(session.sourceDirectory(), QFileInfo(dir.path()).absoluteFilePath());
    session.setSourcePath(file);
    QCOMPARE(order.size(), 2);
    session.setSourcePath(dir.path() + "/missing.keld");
    QCOMPARE(order.size(), 4);
    // The folder itself still exists; the missing file alone makes the result empty. The two
    // signals came nevertheless, since the path did change.
    QVERIFY(session.sourceDirectory().isEmpty());
    // A plugin that keeps nothing of what the program knows takes it without complaint.
    session.addKnownCable("K1", "Town", "Owner", QUuid::createUuid());
    session.setKnownSegmentDescriptionNames({"NA2XS(F)2Y"});
}

// Runs with a QCoreApplication only, so no display is needed. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestExchangeNodes)
#include "tst_exchangenodes.moc"
