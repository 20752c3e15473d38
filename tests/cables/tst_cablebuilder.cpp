// Segment neighbour queries and the cable builder: editing sequences on small phases and phases
// built from exchange node trees.

#include "cablemodelfixture.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/segment.h"
#include "cables/entities/phase.h"
#include "cables/segmentneighbours.h"
#include "exchange/cablenode.h"
#include "exchange/segmentdescriptionnode.h"
#include "exchange/segmentnode.h"

#include <QSignalSpy>
#include <QtTest>

using namespace CableModelFixture;

namespace {

// The phase in position order: "S<metres>" for a section, "J<stored metres>" for a joint.
QString layout(const Cable* cable, unsigned int phase)
{
    QStringList items;
    for (const QUuid& id : cable->segmentsOfPhase(phase)) {
        const Segment* segment = cable->segment(id);
        // A listed id without a segment is left out, so it shows up as a shorter text in the
        // comparison and not as a crash.
        if (!segment)
            continue;
        // Whole metres print without decimals: a length of 100.0 gives "S100".
        items << (segment->isJoint() ? QStringLiteral("J%1").arg(segment->entity().length())
                                     : QStringLiteral("S%1").arg(segment->length()));
    }
    return items.join(QLatin1Char(' '));
}

// Request for one cable section with the catalogue's default types. The joint type is only an
// offer: the builder uses it where the new section needs a joint. editAndLength reads the fixed
// date back.
CableBuilder::SegmentData section(double length, int phase = 0, bool withJoint = true)
{
    CableBuilder::SegmentData data;
    data.phase = phase;
    data.cableDescriptionId = Catalogue::cableType()->id();
    if (withJoint)
        data.jointDescriptionId = Catalogue::jointType()->id();
    data.length = length;
    data.installationDate = QDate(2021, 5, 1);
    return data;
}

// Exchange node for one segment. A joint's length is forced to 0, so the length argument counts
// for sections only. The default id is evaluated on each call, so nodes made without an id differ
// from each other.
QSharedPointer<SegmentNode> node(bool joint, int length, const QString& name = QString(),
                                 const QUuid& id = QUuid::createUuid(), int phase = 0)
{
    SegmentRecord record;
    record.uuid = id;
    record.isJoint = joint;
    record.length = joint ? 0 : length;
    record.descriptionalText = name;
    record.phase = phase;
    return QSharedPointer<SegmentNode>::create(record);
}

// Registers a cable without segments. The design code is cast to the cable type as it is;
// addToAllPhases relies on it to decide which phases a section goes to.
Cable* emptyCable(int designCode = 3)
{
    Db::CableEntity entity = cableRecord();
    entity.setType(static_cast<Cables::Entities::Enumerations::CableType>(designCode));
    return cableManager()->registerCable(entity);
}

} // namespace

// Slots that need a cable register their own, so they do not depend on each other's edits. What
// they share is the catalogue, which has to be started before section() can name its types.
class TestCableBuilder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void neighbours();
    void addSegments();
    void addToAllPhases_data();
    void addToAllPhases();
    void insertSegment_data();
    void insertSegment();
    void removeSegment_data();
    void removeSegment();
    void editAndLength();
    void replaceAndClear();
    void buildFromNodes();
    void buildRefusesEmptyEntry();
    void descriptionsResolveInOrder();
    void duplicateNodeIdGetsFreshId();
    void clearedSegmentsComeBackUnderTheirIds();

private:
    Catalogue m_catalogue;
};

// Qt Test runs this slot first and skips the others if it fails, so no test runs without a started
// catalogue.
void TestCableBuilder::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(m_catalogue.start());
    // The lookup is by name, so UnknownType would mean that nobody registered SegmentData under
    // exactly this text.
    QVERIFY(QMetaType::type("CableBuilder::SegmentData") != QMetaType::UnknownType);
}

