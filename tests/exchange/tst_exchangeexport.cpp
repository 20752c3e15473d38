// The export halves of the cable and task converters: records from the program's cables, tasks
// and reports, and the registries that make what several parts of one export share occur once,
// without merging two different cables or ratings.

#include "../reports/fixtures/reportfixture.h"

#include "cables/segment.h"
#include "cables/segmentisolation.h"
#include "core/unitconverter.h"
#include "db/overviewentities.h"
#include "db/overviewrepository.h"
#include "db/ratingentity.h"
#include "db/segmentinsulationentity.h"
#include "db/segmenttypeentity.h"
#include "exchange/cableconverter.h"
#include "exchange/dataexchangenode.h"
#include "exchange/evaluationnode.h"
#include "exchange/reportnode.h"
#include "exchange/taskconverter.h"

#include <QBuffer>

using namespace ReportFixture;

namespace {

// Asks the core at each call and keeps no pointer, so it may only be used once initTestCase() has
// started the core.
CableManager* cables()
{
    return core()->cableManager();
}

// A description of the cable type, registered; with the insulation when one is given.
SegmentDescription* cableDescription(const QString& name, const SegmentIsolation* insulation,
                                     double ownVelocity = 0.0)
{
    // The type entity carries nothing but its id, and the export test reads it back as segment
    // type 1.
    Db::SegmentTypeEntity type;
    type.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity entity(QUuid::createUuid());
    entity.setName(name);
    entity.setType(type);
    // Without an insulation the description exports a null insulation id, and the sections that
    // use it travel as joints.
    if (insulation)
        entity.setInsulation(insulation->entity());
    // Zero stands for "no velocity of its own". The entity is then left unset, which is the case
    // where the exported velocity must stay 0 although the registered description reports one
    // above 0.
    if (ownVelocity > 0.0)
        entity.setVelocity(ownVelocity);
    return cables()->registerSegmentDescription(entity);
}

// A cable held in memory only, with one phase of sections of the given lengths and type.
Cable* memoryCable(const QList<double>& lengths, const SegmentDescription* description,
                   const QString& number = QString())
{
    // The cable has no stations, terminations or rating set here, so tests that need ends use the
    // scene's cable instead.
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    // Every segment goes into phase 0, which is why the tests read these cables through
    // segments(0). The index follows the list, so the first length is the first section.
    for (int i = 0; i < lengths.size(); ++i) {
        Db::SegmentEntity& segment = entity.createSegment(0, QUuid::createUuid());
        segment.setIndex(i);
        segment.setLength(lengths.at(i));
        segment.setDetail(description->entity());
    }
    Cable* cable = cables()->registerCable(entity);
    // The number is set only after the null check, since the caller may get a null cable back and
    // checks for it where that matters. An empty number leaves the cable's own default.
    if (cable && !number.isEmpty())
        cable->setCableNumber(number);
    return cable;
}

// The catalogue entry for an unknown cable piece, for tests in which the type of a section does
// not matter. Cables built from it share one description.
SegmentDescription* section()
{
    return cables()->segmentDescription(Db::SegmentDescriptionEntity::UnknownCablePieceId);
}

// Counts the whole subtree, not just the direct children, so a node added at any depth changes the
// result.
int nodesOf(const BaseNode& node)
{
    return node.collectChildren<BaseNode>(true).size();
}

// Gives every segment of the cable the same value, so a test can tell two ratings apart by looking
// at a single segment. The terminations get no value, and the task id is left for the caller to
// set.
Db::RatingEntity ratingOf(const Cable* cable, double value, const QString& comment)
{
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setComment(comment);
    rating.setCableId(cable->id());
    for (const Segment* segment : cable->segments())
        rating.setSegmentValue(segment->phaseIndex(), segment->id(), value);
    return rating;
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and they share one scene whose cable
// and report some of them change for good. A new test should therefore not assume fresh scene
// data. Each export has its own DataExchangeNode, which is the scope within which nodes are
// shared. Because the Q_OBJECT class sits in a .cpp file, the moc include at the end must stay.
class TestExchangeExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cableRecordAndTree();
    void sameCableTwiceGivesTheSameNode();
    void sharedStationsAndDescriptionsOccurOnce();
    void lengthsAreWholeMetresTowardZero();
    void constructionCodes_data();
    void constructionCodes();
    void descriptionsKeepOnlyTheirOwnVelocityAndJointsLackAnInsulation();
    void stationPictures();
    void equalLookingCablesStayTwo();
    void taskAtAnEndCarriesThatEnd();
    void reportsAndSensitivityLevels();
    void taskWithoutReport();
    void ratingsOfTwoTasksStayApart();
    void taskWithoutItsCableCarriesTheWholeCable();

private:
    // Filled once by initTestCase() and not rebuilt between tests.
    Scene m_scene;
};

// A failure here stops Qt Test from running the other slots, so they can use the core and the
// scene without checking them again.
void TestExchangeExport::initTestCase()
{
    QVERIFY(startCore());
    m_scene = makeScene();
    QVERIFY(m_scene.report);
}

// Exports the scene's cable once and follows it from the record down through phases, segments,
// stations and rating, comparing ids with the live cable rather than with constants where the
// fixture creates them.
void TestExchangeExport::cableRecordAndTree()
{
    Cable* cable = m_scene.cable;
    // These three values are set on the shared cable and stay set for the tests that follow.
    cable->setCarrier("Grid owner");
    cable->setComment("Feeder 7");
    cable->setImportance(2);
    DataExchangeNode root;
    const QSharedPointer<CableNode> node = CableConverter::toCableNode(cable, root);
    const CableRecord& record = node->record();
    QCOMPARE(record.uuid, cable->id());
    QCOMPARE(record.fileVersion, 0);
    QCOMPARE(record.owner, QString("Grid owner"));
    QCOMPARE(record.comment, QString("Feeder 7"));
    QCOMPARE(record.location, QString("North town"));
    QCOMPARE(record.cableType, 3);
    QCOMPARE(record.importance, 2);
    // 12 kV peak in the program; U0 in kV (r.m.s.) in the exchange.
    QVERIFY(qAbs(record.operationVoltage - UnitConverter::peakToRms(12000.0) / 1000.0) < 1e-9);
    // The length is that of one phase, 100 + 0 + 300 = 400, and not the 1200 that adding up all
    // three phases would give.
    QCOMPARE(record.length, 400);
    QCOMPARE(record.switchgearA, cable->switchgearA()->id());
    QCOMPARE(record.terminationB, cable->terminationB()->id());

    // Phases in order, segments in position order, each section with its description.
    QList<int> phases = node->phases();
    // Sorted first, so the check is about which phases exist and does not depend on the order in
    // which phases() lists them.
    std::sort(phases.begin(), phases.end());
    QCOMPARE(phases, (QList<int>{0, 1, 2}));
    const auto segments = node->segments(1);
    QCOMPARE(segments.size(), 3);
    QCOMPARE((QList<int>{segments.at(0)->record().length, segments.at(1)->record().length,
                         segments.at(2)->record().length}),
             (QList<int>{100, 0, 300}));
    // The joint is the middle segment of length 0, so it takes a place in the order without adding
    // to the cable length.
    QVERIFY(segments.at(1)->record().isJoint);
    QCOMPARE(segments.at(0)->record().uuid, cable->segmentsOfPhase(1).at(0));
    // The direct segment children start with phase 0, so the tree itself is built in phase order,
    // not only the answer of segments().
    QCOMPARE(node->collectChildren<SegmentNode>(false).first()->record().phase, 0);

    const StationRecord a = node->stationA()->record();
    QCOMPARE(a.uuid, m_scene.stationA);
    QCOMPARE(a.location, QString("North"));
    QCOMPARE(a.switchgearUuid, cable->switchgearA()->id());
    QCOMPARE(a.terminationUuid, cable->terminationA()->id());
    QCOMPARE(node->stationB()->record().uuid, m_scene.stationB);
    QVERIFY(node->evaluation());
    // Per phase: end A, end B, then the segments in position order.
    const QList<QUuid> rated = node->evaluation()->segmentIds(2);
    // Two terminations and three segments make five ids. The terminations are rated in each
    // phase's list, so the segments only start at position 2.
    QCOMPARE(rated.size(), 5);
    QCOMPARE(rated.at(0), cable->terminationA()->id());
    QCOMPARE(rated.at(1), cable->terminationB()->id());
    QCOMPARE(rated.mid(2), cable->segmentsOfPhase(2));
}

// Converting a cable again with the same root must find the node made before instead of building
// or extending one.
void TestExchangeExport::sameCableTwiceGivesTheSameNode()
{
    DataExchangeNode root;
    const QSharedPointer<CableNode> first = CableConverter::toCableNode(m_scene.cable, root);
    // Counted before the second conversion. Both pointers lead to the same node, so a count taken
    // afterwards would compare the tree with itself and miss added children.
    const int nodes = nodesOf(*first);
    const auto evaluation = first->evaluation();
    const QSharedPointer<CableNode> second = CableConverter::toCableNode(m_scene.cable, root);
    QCOMPARE(second, first);
    QCOMPARE(nodesOf(*second), nodes);
    QCOMPARE(second->evaluation(), evaluation);
    // The accessor returns one evaluation even if a second were attached, so the children are
    // counted as well.
    QCOMPARE(first->collectChildren<EvaluationNode>(false).size(), 1);
}

void TestExchangeExport::sharedStationsAndDescriptionsOccurOnce()
{
    // The stations are swapped, so end A of one cable is end B of the other. Sharing must go by
    // the station and not by the end at which it stands.
    Cable* other = storeCable(m_scene.stationB, m_scene.stationA);
    QVERIFY(other);
    DataExchangeNode root;
    // The node is made with the same root it is appended to, since that root holds what the cables
    // share. The scene's cable has to go first because the shared station takes its switchgear
    // from the first export.
    root.appendCable(CableConverter::toCableNode(m_scene.cable, root));
    root.appendCable(CableConverter::toCableNode(other, root));
    QCOMPARE(root.cableIds().size(), 2);
    const auto one = root.cable(m_scene.cable->id());
    const auto two = root.cable(other->id());
    QCOMPARE(one->stationA(), two->stationB());
    QCOMPARE(one->stationB(), two->stationA());
    // The shared station keeps the ends of the cable exported first.
    QCOMPARE(two->stationB()->record().switchgearUuid, m_scene.cable->switchgearA()->id());
    // One description node per catalogue entry across both cables.
    QSet<const BaseNode*> descriptions;
    // Collected as addresses in a set, so a shared node counts once however often the walk meets
    // it, while a second node for the same catalogue entry would raise the count above two.
    for (const auto& description : root.collectChildren<SegmentDescriptionNode>(true))
        descriptions.insert(description.data());
    QCOMPARE(descriptions.size(), 2);
    QCOMPARE(root.segmentDescriptionsById().size(), 2);
}

void TestExchangeExport::lengthsAreWholeMetresTowardZero()
{
    // The sum is 499.8 + 12.9 = 512.7, exported as 512. Cutting each section first would give 12 +
    // 499 = 511, and rounding would give 513, 13 and 500, so these lengths tell the three methods
    // apart.
    Cable* cable = memoryCable({12.9, 499.8}, section());
    QVERIFY(cable);
    DataExchangeNode root;
    const auto node = CableConverter::toCableNode(cable, root);
    QCOMPARE(node->record().length, 512);
    QCOMPARE(node->segments(0).first()->record().length, 12);
    QCOMPARE(node->segments(0).last()->record().length, 499);
}

// Codes 0 to 3 are exported unchanged. The rows 4 and -1 lie just outside that range on either
// side and must become 0.
void TestExchangeExport::constructionCodes_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("exported");
    for (int code : {0, 1, 2, 3})
        QTest::addRow("%d", code) << code << code;
    QTest::newRow("4") << 4 << 0;
    QTest::newRow("-1") << -1 << 0;
}

