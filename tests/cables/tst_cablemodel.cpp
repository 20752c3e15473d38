// The cable model over database records: registry look-ups, lengths, velocities and the
// segment order the tasks and plots rely on.

#include "cables/abstractcabledatasource.h"
#include "cables/cable.h"
#include "db/cableentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"

#include <QtTest>

namespace {

Db::SegmentDescriptionEntity description(const QUuid& typeId, double velocity)
{
    Db::SegmentTypeEntity type;
    type.setId(typeId);
    Db::SegmentDescriptionEntity result;
    result.setType(type);
    result.setVelocity(velocity);
    return result;
}

QUuid addSegment(Db::CableEntity& cable, unsigned int phase, unsigned int index, double length,
                 const Db::SegmentDescriptionEntity& detail =
                     Db::SegmentDescriptionEntity(Db::AbstractEntity::EntityPointer()))
{
    Db::SegmentEntity& segment = cable.createSegment(phase, QUuid::createUuid());
    segment.setIndex(index);
    segment.setLength(length);
    if (!detail.isNull())
        segment.setDetail(detail);
    return segment.id();
}

Db::CableEntity cableWithStations(const QUuid& a, const QUuid& b)
{
    Db::CableEntity entity;
    if (!a.isNull())
        entity.setStationA(Db::StationEntity(a));
    if (!b.isNull())
        entity.setStationB(Db::StationEntity(b));
    return entity;
}

} // namespace

class TestCableModel : public QObject
{
    Q_OBJECT

private slots:
    void stationLookupAndDefaults();
    void voltageAndNewState();
    void numberAndLocation();
    void lengthsPerPhase();
    void velocityIsTheStoredFullVelocity();
    void segmentsInPositionOrder();
};

void TestCableModel::stationLookupAndDefaults()
{
    AbstractCableDataSource source;
    QCOMPARE(source.defaultCableType(), 3);
    const QUuid shared = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    Cable* asB1 = source.registerCable(cableWithStations(other, shared));
    Cable* asB2 = source.registerCable(cableWithStations(QUuid(), shared));
    Cable* asA = source.registerCable(cableWithStations(shared, QUuid()));
    source.registerCable(cableWithStations(other, QUuid()));

    const QList<Cable*> found = source.cablesOfStation(shared);
    QCOMPARE(QSet<Cable*>(found.cbegin(), found.cend()), (QSet<Cable*>{asB1, asB2, asA}));
    QVERIFY(source.cablesOfStation(QUuid()).isEmpty());
    QVERIFY(source.cablesOfStation(QUuid::createUuid()).isEmpty());
}

void TestCableModel::voltageAndNewState()
{
    AbstractCableDataSource source;
    Db::CableEntity entity;
    entity.setVoltage(10000.0);
    Cable* cable = source.registerCable(entity);
    QVERIFY(cable);
    // The record keeps the rms value; the cable speaks in volts peak.
    QCOMPARE(cable->operationVoltage(), 10000.0);
    QVERIFY(cable->isNew());
}

void TestCableModel::numberAndLocation()
{
    AbstractCableDataSource source;
    Db::CableEntity own;
    own.setNumber(QStringLiteral("C-17"));
    own.setCity(QStringLiteral("Own City"));
    Cable* withoutStation = source.registerCable(own);
    QCOMPARE(withoutStation->cableNumber(), QStringLiteral("C-17"));
    QCOMPARE(withoutStation->location(), QStringLiteral("Own City"));

    // Station A's city takes the place of the cable's own city.
    Db::CableEntity entity;
    entity.setCity(QStringLiteral("Own City"));
    Db::StationEntity station(QUuid::createUuid());
    station.setCity(QStringLiteral("Harbour"));
    entity.setStationA(station);
    entity.setStationB(Db::StationEntity(QUuid::createUuid()));
    QCOMPARE(source.registerCable(entity)->location(), QStringLiteral("Harbour"));
}

void TestCableModel::lengthsPerPhase()
{
    AbstractCableDataSource source;
    Db::CableEntity entity;
    const auto joint = description(Db::SegmentTypeEntity::JointTypeId, 0.0);
    addSegment(entity, 0, 0, 100.0);
    addSegment(entity, 0, 1, 5.0, joint); // a joint counts with its stored length
    addSegment(entity, 0, 2, 200.0);
    addSegment(entity, 1, 0, 400.0);
    const QUuid gone = addSegment(entity, 2, 0, 900.0);
    entity.removeSegment(entity.segment(gone));
    Cable* cable = source.registerCable(entity);

    QCOMPARE(cable->phaseLength(0), 305.0);
    QCOMPARE(cable->phaseLength(1), 400.0);
    QCOMPARE(cable->phaseLength(2), 0.0); // its only segment is marked deleted
    QCOMPARE(cable->phaseLength(1000), 400.0);
    QCOMPARE(source.registerCable(Db::CableEntity())->phaseLength(1000), 0.0);
}

void TestCableModel::velocityIsTheStoredFullVelocity()
{
    AbstractCableDataSource source;
    Db::CableEntity entity;
    const auto fast = description(Db::SegmentTypeEntity::CableTypeId, 1.6e8);
    const auto slow = description(Db::SegmentTypeEntity::CableTypeId, 1.2e8);
    const auto joint = description(Db::SegmentTypeEntity::JointTypeId, 0.0);
    addSegment(entity, 0, 0, 300.0, fast);
    addSegment(entity, 0, 1, 5.0, joint); // a joint adds no length to the mean
    addSegment(entity, 0, 2, 100.0, slow);
    addSegment(entity, 1, 0, 50.0, fast);
    Cable* cable = source.registerCable(entity);

    QCOMPARE(cable->phaseVelocity(0), (300.0 * 1.6e8 + 100.0 * 1.2e8) / 400.0);
    QCOMPARE(cable->phaseVelocity(1), 1.6e8);
    // All phases and a phase without segments give the largest mean.
    QCOMPARE(cable->phaseVelocity(1000), 1.6e8);
    QCOMPARE(cable->phaseVelocity(2), 1.6e8);
    QCOMPARE(source.registerCable(Db::CableEntity())->phaseVelocity(1000), 0.0);
}

void TestCableModel::segmentsInPositionOrder()
{
    AbstractCableDataSource source;
    Db::CableEntity entity;
    const QUuid third = addSegment(entity, 1, 2, 10.0);
    const QUuid first = addSegment(entity, 1, 0, 10.0);
    const QUuid second = addSegment(entity, 1, 1, 10.0);
    const QUuid other = addSegment(entity, 0, 0, 10.0);
    Cable* cable = source.registerCable(entity);

    const QList<QUuid> expected{first, second, third};
    QCOMPARE(cable->segmentsOfPhase(1), expected);
    QCOMPARE(cable->segments(1).size(), 3);
    QCOMPARE(cable->segments(1).constFirst().id(), first);
    const QHash<int, QList<QUuid>> byPhase = cable->segmentsByPhase();
    QCOMPARE(byPhase.value(1), expected);
    QCOMPARE(byPhase.value(0), QList<QUuid>{other});
    QVERIFY(!byPhase.contains(2));
    QVERIFY(cable->segmentsOfPhase(2).isEmpty());
}

QTEST_GUILESS_MAIN(TestCableModel)
#include "tst_cablemodel.moc"
