// DataImporter and its cable step: the validation of a chosen source, the classification of its
// cables against the local ones (referenced, re-synchronised, offered for replacement, staged),
// the replacement the operator chose, accept storing exactly what was staged and reject leaving
// the database as it was, the configuration values, and the order of the signals and slots.

#include "importtestsupport.h"

#include "cables/segment.h"
#include "db/ratingentity.h"
#include "exchange/importsteps.h"

#include <QSignalSpy>

using namespace ReportFixture;
using namespace ImportTest;

namespace {

CableManager* cables()
{
    return core()->cableManager();
}

// A stored cable of three phases with a rating over every segment and both ends.
Cable* ratedCable(double value = 1.5)
{
    // The number in both names is the cable count before this cable is stored: with four cables
    // present the stations are "North 4" and "South 4". Both names are built before storeCable()
    // runs, so the pair shares one number, and the next call gets a higher one as long as no cable
    // is removed in between.
    const QUuid a =
        storeStation(QStringLiteral("North %1").arg(cables()->cables().size()), Qt::red);
    const QUuid b =
        storeStation(QStringLiteral("South %1").arg(cables()->cables().size()), Qt::blue);
    Cable* cable = storeCable(a, b);
    if (!cable)
        return nullptr;
    // The rating is keyed by phase plus segment or termination id, not by position. That is why a
    // change of segment ids in an import matters: a value left under an old id is no longer found
    // under the new one. All entries get the same value, so a test can check any of them against
    // 1.5 when it uses the default.
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setCableId(cable->id());
    for (const Segment* segment : cable->allSegments())
        rating.setSegmentValue(segment->phaseIndex(), segment->id(), value);
    for (int phase = 0; phase < 3; ++phase) {
        rating.setTerminationAValue(phase, cable->terminationA()->id(), value);
        rating.setTerminationBValue(phase, cable->terminationB()->id(), value);
    }
    cable->setRating(rating);
    // Null stands for a cable that could not be stored or whose rating could not be saved.
    return cable->save() ? cable : nullptr;
}

// A stored cable between two stations, with both ends but no segments (entered without its
// layout), and a rating over its ends.
Cable* cableWithoutSegments()
{
    // Built through the repositories instead of storeCable(). The entity is filled, added and
    // saved first, and only then is a model cable made from it, so the cable manager learns of a
    // cable that already has its row.
    Db::DatabaseManager* db = core()->databaseManager();
    const QUuid a = storeStation(QStringLiteral("East %1").arg(cables()->cables().size()), Qt::red);
    const QUuid b =
        storeStation(QStringLiteral("West %1").arg(cables()->cables().size()), Qt::blue);
    Db::CableEntity entity = db->cableRepository()->createCable(QUuid::createUuid());
    entity.setType(Cables::Entities::Enumerations::CableType(3));
    entity.setStationA(*db->stationRepository()->entity(a));
    entity.setStationB(*db->stationRepository()->entity(b));
    // The ends are the first two terminators the cable manager knows. With fewer than two there is
    // nothing to tell end A from end B, so the helper gives up with null before anything is added.
    const QList<Terminator*> terminations = cables()->terminators();
    if (terminations.size() < 2)
        return nullptr;
    entity.setTerminationAId(terminations.at(0)->id());
    entity.setTerminationBId(terminations.at(1)->id());
    if (!db->cableRepository()->add(entity) || !db->cableRepository()->save(entity))
        return nullptr;
    // Registers what the repository returns for the id, not the local entity that was filled
    // above.
    Cable* cable = cables()->registerCable(db->cableRepository()->cable(entity.id()));
    if (!cable)
        return nullptr;
    // Only phase 0 is rated, with different values for the two ends: 2.5 at A and 3.5 at B. Mixed
    // up ends would therefore show; cableWithoutSegmentsIsReplaced() reads the 2.5 back after the
    // accept.
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setCableId(cable->id());
    rating.setTerminationAValue(0, terminations.at(0)->id(), 2.5);
    rating.setTerminationBValue(0, terminations.at(1)->id(), 3.5);
    cable->setRating(rating);
    return cable->save() ? cable : nullptr;
}

// Keeps the order of allSegments(), so comparing two of these lists also notices segments that
// changed places.
QList<QUuid> segmentIds(const Cable* cable)
{
    QList<QUuid> ids;
    for (const Segment* segment : cable->allSegments())
        ids << segment->id();
    return ids;
}

QStringList texts(RecordingEngine* log, QxtLogger::LogLevel level)
{
    return log->texts(level);
}

// Looks for a case-sensitive part of a line. An empty list gives false, so a check on missing log
// output fails instead of passing unnoticed.
bool anyContains(const QStringList& lines, const QString& part)
{
    for (const QString& line : lines) {
        if (line.contains(part))
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs the slots in the order they are declared here, and a slot with a partner ending in
// _data once for each row of it. All of them share one running core and one database, so cables
// stored by one test are still there in the next. The tests therefore compare with a snapshot or a
// length taken beforehand and look cables up by id, rather than relying on absolute counts of
// cables.
class TestDataImporter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signalsAndSlotsKeepTheirOrder();
    void validation_data();
    void validation();
    void identicalCableIsOnlyReferenced();
    void sameStructureWithNewSegmentIdsIsResynced();
    void differingCableIsOfferedForReplacement();
    void ratingsDecideFromVersionFour_data();
    void ratingsDecideFromVersionFour();
    void taskCablesAreBroughtInLine();
    void unknownCableIsStagedAndDroppedWhenUnticked();
    void replacementKeepsSegmentStatesAndReportsFailures();
    void unbuildablePhaseLeavesTheCableAndItsRatingsAsStored();
    void cableWithoutSegmentsIsReplaced();
    void acceptThatCannotStoreNamesItAndAnswersFalse();
    void acceptStoresTheStagedAndRejectLeavesTheDatabase();
    void anotherFormatStartsAfresh();
    void configurationValues();

private:
    // Set once in initTestCase() and shared by the tests. Those that count log lines clear it
    // directly before the step they examine; otherwise lines from the preparation or from an
    // earlier test would be counted too.
    RecordingEngine* m_log = nullptr;
};

void TestDataImporter::initTestCase()
{
    // The core comes first because the helpers reach the cable manager and the database through
    // it. If this check fails, Qt Test runs none of the tests below.
    QVERIFY(startCore());
    m_log = installRecordingEngine();
}

void TestDataImporter::signalsAndSlotsKeepTheirOrder()
{
    const QMetaObject& meta = DataImporter::staticMetaObject;
    // The meta object lists signals before slots, each group in the order of declaration. A method
    // added, renamed, moved or given other parameter types makes the comparison below fail, and
    // this list has to change with it.
    const QStringList expected{
        "importConfigurationChanged()",
        "importContextChanged()",
        "importFinished()",
        "cableImported(QUuid)",
        "cableReferenced(QUuid)",
        "taskImported(QUuid)",
        "cableReplaceNeeded(QUuid)",
        "taskImportRejected()",
        "taskUpdateNeeded(QUuid)",
        "taskDataLoadingStarted(QUuid)",
        "taskDataLoadingFinished(QUuid)",
        "measurementDataRequested(int,int)",
        "measurementImportFailed(int,int)",
        "measurementImportFinished(int,int)",
        "reportToImport(QUuid,QUuid,QDateTime)",
        "reportImportFinished(QUuid)",
        "reportImportFailed(QUuid)",
        "onImportConfigurationChanged()",
        "onTaskLoadingFinished(QVariant)",
        "onCalibrationMeasurementsLoaded()",
        "onCalibrationDataAvailable(int)",
        "onMeasurementDataRequestFinished(int,int)",
        "onMeasurementDataCopyFinished(int)",
        "onMeasurementDataQueryFinished(int)",
        "onMeasurementLoadingFailed(int,int)",
        "onMeasurementDataRequestAccepted(int,int)",
        "onChannelDataAvailable(int,int,int)",
        "onConfigurationValueRequested(QString,QString)",
        "onChangeConfigurationValue(QString,QString,QVariant)",
    };
    QStringList methods;
    // methodOffset() is the index of the first method the class declares itself; inherited ones
    // lie below it. Starting there keeps the methods of QObject and other bases out of the list.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        methods << QString::fromLatin1(meta.method(i).methodSignature());
    QCOMPARE(methods, expected);
    // The signal that came later is the importer's too, below the numbered ones.
    const int progress = meta.indexOfSignal("measurementImportProgress(int,qlonglong,qlonglong)");
    // indexOfSignal() searches the base classes too and gives -1 for an unknown signature. An
    // index from 0 up to just below methodOffset() means that the signal exists but is declared in
    // a base class, which is why the list above does not hold it.
    QVERIFY(progress >= 0 && progress < meta.methodOffset());
}

void TestDataImporter::validation_data()
{
    // The source column names the situation that validation() sets up. The message column is the
    // expected status text and also the expected result: an empty text means that the validation
    // must pass. "no tasks" has no branch of its own in validation(); it is a source to which
    // nothing is added.
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("importCables");
    QTest::addColumn<bool>("importTasks");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing selected") << "none" << false << false << "No import file selected";
    QTest::newRow("nothing selected, all on")
        << "none" << true << true << "No import file selected";
    QTest::newRow("no task reader, tasks on")
        << "no reader" << true << true << "No tasks can be imported from the selected import file";
    QTest::newRow("no task reader, tasks off") << "no reader" << true << false << "";
    QTest::newRow("empty database") << "empty database" << false << true
                                    << "Cable import is required: The cable database is empty";
    QTest::newRow("no local cable")
        << "foreign cable" << false << true
        << "Cable import is required: No matching cable is found locally.";
    QTest::newRow("task without cable node")
        << "task without cable" << false << true
        << "Cable import is required: No matching cable is found locally.";
    QTest::newRow("no tasks") << "no tasks" << true << true
                              << "Task import not possible: The import file contains no tasks.";
    QTest::newRow("all passes") << "local cable" << false << true << "";
    QTest::newRow("all passes, cables on") << "local cable" << true << true << "";
}

void TestDataImporter::validation()
{
    QFETCH(QString, source);
    QFETCH(bool, importCables);
    QFETCH(bool, importTasks);
    QFETCH(QString, message);
    Source run(source != "no reader", source != "none");
    // Only the row "local cable" uses this cable for its task, exported unchanged, so the task's
    // cable is found here by its id. For "foreign cable" it merely makes sure the database holds a
    // cable, as an empty one is answered with a different message.
    Cable* local = source == "local cable" || source == "foreign cable" ? ratedCable() : nullptr;
    if (source == "local cable")
        run.tasks.add(taskOn(nodeOf(local)));
    // The node is made from a stored cable but carries a fresh random id, so no local cable
    // matches it. This has to come before the cables are removed below, because the node is
    // derived from a cable that must still exist at that point.
    if (source == "foreign cable" || source == "empty database")
        run.tasks.add(taskOn(nodeOf(ratedCable(), {4, QUuid::createUuid()})));
    if (source == "task without cable")
        run.tasks.add(taskOn(nullptr));
    // Removes the cables of earlier tests as well, along with the one just exported. Later rows
    // and tests are unaffected because they store the cables they need themselves.
    if (source == "empty database") {
        // An empty database: the cable model knows no cable.
        for (const QUuid& id : cables()->cableIds())
            QVERIFY(cables()->removeCable(id));
    }
    const bool valid = run.importer.validateImport(importCables, importTasks);
    QCOMPARE(valid, message.isEmpty());
    // A refusal must give its exact reason, and a pass must leave the status empty. The one row
    // that passes without a task reader is left out of the second check, so its status text is not
    // pinned down.
    if (!message.isEmpty())
        QCOMPARE(run.importer.statusMessage(), message);
    else if (source != "no reader")
        QVERIFY(run.importer.statusMessage().isEmpty());
}

void TestDataImporter::identicalCableIsOnlyReferenced()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    Source run;
    run.cables.add(nodeOf(local));
    // The spies are set up before prepareCableImport() because the classification is announced
    // while that call runs; the counts are read straight after it, without waiting for events.
    QSignalSpy referenced(&run.importer, &DataImporter::cableReferenced);
    QSignalSpy imported(&run.importer, &DataImporter::cableImported);
    QSignalSpy replace(&run.importer, &DataImporter::cableReplaceNeeded);
    // Taken before the source is classified and compared again after the accept. A cable that is
    // only referenced must not cause a single row to be added, removed or rewritten, and the
    // accept still answers true although it has nothing to store.
    const QMap<QString, QStringList> before = tableRows();
    QVERIFY(run.importer.prepareCableImport());
    QCOMPARE(referenced.size(), 1);
    QCOMPARE(referenced.first().first().toUuid(), local->id());
    QVERIFY(imported.isEmpty() && replace.isEmpty());
    QVERIFY(run.context()->resyncedCables.isEmpty());
    // The first set holds the new cables the operator left ticked, the second the local cables to
    // be replaced. Both are empty here, as a referenced cable needs no choice.
    QVERIFY(run.importer.applyCableChoices({}, {}));
    QVERIFY(run.importer.acceptImport());
    QCOMPARE(tableRows(), before);
}

void TestDataImporter::sameStructureWithNewSegmentIdsIsResynced()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    const QUuid cableId = local->id();
    NodeChanges changes;
    // Only the segment ids differ from the local cable; lengths, structure and ratings stay the
    // same. Such a cable counts as the same one, so it is announced as referenced instead of being
    // offered for replacement, and is noted in resyncedCables so that the ids can be brought in
    // line.
    changes.newSegmentIds = true;
    const QSharedPointer<CableNode> node = nodeOf(local, changes);
    Source run;
    run.cables.add(node);
    QSignalSpy referenced(&run.importer, &DataImporter::cableReferenced);
    QVERIFY(run.importer.prepareCableImport());
    QCOMPARE(referenced.size(), 1);
    QCOMPARE(run.context()->resyncedCables, QSet<QUuid>{cableId});
    QVERIFY(run.importer.applyCableChoices({}, {}));
    QVERIFY(run.importer.acceptImport());
    // Stored with the source's segment ids, and the rating keys follow them.
    Cable* stored = cables()->cable(cableId);
    QVERIFY(stored);
    for (int phase = 0; phase < 3; ++phase) {
        QList<QUuid> expected;
        for (const auto& segment : node->segments(phase))
            expected << segment->record().uuid;
        // Compared as sets because only the ids matter here, not their order. The 1.5 checked
        // below is the default of ratedCable(); it can be found under the new ids only if the
        // rating was moved over to them together with the segments.
        QList<QUuid> ids = stored->segmentsOfPhase(unsigned(phase));
        QCOMPARE(QSet<QUuid>(ids.begin(), ids.end()),
                 QSet<QUuid>(expected.begin(), expected.end()));
        for (const QUuid& id : ids)
            QCOMPARE(stored->rating().segmentValue(phase, id), 1.5);
    }
}

