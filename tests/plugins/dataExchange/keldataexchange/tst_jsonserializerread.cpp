// Reading "data.keld": every fixture of the reference script reads into the tree the script
// itself reads; a written tree reads back; the identities of version-2 documents, the program's
// known entities, name translations, ratings, levels, the measurement groups and the read tables
// of a session that changes its document.

#include "keldtesthelpers.h"

#include "jsonserializer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace KeldTest;

namespace {

// Returns true only when bytes were handed over. The file closes as the function ends, which
// flushes it before the caller starts reading.
bool writeDocument(const QString& path, const QJsonObject& root)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(root).toJson()) > 0;
}

// Holds only the identity and the location; the tests here need no more of a station to link a
// cable to it.
QJsonObject station(const QUuid& id, const QString& location)
{
    return {{"id", id.toString()}, {"location", location}};
}

// A small cable with one phase that has no segments. A test that needs segments replaces the
// "phases" member of the returned object.
QJsonObject cable(const QUuid& id, const QUuid& a, const QUuid& b, const QString& number)
{
    return {{"id", id.toString()},
            {"stationAId", a.toString()},
            {"stationBId", b.toString()},
            {"number", number},
            {"cableType", "Single-core"},
            {"phases", QJsonArray{QJsonObject{{"id", 0}, {"segments", QJsonArray{}}}}}};
}

// The task's own identity is written in upper case and the cable's as QUuid prints it, so reading
// must match identities by value and not by their text.
QJsonObject task(const QUuid& id, const QUuid& cableId, const QString& path)
{
    return {{"uuid", id.toString().toUpper()}, {"cableId", cableId.toString()}, {"path", path}};
}

// The first line where two summaries part, with the lines around it.
QString firstDifference(const QStringList& actual, const QStringList& expected)
{
    const int common = int(qMin(actual.size(), expected.size()));
    int at = 0;
    while (at < common && actual.at(at) == expected.at(at))
        ++at;
    if (at == common && actual.size() == expected.size())
        return QString();
    // The two texts are put in by one call on purpose. With chained calls, a "%3" inside the line
    // that was read would be taken for a placeholder.
    return QStringLiteral("line %1\n  read:      %2\n  reference: %3")
        .arg(at + 1)
        .arg(actual.value(at, "(end)"), expected.value(at, "(end)"));
}

} // namespace

// The script writes the fixtures once in initTestCase, and several tests then read them by their
// position in m_documents. Other tests build small documents of their own in a temporary folder.
// Where both facets are read, the cable facet comes first with the same serializer and root,
// because tasks are linked to cables that have already been read. Each test makes its own
// serializer, since a serializer keeps tables of identities from one read to the next.
class TestJsonSerializerRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fixturesReadAsTheReferenceReads_data();
    void fixturesReadAsTheReferenceReads();
    void writtenTreeReadsBack();
    void version2Identities();
    void knownEntitiesKeepTheProgramsIdentity();
    void clearedTablesStartAfresh();
    void translatedNamesReadAsDefaultNames();
    void ratings_data();
    void ratings();
    void sensitivityLevelsPerVersion_data();
    void sensitivityLevelsPerVersion();
    void measurementsNeedBothGroups_data();
    void measurementsNeedBothGroups();

private:
    // Has to live as long as the test object, because m_documents holds paths into it. The folder
    // is deleted together with the object.
    QTemporaryDir m_fixtures;
    // Pairs of name and path in the order the script printed them. The order matters: index 0 is
    // used as the version-2 document and index 4 as the 4.2 one.
    QList<QPair<QString, QString>> m_documents;
};

// Fills m_documents before any data slot runs. If a check fails here, Qt Test runs none of the
// other tests, so they can count on the list being complete.
void TestJsonSerializerRead::initTestCase()
{
    QVERIFY(m_fixtures.isValid());
    const ScriptRun run = runScript({"write", m_fixtures.path()});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    for (const QString& line : run.output.split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(' ');
        // Each line is a name and a path with one space between. A space within the temporary path
        // would give three parts and stop here, before a wrong path is stored.
        QCOMPARE(parts.size(), 2);
        m_documents.append({parts.first(), parts.last()});
    }
    // A script that succeeds but prints too little would otherwise leave the fixture test with few
    // rows or none, and the fixed positions used later could be missing.
    QVERIFY(m_documents.size() >= 12);
}

void TestJsonSerializerRead::fixturesReadAsTheReferenceReads_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<int>("facet");
    // Each document gives two rows, one for facet 0 and one for facet 1, so a failure names both
    // the document and the facet. Facets 2 and 3 are tried on a single document below.
    for (const auto& document : qAsConst(m_documents)) {
        for (int facet : {0, 1})
            QTest::newRow(qPrintable(QStringLiteral("%1 facet %2").arg(document.first).arg(facet)))
                << document.second << facet;
    }
    QTest::newRow("v4.2 facet 2") << m_documents.value(4).second << 2;
    QTest::newRow("v4.2 facet 3") << m_documents.value(4).second << 3;
}