void TestExchangeExport::constructionCodes()
{
    QFETCH(int, code);
    QFETCH(int, exported);
    // The record is made straight from the cable, without a root or a node tree, so each row tests
    // the code mapping alone.
    Cable* cable = memoryCable({10.0}, section());
    cable->setCableType(code);
    QCOMPARE(CableConverter::cableRecord(cable).cableType, exported);
}

void TestExchangeExport::descriptionsKeepOnlyTheirOwnVelocityAndJointsLackAnInsulation()
{
    Db::SegmentInsulationEntity insulationEntity;
    insulationEntity.setId(QUuid::createUuid());
    insulationEntity.setName("XLPE test");
    insulationEntity.setVelocity(1.7e8);
    const SegmentIsolation* insulation = cables()->registerSegmentIsolation(insulationEntity);
    QVERIFY(insulation);
    // The three descriptions cover an insulation without an own velocity, both together, and an
    // own velocity without an insulation.
    const SegmentDescription* followsInsulation = cableDescription("Follows", insulation);
    const SegmentDescription* own = cableDescription("Own", insulation, 1.5e8);
    const SegmentDescription* bare = cableDescription("Bare", nullptr, 1.6e8);
    QVERIFY(followsInsulation && own && bare);
    // The description does report a velocity in the program. This makes the 0 expected below mean
    // that a velocity not its own was left out, not that there was none.
    QVERIFY(followsInsulation->velocity() > 0.0);

    const SegmentDescriptionRecord follows =
        CableConverter::segmentDescriptionRecord(followsInsulation);
    QCOMPARE(follows.velocity, 0.0);
    QCOMPARE(follows.isolationUuid, insulation->id());
    QCOMPARE(follows.segmentType, 1);
    QCOMPARE(follows.name, QString("Follows"));
    QCOMPARE(CableConverter::segmentDescriptionRecord(own).velocity, 1.5e8);
    QVERIFY(CableConverter::segmentDescriptionRecord(bare).isolationUuid.isNull());

    // A section whose type has no insulation travels as a joint.
    DataExchangeNode root;
    // Both cables are 20 m long and both descriptions have the cable type, so neither length nor
    // type can account for the different joint flag. The one without insulation still keeps its
    // length of 20.
    const auto withInsulation = CableConverter::toCableNode(memoryCable({20.0}, own), root);
    const auto withoutInsulation = CableConverter::toCableNode(memoryCable({20.0}, bare), root);
    QVERIFY(!withInsulation->segments(0).first()->record().isJoint);
    QVERIFY(withoutInsulation->segments(0).first()->record().isJoint);
    QCOMPARE(withoutInsulation->segments(0).first()->record().length, 20);
}

