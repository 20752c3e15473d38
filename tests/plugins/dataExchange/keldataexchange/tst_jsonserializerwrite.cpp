// Writing "data.keld": the frame (members in key order, four-space indents, no byte-order mark),
// which members are left out, the letter case of each UUID member, the phase order of ratings,
// incomplete task nodes, and a write that fails part-way leaving the earlier document whole.

#include "keldtesthelpers.h"

#include "jsonserializer.h"

#include "exchange/cablenode.h"
#include "exchange/dataexchangenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/measurementnode.h"
#include "exchange/reportnode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"
#include "exchange/stationnode.h"
#include "exchange/tasknode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// An unopenable file and an empty one both give an empty array, so the tests check the result of
// the write before they look at the bytes.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Text that does not parse gives an empty object, so a malformed document shows up in the tests as
// missing members and not as a parse error.
QJsonObject written(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// One cable of two phases with a shared description, its stations, a rating over phases 2 and
// 10, and a task on it with a measurement, a report given twice, devices and levels.
struct Tree
{
    DataExchangeNode root;
    // The identities are random for each Tree, so expected values have to be built from these
    // fields and cannot be written out as constants.
    QUuid cable = QUuid::createUuid();
    QUuid task = QUuid::createUuid();
    QUuid report = QUuid::createUuid();
    QUuid measurement = QUuid::createUuid();
    QUuid device = QUuid::createUuid();

    Tree()
    {
        CableRecord cableRecord;
        cableRecord.uuid = cable;
        cableRecord.number = "K 1";
        cableRecord.cableType = 2;
        cableRecord.length = 512;
        cableRecord.installationDate = QDate(2001, 2, 3);
        auto cableNode = QSharedPointer<CableNode>::create(cableRecord);
        StationRecord a;
        a.uuid = QUuid::createUuid();
        a.location = "North";
        // Only station A is set. membersAndLetterCase() relies on this to see "stationAId" present
        // and "stationBId" left out.
        cableNode->setStationA(QSharedPointer<StationNode>::create(a));
        SegmentDescriptionRecord description;
        description.uuid = QUuid::createUuid();
        description.name = "NA2XS2Y";
        // Both segments get this same node, so two segments must still lead to one element in
        // "segmentDescriptions".
        auto descriptionNode = QSharedPointer<SegmentDescriptionNode>::create(description);
        for (int phase : {0, 1}) {
            SegmentRecord segment;
            segment.uuid = QUuid::createUuid();
            segment.phase = phase;
            segment.length = 100;
            auto segmentNode = QSharedPointer<SegmentNode>::create(segment);
            segmentNode->setSegmentDescription(descriptionNode);
            cableNode->addSegment(segmentNode);
        }
        EvaluationRecord rating;
        RatingValue value;
        value.id = QUuid::createUuid();
        value.value = 2.5;
        value.kind = RatingValue::TerminationA;
        // Phases 2 and 10 are chosen because their two orders differ: as numbers 2 comes before
        // 10, as text "10" comes before "2".
        rating.values.insert(2, {value});
        rating.values.insert(10, {value});
        cableNode->setEvaluation(QSharedPointer<EvaluationNode>::create(rating));
        root.appendCable(cableNode);

        TaskRecord taskRecord;
        taskRecord.uuid = task;
        taskRecord.deviceUuids = {device};
        taskRecord.sensitivityLevels.insert(2, 5);
        taskRecord.sensitivityLevels.insert(10, 7);
        auto taskNode = QSharedPointer<TaskNode>::create(taskRecord);
        taskNode->setCable(cableNode);
        taskNode->setStation(cableNode->stationA());
        ReportRecord reportRecord;
        reportRecord.uuid = report;
        reportRecord.taskUuids = {task};
        // The two nodes are separate objects holding the same record. The document must list the
        // report once under "reports", while the task's "reportUuids" keeps both entries.
        taskNode->addChild(QSharedPointer<ReportNode>::create(reportRecord));
        taskNode->addChild(QSharedPointer<ReportNode>::create(reportRecord));
        auto measurementNode = QSharedPointer<MeasurementNode>::create();
        MeasurementInfo info;
        info.uuid = measurement;
        // Only the identity and the semantic are filled in, and the test expects exactly these two
        // keys in the written measurement.
        info.semantic = 7;
        measurementNode->setInfo(info);
        taskNode->addMeasurement(measurementNode);
        root.appendTask(taskNode);
    }
};

} // namespace

class TestJsonSerializerWrite : public QObject
{
    Q_OBJECT

private slots:
    void emptyTreeGivesTheFrameOnly();
    void membersAndLetterCase();
    void cableWithoutPhasesAndIncompleteTask();
    void missingFolderIsNamed();
    void failedWriteKeepsTheEarlierDocument();
};