void TestCableBuilder::neighbours()
{
    QList<QUuid> ids;
    Cable* cable = registerCable("S100 J S200", &ids);
    const QUuid a = ids.at(0);
    const QUuid j = ids.at(1);
    const QUuid b = ids.at(2);
    // Seen from b, the direct neighbour is the joint j, while the cableSegmentId queries step over
    // the joint and reach the section a.
    QCOMPARE(segmentBefore(cable, b)->id(), j);
    QCOMPARE(segmentIdBefore(cable, b), j);
    QCOMPARE(jointBefore(cable, b)->id(), j);
    QCOMPARE(cableSegmentIdBefore(cable, b), a);
    QCOMPARE(cableSegmentIdAfter(cable, a), b);
    QCOMPARE(segmentIdAfter(cable, a), j);
    QCOMPARE(segmentAfter(cable, j)->id(), b);
    // At the end of a phase the pointer queries give null and the id queries a null id; a is the
    // first segment, so it has no joint before it either.
    QVERIFY(!segmentAfter(cable, b));
    QCOMPARE(segmentIdAfter(cable, b), QUuid());
    QVERIFY(!jointBefore(cable, a));
    QVERIFY(validateStructure(cable, a));
    QVERIFY(validateStructure(cable, b));
    // The catalogue type may have no isolation, in which case the null id is the right answer.
    QCOMPARE(segmentIsolationIdOf(cable->segment(a)),
             Catalogue::cableType()->segmentIsolation()
                 ? Catalogue::cableType()->segmentIsolation()->id()
                 : QUuid());
    QCOMPARE(segmentIsolationIdOf(nullptr), QUuid());

    // Not a segment of the cable: nothing around it, and nothing wrong with it.
    const QUuid unknown = QUuid::createUuid();
    QVERIFY(!segmentBefore(cable, unknown) && !segmentAfter(cable, unknown));
    QVERIFY(!jointBefore(cable, unknown));
    QCOMPARE(cableSegmentIdBefore(cable, unknown), QUuid());
    QCOMPARE(cableSegmentIdAfter(cable, unknown), QUuid());
    QVERIFY(validateStructure(cable, unknown));

    // Two sections without a joint, and a section without type.
    QList<QUuid> adjacent;
    Cable* broken = registerCable("S100 S200", &adjacent);
    // Index 1 is the second section; the segment in front of it is a section where a joint is
    // required.
    QVERIFY(!validateStructure(broken, adjacent.at(1)));
    Db::CableEntity entity = cableRecord();
    const QList<QUuid> untyped = addPhase(entity, 0, "S100 J S200", nullptr);
    Cable* bare = cableManager()->registerCable(entity);
    // Index 0 has nothing in front of it and passes even without a type. Index 2 is the second
    // section, behind the joint at index 1, and fails.
    QVERIFY(validateStructure(bare, untyped.at(0)));
    QVERIFY(!validateStructure(bare, untyped.at(2)));
}

void TestCableBuilder::addSegments()
{
    Cable* cable = emptyCable();
    QSignalSpy listChanged(cable, &Cable::segmentListChanged);
    QVERIFY(CableBuilder::addSegment(cable, section(100)));
    // The first section of a phase gets no joint although the request names a joint type. The
    // second brings its joint along, stored with length 0, so two calls make three segments.
    QCOMPARE(layout(cable, 0), QStringLiteral("S100"));
    QVERIFY(CableBuilder::addSegment(cable, section(50)));
    QCOMPARE(layout(cable, 0), QStringLiteral("S100 J0 S50"));
    const QList<QUuid> order = cable->segmentsOfPhase(0);
    // Positions run from 0 without gaps over sections and joints alike: S100 is 0, J0 is 1 and S50
    // is 2.
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(cable->segment(order.at(i))->position(), i);
    // One signal per call, although the second call added two segments.
    QCOMPARE(listChanged.count(), 2);
    QCOMPARE(cable->phaseLength(0), 150.0);

    // Without signals the structure still changes.
    listChanged.clear();
    // Phase 1 starts its own sequence, so its first section again comes without a joint.
    QVERIFY(CableBuilder::addSegment(cable, section(10, 1), false));
    QCOMPARE(layout(cable, 1), QStringLiteral("S10"));
    QCOMPARE(listChanged.count(), 0);

    LogCapture log;
    // The phases are 0 to 2, so 3 is one past the last.
    QVERIFY(!CableBuilder::addSegment(cable, section(10, 3)));
    QVERIFY(log.contains("[CableBuilder]: Can't add segment of unknown phase to cable. 3"));
    CableBuilder::SegmentData unknown = section(10);
    unknown.cableDescriptionId = QUuid::createUuid();
    unknown.jointDescriptionId = QUuid();
    QVERIFY(!CableBuilder::addSegment(cable, unknown));
    QVERIFY(log.contains("not registered in CableManager."));
    // Both refused requests were for other phases or types and left phase 0 as it was.
    QCOMPARE(layout(cable, 0), QStringLiteral("S100 J0 S50"));
}