void TestDataImporter::differingCableIsOfferedForReplacement()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    // Other segments: new ids, and lengths that no fingerprint matches.
    NodeChanges changes;
    changes.newSegmentIds = true;
    changes.longerBy = 7;
    Source run;
    run.cables.add(nodeOf(local, changes));
    // In contrast to the resync case, the lengths differ too, so the importer may not settle the
    // matter itself and asks for a decision through this signal.
    QSignalSpy replace(&run.importer, &DataImporter::cableReplaceNeeded);
    QVERIFY(run.importer.prepareCableImport());
    QCOMPARE(replace.size(), 1);
    QCOMPARE(run.context()->replaceCandidates, QSet<QUuid>{local->id()});
    // The comparison copy beside the stored cable.
    const Cable* temporary = cables()->temporaryCable(local->id());
    QVERIFY(temporary && temporary != local);
    // longerBy lengthens each section of phase 0 that is not a joint. There are two of them, so 7
    // per section makes the phase 2 * 7 = 14 longer. The copy shows the source's lengths while the
    // stored cable keeps its own.
    QCOMPARE(temporary->phaseLength(0), local->phaseLength(0) + 14);
    // Not chosen: the local cable stays as it was.
    QVERIFY(run.importer.applyCableChoices({}, {}));
    QCOMPARE(cables()->cable(local->id())->phaseLength(0), local->phaseLength(0));
}