// The same document and facet go to the script and to the serializer. Both results are brought to
// lists of lines, and the first line that differs is reported, which says more than comparing two
// long lists as a whole.
void TestJsonSerializerRead::fixturesReadAsTheReferenceReads()
{
    QFETCH(QString, document);
    QFETCH(int, facet);
    const ScriptRun run = runScript({"read", document, QString::number(facet)});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.errors));
    const QStringList expected = comparedLines(run.output);

    // Serializer and root are new for each row, so no identities or nodes from another document
    // can take part in the result.
    JsonSerializer serializer(QString{});
    DataExchangeNode root;
    // The reference lines are needed first, because the identities taken from them decide how the
    // lines read here are labelled.
    const QStringList actual =
        labelled(readSummary(serializer, root, document, facet), literalUuids(expected));
    const QString difference = firstDifference(actual, expected);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// Writes a filled tree, checks the file by itself, then reads it into an empty root and compares
// record by record. Checking the file before reading keeps a writer's error apart from a reader's:
// two matching errors on both sides could otherwise cancel out.
void TestJsonSerializerRead::writtenTreeReadsBack()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("data.keld");
    RichTree tree;
    // The folders for the tree are made before the file is written next to them.
    QVERIFY(tree.makeFolders(dir.path()));
    QVERIFY(JsonSerializer().write(path, tree.root));
    const QString deviations = deviationsOf(path);
    QVERIFY2(deviations.isEmpty(), qPrintable(deviations));

    JsonSerializer serializer(QString{});
    DataExchangeNode read;
    // Both facets go into the same root through the same serializer, cables first, so that the
    // tasks find the cables they name.
    QVERIFY(serializer.read(path, read, JsonSerializer::CableFacet));
    QVERIFY(serializer.read(path, read, JsonSerializer::TaskFacet));
    QCOMPARE(read.state(), int(DataExchangeNode::Read));
    QCOMPARE(read.cableIds().size(), 2);
    QCOMPARE(read.taskIds().size(), 2);

    // Date-times are stored without seconds, so the original is cut to the minute before
    // comparing: 12:05:59 is expected back as 12:05:00.
    const auto minutes = [](const QDateTime& time) {
        return QDateTime(time.date(), QTime(time.time().hour(), time.time().minute()));
    };
    for (const QUuid& id : tree.cables) {
        const QSharedPointer<CableNode> original = tree.root.cable(id);
        const QSharedPointer<CableNode> back = read.cable(id);
        QVERIFY(back);
        // A copy is changed, not the tree's own record, to hold what the reader should deliver:
        // version 4, the version of the document it came from, and a time without seconds.
        CableRecord expected = original->record();
        expected.fileVersion = 4;
        expected.lastModified = minutes(expected.lastModified);
        const CableRecord& r = back->record();
        QCOMPARE(r.fileVersion, expected.fileVersion);
        QCOMPARE(r.number, expected.number);
        QCOMPARE(r.location, expected.location);
        QCOMPARE(r.comment, expected.comment);
        QCOMPARE(r.owner, expected.owner);
        QCOMPARE(r.terminationA, expected.terminationA);
        QCOMPARE(r.terminationB, expected.terminationB);
        QCOMPARE(r.switchgearA, expected.switchgearA);
        QCOMPARE(r.switchgearB, expected.switchgearB);
        QCOMPARE(r.cableType, expected.cableType);
        QCOMPARE(r.operationVoltage, expected.operationVoltage);
        QCOMPARE(r.length, expected.length);
        QCOMPARE(r.importance, expected.importance);
        QCOMPARE(r.installationDate, expected.installationDate);
        QCOMPARE(r.lastModified, expected.lastModified);
        QCOMPARE(back->stationA()->record().description,
                 original->stationA()->record().description);
        QCOMPARE(back->stationA()->record().imageData, original->stationA()->record().imageData);
        QCOMPARE(back->stationB()->uuid(), original->stationB()->uuid());
        for (int phase : {0, 1, 2}) {
            const auto segments = back->segments(phase);
            const auto originals = original->segments(phase);
            // The sizes must agree before the loop, which uses one index for both lists.
            QCOMPARE(segments.size(), originals.size());
            for (int s = 0; s < segments.size(); ++s) {
                const SegmentRecord& a = segments.at(s)->record();
                const SegmentRecord& b = originals.at(s)->record();
                QCOMPARE(a.uuid, b.uuid);
                QCOMPARE(a.length, b.length);
                QCOMPARE(a.isJoint, b.isJoint);
                QCOMPARE(a.installationDate, b.installationDate);
                // The reader names a segment by its description's identity.
                const auto description = segments.at(s)->segmentDescription();
                QCOMPARE(description->uuid(), originals.at(s)->segmentDescription()->uuid());
                // The written descriptional text is not expected back. The expected value is
                // therefore taken from the description that was read and not from the original
                // segment.
                QCOMPARE(a.descriptionalText, description->uuid().toString());
                QCOMPARE(description->record().name,
                         originals.at(s)->segmentDescription()->record().name);
                QCOMPARE(description->record().velocity,
                         originals.at(s)->segmentDescription()->record().velocity);
                QCOMPARE(description->record().isolationUuid,
                         originals.at(s)->segmentDescription()->record().isolationUuid);
            }
        }
        const EvaluationRecord& rating = back->evaluation()->record();
        const EvaluationRecord& originalRating = original->evaluation()->record();
        QVERIFY(rating == originalRating);
        // These two members are compared separately as well, so the test does not depend on
        // whether the record's comparison operator covers them.
        QCOMPARE(rating.cableID, originalRating.cableID);
        QCOMPARE(rating.measureTime, originalRating.measureTime);
        for (int phase : {0, 1, 2})
            QCOMPARE(back->evaluation()->phaseValues(phase),
                     original->evaluation()->phaseValues(phase));
    }
    // The shared station and description are one node again.
    QCOMPARE(read.cable(tree.cables.first())->stationA(),
             read.cable(tree.cables.last())->stationA());
    QCOMPARE(read.segmentDescriptionsById().size(), 2);

    for (const QUuid& id : tree.tasks) {
        const QSharedPointer<TaskNode> original = tree.root.task(id);
        const QSharedPointer<TaskNode> back = read.task(id);
        QVERIFY(back);
        const TaskRecord& a = back->record();
        const TaskRecord& b = original->record();
        // The creation time goes through the same minute form, so only the original side has to be
        // cut.
        QCOMPARE(a.createdAt, minutes(b.createdAt));
        QCOMPARE(a.tester, b.tester);
        QCOMPARE(a.path, b.path);
        QCOMPARE(a.comment, b.comment);
        QCOMPARE(a.recommendation, b.recommendation);
        QCOMPARE(a.deviceUuids, b.deviceUuids);
        QCOMPARE(a.sensitivityLevels, b.sensitivityLevels);
        QCOMPARE(a.softwareVersion, b.softwareVersion);
        QCOMPARE(a.systemType, b.systemType);
        QCOMPARE(a.serialNumber, b.serialNumber);
        QCOMPARE(a.calibrationDate, b.calibrationDate);
        QCOMPARE(back->cable()->uuid(), original->cable()->uuid());
        QCOMPARE(back->station()->uuid(), original->station()->uuid());
        QCOMPARE(back->latestReport()->uuid(), tree.report);
        // The report lists the tasks in the order of the tree, and each of the two tasks must lead
        // to this same report.
        QCOMPARE(back->latestReport()->record().taskUuids, tree.tasks);
        QCOMPARE(back->latestReport()->record().filePath, QString("Task_1/Report.pdf"));
        QCOMPARE(back->evaluation()->record().oldCable, 1);
        QCOMPARE(back->evaluation()->record().taskID, id);
        const auto measurements = back->collectChildren<MeasurementNode>(false);
        const auto originals = original->collectChildren<MeasurementNode>(false);
        // Measurements are compared by position, so both their number and their order have to
        // survive the round trip.
        QCOMPARE(measurements.size(), originals.size());
        for (int m = 0; m < measurements.size(); ++m) {
            QCOMPARE(measurements.at(m)->uuid(), originals.at(m)->uuid());
            QCOMPARE(measurements.at(m)->path(), originals.at(m)->path());
            QCOMPARE(measurements.at(m)->semantic(), originals.at(m)->semantic());
            QCOMPARE(measurements.at(m)->creationTime(), originals.at(m)->creationTime());
        }
    }
    // As with the station, this compares the nodes and not just their identities: both tasks must
    // hold one report node.
    QCOMPARE(read.task(tree.tasks.first())->latestReport(),
             read.task(tree.tasks.last())->latestReport());
}