// Each row gives the expected layout of phases 0, 1 and 2 after one section of 100 m was added to
// all phases. Only design code 1 leaves phases 1 and 2 empty.
void TestCableBuilder::addToAllPhases_data()
{
    QTest::addColumn<int>("designCode");
    QTest::addColumn<QStringList>("phases");
    QTest::newRow("single-core") << 1 << QStringList{"S100", "", ""};
    QTest::newRow("three-core") << 2 << QStringList{"S100", "S100", "S100"};
    QTest::newRow("three single-core") << 3 << QStringList{"S100", "S100", "S100"};
}

void TestCableBuilder::addToAllPhases()
{
    QFETCH(int, designCode);
    QFETCH(QStringList, phases);
    Cable* cable = emptyCable(designCode);
    // AllPhases stands in the request's phase field; the builder turns it into the phases that the
    // cable's type has.
    QVERIFY(CableBuilder::addSegment(cable, section(100, Cable::AllPhases)));
    for (unsigned int phase = 0; phase < 3; ++phase)
        QCOMPARE(layout(cable, phase), phases.at(static_cast<int>(phase)));
}

// The reference is an index into "S1 J5 S2". At S2 the new section goes in front of the reference:
// J5 now leads to S9, and a new J0 joins S9 to S2. The first section keeps its place, so at S1 the
// new section goes behind it: J0 joins S1 to S9, and J5 still leads to S2.
void TestCableBuilder::insertSegment_data()
{
    QTest::addColumn<int>("reference");
    QTest::addColumn<QString>("expected");
    QTest::newRow("at the second section") << 2 << "S1 J5 S9 J0 S2";
    QTest::newRow("at the first section") << 0 << "S1 J0 S9 J5 S2";
}

void TestCableBuilder::insertSegment()
{
    QFETCH(int, reference);
    QFETCH(QString, expected);
    QList<QUuid> ids;
    Cable* cable = registerCable("S1 J5 S2", &ids);
    QSignalSpy listChanged(cable, &Cable::segmentListChanged);
    QVERIFY(CableBuilder::insertSegment(cable, section(9), ids.at(reference)));
    QCOMPARE(layout(cable, 0), expected);
    // Only a lower bound is checked, so the number of signals per insertion is left open.
    QVERIFY(listChanged.count() >= 1);
    // The sections add up to 1 + 9 + 2 = 12, and the old joint adds its stored 5, which gives 17.
    QCOMPARE(cable->phaseLength(0), 12.0 + 5.0);

    // A joint as reference, or a joint type in the section's place, is refused.
    QVERIFY(!CableBuilder::insertSegment(cable, section(9), ids.at(1)));
    CableBuilder::SegmentData swapped = section(9);
    // After the swap the joint type's id stands where the section's type is expected.
    std::swap(swapped.cableDescriptionId, swapped.jointDescriptionId);
    QVERIFY(!CableBuilder::insertSegment(cable, swapped, ids.at(2)));
    QCOMPARE(layout(cable, 0), expected);
}

