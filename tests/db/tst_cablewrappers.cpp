// The cable, phase, segment, catalogue, station-end and rating wrappers, without a database.

#include "cabledbfixture.h"

#include "db/cableentity.h"
#include "db/ratingentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmentinsulationentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"
#include "db/switchgearentity.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/rating.h"
#include "cables/entities/segment.h"
#include "cables/entities/segmentdetail.h"
#include "cables/entities/switchgear.h"

#include <QtTest>

#include <cmath>

using CableDbFixture::LogCapture;
using Ferra::Entities::Enumerations::EntityState;

// The slots share no state, so they can run in any order; a slot ending in _data supplies the rows
// for the slot named without that ending. Messages are checked in two ways. QTest::ignoreMessage
// has to come before the call that logs, and fails the test if the message never arrives, while
// LogCapture lets a test search for part of a text afterwards.
class TestCableWrappers : public QObject
{
    Q_OBJECT

private slots:
    void voltageIsPeakOutsideAndRmsInside();
    void emptyNumberIsStoredWithAWarning();
    void createSegmentMakesItsPhase();
    void phasesAreFiledOncePerIndex();
    void segmentWithoutAnyPhaseIsNotFiled();
    void removedSegmentStaysMarkedDeleted();
    void missesGiveOneSharedDefault();
    void ownerNameOnACableWithoutOwner();
    void segmentRemembersTheRowItReplaces();
    void insulationColours_data();
    void insulationColours();
    void switchGearNames_data();
    void switchGearNames();
    void switchGearKinds();
    void jointsHaveNoVelocity();
    void unknownDescriptions_data();
    void unknownDescriptions();
    void ratingTerminationKeys();
    void ratingRemovalPrefersPlainKey_data();
    void ratingRemovalPrefersPlainKey();
};

// The wrapper takes and returns the peak value while the record holds peak / sqrt(2): 20000.0 goes
// in, about 14142.1 is stored, and 20000.0 is read back. Code that reads the record directly must
// not mix the two.
void TestCableWrappers::voltageIsPeakOutsideAndRmsInside()
{
    Db::CableEntity cable;
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: newVoltage is less than 0! Clamping to 0.");
    cable.setVoltage(-5);
    // Zero is the same in both units, so this shows the clamp without the factor.
    QCOMPARE(cable.cable()->Voltage(), 0.0);

    cable.setVoltage(20000.0);
    QVERIFY(qFuzzyCompare(cable.voltage(), 20000.0));
    QVERIFY(qFuzzyCompare(cable.cable()->Voltage(), 20000.0 / std::sqrt(2.0)));

    // A wrapper may hold no record. Reading the voltage then warns and gives -1.0, which cannot be
    // mistaken for a value that was set, since the setter clamps negatives to 0.
    const Db::CableEntity null{std::shared_ptr<Cables::Entities::Cable>()};
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: Entity is Null!");
    QCOMPARE(null.voltage(), -1.0);
}

void TestCableWrappers::emptyNumberIsStoredWithAWarning()
{
    Db::CableEntity cable;
    cable.setNumber(QStringLiteral("K-17"));
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: Cable number should not be empty!");
    // The warning does not refuse the value: the empty number replaces K-17, so callers that need
    // a number must check for it themselves.
    cable.setNumber(QString());
    QCOMPARE(cable.number(), QString());
}

void TestCableWrappers::createSegmentMakesItsPhase()
{
    Db::CableEntity cable;
    const QUuid id = QUuid::createUuid();
    // Asking for a segment on phase 2 of an empty cable has to create that phase as a side effect,
    // and no phase for the lower indexes 0 and 1.
    Db::SegmentEntity& segment = cable.createSegment(2, id);
    QCOMPARE(segment.id(), id);
    QCOMPARE(segment.phaseIndex(), 2);
    QVERIFY(cable.hasPhaseIndex(2));
    QCOMPARE(cable.phases().size(), 1);
    const Db::PhaseEntity phase = cable.phases().first();
    // The link is kept twice and both ways must agree: by id from segment to phase to cable, and
    // by object from the cable record's phases to the phase record's segments.
    QCOMPARE(segment.phaseId(), phase.id());
    QCOMPARE(phase.phase()->CableId(), cable.id());
    QVERIFY(phase.phase()->Segments().contains(segment.segment()));
    QVERIFY(cable.cable()->Phases().contains(phase.phase()));
}