void TestExchangeExport::stationPictures()
{
    const StationRecord withPicture =
        CableConverter::stationRecord(cables()->station(m_scene.stationA), nullptr, nullptr);
    QImage decoded;
    // The picture travels as Base64 text of a PNG. It is decoded and compared by size and colour,
    // which holds however the encoder packs the bytes.
    QVERIFY(decoded.loadFromData(QByteArray::fromBase64(withPicture.imageData.toLatin1()), "PNG"));
    QCOMPARE(decoded.size(), QSize(24, 16));
    QCOMPARE(QColor(decoded.pixel(3, 3)), QColor(Qt::red));
    QVERIFY(withPicture.imagePath.isEmpty());

    Db::StationEntity plain(QUuid::createUuid());
    plain.setName("Plain");
    const Station* station = cables()->registerStation(plain);
    // The station does have a picture, the default one. Checking this first shows that the empty
    // image data below comes from leaving the default out and not from a missing image.
    QVERIFY(station && station->isDefaultImage() && !station->image().isNull());
    const StationRecord record = CableConverter::stationRecord(station, nullptr, nullptr);
    QVERIFY(record.imageData.isEmpty());
    QCOMPARE(record.location, QString("Plain"));
    QVERIFY(record.switchgearUuid.isNull() && record.terminationUuid.isNull());
    // A null station gives an empty record with a null id, so a caller can recognise it by the id.
    QVERIFY(CableConverter::stationRecord(nullptr, nullptr, nullptr).uuid.isNull());
}