// The removed column is an index into the start layout. An empty message means that the log is not
// checked for that row.
void TestCableBuilder::removeSegment_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("removed");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("message");
    // A removed section takes the joint in front of it along: J5 goes with S2, and J6 now joins S1
    // to S3.
    QTest::newRow("middle section") << "S1 J5 S2 J6 S3" << 2 << true << "S1 J6 S3"
                                    << "";
    // The first section has no joint in front, so the one behind it goes; otherwise the phase
    // would begin with J5.
    QTest::newRow("first section") << "S1 J5 S2 J6 S3" << 0 << true << "S2 J6 S3"
                                   << "";
    // J6 goes with S3, so the phase does not end in a joint.
    QTest::newRow("last section") << "S1 J5 S2 J6 S3" << 4 << true << "S1 J5 S2"
                                  << "";
    // Leaving a phase without segments counts as success.
    QTest::newRow("only section") << "S1" << 0 << true << ""
                                  << "";
    // A missing joint next to the removed section stops the removal, and the layout stays as it
    // was.
    QTest::newRow("section before a section") << "S1 S2" << 0 << false << "S1 S2"
                                              << "[CableBuilder]: Cable is invalid.";
    QTest::newRow("section after a section") << "S1 J5 S2 S3" << 3 << false << "S1 J5 S2 S3"
                                             << "[CableBuilder]: Cable is invalid.";
    // A joint is no valid target; it goes only together with a section.
    QTest::newRow("a joint") << "S1 J5 S2" << 1 << false << "S1 J5 S2"
                             << "";
}

void TestCableBuilder::removeSegment()
{
    QFETCH(QString, start);
    QFETCH(int, removed);
    QFETCH(bool, result);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    QList<QUuid> ids;
    Cable* cable = registerCable(start, &ids);
    LogCapture log;
    QCOMPARE(CableBuilder::removeSegment(cable, ids.at(removed)), result);
    QCOMPARE(layout(cable, 0), expected);
    if (!message.isEmpty())
        QVERIFY(log.contains(message));
}

void TestCableBuilder::editAndLength()
{
    QList<QUuid> ids;
    Cable* cable = registerCable("S1 J5 S2", &ids);
    SegmentDescription* otherJoint = registerCableType(0.0);
    QVERIFY(otherJoint);

    // Editing the first section touches no joint.
    QVERIFY(CableBuilder::editSegment(cable, section(7), ids.at(0)));
    QCOMPARE(layout(cable, 0), QStringLiteral("S7 J5 S2"));
    QCOMPARE(cable->segment(ids.at(0))->installationDate(), QDate(2021, 5, 1));

    // Editing a later one sets the joint in front of it, with length 0.
    QVERIFY(CableBuilder::editSegment(cable, section(3), ids.at(2)));
    QCOMPARE(layout(cable, 0), QStringLiteral("S7 J0 S3"));
    // The joint keeps its id; only its type and its stored length, from 5 to 0, are changed.
    QCOMPARE(cable->segment(ids.at(1))->segmentDescription(), Catalogue::jointType());

    // Only cable sections are edited.
    LogCapture log;
    QVERIFY(!CableBuilder::editSegment(cable, section(3), ids.at(1)));
    CableBuilder::SegmentData unknown = section(3);
    unknown.cableDescriptionId = QUuid::createUuid();
    QVERIFY(!CableBuilder::editSegment(cable, unknown, ids.at(2)));
    QVERIFY(log.contains("[CableBuilder]: Could not update cable segment. "));

    // Unlike editSegment, this changes the length alone and needs no types.
    QVERIFY(CableBuilder::setSegmentLength(cable, 11.0, ids.at(2)));
    QCOMPARE(layout(cable, 0), QStringLiteral("S7 J0 S11"));
    // A joint's id is treated like an unknown one: the message says that the reference was not
    // found.
    QVERIFY(!CableBuilder::setSegmentLength(cable, 11.0, ids.at(1)));
    QVERIFY(log.contains("[CableBuilder]: Could not update cable segment. Reference not found."));
}