// Two separate refusals are checked, each with its own message: the same phase added again, and
// another phase whose index is already taken.
void TestCableWrappers::phasesAreFiledOncePerIndex()
{
    Db::CableEntity cable;
    Db::PhaseEntity first;
    first.setIndex(1);
    QVERIFY(cable.addPhase(first));

    QTest::ignoreMessage(QtWarningMsg, "[Cable]: phaseEntity already added!");
    QVERIFY(!cable.addPhase(first));

    // A new object, so the check for an already added phase does not catch it; the index 1 has to.
    Db::PhaseEntity second;
    second.setIndex(1);
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: phaseEntity with index 1 already added");
    QVERIFY(!cable.addPhase(second));
    QCOMPARE(cable.phaseMap().size(), 1);

    Db::PhaseEntity outOfRange;
    QTest::ignoreMessage(QtWarningMsg,
                         "[PhaseEntity]: Phase Index Number is 3 but should be 0, 1 or 2");
    // An index outside 0 to 2 is reported but still stored, so a later reader can meet the value
    // 3.
    outOfRange.setIndex(3);
    QCOMPARE(outOfRange.index(), 3u);
}

void TestCableWrappers::segmentWithoutAnyPhaseIsNotFiled()
{
    // A segment that names a phase the cable does not have and brings no phase object along
    // would otherwise be saved with a stray empty phase row.
    Db::CableEntity cable;
    auto record = std::make_shared<Cables::Entities::Segment>();
    record->SetPhaseId(QUuid::createUuid());
    // The record names a random phase id, and the null second argument means no phase object comes
    // with it.
    const Db::SegmentEntity orphan(record, nullptr);
    LogCapture log;
    // The refusal must leave nothing half done, so the wrapper's two maps and the phase list of
    // the record underneath are all checked for being empty.
    QVERIFY(!cable.addSegment(orphan));
    QVERIFY(cable.segmentMap().isEmpty());
    QVERIFY(cable.phaseMap().isEmpty());
    QVERIFY(cable.cable()->Phases().isEmpty());
    QVERIFY(log.contains(QStringLiteral("phaseEntity has no id!")));
}

void TestCableWrappers::removedSegmentStaysMarkedDeleted()
{
    Db::CableEntity cable;
    // This is a copy of the wrapper, so the test also shows that removal through a copy reaches
    // the cable's own entry, which is looked up by id below.
    const Db::SegmentEntity segment = cable.createSegment(0, QUuid::createUuid());
    QVERIFY(cable.removeSegment(segment));
    // Removing keeps the entry in the map and marks it deleted. Code that walks segmentMap
    // therefore has to ask isDeleted and cannot take presence as proof of a live segment.
    QVERIFY(cable.segmentMap().contains(segment.id()));
    QVERIFY(cable.segment(segment.id()).isDeleted());

    const Db::SegmentEntity none{std::shared_ptr<Cables::Entities::Segment>(), nullptr};
    LogCapture log;
    QVERIFY(!cable.removeSegment(none));
    QVERIFY(log.contains(QStringLiteral("[Cable]: SegmentEntity has no id!")));
}

void TestCableWrappers::missesGiveOneSharedDefault()
{
    Db::CableEntity cable;
    cable.createSegment(0, QUuid::createUuid());
    LogCapture log;
    // Two different unknown ids must yield the same object. As the reference is not const,
    // whatever is written through one miss is still there at the next, so callers should look
    // before they write.
    Db::SegmentEntity& first = cable.segment(QUuid::createUuid());
    Db::SegmentEntity& second = cable.segment(QUuid::createUuid());
    QCOMPARE(&first, &second);
    QVERIFY(log.contains(QStringLiteral("does not exist !")));
    // The default counts as valid, so isValid cannot tell a miss from a hit.
    QVERIFY(first.isValid());

    const Db::CableEntity& readOnly = cable;
    // The const overload is held to the same rule among its own calls; nothing here demands that
    // it shares its default with the non-const one.
    QCOMPARE(&readOnly.segment(QUuid::createUuid()), &readOnly.segment(QUuid::createUuid()));

    // Indexes 5 and 7 have no phase on this cable, so both calls end at one shared phase. The
    // capture opened above is still active and takes this message too.
    Db::PhaseEntity& phaseMiss = cable.phaseByIndex(5);
    QCOMPARE(&phaseMiss, &cable.phaseByIndex(7));
    QVERIFY(log.contains(QStringLiteral("[Cable]: PhaseEntity")));
}