void TestDataImporter::ratingsDecideFromVersionFour_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("candidate");
    // The local cable is rated 1.5 throughout. A file of version 4 with 2.5 therefore differs and
    // becomes a candidate for replacement, while the same 2.5 in a version 3 file is disregarded
    // and the cable is only referenced.
    QTest::newRow("version 4, equal") << 4 << 1.5 << false;
    QTest::newRow("version 4, other values") << 4 << 2.5 << true;
    QTest::newRow("version 3, other values") << 3 << 2.5 << false;
}

void TestDataImporter::ratingsDecideFromVersionFour()
{
    QFETCH(int, version);
    QFETCH(double, value);
    QFETCH(bool, candidate);
    Cable* local = ratedCable();
    QVERIFY(local);
    NodeChanges changes;
    changes.fileVersion = version;
    changes.ratingValue = value;
    Source run;
    run.cables.add(nodeOf(local, changes));
    QVERIFY(run.importer.prepareCableImport());
    // The two sets exclude each other: the cable has to be in exactly one of them, whichever way
    // the ratings decide.
    QCOMPARE(run.context()->replaceCandidates.contains(local->id()), candidate);
    QCOMPARE(run.context()->referencedCables.contains(local->id()), !candidate);
    // The same values in another order are equal; one value more is not.
    const QSharedPointer<CableNode> node = nodeOf(local);
    QVERIFY(run.importer.ratingsEqual(node));
    // A copy of the record, so reversing its first list leaves the node it came from untouched.
    // The copy is then set on a second node, which holds the same values as the local cable in a
    // different order.
    EvaluationRecord reordered = node->evaluation()->record();
    std::reverse(reordered.values[0].begin(), reordered.values[0].end());
    const QSharedPointer<CableNode> other =
        nodeOf(local, {4, QUuid(), false, 0, -2.0, false, true});
    other->setEvaluation(QSharedPointer<EvaluationNode>::create(reordered));
    QVERIFY(run.importer.ratingsEqual(other));
    // The added entry has the usual 1.5 but belongs to a segment id the local cable does not know.
    // A comparison that looked only at the values, or only at the local cable's own keys, would
    // miss it.
    reordered.values[1].append({QUuid::createUuid(), 1.5, RatingValue::Segment});
    const QSharedPointer<CableNode> longer =
        nodeOf(local, {4, QUuid(), false, 0, -2.0, false, true});
    longer->setEvaluation(QSharedPointer<EvaluationNode>::create(reordered));
    QVERIFY(!run.importer.ratingsEqual(longer));
    // A cable without ratings compares equal to its own export, which lists its segments and
    // ends unrated.
    const Scene unrated = makeScene();
    QVERIFY(unrated.cable);
    QVERIFY(run.importer.ratingsEqual(nodeOf(unrated.cable)));
}