void TestCableBuilder::replaceAndClear()
{
    QList<QUuid> ids;
    Cable* cable = registerCable("S1 J5 S2", &ids);
    // Replacing differs from editing: the old section's id is gone afterwards, and J5 in front
    // keeps its stored length.
    QVERIFY(CableBuilder::replaceSegment(cable, ids.at(2), section(8)));
    QCOMPARE(layout(cable, 0), QStringLiteral("S1 J5 S8"));
    QVERIFY(!cable->segment(ids.at(2)));
    QVERIFY(CableBuilder::replaceSegment(cable, ids.at(0), section(4)));
    QCOMPARE(layout(cable, 0), QStringLiteral("S4 J5 S8"));
    QVERIFY(!CableBuilder::replaceSegment(cable, QUuid::createUuid(), section(4)));

    Db::CableEntity entity = cableRecord();
    // Phase 1 is left out, so the phase indices have a gap that the clearing must keep.
    addPhase(entity, 0, "S1 J S2");
    addPhase(entity, 2, "S3");
    Cable* twoPhases = cableManager()->registerCable(entity);
    QSignalSpy listChanged(twoPhases, &Cable::segmentListChanged);
    QVERIFY(CableBuilder::clearSegments(twoPhases));
    QVERIFY(twoPhases->segments().isEmpty());
    // Once for the removal itself, then once per phase still listed.
    QCOMPARE(listChanged.count(), 1 + twoPhases->phaseIndices().size());
    QCOMPARE(twoPhases->phaseIndices(), (QSet<int>{0, 2}));
}

void TestCableBuilder::buildFromNodes()
{
    CableNode cableNode;
    // The outer joints have a section on one side only. The build drops them and keeps the one
    // between 120 and 80.
    const QList<QSharedPointer<SegmentNode>> nodes{node(true, 0), node(false, 120), node(true, 0),
                                                   node(false, 80), node(true, 0)};
    for (const auto& each : nodes)
        cableNode.addSegment(each);
    // This node sits in the same cable node but belongs to phase 1, so the build of phase 0 must
    // pass over it.
    cableNode.addSegment(node(false, 30, QString(), QUuid::createUuid(), 1));
    Cable* cable = emptyCable();
    QSignalSpy listChanged(cable, &Cable::segmentListChanged);
    QVERIFY(CableBuilder::buildSegments(cable, cableNode, 0));
    QCOMPARE(layout(cable, 0), QStringLiteral("S120 J0 S80"));
    QCOMPARE(listChanged.count(), 1);
    // The node's ids are taken over.
    QCOMPARE(cable->segmentsOfPhase(0).at(1), nodes.at(2)->record().uuid);
    QVERIFY(!cable->hasSegments(1));
    QVERIFY(CableBuilder::buildSegments(cable, cableNode, 1));
    QCOMPARE(layout(cable, 1), QStringLiteral("S30"));
    // No node belongs to phase 2, and a build with nothing to add reports failure.
    QVERIFY(!CableBuilder::buildSegments(cable, cableNode, 2));

    // A negative length arrives as 0 and becomes the least section length.
    Cable* clamped = emptyCable();
    QVERIFY(CableBuilder::buildSegments(clamped, {node(false, -5)}, 0));
    // The check asks only for a length that is not negative, not for an exact value.
    QVERIFY(clamped->segment(clamped->segmentsOfPhase(0).first())->entity().length() >= 0.0);
}

// One null entry makes the whole list invalid, even with usable sections around it: the call
// fails, logs the phase and sends no signal.
void TestCableBuilder::buildRefusesEmptyEntry()
{
    Cable* cable = emptyCable();
    QSignalSpy listChanged(cable, &Cable::segmentListChanged);
    LogCapture log;
    QVERIFY(!CableBuilder::buildSegments(cable, {node(false, 10), nullptr, node(false, 20)}, 1));
    QVERIFY(log.contains("[CableBuilder]: Invalid structure in cable nodes' segment list in "
                         "phase 1"));
    QCOMPARE(listChanged.count(), 0);
}