void TestCableWrappers::ownerNameOnACableWithoutOwner()
{
    const Db::CableEntity cable(std::make_shared<Cables::Entities::Cable>());
    QCOMPARE(cable.ownerName(), QString());
    // The name is set through a copy and read through the const original, which works because both
    // wrap the same record. Copying a wrapper does not detach it.
    Db::CableEntity copy(cable);
    copy.setOwnerName(QStringLiteral("Stadtwerke"));
    QCOMPARE(cable.ownerName(), QStringLiteral("Stadtwerke"));
    // Setting a name on a cable without an owner must also give the record an owner id, not just a
    // text.
    QVERIFY(!cable.cable()->OwnerId().isNull());
}

void TestCableWrappers::segmentRemembersTheRowItReplaces()
{
    Db::SegmentEntity fresh;
    fresh.setId(QUuid::createUuid());
    QVERIFY(fresh.replacedId().isNull()); // never stored: nothing to replace

    Db::SegmentEntity stored;
    // Stands in for a row read from the database: in this state the next setId has to remember the
    // id it overwrites.
    stored.entity()->SetEntityState(EntityState::Unchanged);
    const QUuid storedId = stored.id();
    stored.setId(QUuid::createUuid());
    // The second change must not overwrite what was remembered. With ids A, then B, then C after
    // the state became Replaced, replacedId stays A, the id of the stored row, and does not become
    // B.
    stored.entity()->SetEntityState(EntityState::Replaced);
    stored.setId(QUuid::createUuid());
    QCOMPARE(stored.replacedId(), storedId);
    // The remembered id has to survive copying the wrapper.
    QCOMPARE(Db::SegmentEntity(stored).replacedId(), storedId);

    QTest::ignoreMessage(QtWarningMsg, "[Segment]: newLength is less than 0! Clamping to 0.");
    stored.setLength(-1);
    QCOMPARE(stored.length(), 0.0);
}

// A default QColor is invalid and stands for "no colour given"; the kind of insulation then
// decides what is shown. A valid given colour takes precedence, as the row for 1, 2, 3 shows.
void TestCableWrappers::insulationColours_data()
{
    QTest::addColumn<QUuid>("id");
    QTest::addColumn<QColor>("given");
    QTest::addColumn<QColor>("shown");
    QTest::newRow("PE without colour")
        << Db::SegmentInsulationEntity::PeId << QColor() << QColor(255, 0, 0);
    QTest::newRow("Mixed") << Db::SegmentInsulationEntity::MixedId << QColor()
                           << QColor(255, 165, 0);
    QTest::newRow("own colour wins")
        << Db::SegmentInsulationEntity::PeId << QColor(1, 2, 3) << QColor(1, 2, 3);
    // Hue and saturation of 0 make a plain grey, with brightness 92 and an alpha of 190 out of
    // 255.
    QColor dark = QColor::fromHsv(0, 0, 92, 190);
    QTest::newRow("user-defined, black id")
        << QUuid(QStringLiteral("{00000000-1111-2222-3333-444444444444}")) << QColor() << dark;
}

void TestCableWrappers::insulationColours()
{
    QFETCH(QUuid, id);
    QFETCH(QColor, given);
    QFETCH(QColor, shown);
    Db::SegmentInsulationEntity insulation;
    insulation.setId(id);
    insulation.setColor(given);
    const QColor color = insulation.displayColor();
    // rgba includes the alpha, so a colour that matches in red, green and blue but not in
    // transparency fails.
    QCOMPARE(color.rgba(), shown.rgba());
    if (insulation.insulationKind() == Db::SegmentInsulationEntity::UserDefinedKind) {
        QCOMPARE(color.value(), 92);
        QCOMPARE(color.alpha(), 190);
    }
}