void TestDataImporter::taskCablesAreBroughtInLine()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    NodeChanges changes;
    changes.newSegmentIds = true;
    const auto node = nodeOf(local, changes);
    Source run;
    run.cables.add(node);
    const auto task = taskOn(node);
    const auto orphan = taskOn(nullptr);
    run.tasks.add(task);
    run.tasks.add(orphan);
    // The task without a cable node is passed first on purpose: it must neither make the call fail
    // nor keep the next task's cable from being resynchronised. An id that belongs to no task of
    // the source is different and gives false, as the second call shows.
    QVERIFY(run.importer.cableStep().syncTaskCables({orphan->uuid(), task->uuid()}));
    QCOMPARE(run.context()->resyncedCables, QSet<QUuid>{local->id()});
    QVERIFY(!run.importer.cableStep().syncTaskCables({QUuid::createUuid()}));
    // Both comparisons accept a null node and answer false, which is what a task without a cable
    // node leads to.
    QVERIFY(!run.importer.isSameCable(nullptr));
    QVERIFY(!run.importer.hasCompatibleStructure(nullptr));
}

void TestDataImporter::unknownCableIsStagedAndDroppedWhenUnticked()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    // Cleared before the two nodes are made from this cable, since the check below expects the
    // staged comment to be the import note and nothing else.
    local->setComment(QString());
    const QUuid kept = QUuid::createUuid();
    const QUuid dropped = QUuid::createUuid();
    Source run;
    // Both nodes come from the same stored cable but under new ids. Having the same structure as a
    // local cable does not make them known: the id decides, so both are staged as new cables.
    run.cables.add(nodeOf(local, {4, kept}));
    run.cables.add(nodeOf(local, {4, dropped}));
    QSignalSpy imported(&run.importer, &DataImporter::cableImported);
    QVERIFY(run.importer.prepareCableImport());
    QCOMPARE(imported.size(), 2);
    Cable* staged = cables()->cable(kept);
    // A staged cable can already be looked up in the cable manager, but it has no row in the
    // database until the accept.
    QVERIFY(staged && !staged->isStored());
    QCOMPARE(staged->comment(), run.importer.importNote());
    QVERIFY(staged->comment().startsWith("Imported via Memory on "));
    QVERIFY(
        staged->comment().endsWith(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
    // Only one of the two staged cables is ticked. The other has to leave both the cable manager
    // and importedCables, otherwise the accept would store it all the same.
    QVERIFY(run.importer.applyCableChoices({kept}, {}));
    QVERIFY(!cables()->cable(dropped));
    QCOMPARE(run.context()->importedCables, QSet<QUuid>{kept});
}

void TestDataImporter::replacementKeepsSegmentStatesAndReportsFailures()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    const QUuid id = local->id();
    NodeChanges changes;
    // The segment ids stay the same and only lengths change, so the replacement can match every
    // segment of the source to a stored one and change just those that differ.
    changes.longerBy = 3;
    const QSharedPointer<CableNode> node = nodeOf(local, changes);
    const QUuid missing = QUuid::createUuid();
    Source run;
    run.cables.add(node);
    QVERIFY(run.importer.prepareCableImport());
    const double oldLength = local->phaseLength(0);
    m_log->clear();
    // One chosen cable the program does not have, and one the source lacks.
    const QUuid notInSource = ratedCable()->id();
    QVERIFY(run.importer.applyCableChoices({}, {id, missing, notInSource}));
    const QStringList critical = texts(m_log, QxtLogger::CriticalLevel);
    QCOMPARE(critical.filter("could not be updated during replacement with import cable!").size(),
             2);
    QVERIFY(anyContains(critical, missing.toString()));
    QVERIFY(run.context()->failedReplacements.contains(missing));
    QVERIFY(run.context()->failedReplacements.contains(notInSource));
    QVERIFY(run.context()->cablesToReplace.contains(id));
    // Phase 0 got longer; the other phases' segments are unchanged.
    Cable* replaced = cables()->cable(id);
    // Two sections of phase 0, each longer by 3, add up to 6.
    QCOMPARE(replaced->phaseLength(0), oldLength + 6);
    QCOMPARE(replaced->allSegments().size(), 9);
    // The temporary comparison copies are gone.
    QVERIFY(cables()->temporaryCables().isEmpty());
    // Every segment kept its id: the longer sections are modified, the rest stays as stored.
    for (int phase = 0; phase < 3; ++phase) {
        QList<QUuid> expected;
        for (const auto& segment : node->segments(phase))
            expected << segment->record().uuid;
        // Compared as lists, so the segments must also keep the order the source gives them.
        QCOMPARE(replaced->segmentsOfPhase(unsigned(phase)), expected);
        for (const QUuid& segmentId : expected) {
            const Segment* segment = replaced->segment(segmentId);
            // Joints of phase 0 do not get longer, so they must be unchanged like the segments of
            // the other phases. A segment marked as modified without need would be a difference
            // the source never had.
            const bool longer = phase == 0 && !segment->isJoint();
            QVERIFY2(longer ? segment->entity().isModified() : segment->entity().isUnchanged(),
                     qPrintable(QString("phase %1 position %2")
                                    .arg(phase)
                                    .arg(segment->position())));
        }
    }
    // Stored over the old rows: as many segment rows as before, with the new lengths.
    const QMap<QString, QStringList> before = tableRows();
    const QList<QUuid> phaseZero = replaced->segmentsOfPhase(0);
    run.importer.acceptImport();
    // An equal number of rows shows that the accept updated the segments in place. Had the longer
    // sections been inserted as new ones beside the old, the count would have grown.
    QCOMPARE(tableRows().value("segments").size(), before.value("segments").size());
    Cable* stored = cables()->cable(id);
    QVERIFY(stored);
    QCOMPARE(stored->phaseLength(0), oldLength + 6);
    QCOMPARE(stored->segmentsOfPhase(0), phaseZero);
    QCOMPARE(stored->rating().segmentValue(0, stored->segmentsOfPhase(0).first()), 1.5);
}