void TestExchangeExport::equalLookingCablesStayTwo()
{
    Cable* first = memoryCable({10.0}, section(), "K 17");
    Cable* second = memoryCable({30.0}, section(), "K 17");
    // The two records compare equal although the cables have different ids and lengths, 10 and 30.
    // Record equality therefore cannot decide whether two cables are the same, and the export has
    // to go by id.
    QVERIFY(CableConverter::cableRecord(first) == CableConverter::cableRecord(second));
    DataExchangeNode root;
    root.appendCable(CableConverter::toCableNode(first, root));
    root.appendCable(CableConverter::toCableNode(second, root));
    QCOMPARE(root.cableIds().size(), 2);
    // Had the second cable been merged into the first, its section would be 10 long here.
    QCOMPARE(root.cable(second->id())->segments(0).first()->record().length, 30);
}

// The task's station node takes the switchgear and termination from the cable end at which that
// station stands.
void TestExchangeExport::taskAtAnEndCarriesThatEnd()
{
    Cable* cable = m_scene.cable;
    const struct
    {
        QUuid station;
        QUuid switchgear;
        QUuid termination;
    } cases[] = {
        {m_scene.stationB, cable->switchgearB()->id(), cable->terminationB()->id()},
        {m_scene.stationA, cable->switchgearA()->id(), cable->terminationA()->id()},
    };
    for (const auto& expected : cases) {
        Task* task = storeTask(cable->id());
        task->setStationId(expected.station);
        // A new root for each case, because a station already in the root keeps the ends it was
        // first exported with and would hide a wrong choice.
        DataExchangeNode root;
        const auto node = TaskConverter::toTaskNode(task, root);
        QVERIFY(node->station());
        QCOMPARE(node->station()->record().uuid, expected.station);
        QCOMPARE(node->station()->record().switchgearUuid, expected.switchgear);
        QCOMPARE(node->station()->record().terminationUuid, expected.termination);
    }
    // A station at neither end is taken as end A.
    Task* elsewhere = storeTask(cable->id());
    // A stored station that belongs to neither end of the cable.
    const QUuid third = storeStation("Quay", Qt::green);
    elsewhere->setStationId(third);
    DataExchangeNode root;
    const auto node = TaskConverter::toTaskNode(elsewhere, root);
    QCOMPARE(node->station()->record().uuid, third);
    // The record keeps the id of the third station while its switchgear is that of end A, so the
    // two need not belong together in the program.
    QCOMPARE(node->station()->record().switchgearUuid, cable->switchgearA()->id());
}