// The correction matches one exact spelling: "CarbonDioxide" becomes "Carbondioxide", while the
// all-lowercase form is left as it is.
void TestCableWrappers::switchGearNames_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("stored");
    QTest::newRow("old spelling") << "CarbonDioxide"
                                  << "Carbondioxide";
    QTest::newRow("other case stays") << "carbondioxide"
                                      << "carbondioxide";
    QTest::newRow("other name") << "SF6"
                                << "SF6";
}

void TestCableWrappers::switchGearNames()
{
    QFETCH(QString, given);
    QFETCH(QString, stored);
    auto record = std::make_shared<Cables::Entities::Switchgear>();
    record->SetName(given);
    // Wrapping alone is expected to rewrite the name in the record, even though the wrapper is
    // const and never used again. The second half checks the same correction through setName.
    const Db::SwitchGearEntity wrapped(record);
    QCOMPARE(record->Name(), stored);

    auto other = std::make_shared<Cables::Entities::Switchgear>();
    Db::SwitchGearEntity set(other);
    set.setName(given);
    QCOMPARE(set.name(), stored);
}

// The kind follows from the record's id: Sf6Id gives 3 and an id that is not known gives 1000. A
// null record also gives 1000, but with a warning, so the number alone does not tell the two
// apart.
void TestCableWrappers::switchGearKinds()
{
    auto record = std::make_shared<Cables::Entities::Switchgear>();
    record->SetId(Db::SwitchGearEntity::Sf6Id);
    QCOMPARE(Db::SwitchGearEntity(record).switchgearKind(), 3);
    record->SetId(QUuid::createUuid());
    QCOMPARE(Db::SwitchGearEntity(record).switchgearKind(), 1000);
    QTest::ignoreMessage(QtWarningMsg, "[Cable]: Entity is Null!");
    QCOMPARE(Db::SwitchGearEntity(nullptr).switchgearKind(), 1000);
}

void TestCableWrappers::jointsHaveNoVelocity()
{
    Db::SegmentTypeEntity jointType;
    jointType.setId(Db::SegmentTypeEntity::JointTypeId);
    jointType.setIsCable(false);
    Db::SegmentDescriptionEntity joint;
    joint.setType(jointType);
    // Read before the call, so the test does not depend on what value a new record starts with.
    const double stored = joint.detail()->Velocity();
    // For a joint the value is dropped without reaching the record, and the wrapper reports 0.0
    // whatever the record holds. The cable piece below keeps the same number.
    joint.setVelocity(150000000.0);
    QCOMPARE(joint.detail()->Velocity(), stored);
    QCOMPARE(joint.velocity(), 0.0);
    QVERIFY(!joint.hasVelocity());

    Db::SegmentTypeEntity cableType;
    cableType.setId(Db::SegmentTypeEntity::CableTypeId);
    Db::SegmentDescriptionEntity piece;
    piece.setType(cableType);
    piece.setVelocity(150000000.0);
    QCOMPARE(piece.velocity(), 150000000.0);
}

// A description is unknown when both its id and its type fit together. The two crossed rows, such
// as the piece id with the joint type, guard against testing the id alone.
void TestCableWrappers::unknownDescriptions_data()
{
    QTest::addColumn<QUuid>("id");
    QTest::addColumn<QUuid>("type");
    QTest::addColumn<bool>("unknown");
    using D = Db::SegmentDescriptionEntity;
    using T = Db::SegmentTypeEntity;
    QTest::newRow("unknown joint") << D::UnknownJointId << T::JointTypeId << true;
    QTest::newRow("unknown piece") << D::UnknownCablePieceId << T::CableTypeId << true;
    QTest::newRow("unknown piece id, joint type")
        << D::UnknownCablePieceId << T::JointTypeId << false;
    QTest::newRow("unknown joint id, cable type") << D::UnknownJointId << T::CableTypeId << false;
    QTest::newRow("other") << QUuid::createUuid() << T::CableTypeId << false;
}