void TestDataImporter::unbuildablePhaseLeavesTheCableAndItsRatingsAsStored()
{
    // Replaced in the order of their ids: one whose source lacks station B, one with new
    // segment ids and a phase the model does not have, and one that is replaced all the same.
    QList<Cable*> chosen{ratedCable(), ratedCable(), ratedCable()};
    QVERIFY(chosen.at(0) && chosen.at(1) && chosen.at(2));
    // The ids are random, so without sorting the good cable could come first and its success would
    // say nothing about what happens after a failure. Sorted this way, the two failing cables are
    // handled before it.
    std::sort(chosen.begin(), chosen.end(), [](const Cable* a, const Cable* b) {
        return a->id().toString() < b->id().toString();
    });
    NodeChanges withoutB;
    withoutB.withoutStationB = true;
    NodeChanges longer;
    longer.longerBy = 4;
    // New ids and new lengths together, so that a replacement given up halfway would show in the
    // segment ids, in the phase length or in the keys of the ratings, all of which are checked
    // below.
    NodeChanges renamedAndLonger = longer;
    renamedAndLonger.newSegmentIds = true;
    const QSharedPointer<CableNode> broken = nodeOf(chosen.at(1), renamedAndLonger);
    SegmentRecord bad;
    bad.uuid = QUuid::createUuid();
    // The cables in this test have the phases 0 to 2, so a segment of phase 5 has no place to go.
    // It is added to an otherwise complete node, which means that the failure concerns one phase
    // while the others could be built.
    bad.phase = 5;
    bad.length = 10;
    broken->addSegment(QSharedPointer<SegmentNode>::create(bad));
    Source run;
    run.cables.add(nodeOf(chosen.at(0), withoutB));
    run.cables.add(broken);
    run.cables.add(nodeOf(chosen.at(2), longer));
    // Ids and lengths are noted before the replacement, as the cables themselves are what it
    // changes.
    const QList<QUuid> brokenIds = segmentIds(chosen.at(1));
    const double brokenLength = chosen.at(1)->phaseLength(0);
    const double laterLength = chosen.at(2)->phaseLength(0);
    m_log->clear();
    QVERIFY(run.importer.applyCableChoices(
        {}, {chosen.at(0)->id(), chosen.at(1)->id(), chosen.at(2)->id()}));
    const QStringList critical = texts(m_log, QxtLogger::CriticalLevel);
    QCOMPARE(critical.filter("could not be updated during replacement with import cable!").size(),
             2);
    QCOMPARE(run.context()->failedReplacements,
             (QSet<QUuid>{chosen.at(0)->id(), chosen.at(1)->id()}));
    const QStringList phaseFailed = critical.filter("could not be added!");
    QCOMPARE(phaseFailed.size(), 1);
    // simplified() folds runs of white space into single blanks, so the check depends on the words
    // of the message and not on how it is spaced.
    QVERIFY(phaseFailed.first().simplified().endsWith("Segments for phase 5 could not be added!"));
    // Each names why it stays as stored, and it does: segments, lengths, and the ratings still
    // under the cable's own segment ids (never rewritten for the source's).
    const QStringList warnings = texts(m_log, QxtLogger::WarningLevel).filter("stays as stored");
    QCOMPARE(warnings.size(), 2);
    QVERIFY(anyContains(warnings.filter(chosen.at(0)->id().toString()), "lacks a station"));
    QVERIFY(anyContains(warnings.filter(chosen.at(1)->id().toString()), "phase 5"));
    QCOMPARE(segmentIds(chosen.at(1)), brokenIds);
    QCOMPARE(chosen.at(1)->phaseLength(0), brokenLength);
    const QList<Db::RatingEntity*> ratings = cables()->cableRatings(chosen.at(1)->id());
    // Without this check an empty list would let the loop below pass without having compared
    // anything.
    QVERIFY(!ratings.isEmpty());
    for (const Db::RatingEntity* rating : ratings) {
        for (const Segment* segment : chosen.at(1)->allSegments())
            QCOMPARE(rating->segmentValue(segment->phaseIndex(), segment->id()), 1.5);
    }
    // The next one is replaced: one cable's bad source stops no other.
    QVERIFY(run.context()->cablesToReplace.contains(chosen.at(2)->id()));
    QVERIFY(chosen.at(2)->phaseLength(0) > laterLength);
    QVERIFY(cables()->temporaryCables().isEmpty());
    // Ends the run without storing the replacement of the third cable, which so far exists only in
    // memory.
    run.importer.rejectImport();
}