void TestExchangeExport::reportsAndSensitivityLevels()
{
    const QUuid reportId = m_scene.report->uuid();
    Db::OverviewRepository* overview = core()->databaseManager()->overviewRepository();
    // One entry per phase: the repository hands a report's entries over in no fixed order.
    const QList<QPair<int, double>> levels{{0, 4.6e-12}, {1, 0.4e-12}, {2, 2.5e-12}};
    // The entries are added to the scene's report and remain there after this test.
    for (const auto& level : levels) {
        auto entry = Db::IecEntityPtr::create();
        entry->setReportId(reportId);
        entry->setPhaseIndex(level.first);
        entry->setSensitivityLevel(level.second);
        QVERIFY(overview->addIecEntity(entry));
    }
    const QDateTime calibrated(QDate(2026, 2, 3), QTime(9, 30));
    // The version, system type, serial number and calibration date are stored under the report's
    // id. The task record takes them from there, so a task without a report has them empty.
    QVERIFY(core()->reportManager()->createTaskInfo(reportId, "4.4", "HV 60", "SN-17", calibrated));

    // A report belongs to one task here; a task node made twice in one export shares its
    // report node, as tasks sharing a report would.
    DataExchangeNode root;
    const auto first = TaskConverter::toTaskNode(m_scene.task, root);
    // Made with the same root on purpose, since only within one root is the report node shared.
    const auto again = TaskConverter::toTaskNode(m_scene.task, root);
    const auto reportsOfFirst = first->collectChildren<ReportNode>(false);
    QCOMPARE(reportsOfFirst.size(), 1);
    QCOMPARE(again->collectChildren<ReportNode>(false), reportsOfFirst);
    QCOMPARE(root.findReportNode(reportId), reportsOfFirst.first());
    const ReportRecord report = reportsOfFirst.first()->record();
    QCOMPARE(report.uuid, reportId);
    // The task's id occurs once although the task was converted twice, so reusing the report node
    // does not add a duplicate.
    QCOMPARE(report.taskUuids, QList<QUuid>{m_scene.task->entityId()});
    QCOMPARE(report.createdAt, m_scene.report->date());

    // The single-precision picocoulomb of the files, halves rounded up.
    const auto picoCoulombs = [](double coulombs) {
        return int(std::floor(coulombs / double(1e-12f) + 0.5));
    };
    const TaskRecord record = first->record();
    // Phase 0 gives 4.6 + 0.5, cut to 5, and phase 2 gives 2.5 + 0.5, cut to 3. Phase 1 gives 0.4
    // + 0.5, cut to 0, and is left out of the map instead of being carried as 0.
    QMap<int, int> expected;
    expected.insert(0, picoCoulombs(4.6e-12));
    expected.insert(2, picoCoulombs(2.5e-12));
    QCOMPARE(record.sensitivityLevels, expected);
    // A fixed number beside the computed ones, so a mistake in the test's own rounding helper
    // would not go unnoticed.
    QCOMPARE(record.sensitivityLevels.value(0), 5);
    QCOMPARE(record.softwareVersion, QString("4.4"));
    QCOMPARE(record.systemType, QString("HV 60"));
    QCOMPARE(record.serialNumber, QString("SN-17"));
    QCOMPARE(record.calibrationDate, calibrated);
    QCOMPARE(record.path, m_scene.task->taskPath());
    QCOMPARE(record.uuid, m_scene.task->entityId());
}