void TestJsonSerializerWrite::emptyTreeGivesTheFrameOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.keld");
    DataExchangeNode empty;
    QVERIFY(JsonSerializer().write(path, empty));
    QCOMPARE(KeldTest::deviationsOf(path), QString());
    const QByteArray bytes = readAll(path);
    // The byte-order mark and the indents are checked on the raw bytes, since a parsed document no
    // longer shows either.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    const QJsonObject root = written(path);
    // QJsonObject returns its keys sorted whatever their order in the file, so this proves only
    // which members exist. Their order is proved by the lines compared below.
    QCOMPARE(root.keys(), (QStringList{"app", "version", "versionMinor"}));
    QCOMPARE(root.value("version").toInt(), 4);
    QCOMPARE(root.value("versionMinor").toInt(), 2);
    // Indented by four spaces, members in key order, integers without a fraction.
    const QList<QByteArray> lines = bytes.trimmed().split('\n');
    // The five lines are the opening brace, three members and the closing brace. Without trimmed()
    // a line break at the end would count as a sixth, empty line.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(1).startsWith("    \"app\": "));
    QCOMPARE(lines.at(2), QByteArray("    \"version\": 4,"));
    QCOMPARE(lines.at(3), QByteArray("    \"versionMinor\": 2"));
}

void TestJsonSerializerWrite::membersAndLetterCase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.keld");
    Tree tree;
    QVERIFY(JsonSerializer().write(path, tree.root));
    QCOMPARE(KeldTest::deviationsOf(path), QString());
    const QJsonObject root = written(path);
    QCOMPARE(root.keys(), (QStringList{"app", "cables", "reports", "segmentDescriptions",
                                       "stations", "tasks", "version", "versionMinor"}));
    QCOMPARE(root.value("segmentDescriptions").toArray().size(), 1);
    // Two report nodes of one identity give one element.
    QCOMPARE(root.value("reports").toArray().size(), 1);
    const QJsonObject report = root.value("reports").toArray().first().toObject();
    // QUuid::toString() gives lower-case digits in braces, so toUpper() marks the members expected
    // in upper case. The report's own "uuid" is one, while the task it refers to stays in lower
    // case.
    QCOMPARE(report.value("uuid").toString(), tree.report.toString().toUpper());
    QCOMPARE(report.value("taskUuid").toArray().first().toString(), tree.task.toString());

    const QJsonObject cable = root.value("cables").toArray().first().toObject();
    QCOMPARE(cable.value("id").toString(), tree.cable.toString());
    // The single cableType value 2 of the record appears twice in the document, as a text here and
    // as a number in "cableTypeId".
    QCOMPARE(cable.value("cableType").toString(), QString("Three-core"));
    QCOMPARE(cable.value("cableTypeId").toInt(), 2);
    QCOMPARE(cable.value("installationDate").toString(), QString("2001-02-03"));
    // Tree sets no termination, yet the null identity is expected as text, unlike the unset
    // station B, whose member is absent.
    QCOMPARE(cable.value("terminationIdA").toString(), QUuid().toString());
    QVERIFY(cable.contains("stationAId") && !cable.contains("stationBId"));
    QVERIFY(!cable.contains("comment") && !cable.contains("operationVoltage"));
    QCOMPARE(cable.value("phases").toArray().size(), 2);
    const QJsonObject segment = cable.value("phases")
                                    .toArray()
                                    .first()
                                    .toObject()
                                    .value("segments")
                                    .toArray()
                                    .first()
                                    .toObject();
    QCOMPARE(segment.keys(),
             (QStringList{"isJoint", "length", "segmentDescriptionId", "segmentId"}));
    // Rating phases in the order of their text: "10" before "2".
    const QByteArray bytes = readAll(path);
    // The order is read from the raw bytes because a parsed QJsonObject sorts its keys itself. The
    // opening bracket in the search text keeps the task's sensitivity levels out, as their "10"
    // and "2" are followed by plain numbers.
    QVERIFY(bytes.indexOf("\"10\": [") < bytes.indexOf("\"2\": ["));
    QVERIFY(bytes.contains("\"TermA-{"));

    const QJsonObject task = root.value("tasks").toArray().first().toObject();
    // The letter case changes within one task: its own identity, its devices and its reports are
    // in upper case, while "cableId" is in lower case.
    QCOMPARE(task.value("uuid").toString(), tree.task.toString().toUpper());
    QCOMPARE(task.value("cableId").toString(), tree.cable.toString());
    QCOMPARE(task.value("deviceUuids").toArray().first().toString(),
             tree.device.toString().toUpper());
    QCOMPARE(task.value("reportUuids").toArray(),
             (QJsonArray{tree.report.toString().toUpper(), tree.report.toString().toUpper()}));
    // Objects compare by content, so the order in which 2 and 10 are listed here does not matter.
    QCOMPARE(task.value("sensitivityLevels").toObject(), (QJsonObject{{"2", 5}, {"10", 7}}));
    // The device members are always there, empty or not.
    QCOMPARE(task.value("calibrationDate").toString(), QString());
    QVERIFY(task.contains("softwareVersion") && task.contains("serialNumber"));
    const QJsonObject measurement = task.value("measurements").toArray().first().toObject();
    QCOMPARE(measurement.keys(), (QStringList{"semantic", "uuid"}));
    QCOMPARE(measurement.value("uuid").toString(), tree.measurement.toString().toUpper());
}