void TestDataImporter::cableWithoutSegmentsIsReplaced()
{
    // A rated cable without segments has no segment reference to carry over: the document's
    // cable replaces it, and the accept stores it with its rating.
    Cable* local = cableWithoutSegments();
    QVERIFY(local);
    const QUuid id = local->id();
    const QSharedPointer<CableNode> exported = nodeOf(local);
    // A copy of the exported record in which only the comment is changed. The node is built anew
    // from it and takes over the stations and the evaluation of the export, so the comment serves
    // as the mark by which the replaced cable is recognised in the tables and after reloading.
    CableRecord record = exported->record();
    record.comment = QStringLiteral("from the source");
    auto node = QSharedPointer<CableNode>::create(record);
    node->setStationA(exported->stationA());
    node->setStationB(exported->stationB());
    node->setEvaluation(exported->evaluation());
    Source run;
    run.cables.add(node);
    QVERIFY(run.importer.prepareCableImport());
    m_log->clear();
    QVERIFY(run.importer.applyCableChoices({}, {id}));
    // Prints the critical lines themselves when there are any, as the mere fact that the list is
    // not empty would not tell which step failed.
    QVERIFY2(texts(m_log, QxtLogger::CriticalLevel).isEmpty(),
             qPrintable(texts(m_log, QxtLogger::CriticalLevel).join('\n')));
    QVERIFY(run.context()->failedReplacements.isEmpty());
    QCOMPARE(run.context()->cablesToReplace, QSet<QUuid>{id});
    QVERIFY(run.importer.acceptImport());
    const QMap<QString, QStringList> rows = tableRows();
    QVERIFY(anyContains(rows.value("cables"), QStringLiteral("from the source")));
    // Reads the cable from the database again, so that the checks below see what was stored and
    // not what the replacement left in memory.
    QVERIFY(cables()->reloadCable(cables()->cable(id)));
    const Cable* stored = cables()->cable(id);
    QCOMPARE(stored->comment(), QStringLiteral("from the source"));
    QVERIFY(stored->allSegments().isEmpty());
    QCOMPARE(stored->rating().terminationAValue(0, stored->terminationA()->id()), 2.5);
}