void TestExchangeExport::taskWithoutReport()
{
    Task* task = storeTask(m_scene.cable->id());
    // The ids are given to the task in descending order, b2 before a1, so an export that merely
    // kept the list order would fail the comparison below.
    const ManagedDeviceUuid one(QUuid("{00000000-0000-0000-0000-0000000000b2}"));
    const ManagedDeviceUuid two(QUuid("{00000000-0000-0000-0000-0000000000a1}"));
    task->setDeviceUuidList({one, two});
    task->setTester("Tess");
    DataExchangeNode root;
    const auto node = TaskConverter::toTaskNode(task, root);
    const TaskRecord record = node->record();
    QVERIFY(record.sensitivityLevels.isEmpty());
    QVERIFY(record.softwareVersion.isEmpty() && record.systemType.isEmpty() &&
            record.serialNumber.isEmpty());
    QVERIFY(!record.calibrationDate.isValid());
    QVERIFY(node->collectChildren<ReportNode>(false).isEmpty());
    QCOMPARE(record.tester, QString("Tess"));
    // Sorted by their text, so that two exports of the task are alike.
    QCOMPARE(record.deviceUuids, (QList<QUuid>{two, one}));
    QVERIFY(record.recommendation.isEmpty());
}

void TestExchangeExport::ratingsOfTwoTasksStayApart()
{
    Cable* cable = m_scene.cable;
    Task* first = storeTask(cable->id());
    Task* second = storeTask(cable->id());
    // The whole rating is replaced, and the new one has no task id yet, so the id must be set
    // after the assignment. The comments are alike and only the values 2 and 3 differ between the
    // tasks.
    first->rating() = ratingOf(cable, 2.0, "same words");
    first->rating().setTaskId(first->entityId());
    second->rating() = ratingOf(cable, 3.0, "same words");
    second->rating().setTaskId(second->entityId());
    // Each node gets its own temporary root, which lives to the end of the full expression, so
    // nothing is shared between them. The records are still equal, which shows that matching
    // ratings by record would merge the two tasks.
    QVERIFY(CableConverter::evaluationNode(*std::make_unique<DataExchangeNode>(), first->rating(),
                                           cable)
                ->record() == CableConverter::evaluationNode(*std::make_unique<DataExchangeNode>(),
                                                             second->rating(), cable)
                                  ->record());

    // From here on both tasks go through one root, where a merge could happen.
    DataExchangeNode root;
    const auto one = TaskConverter::toTaskNode(first, root);
    const auto two = TaskConverter::toTaskNode(second, root);
    QVERIFY(one->evaluation() != two->evaluation());
    const QUuid segment = cable->segmentsOfPhase(0).first();
    QCOMPARE(one->evaluation()->segmentValue(0, segment), 2.0);
    QCOMPARE(two->evaluation()->segmentValue(0, segment), 3.0);
    QCOMPARE(one->evaluation()->record().taskID, first->entityId());
    QCOMPARE(two->evaluation()->record().taskID, second->entityId());
    // The same rating exported again reuses its node; the cable's own rating is another.
    QCOMPARE(TaskConverter::toTaskNode(first, root)->evaluation(), one->evaluation());
    QVERIFY(one->cable()->evaluation() != one->evaluation());
}

void TestExchangeExport::taskWithoutItsCableCarriesTheWholeCable()
{
    DataExchangeNode root;
    // The cable was not converted with this root beforehand, so everything checked below was
    // brought in by the task alone.
    const auto task = TaskConverter::toTaskNode(m_scene.task, root);
    const auto cable = task->cable();
    QVERIFY(cable);
    QCOMPARE(cable->phases().size(), 3);
    QCOMPARE(cable->segments(0).size(), 3);
    QVERIFY(cable->stationA() && cable->stationB());
    QVERIFY(cable->evaluation());
    // The cable chosen after its task is the same node.
    QCOMPARE(CableConverter::toCableNode(m_scene.cable, root), cable);

    // A task whose cable is gone travels alone, and says so.
    Task* orphan = storeTask(QUuid::createUuid());
    // Has to be registered before the conversion that logs the warning. Qt Test also fails the
    // function if the message does not appear, so this checks the warning as well as silencing it.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("\\[TaskConverter\\]: .*Can't create station and "
                                            "cable node from task"));
    const auto alone = TaskConverter::toTaskNode(orphan, root);
    // The task node itself is still made, but its cable, station and evaluation are null, so code
    // walking an export has to check them before use.
    QVERIFY(!alone->cable() && !alone->station() && !alone->evaluation());
}

REPORT_TEST_MAIN(TestExchangeExport)
#include "tst_exchangeexport.moc"