// Version-2 documents get new identities while they are read, so the test finds cables by number
// and descriptions by name. It then follows the new identities: the same for a segment in three
// phases, the same for descriptions sharing an insulation number, carried from the cable facet to
// the task facet, and different in another serializer.
void TestJsonSerializerRead::version2Identities()
{
    const QString document = m_documents.value(0).second;
    // Guards the fixed position. If the script's order changed, the checks below would fail on
    // another document with misleading messages.
    QVERIFY(document.endsWith("v2/data.keld"));
    JsonSerializer serializer(QString{});
    DataExchangeNode root;
    QVERIFY(serializer.read(document, root, JsonSerializer::CableFacet));
    QVERIFY(serializer.read(document, root, JsonSerializer::TaskFacet));
    QHash<QString, QSharedPointer<CableNode>> byNumber;
    for (const auto& cable : root.collectChildren<CableNode>(false))
        byNumber.insert(cable->record().number, cable);

    // A single-core cable lies in phase 0 whatever its phase says.
    QCOMPARE(byNumber.value("K1")->phases(), QList<int>{0});
    // The all-phases marker puts each segment into the three phases under one identity.
    const QSharedPointer<CableNode> spread = byNumber.value("K2");
    QCOMPARE(spread->segments(0).size(), 7);
    for (int phase : {1, 2}) {
        QCOMPARE(spread->segments(phase).size(), 7);
        // The seven segments are compared position by position with those of phase 0, so their
        // order must be the same in all three phases too.
        for (int s = 0; s < 7; ++s)
            QCOMPARE(spread->segments(phase).at(s)->record().uuid,
                     spread->segments(0).at(s)->record().uuid);
    }
    // Old switchgear and termination identities of either letter case are replaced.
    const StationRecord& north = byNumber.value("K1")->stationA()->record();
    // The expected identities are the replacements and not the ones in the document; the same
    // holds for the termination and the insulation below.
    QCOMPARE(north.switchgearUuid, QUuid("{210d4c62-6512-474f-be59-9a36faf651ad}"));
    QCOMPARE(north.terminationUuid, QUuid("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}"));
    QCOMPARE(byNumber.value("K1")->record().terminationB,
             QUuid("{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}"));
    // Insulations: an old identity replaced, a number without a built-in identity shared by
    // every description that names it.
    const auto descriptionNamed = [&](const QString& name) {
        for (const auto& description : root.segmentDescriptionsById())
            if (description->record().name == name)
                return description->record();
        return SegmentDescriptionRecord();
    };
    QCOMPARE(descriptionNamed("XLPE single").isolationUuid,
             QUuid("{9e942235-9d3b-4baa-8e84-bab5d8311e59}"));
    // Needed before the comparison that follows: two names that were not found would both give
    // default records, and those would compare equal.
    QVERIFY(!descriptionNamed("Unlisted A").isolationUuid.isNull());
    QCOMPARE(descriptionNamed("Unlisted A").isolationUuid,
             descriptionNamed("Unlisted B").isolationUuid);

    // The task facet links to the cable facet's identities; a second serializer makes new ones.
    const QUuid k2 = spread->uuid();
    // One task that leads to K2 is enough, since not every task has to have a cable. This works
    // only because both facets were read by the same serializer.
    bool linked = false;
    for (const auto& task : root.collectChildren<TaskNode>(false))
        linked = linked || (task->cable() && task->cable()->uuid() == k2);
    QVERIFY(linked);
    JsonSerializer other(QString{});
    DataExchangeNode again;
    QVERIFY(other.read(document, again, JsonSerializer::CableFacet));
    for (const auto& cable : again.collectChildren<CableNode>(false)) {
        if (cable->record().number == "K2")
            QVERIFY(cable->uuid() != k2);
    }
    // Unknown and Mixed are never replaced.
    QUuid unknown("{43186217-0E5C-47C8-B00A-C4B186CA2CDA}");
    QCOMPARE(serializer.convertIntToUuid("segmentIsolation", 0, unknown),
             QUuid("{43186217-0E5C-47C8-B00A-C4B186CA2CDA}"));
    // Starts out null, so the identity returned can only have come from the number 6.
    QUuid mixed;
    QCOMPARE(serializer.convertIntToUuid("segmentIsolation", 6, mixed),
             QUuid("{74922196-D604-4B23-9ABE-35244B4F2E4A}"));
}