void TestDataImporter::acceptThatCannotStoreNamesItAndAnswersFalse()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    const QUuid fresh = QUuid::createUuid();
    Source run;
    run.cables.add(nodeOf(local, {4, fresh}));
    QVERIFY(run.importer.prepareCableImport());
    QVERIFY(run.importer.applyCableChoices({fresh}, {}));
    const QMap<QString, QStringList> before = tableRows();
    // The database refuses every new cable row.
    const QString connection = QStringLiteral("refuse");
    {
        // A second connection to the same database file. The trigger becomes part of the file's
        // schema and therefore also acts on the inserts of the core's own connection. The block
        // ends the life of the QSqlDatabase and QSqlQuery objects, which must be gone before
        // removeDatabase() is called, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QDir(dataPath()).filePath(
            QString::fromLatin1(RecordStore::Database::DatabaseConfig::DefaultFileName)));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec("CREATE TRIGGER refuse BEFORE INSERT ON cables "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    m_log->clear();
    // The result is only kept here and checked after the trigger is dropped. A failing check
    // leaves the function at once, and the trigger would then go on refusing cables in the tests
    // that follow.
    const bool accepted = run.importer.acceptImport();
    {
        QSqlQuery query(QSqlDatabase::database(connection));
        QVERIFY(query.exec("DROP TRIGGER refuse"));
    }
    QSqlDatabase::removeDatabase(connection);
    QVERIFY(!accepted);
    const QStringList critical = texts(m_log, QxtLogger::CriticalLevel);
    QVERIFY(anyContains(critical, "Could not save imported cable"));
    QVERIFY(anyContains(critical, fresh.toString()));
    // The refused insert must leave no traces, neither rows in other tables nor, as the next check
    // shows, the staged cable in the cable manager.
    QCOMPARE(tableRows(), before);
    QVERIFY(!cables()->cable(fresh));
}