void TestCableBuilder::descriptionsResolveInOrder()
{
    SegmentDescription* xlpe = registerCableType(0.0, QUuid(), "XLPE 240");
    SegmentDescription* paper = registerCableType(0.0, QUuid(), "Paper 95");
    SegmentDescription* jointNamed = registerCableType(0.0, QUuid(), "Joint 1");

    // The description node's id first, even when its name names another type.
    QSharedPointer<SegmentNode> byId = node(false, 10, "paper 95");
    SegmentDescriptionRecord described;
    described.uuid = xlpe->id();
    described.name = "paper 95";
    byId->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(described));
    QCOMPARE(CableBuilder::defaultDescriptionId(*byId), xlpe->id());

    // An unknown id: the description node's name, regardless of case.
    QSharedPointer<SegmentNode> byName = node(false, 10, "XLPE 240");
    // The name in the record is still "paper 95" while the segment itself is called "XLPE 240", so
    // getting paper shows that the description node's name comes before the segment's.
    described.uuid = QUuid::createUuid();
    byName->setSegmentDescription(QSharedPointer<SegmentDescriptionNode>::create(described));
    QCOMPARE(CableBuilder::defaultDescriptionId(*byName), paper->id());

    // Then the segment's own name, its white space collapsed.
    QCOMPARE(CableBuilder::defaultDescriptionId(*node(false, 10, "  xlpe \t  240 ")), xlpe->id());
    // A name found only among cable types does not serve a joint.
    QCOMPARE(CableBuilder::defaultDescriptionId(*node(true, 0, jointNamed->name())),
             Catalogue::jointType()->id());
    // Nothing matches: the default of the kind.
    QCOMPARE(CableBuilder::defaultDescriptionId(*node(false, 10, "no such type")),
             Catalogue::cableType()->id());
}

// The id of S10 in phase 0 comes in again on both sections of phase 1. Neither may take it, nor
// may the two share one, so both get new ids.
void TestCableBuilder::duplicateNodeIdGetsFreshId()
{
    QList<QUuid> ids;
    Cable* cable = registerCable("S10", &ids);
    CableNode cableNode;
    cableNode.addSegment(node(false, 20, QString(), ids.at(0), 1));
    cableNode.addSegment(node(true, 0, QString(), QUuid::createUuid(), 1));
    cableNode.addSegment(node(false, 30, QString(), ids.at(0), 1));
    QVERIFY(CableBuilder::buildSegments(cable, cableNode, 1));
    QCOMPARE(layout(cable, 0), QStringLiteral("S10"));
    QCOMPARE(layout(cable, 1), QStringLiteral("S20 J0 S30"));
    QCOMPARE(cable->segment(ids.at(0))->phaseIndex(), 0);
    // S10 in phase 0 plus two sections and a joint in phase 1 make 4 segments.
    QCOMPARE(cable->segments().size(), 4);
}

// Clearing marks the records as removed and keeps them in the map. A later build may therefore
// take up the same ids, here in reverse order and with new lengths.
void TestCableBuilder::clearedSegmentsComeBackUnderTheirIds()
{
    QList<QUuid> ids;
    Cable* cable = registerCable("S10 J5 S20", &ids);
    QVERIFY(CableBuilder::clearSegments(cable));
    CableNode cableNode;
    const QUuid joint = QUuid::createUuid();
    cableNode.addSegment(node(false, 40, QString(), ids.at(2)));
    cableNode.addSegment(node(true, 0, QString(), joint));
    cableNode.addSegment(node(false, 30, QString(), ids.at(0)));
    QVERIFY(CableBuilder::buildSegments(cable, cableNode, 0));
    QCOMPARE(layout(cable, 0), QStringLiteral("S40 J0 S30"));
    QCOMPARE(cable->segmentsOfPhase(0), (QList<QUuid>{ids.at(2), joint, ids.at(0)}));
    // One record per id: the old joint stays behind marked removed, the others were taken over,
    // and the phase lists each segment once.
    const Db::CableEntity::Segments& records = cable->entity().segmentMap();
    // Three old ids plus the new joint's make 4; a second record for a reused id is not possible
    // in the map.
    QCOMPARE(records.size(), 4);
    QVERIFY(records.value(ids.at(1)).isDeleted());
    QVERIFY(!records.value(ids.at(0)).isDeleted() && !records.value(ids.at(2)).isDeleted());
    const auto phase = records.value(ids.at(0)).phase();
    QVERIFY(phase);
    // The removed joint is still listed in the phase. A reused segment listed twice would make
    // this 5 or 6.
    QCOMPARE(int(phase->Segments().size()), 4);
    // A live segment still gives its id to nobody else.
    QVERIFY(CableBuilder::buildSegments(cable, {node(false, 50, QString(), ids.at(0), 1)}, 1));
    QCOMPARE(cable->segmentsOfPhase(1).size(), 1);
    QVERIFY(cable->segmentsOfPhase(1).first() != ids.at(0));
}

QTEST_MAIN(TestCableBuilder)
#include "tst_cablebuilder.moc"