// Entities that the program already has are registered under the values that describe them. When
// the document holds one with the same values, the node is created under the program's identity,
// so the import meets the existing entity and does not add a second one.
void TestJsonSerializerRead::knownEntitiesKeepTheProgramsIdentity()
{
    const QString document = m_documents.value(0).second;
    const QUuid programCable = QUuid::createUuid();
    const QUuid programStation = QUuid::createUuid();
    const QUuid programDescription = QUuid::createUuid();
    JsonSerializer serializer(QString{});
    // Registering has to come before reading, because identities are settled while the document is
    // read.
    serializer.addKnownCable("K2", "Town", "", programCable);
    serializer.addKnownStation("North", "Yard", programStation);
    serializer.addKnownSegmentDescription(
        "PILC belted", 80.5, QUuid("{5bd7187b-a313-44df-a2de-e7003fe33e7d}"), programDescription);
    // All three values together form the key: name, velocity and insulation. The lookup must find
    // what was registered before the document plays any part.
    QCOMPARE(serializer.knownSegmentDescription("PILC belted", 80.5,
                                                QUuid("{5bd7187b-a313-44df-a2de-e7003fe33e7d}")),
             programDescription);
    DataExchangeNode root;
    QVERIFY(serializer.read(document, root, JsonSerializer::CableFacet));
    // Found under the program's identity, then checked by its number, so that a node merely
    // created under that identity would not pass.
    QVERIFY(root.cable(programCable));
    QCOMPARE(root.cable(programCable)->record().number, QString("K2"));
    QCOMPARE(root.stationsById().value(programStation)->record().location, QString("North"));
    QCOMPARE(root.segmentDescriptionsById().value(programDescription)->record().name,
             QString("PILC belted"));
    // The velocity text has at most six significant digits.
    serializer.addKnownSegmentDescription("Fast", 170000000.0, QUuid(), programDescription);
    QCOMPARE(serializer.knownSegmentDescription("Fast", 1.7e8, QUuid()), programDescription);
    // At six digits 170000000 is 1.7e+08 and 170001000 is 1.70001e+08, so the two stay apart. A
    // difference of 100 would vanish in the rounding. An unknown key gives a null identity.
    QVERIFY(serializer.knownSegmentDescription("Fast", 1.7e8 + 1e3, QUuid()).isNull());
}