void TestDataImporter::acceptStoresTheStagedAndRejectLeavesTheDatabase()
{
    Cable* local = ratedCable();
    QVERIFY(local);
    const QUuid id = local->id();
    const double oldLength = local->phaseLength(0);
    const QMap<QString, QStringList> before = tableRows();
    NodeChanges longer;
    longer.longerBy = 5;
    {
        // Staged and replaced, then rejected: nothing stored changes.
        Source run;
        run.cables.add(nodeOf(local, {4, QUuid::createUuid(), true}));
        run.cables.add(nodeOf(local, longer));
        QVERIFY(run.importer.prepareCableImport());
        // Passing importedCables back leaves everything that was staged ticked, while the second
        // set chooses the replacement. Both kinds of change are thus pending when the reject
        // comes.
        QVERIFY(run.importer.applyCableChoices(run.context()->importedCables, {id}));
        run.importer.rejectImport();
        QCOMPARE(run.session.releases, 1);
        QCOMPARE(tableRows(), before);
        QVERIFY(cables()->cable(id));
        // The replacement had already changed the cable in memory, so the reject has to restore
        // the model as well as leave the tables alone.
        QCOMPARE(cables()->cable(id)->phaseLength(0), oldLength);
    }
    // Staged and accepted: exactly the staged and the replaced cables are stored.
    local = cables()->cable(id);
    const QUuid fresh = QUuid::createUuid();
    Source run;
    run.cables.add(nodeOf(local, {4, fresh, true}));
    run.cables.add(nodeOf(local, longer));
    QVERIFY(run.importer.prepareCableImport());
    QVERIFY(run.importer.applyCableChoices(run.context()->importedCables, {id}));
    QVERIFY(run.importer.acceptImport());
    QVERIFY(cables()->cable(fresh) && cables()->cable(fresh)->isStored());
    // Two sections of phase 0, each longer by 5, give 10. The cable table grows by one row only:
    // the new cable adds one, and the replaced cable keeps the row it had.
    QCOMPARE(cables()->cable(id)->phaseLength(0), oldLength + 10);
    const QMap<QString, QStringList> after = tableRows();
    QCOMPARE(after.value("cables").size(), before.value("cables").size() + 1);
}

void TestDataImporter::anotherFormatStartsAfresh()
{
    DataImporter importer;
    QSignalSpy changed(&importer, &DataImporter::importContextChanged);
    QSignalSpy configured(&importer, &DataImporter::importConfigurationChanged);
    // Without a context the reject does nothing, and the accept and the validation answer false;
    // none of the three may need a session to be there.
    importer.rejectImport();
    QVERIFY(!importer.acceptImport());
    QVERIFY(!importer.validateImport(true, true));
    QCOMPARE(importer.statusMessage(), QString("No import file selected"));
    MemorySession first;
    MemoryCableReader reader;
    reader.loads = false;
    auto* context = new ImportContext;
    context->session = &first;
    context->cableReader = &reader;
    importer.setContext(context);
    // Set by hand as leftovers of an unfinished task import. Removing the context has to clear
    // them, otherwise the next format would start out waiting for measurements of the previous
    // one.
    importer.taskStep().remainingMeasurements = 5;
    importer.taskStep().currentTask = QUuid::createUuid();
    QCOMPARE(changed.size(), 1);
    // A reader that fails resets the session; the page is told in any case.
    emit first.configurationChanged();
    QCOMPARE(first.resets, 1);
    QCOMPARE(configured.size(), 1);
    importer.setContext(nullptr);
    QCOMPARE(changed.size(), 2);
    QVERIFY(!importer.context());
    QCOMPARE(importer.taskStep().remainingMeasurements, 0);
    QVERIFY(importer.taskStep().currentTask.isNull());
    // The old session is no longer heard.
    emit first.configurationChanged();
    // Still 1 after the second emit: setContext() has cut the connection to the old session,
    // although that session object is still alive.
    QCOMPARE(configured.size(), 1);
}

void TestDataImporter::configurationValues()
{
    Source run;
    GlobalConfiguration::instance()->setPluginValue("Memory", "LastFolder", "/media/usb");
    // The session asks by signal and is answered through a signal of its own, whose third argument
    // is the value. The answer arrives during the emit, so no waiting is needed before the count
    // is checked.
    QSignalSpy answered(&run.session, &DataImportSession::configurationValueChanged);
    emit run.session.requestConfigurationValue("Memory", "LastFolder");
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().at(2).toString(), QString("/media/usb"));
    emit run.session.changeConfigurationValue("Memory", "LastFolder", QString("/data/export"));
    QCOMPARE(GlobalConfiguration::instance()->pluginValue("Memory", "LastFolder").toString(),
             QString("/data/export"));
    // A change needs no context.
    DataImporter alone;
    // The slot is called directly, as an importer without a context has no session whose signal
    // could reach it.
    alone.onChangeConfigurationValue("Memory", "Other", 7);
    QCOMPARE(GlobalConfiguration::instance()->pluginValue("Memory", "Other").toInt(), 7);
}

REPORT_TEST_MAIN(TestDataImporter)
#include "tst_dataimporter.moc"