void TestCableWrappers::unknownDescriptions()
{
    QFETCH(QUuid, id);
    QFETCH(QUuid, type);
    QFETCH(bool, unknown);
    Db::SegmentDescriptionEntity description(id);
    // Sets the type id directly on the record, so isUnknown has to work without a type object
    // being assigned.
    description.detail()->SetTypeId(type);
    QCOMPARE(description.isUnknown(), unknown);
}

void TestCableWrappers::ratingTerminationKeys()
{
    Db::RatingEntity rating;
    const QUuid x = QUuid::createUuid();
    const QUuid y = QUuid::createUuid();
    const QUuid segment = QUuid::createUuid();
    rating.setSegmentValue(0, segment, 2.0);
    rating.setTerminationAValue(0, x, 1.0);
    // An id sits at one end at a time within a phase: storing x at end B drops the value stored
    // for x at end A. That leaves three keys from four calls: the segment, B for x and A for y.
    rating.setTerminationBValue(0, x, 4.0);
    rating.setTerminationAValue(0, y, 3.0);
    QStringList keys = rating.rating()->segmentKeysForPhase(0);
    keys.sort();
    QStringList expected{Db::RatingEntity::segmentKey(segment),
                         Db::RatingEntity::terminationAKey(y),
                         Db::RatingEntity::terminationBKey(x)};
    // Both lists are sorted because the order in which the record returns its keys is not being
    // tested.
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(rating.terminationAValue(0, y), 3.0);
    // A value that is missing gives -1.0, whereas a wrapper without a record gives 0.0 and a
    // warning; callers must not treat the two alike.
    QCOMPARE(rating.segmentValue(0, QUuid::createUuid()), -1.0);

    const Db::RatingEntity null{std::shared_ptr<Cables::Entities::Rating>()};
    QTest::ignoreMessage(QtWarningMsg, "[Db::RatingEntity]: Entity is Null!");
    QCOMPARE(null.segmentValue(0, segment), 0.0);
}

void TestCableWrappers::ratingRemovalPrefersPlainKey_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<bool>("endA");
    QTest::addColumn<bool>("endB");
    QTest::addColumn<QString>("removed");
    QTest::newRow("plain before the ends") << true << true << true << "plain";
    QTest::newRow("end B before end A") << false << true << true << "B";
    QTest::newRow("end B only") << false << false << true << "B";
    QTest::newRow("end A only") << false << true << false << "A";
}

void TestCableWrappers::ratingRemovalPrefersPlainKey()
{
    QFETCH(bool, plain);
    QFETCH(bool, endA);
    QFETCH(bool, endB);
    QFETCH(QString, removed);
    Db::RatingEntity rating;
    const QUuid id = QUuid::createUuid();
    const auto record = rating.rating();
    // The keys go straight into the record. Through the wrapper's setters, storing one end removes
    // the other, so the rows that need both ends could not be set up.
    if (plain)
        record->setValue(1, Db::RatingEntity::segmentKey(id), 1.0);
    if (endA)
        record->setValue(1, Db::RatingEntity::terminationAKey(id), 2.0);
    if (endB)
        record->setValue(1, Db::RatingEntity::terminationBKey(id), 3.0);
    // One call takes away a single key, trying the plain one first, then end B, then end A. With
    // both ends present and no plain key, 3.0 at B goes and 2.0 at A stays.
    rating.removeSegmentValue(1, id);
    QCOMPARE(record->hasValue(1, Db::RatingEntity::segmentKey(id)), plain && removed != "plain");
    QCOMPARE(record->hasValue(1, Db::RatingEntity::terminationAKey(id)), endA && removed != "A");
    QCOMPARE(record->hasValue(1, Db::RatingEntity::terminationBKey(id)), endB && removed != "B");
}

// No GUI application is created; QColor is a plain value type and does not need one.
QTEST_GUILESS_MAIN(TestCableWrappers)
#include "tst_cablewrappers.moc"