// One serializer reads document A, is cleared and then reads document B, which has a task naming a
// cable found only in A. That task must not find the cable through leftovers from A, while
// entities registered by the program must outlast the clearing.
void TestJsonSerializerRead::clearedTablesStartAfresh()
{
    QTemporaryDir dir;
    const QUuid stationId = QUuid::createUuid();
    const QUuid cableA = QUuid::createUuid();
    const QUuid cableB = QUuid::createUuid();
    // Every task path in the two documents gets its folder, so a missing folder cannot be the
    // reason for a task being reported.
    QVERIFY(QDir(dir.path()).mkpath("A/Task_a") && QDir(dir.path()).mkpath("B/Task_b") &&
            QDir(dir.path()).mkpath("B/Task_c"));
    const QString a = dir.filePath("A/data.keld");
    const QString b = dir.filePath("B/data.keld");
    QVERIFY(writeDocument(a, {{"version", 4},
                              {"versionMinor", 2},
                              {"stations", QJsonArray{station(stationId, "S")}},
                              {"cables", QJsonArray{cable(cableA, stationId, stationId, "A")}},
                              {"tasks", QJsonArray{task(QUuid::createUuid(), cableA, "Task_a")}}}));
    // B's second task names A's cable.
    QVERIFY(writeDocument(b, {{"version", 4},
                              {"versionMinor", 2},
                              {"stations", QJsonArray{station(stationId, "S")}},
                              {"cables", QJsonArray{cable(cableB, stationId, stationId, "B")}},
                              {"tasks", QJsonArray{task(QUuid::createUuid(), cableB, "Task_b"),
                                                   task(QUuid::createUuid(), cableA, "Task_c")}}}));
    JsonSerializer serializer(QString{});
    const QUuid known = QUuid::createUuid();
    // Registered before clearReadTables is called, so that the last check can tell registered
    // entries from those that came with a document.
    serializer.addKnownSegmentDescription("Known", 85.0, QUuid(), known);
    {
        DataExchangeNode root;
        QVERIFY(serializer.read(a, root, JsonSerializer::CableFacet));
        QVERIFY(serializer.read(a, root, JsonSerializer::TaskFacet));
        QCOMPARE(root.taskIds().size(), 1);
    }
    serializer.clearReadTables();
    DataExchangeNode root;
    QVERIFY(serializer.read(b, root, JsonSerializer::CableFacet));
    // The log is set up after the cable facet was read, so the message found later belongs to the
    // task facet.
    LevelLog log;
    QVERIFY(serializer.read(b, root, JsonSerializer::TaskFacet));
    // Exactly B's cable is present. The station, although it has the same identity in both
    // documents, brings nothing else over from A.
    QCOMPARE(root.cableIds(), QList<QUuid>{cableB});
    // The task naming A's cable is kept only so that the import names it.
    QCOMPARE(root.taskIds().size(), 2);
    QList<QSharedPointer<TaskNode>> whole;
    for (const QUuid& id : root.taskIds()) {
        const QSharedPointer<TaskNode> node = root.task(id);
        // An empty problem text marks a task that was read completely. The loop tells the two
        // kinds apart by it, because the order of the identities is not fixed by the test.
        if (node->problem().isEmpty()) {
            whole << node;
            continue;
        }
        QCOMPARE(node->record().path, QString("Task_c"));
        QVERIFY(!node->cable());
        // The text must contain the identity of the missing cable, as the task has no cable node
        // that could be asked for it.
        QVERIFY2(node->problem().contains(cableA.toString()), qPrintable(node->problem()));
    }
    QCOMPARE(whole.size(), 1);
    QCOMPARE(whole.first()->cable()->uuid(), cableB);
    QVERIFY(log.contains("Insufficient information to complete TaskNode. Missing cable"));
    QCOMPARE(whole.first()->record().path, QString("Task_b"));
    // What the program registered still maps.
    QCOMPARE(serializer.knownSegmentDescription("Known", 85.0, QUuid()), known);
}