void TestJsonSerializerWrite::cableWithoutPhasesAndIncompleteTask()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.keld");
    DataExchangeNode root;
    CableRecord cableRecord;
    cableRecord.uuid = QUuid::createUuid();
    cableRecord.number = "no phases";
    // This cable has no segments and therefore no phases. It is the only cable, so the whole
    // "cables" member has to be missing afterwards.
    root.appendCable(QSharedPointer<CableNode>::create(cableRecord));
    TaskRecord taskRecord;
    taskRecord.uuid = QUuid::createUuid();
    root.appendTask(QSharedPointer<TaskNode>::create(taskRecord));
    // The expected message must be announced before the write. QtTest also fails the test if the
    // message never comes, so this line checks the warning as well as silencing it. The write
    // itself still succeeds.
    QTest::ignoreMessage(QtWarningMsg, "[JsonSerializer]:  Nodestructure incomplete.");
    QVERIFY(JsonSerializer().write(path, root));
    QCOMPARE(KeldTest::deviationsOf(path), QString());
    // The local variable hides the function of the same name from its own initializer onwards, so
    // the call needs the leading "::".
    const QJsonObject written = ::written(path);
    QVERIFY(!written.contains("cables"));
    const QJsonObject task = written.value("tasks").toArray().first().toObject();
    // A task without cable or station keeps both members and holds the null identity in them.
    QCOMPARE(task.value("cableId").toString(), QString("{00000000-0000-0000-0000-000000000000}"));
    QCOMPARE(task.value("stationId").toString(), QString("{00000000-0000-0000-0000-000000000000}"));
}

void TestJsonSerializerWrite::missingFolderIsNamed()
{
    QTemporaryDir dir;
    DataExchangeNode root;
    // The pattern fixes only the prefix and asks for at least one character after it, because the
    // rest of the text may differ between systems.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\\[JsonSerializer\\]:  .+"));
    QVERIFY(!JsonSerializer().write(dir.filePath("missing/data.keld"), root));
    QVERIFY(!QFile::exists(dir.filePath("missing/data.keld")));
}

void TestJsonSerializerWrite::failedWriteKeepsTheEarlierDocument()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.keld");
    DataExchangeNode small;
    // The empty tree gives a small, complete document, whose bytes are the reference for the
    // comparison after the failed write.
    QVERIFY(JsonSerializer().write(path, small));
    const QByteArray earlier = readAll(path);

    // A station picture far larger than the file size the process may write, as on a full stick.
    DataExchangeNode large;
    CableRecord cableRecord;
    cableRecord.uuid = QUuid::createUuid();
    auto cable = QSharedPointer<CableNode>::create(cableRecord);
    StationRecord station;
    station.uuid = QUuid::createUuid();
    // 256 * 1024 gives 262144 characters, four times the limit of 65536 bytes set below, so the
    // document cannot fit.
    station.imageData = QString(256 * 1024, QLatin1Char('A'));
    cable->setStationA(QSharedPointer<StationNode>::create(station));
    // A cable without phases is left out of the document, as the test above shows, so this one is
    // given a segment.
    cable->addSegment(QSharedPointer<SegmentNode>::create());
    large.appendCable(cable);

    struct rlimit before;
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write call fails with an error that the serializer can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    limited.rlim_cur = 64 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^\\[JsonSerializer\\]:  .+"));
    // The result is kept and checked later, because a failing QVERIFY returns at once and would
    // leave the limit and the signal setting in force for the rest of the process.
    const bool result = JsonSerializer().write(path, large);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);
    QVERIFY(!result);
    QCOMPARE(readAll(path), earlier);
    // No temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"data.keld"});
}

QTEST_GUILESS_MAIN(TestJsonSerializerWrite)
#include "tst_jsonserializerwrite.moc"