// Translations come from two places, the files in the folder given to the serializer and the
// translators installed in the program. The test first uses both, then removes the program's
// translator and reads a document with the folder only, then with neither, and last shortens the
// list of names.
void TestJsonSerializerRead::translatedNamesReadAsDefaultNames()
{
    const QString lang = QStringLiteral(CORVANE_TEST_BINARY_DIR "/lang");
    QVERIFY2(QFile::exists(lang + "/Core.de_DE.qm"),
             "the translation fixture is built with the test");
    QTemporaryDir dir;
    QVERIFY(QFile::copy(lang + "/Core.de_DE.qm", dir.filePath("Core.de_DE.qm")));
    // A file of the right name that is no translation.
    QFile empty(dir.filePath("Core.xx_XX.qm"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // The program's own translators count too, as the operator's language.
    QTranslator program;
    QVERIFY(program.load(lang + "/Core.de_DE.qm"));
    QCoreApplication::installTranslator(&program);

    const QStringList names{"PE Cable", "Slip-on", "Mixed", "Unknown"};
    JsonSerializer serializer(dir.path());
    // The names are set while the program's translator is still installed, so that both sources
    // are there when the table is built.
    serializer.setTranslatableNames(names);
    QCOMPARE(serializer.translateName("PE-Kabel"), QString("PE Cable"));
    QCOMPARE(serializer.translateName("Aufschiebe-Endverschluss"), QString("Slip-on"));
    QCOMPARE(serializer.translateName("Gemischt"), QString("Mixed"));
    QCOMPARE(serializer.translateName("Unbekannt"), QString("Unknown"));
    // Default names and texts without a translation come back unchanged, so the caller can pass
    // every name through without asking first.
    QCOMPARE(serializer.translateName("PE Cable"), QString("PE Cable"));
    QCOMPARE(serializer.translateName("Somewhere else"), QString("Somewhere else"));
    // Has to happen before the reader without translation files is set up. The program's
    // translator would otherwise supply the German text to it and "PE-Kabel" would be translated
    // after all.
    QCoreApplication::removeTranslator(&program);

    // A description carrying the German text reads under the default name; without the
    // translation files it keeps its text.
    QVERIFY(QDir(dir.path()).mkpath("doc"));
    const QString document = dir.filePath("doc/data.keld");
    const QUuid stationId = QUuid::createUuid();
    const QUuid cableId = QUuid::createUuid();
    const QUuid descriptionId = QUuid::createUuid();
    QJsonObject withSegment = cable(cableId, stationId, stationId, "C");
    // Inserting under an existing key replaces its value, so the empty phase made by the helper
    // gives way to one with a single segment that names the description.
    withSegment.insert(
        "phases",
        QJsonArray{QJsonObject{
            {"id", 0},
            {"segments",
             QJsonArray{QJsonObject{{"segmentId", QUuid::createUuid().toString()},
                                    {"length", 10},
                                    {"segmentDescriptionId", descriptionId.toString()}}}}}});
    QVERIFY(writeDocument(
        document, {{"version", 3},
                   {"stations", QJsonArray{station(stationId, "S")}},
                   {"segmentDescriptions", QJsonArray{QJsonObject{{"id", descriptionId.toString()},
                                                                  {"name", "PE-Kabel"},
                                                                  {"segmentType", "Cable"}}}},
                   {"cables", QJsonArray{withSegment}}}));
    // Reads the document into a new root each time and returns the description's name. The text in
    // brackets stands for a failed read, so the comparison shows that cause instead of following a
    // null cable.
    const auto descriptionName = [&](JsonSerializer& reader) {
        DataExchangeNode root;
        if (!reader.read(document, root, JsonSerializer::CableFacet) || !root.cable(cableId))
            return QString("(not read)");
        return root.cable(cableId)->segments(0).value(0)->segmentDescription()->record().name;
    };
    QCOMPARE(descriptionName(serializer), QString("PE Cable"));
    // The folder does not exist. The serializer must work all the same and simply translate
    // nothing.
    JsonSerializer plain(dir.filePath("no-lang"));
    plain.setTranslatableNames(names);
    QCOMPARE(descriptionName(plain), QString("PE-Kabel"));

    // A shorter list drops what the longer one built.
    serializer.setTranslatableNames({"Unknown"});
    QCOMPARE(serializer.translateName("PE-Kabel"), QString("PE-Kabel"));
    QCOMPARE(serializer.translateName("Unknown"), QString("Unknown"));
}

// The expected text lists the phases in rising order, separated by a bar, and for each value its
// kind, identity and number. The kind is 1 for the prefix "TermA-", 0 for "TermB-" and -1 for an
// identity without a prefix.
void TestJsonSerializerRead::ratings_data()
{
    const QString segment = QUuid::createUuid().toString();
    const QString end = QUuid::createUuid().toString();
    QTest::addColumn<QJsonObject>("values");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warned");
    // One identity appears with and without a prefix and keeps both values, since the kind is part
    // of what tells values apart. The segment is given twice, 3 and then 4, and the later value
    // wins, so four entries leave three.
    QTest::newRow("termination and segment of one identity")
        << QJsonObject{{"0", QJsonArray{QJsonObject{{"TermA-" + end, 1.5}}, QJsonObject{{end, 2.5}},
                                        QJsonObject{{segment, 3.0}}, QJsonObject{{segment, 4.0}}}}}
        << QString("0: 1 %1 1.5; -1 %1 2.5; -1 %2 4").arg(end, segment) << false;
    // A rating that is not a number reads as -1 and gives no warning.
    QTest::newRow("text as rating")
        << QJsonObject{{"1", QJsonArray{QJsonObject{{"TermB-" + end, "high"}}}}}
        << QString("1: 0 %1 -1").arg(end) << false;
    // The entry with two members ends the whole reading and not just its phase. Phase 0 keeps the
    // 1 read before it and loses the 3 after it, and phase 1 is there but empty, although its own
    // entry is well formed.
    QTest::newRow("two members stop the reading")
        << QJsonObject{{"0", QJsonArray{QJsonObject{{segment, 1.0}},
                                        QJsonObject{{segment, 1.0}, {end, 2.0}},
                                        QJsonObject{{end, 3.0}}}},
                       {"1", QJsonArray{QJsonObject{{segment, 5.0}}}}}
        << QString("0: -1 %1 1|1: ").arg(segment) << true;
    // Both "02" and "2" mean phase 2. Qt's JSON objects are sorted by key, so "02" is read first,
    // and the second list replaces its value instead of adding to it.
    QTest::newRow("phase met again starts over")
        << QJsonObject{{"02", QJsonArray{QJsonObject{{segment, 1.0}}}},
                       {"2", QJsonArray{QJsonObject{{end, 2.0}}}}}
        << QString("2: -1 %1 2").arg(end) << false;
}

void TestJsonSerializerRead::ratings()
{
    QFETCH(QJsonObject, values);
    QFETCH(QString, expected);
    QFETCH(bool, warned);
    JsonSerializer serializer(QString{});
    LevelLog log;
    // The values are wrapped in an "evaluation" member because the reader is given the object
    // around it, such as a cable or a task.
    const QSharedPointer<EvaluationNode> node =
        serializer.readEvaluation({{"evaluation", QJsonObject{{"values", values}}}});
    QVERIFY(node);
    QStringList phases;
    QList<int> keys = node->record().values.keys();
    // Sorting makes the text independent of the order in which the container returns its keys.
    std::sort(keys.begin(), keys.end());
    for (int phase : keys) {
        QStringList items;
        for (const RatingValue& value : node->record().values.value(phase))
            items << QString("%1 %2 %3").arg(value.kind).arg(value.id.toString()).arg(value.value);
        phases << QString("%1: %2").arg(phase).arg(items.join("; "));
    }
    QCOMPARE(phases.join('|'), expected);
    // The count must be exactly one for the damaged row and zero for the others, so repeated
    // warnings fail as well as missing ones.
    QCOMPARE(log.count("At least one segment rating could not be read!"), warned ? 1 : 0);
    // Missing flags read as 0, not as the record's -1.
    QCOMPARE(node->record().automatic, 0);
    QCOMPARE(node->record().eventselectionmodel, 0);
}

// The same object is read under each version. Before 4.1 its content is ignored and the single
// entry 0:0 takes its place; from 4.1 on the levels are read. The value "x" is not a number and
// becomes level 1.
void TestJsonSerializerRead::sensitivityLevelsPerVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("expected");
    QTest::newRow("3") << 3 << 0 << "0:0";
    QTest::newRow("4.0") << 4 << 0 << "0:0";
    QTest::newRow("4.1") << 4 << 1 << "-1:4,1:1,2:5,10:7";
    QTest::newRow("4.2") << 4 << 2 << "-1:4,1:1,2:5,10:7";
}

void TestJsonSerializerRead::sensitivityLevelsPerVersion()
{
    QFETCH(int, version);
    QFETCH(int, minor);
    QFETCH(QString, expected);
    FileVersion fileVersion;
    fileVersion.version = version;
    fileVersion.versionMinor = minor;
    TaskRecord record;
    // The reader's step is called directly, so the version can be varied without writing a
    // document for each.
    JsonSerializer().readSensitivityLevels(
        fileVersion, record,
        {{"sensitivityLevels", QJsonObject{{"10", 7}, {"2", 5}, {"1", "x"}, {"-1", 4}}}});
    QStringList levels;
    // The levels are kept in the numeric order of their keys. Sorted as text, "10" would come
    // before "2", and the expected line would not match.
    for (auto it = record.sensitivityLevels.constBegin(); it != record.sensitivityLevels.constEnd();
         ++it)
        levels << QString("%1:%2").arg(it.key()).arg(it.value());
    QCOMPARE(levels.join(','), expected);
}

// The rows give the semantics in the document and those that must remain. A 3 alone is dropped but
// stays beside 11, and a 5 is dropped beside 4 but stays beside 2, so what is kept depends on what
// else the task has. In the fourth row 1, 8, 9 and 12 go although the others stay. The 0 does not
// keep 2 and 10 from being accepted.
void TestJsonSerializerRead::measurementsNeedBothGroups_data()
{
    QTest::addColumn<QList<int>>("semantics");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("2 and 5") << QList<int>{2, 5} << QList<int>{2, 5};
    QTest::newRow("4 and 5 only") << QList<int>{4, 5} << QList<int>{};
    QTest::newRow("3 only") << QList<int>{3} << QList<int>{};
    QTest::newRow("others are left out") << QList<int>{1, 3, 8, 9, 11, 12} << QList<int>{3, 11};
    QTest::newRow("undefined skipped") << QList<int>{0, 2, 10} << QList<int>{2, 10};
}

// Builds one task with a measurement for each semantic, reads both facets and sorts the resulting
// nodes into usable ones and those with a problem. The two are checked apart, because an undefined
// measurement stays in the tree without counting as kept.
void TestJsonSerializerRead::measurementsNeedBothGroups()
{
    QFETCH(QList<int>, semantics);
    QFETCH(QList<int>, kept);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("Task"));
    QJsonArray measurements;
    for (int semantic : semantics)
        measurements.append(QJsonObject{{"uuid", QUuid::createUuid().toString().toUpper()},
                                        {"path", QString("Task/M_%1").arg(semantic)},
                                        {"semantic", semantic}});
    const QString document = dir.filePath("data.keld");
    const QUuid stationId = QUuid::createUuid();
    const QUuid cableId = QUuid::createUuid();
    QJsonObject taskObject = task(QUuid::createUuid(), cableId, "Task");
    taskObject.insert("measurements", measurements);
    QVERIFY(
        writeDocument(document, {{"version", 4},
                                 {"versionMinor", 2},
                                 {"stations", QJsonArray{station(stationId, "S")}},
                                 {"cables", QJsonArray{cable(cableId, stationId, stationId, "C")}},
                                 {"tasks", QJsonArray{taskObject}}}));
    JsonSerializer serializer(QString{});
    DataExchangeNode root;
    // Started before both reads, so the count at the end covers all messages about this document.
    LevelLog log;
    QVERIFY(serializer.read(document, root, JsonSerializer::CableFacet));
    QVERIFY(serializer.read(document, root, JsonSerializer::TaskFacet));
    // The task itself must remain even when all its measurements are dropped, and the loop below
    // relies on it being there.
    QCOMPARE(root.taskIds().size(), 1);
    QList<int> found;
    int undefined = 0;
    for (const auto& measurement :
         root.task(root.taskIds().first())->collectChildren<MeasurementNode>(false)) {
        // One of undefined semantic is kept only so that the import names it.
        if (!measurement->problem().isEmpty()) {
            QCOMPARE(measurement->semantic(), 0);
            QCOMPARE(measurement->problem(), QString("its semantic is undefined"));
            ++undefined;
            continue;
        }
        found << measurement->semantic();
    }
    // Compares the order as well: the kept measurements must follow the order of the document.
    QCOMPARE(found, kept);
    // There is one such node, and one log line, for each 0 in the input: one in the last row and
    // none in the others.
    QCOMPARE(undefined, int(semantics.count(0)));
    QCOMPARE(log.count("Undefined semantic for measurement"), int(semantics.count(0)));
}

// A core application is enough, and it has to exist, because the translation test installs a
// translator on it.
QTEST_GUILESS_MAIN(TestJsonSerializerRead)
#include "tst_jsonserializerread.moc"
