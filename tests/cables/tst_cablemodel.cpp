// The cable model over database records: repository objects, the data source, the cable with
// its properties, segments, segment structure and geometry.

#include "cablemodelfixture.h"

#include "cables/abstractcabledatasource.h"
#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/station.h"
#include "cables/switchgear.h"
#include "cables/terminator.h"
#include "core/globalconfiguration.h"
#include "db/cableentity.h"
#include "db/phaseentity.h"
#include "db/ratingentity.h"
#include "db/segmentdescriptionentity.h"
#include "db/segmenttypeentity.h"
#include "db/stationentity.h"

#include "cables/entities/cable.h"

#include <QMetaMethod>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace CableModelFixture;

namespace {

// A data source that keeps its objects in memory only.
class MemorySource : public AbstractCableDataSource
{
public:
    // Every reload and save reports failure, so a test built on this source sees just what
    // registration and the setters did. Each such test makes its own instance, which keeps its
    // cables and stations apart from those of the program's cable manager.
    bool reloadCable(Cable*) override { return false; }
    bool reloadSegmentDescription(SegmentDescription*) override { return false; }
    bool reloadSegmentIsolation(SegmentIsolation*) override { return false; }
    bool reloadStation(Station*) override { return false; }
    bool saveCable(Cable*) override { return false; }
    bool saveSegmentDescription(SegmentDescription*) override { return false; }
    bool saveSegmentIsolation(SegmentIsolation*) override { return false; }
    bool saveStation(Station*) override { return false; }
};

// Builds a description of the given segment type under a fresh random id, so that calls from
// different tests do not collide in the shared manager. Joints in these tests pass a velocity of
// 0.
Db::SegmentDescriptionEntity description(const QUuid& typeId, double velocity)
{
    Db::SegmentTypeEntity type;
    type.setId(typeId);
    Db::SegmentDescriptionEntity result(QUuid::createUuid());
    result.setType(type);
    result.setVelocity(velocity);
    // Segments find their description in the program's cable manager.
    cableManager()->registerSegmentDescription(result);
    return result;
}

// Adds a segment record with an explicit position, which lets a test create segments out of order.
// The default detail wraps a null pointer and stands for a segment without a description. The id
// is returned so that the test can find the segment again once the cable is registered.
QUuid addSegment(Db::CableEntity& cable, unsigned int phase, unsigned int index, double length,
                 const Db::SegmentDescriptionEntity& detail =
                     Db::SegmentDescriptionEntity(Db::AbstractEntity::EntityPointer()))
{
    Db::SegmentEntity& segment = cable.createSegment(phase, QUuid::createUuid());
    segment.setIndex(index);
    segment.setLength(length);
    // A null wrapper must not be set as the detail: leaving it out is what gives the segment no
    // description.
    if (!detail.isNull())
        segment.setDetail(detail);
    return segment.id();
}

// A null id leaves that end of the cable without a station, so one helper covers cables with a
// station at either end, at both or at neither.
Db::CableEntity cableWithStations(const QUuid& a, const QUuid& b)
{
    Db::CableEntity entity;
    if (!a.isNull())
        entity.setStationA(Db::StationEntity(a));
    if (!b.isNull())
        entity.setStationB(Db::StationEntity(b));
    return entity;
}

// The id is new on each call, so two stations of the same name still register as different
// objects.
Db::StationEntity stationRecord(const QString& name, const QString& city = QString())
{
    Db::StationEntity station(QUuid::createUuid());
    station.setName(name);
    station.setCity(city);
    return station;
}

// Another record object of the same cable with the same fields and no segments.
Db::CableEntity cloneRecord(const Db::CableEntity& original)
{
    // The JSON round trip yields a separate record object, which is what lets setEntity see a new
    // record rather than the one the cable already holds. Timestamp and owner name are then set by
    // hand, so that they match the original whatever the JSON carries; a difference there would
    // add signals to the ones a test expects.
    auto copy = Cables::Entities::Cable::fromJson(original.cable()->toJson());
    copy->SetTimestamp(original.timestamp());
    Db::CableEntity clone(copy);
    clone.setOwnerName(original.ownerName());
    return clone;
}

// Every signal the object's own class declares, by name, in the order they arrive.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    // Connects through the meta-object, so a signal added to the source class later is recorded
    // too and shows up in the tests that compare the complete list of names.
    explicit SignalRecorder(QObject* source)
    {
        const QMetaObject* meta = source->metaObject();
        // The slot takes no arguments, and Qt lets a slot ignore the arguments of a signal, so
        // this one slot fits signals of every signature.
        const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("record()"));
        // Starting at methodOffset() skips inherited methods, which keeps signals of QObject such
        // as destroyed out of the list.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() == QMetaMethod::Signal)
                connect(source, method, this, slot);
        }
    }
    QStringList names;

public slots:
    // Relies on sender() and senderSignalIndex(), which hold valid values just while a slot runs
    // because of a signal, over a direct connection in the same thread. Calling record() by hand
    // would dereference a null sender.
    void record()
    {
        names << QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name());
    }
};

// Reads the positions stored in the cable's record, in the order of the ids given, and not the
// cable's own list for the phase. Tests compare both, since an insert changes the record before
// the list is renumbered.
QList<int> positionsOf(const Cable* cable, const QList<QUuid>& ids)
{
    QList<int> positions;
    for (const QUuid& id : ids)
        positions << cable->entity().segment(id).index();
    return positions;
}

} // namespace

// Tests that use MemorySource start from an empty source. Those that go through cableManager()
// share its contents with the rest of the run, so they work with fresh ids, and with unique names
// where a lookup by name could meet an older object.
class TestCableModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Landed behaviour kept under the new names.
    void stationLookupAndDefaults();
    void voltageAndNewState();
    void numberAndLocation();
    void lengthsPerPhase();
    void velocityIsTheStoredFullVelocity();
    void segmentsInPositionOrder();

    // Repository objects.
    void stationAnnouncesRealChangesOnly();
    void stationPicture();
    void readOnlyCatalogueObjects();
    void cableTypeVelocityRule();
    void jointTypeFollowsItsInsulation();
    void typeFollowsInsulationOnlyOnceConnected();
    // Qt Test calls the slot with the _data suffix first to fill the table, then runs the slot of
    // the same base name once for each row. The two names must therefore stay in step.
    void builtInTypes_data();
    void builtInTypes();

    // Data source.
    void registrationAndLookups();
    void namesDefaultsAndStations();

    // Cable properties.
    void cableTypeAndImportance();
    void locationVoltageAndStations();
    void setEntityAnnouncesWhatDiffers();
    void refreshSignalOrder();
    void refreshKeepsSharedSegmentRecords();
    void ratingIsStoredSilently();

    // Segments.
    void segmentLength_data();
    void segmentLength();
    void jointLengthAndTexts();
    void segmentTakesNewId();

    // Structure.
    void insertPositions_data();
    void insertPositions();
    void duplicatePositionKeepsBothObjects();
    void removeClosesTheGap();
    void lookupsAndWalks();
    void descriptionUseCounts();
    void updateSegmentSignals();
    void moveToAnotherPhaseRenumbersBoth();

    // Geometry.
    void lengthsAndDistances();
    void locationZones_data();
    void locationZones();
    void zeroDeviationDropsTerminationA();
    void cableWithoutSegments();
    void meanVelocity();
    void segmentAtDistance_data();
    void segmentAtDistance();

private:
    // Started once in initTestCase and kept for the whole run, because the tests take their cable
    // and joint types from the catalogue.
    Catalogue m_catalogue;
};

// A failed check here makes Qt Test skip the test functions, so none of them runs against a
// catalogue that did not start.
void TestCableModel::initTestCase()
{
    QVERIFY(m_catalogue.start());
}

// Runs before each test function and each data row. Both settings are global, and some tests
// change them (a deviation range of 0, the other unit system), so without this reset the results
// would depend on the order in which tests run.
void TestCableModel::init()
{
    GlobalConfiguration::instance()->setDeviationRange(1.0);
    GlobalConfiguration::instance()->setUnitSystem(false);
}

void TestCableModel::stationLookupAndDefaults()
{
    MemorySource source;
    // The default is a fixed number that does not depend on the registered types: it is 3 although
    // the list of types is still empty.
    QCOMPARE(source.defaultCableType(), 3);
    QVERIFY(source.cableTypes().isEmpty());
    const Db::StationEntity sharedRecord(QUuid::createUuid());
    const Db::StationEntity otherRecord(QUuid::createUuid());
    Station* shared = source.registerStation(sharedRecord);
    source.registerStation(otherRecord);
    const QUuid shared_ = sharedRecord.id();
    const QUuid other = otherRecord.id();
    // The shared station sits at end B of the first two cables and at end A of the third. The
    // lookup therefore has to check both ends, and the expected order shows that registration
    // decides, not the end. The fourth cable knows just the other station and must stay out of the
    // result.
    const Cable* asB1 = source.registerCable(cableWithStations(other, shared_));
    const Cable* asB2 = source.registerCable(cableWithStations(QUuid(), shared_));
    const Cable* asA = source.registerCable(cableWithStations(shared_, QUuid()));
    source.registerCable(cableWithStations(other, QUuid()));

    // Registration order, the same on every run.
    QCOMPARE(source.cableIdsOfStation(shared), (QList<QUuid>{asB1->id(), asB2->id(), asA->id()}));
    QVERIFY(source.cableIdsOfStation(nullptr).isEmpty());
}

// A record made in memory and never saved gives a cable that is new and not stored. The number set
// on the record, 10000, is the number the cable reports.
void TestCableModel::voltageAndNewState()
{
    MemorySource source;
    Db::CableEntity entity;
    entity.setVoltage(10000.0);
    Cable* cable = source.registerCable(entity);
    QVERIFY(cable);
    // The record keeps the rms value; the cable speaks in volts peak.
    QCOMPARE(cable->operationVoltage(), 10000.0);
    QVERIFY(cable->isNew());
    QVERIFY(!cable->isStored());
}

void TestCableModel::numberAndLocation()
{
    MemorySource source;
    Db::CableEntity own;
    own.setNumber(QStringLiteral("C-17"));
    own.setCity(QStringLiteral("Own City"));
    Cable* withoutStation = source.registerCable(own);
    QCOMPARE(withoutStation->cableNumber(), QStringLiteral("C-17"));
    QCOMPARE(withoutStation->location(), QStringLiteral("Own City"));

    // A registered station A's city takes the place of the cable's own city.
    Db::CableEntity entity;
    entity.setCity(QStringLiteral("Own City"));
    Db::StationEntity station(QUuid::createUuid());
    station.setCity(QStringLiteral("Harbour"));
    source.registerStation(station);
    entity.setStationA(station);
    // End B names a station that was never registered. The cable still registers, and its location
    // comes from station A alone.
    entity.setStationB(Db::StationEntity(QUuid::createUuid()));
    QCOMPARE(source.registerCable(entity)->location(), QStringLiteral("Harbour"));
}

void TestCableModel::lengthsPerPhase()
{
    MemorySource source;
    Db::CableEntity entity;
    const auto joint = description(Db::SegmentTypeEntity::JointTypeId, 0.0);
    addSegment(entity, 0, 0, 100.0);
    addSegment(entity, 0, 1, 5.0, joint); // a joint counts with its stored length
    addSegment(entity, 0, 2, 200.0);
    addSegment(entity, 1, 0, 400.0);
    const QUuid gone = addSegment(entity, 2, 0, 900.0);
    entity.removeSegment(entity.segment(gone));
    Cable* cable = source.registerCable(entity);

    // Phase 0 adds up 100 + 5 + 200, so the joint's stored 5 is part of the phase length.
    QCOMPARE(cable->phaseLength(0), 305.0);
    QCOMPARE(cable->phaseLength(1), 400.0);
    QCOMPARE(cable->phaseLength(2), 0.0); // its only segment is marked deleted
    // Index 1000 asks for all phases and gives the longest one: the largest of 305, 400 and 0, not
    // their sum. A cable with no segments gives 0.
    QCOMPARE(cable->phaseLength(1000), 400.0);
    QCOMPARE(source.registerCable(Db::CableEntity())->phaseLength(1000), 0.0);
}

void TestCableModel::velocityIsTheStoredFullVelocity()
{
    MemorySource source;
    Db::CableEntity entity;
    const auto fast = description(Db::SegmentTypeEntity::CableTypeId, 1.6e8);
    const auto slow = description(Db::SegmentTypeEntity::CableTypeId, 1.2e8);
    const auto joint = description(Db::SegmentTypeEntity::JointTypeId, 0.0);
    addSegment(entity, 0, 0, 300.0, fast);
    addSegment(entity, 0, 1, 5.0, joint); // a joint adds no length to the mean
    addSegment(entity, 0, 2, 100.0, slow);
    addSegment(entity, 1, 0, 50.0, fast);
    Cable* cable = source.registerCable(entity);

    // The mean is weighted by length over the cable sections: (300 * 1.6e8 + 100 * 1.2e8) / 400 =
    // 1.5e8. Counting the joint's 5 m as well would divide by 405 and lower the result.
    QCOMPARE(cable->velocity(0), (300.0 * 1.6e8 + 100.0 * 1.2e8) / 400.0);
    QCOMPARE(cable->velocity(1), 1.6e8);
    // All phases and a phase without segments give the largest mean.
    QCOMPARE(cable->velocity(1000), 1.6e8);
    QCOMPARE(cable->velocity(2), 1.6e8);
    QCOMPARE(source.registerCable(Db::CableEntity())->velocity(1000), 0.0);
}

void TestCableModel::segmentsInPositionOrder()
{
    MemorySource source;
    Db::CableEntity entity;
    // The records are created with positions 2, 0, 1, so the expected order can come from the
    // stored positions alone and not from the order of creation.
    const QUuid third = addSegment(entity, 1, 2, 10.0);
    const QUuid first = addSegment(entity, 1, 0, 10.0);
    const QUuid second = addSegment(entity, 1, 1, 10.0);
    const QUuid other = addSegment(entity, 0, 0, 10.0);
    Cable* cable = source.registerCable(entity);

    const QList<QUuid> expected{first, second, third};
    QCOMPARE(cable->segmentsOfPhase(1), expected);
    QCOMPARE(cable->segments(1).size(), 3);
    QCOMPARE(cable->firstSegment(1)->id(), first);
    QCOMPARE(cable->phaseIndices(), (QSet<int>{0, 1}));
    QCOMPARE(cable->segmentsOfPhase(0), QList<QUuid>{other});
    QVERIFY(cable->segmentsOfPhase(2).isEmpty());
}

void TestCableModel::stationAnnouncesRealChangesOnly()
{
    MemorySource source;
    Db::StationEntity record = stationRecord(QStringLiteral("North"), QStringLiteral("Bern"));
    Station* station = source.registerStation(record);
    SignalRecorder recorder(station);
    QSignalSpy changed(station, &Station::changed);

    // Setting the name the station already has is silent. A real change sends the specific signal
    // first and the general one after it.
    station->setName(QStringLiteral("North"));
    QVERIFY(recorder.names.isEmpty());
    station->setName(QStringLiteral("South"));
    QCOMPARE(recorder.names, (QStringList{"nameChanged", "changed"}));
    // The general signal carries the id of the object that changed, so one listener can serve many
    // stations.
    QCOMPARE(changed.takeLast().at(0).toUuid(), record.id());
    QCOMPARE(station->name(), QStringLiteral("South"));

    // Another record of the same station that differs only in the city.
    recorder.names.clear();
    // The record is a new object with the same id, and name and description are copied so that the
    // city is the one difference. A change of city has no signal of its own here: listeners learn
    // of it through the general one.
    Db::StationEntity other(record.id());
    other.setName(station->name());
    other.setDescription(station->description());
    other.setCity(QStringLiteral("Basel"));
    station->setEntity(other);
    QCOMPARE(recorder.names, QStringList{"changed"});
    QCOMPARE(station->city(), QStringLiteral("Basel"));
    // The very record already held changes nothing.
    station->setEntity(other);
    QCOMPARE(recorder.names, QStringList{"changed"});
}

void TestCableModel::stationPicture()
{
    MemorySource source;
    Station* station = source.registerStation(stationRecord(QStringLiteral("Pictured")));
    QVERIFY(station->isDefaultImage());
    const QImage fallback = station->image();
    QVERIFY(!fallback.isNull());
    QCOMPARE(fallback, QImage(QStringLiteral(":/images/substation_default.png")));
    // The default picture is shared: what one caller paints on its copy stays with it.
    QImage painted = fallback;
    painted.fill(Qt::red);
    QCOMPARE(station->image(), fallback);
    QCOMPARE(Station::defaultImage(), QImage(QStringLiteral(":/images/substation_default.png")));

    // A picture of its own ends the default state and is announced once. Setting an equal picture
    // again is ignored, which the unchanged signal count below shows.
    QImage own(8, 8, QImage::Format_RGB32);
    own.fill(Qt::red);
    QSignalSpy imageChanged(station, &Station::imageChanged);
    station->setImage(own);
    QCOMPARE(imageChanged.count(), 1);
    QVERIFY(!station->isDefaultImage());
    QCOMPARE(station->image(), own);
    station->setImage(own);
    QCOMPARE(imageChanged.count(), 1);
}

void TestCableModel::readOnlyCatalogueObjects()
{
    CableManager* cables = cableManager();
    QVERIFY(!cables->switchGears().isEmpty());
    QVERIFY(!cables->terminators().isEmpty());
    QList<AbstractRepositoryObject*> objects{cables->switchGears().constFirst(),
                                             cables->terminators().constFirst(),
                                             cables->segmentTypes().constFirst()};
    // Switch gears, terminators and segment types refuse both reload and save, yet count as
    // stored. Callers must not read the false result as a sign that the object is new.
    for (AbstractRepositoryObject* object : objects) {
        const QUuid id = object->id();
        QVERIFY(!object->reload());
        QVERIFY(!object->save());
        QCOMPARE(object->id(), id);
        QVERIFY(object->isStored());
    }
    const SegmentType* cable = cables->segmentType(Db::SegmentTypeEntity::CableTypeId);
    const SegmentType* joint = cables->segmentType(Db::SegmentTypeEntity::JointTypeId);
    QVERIFY(cable && cable->isCable() && !cable->isJoint());
    QVERIFY(joint && joint->isJoint() && !joint->isCable());
    // A segment type with any other id is neither cable nor joint. The two tests are not opposites
    // on a type, so code must not conclude from a failed isJoint() that it has a cable type.
    Db::SegmentTypeEntity otherRecord;
    otherRecord.setId(QUuid::createUuid());
    MemorySource source;
    const SegmentType* other = source.registerSegmentType(otherRecord);
    QVERIFY(!other->isCable() && !other->isJoint());
}

// A velocity of 0 means the type has none of its own, and the insulation's value shows through.
// Setting 1.5e8 overrides the insulation's 1.66e8, and the reset brings 1.66e8 back.
void TestCableModel::cableTypeVelocityRule()
{
    const SegmentIsolation* isolation = registerIsolation(1.66e8);
    SegmentDescription* type = registerCableType(0.0, isolation->id());
    QVERIFY(!type->hasOwnVelocity());
    QCOMPARE(type->velocity(), 1.66e8);
    type->setVelocity(1.5e8);
    QVERIFY(type->hasOwnVelocity());
    QCOMPARE(type->velocity(), 1.5e8);
    type->resetVelocity();
    QCOMPARE(type->velocity(), 1.66e8);
    // The text shows the velocity in the display unit, with the decimals asked for.
    QCOMPARE(type->velocityText(1, 1.0), QStringLiteral("166"));

    // Without insulation and own velocity there is nothing to show.
    const SegmentDescription* bare = registerCableType(0.0);
    // With no velocity from either side the value is 0 and the text is empty rather than "0". The
    // colour still has a source: it is computed from the insulation id in the record.
    QCOMPARE(bare->velocity(), 0.0);
    QVERIFY(bare->velocityText(1, 1.0).isEmpty());
    QCOMPARE(bare->color(), SegmentIsolation::colorFromId(bare->entity().insulationId()));
}

void TestCableModel::jointTypeFollowsItsInsulation()
{
    const SegmentIsolation* isolation = registerIsolation(1.55e8);
    Db::SegmentDescriptionEntity record(QUuid::createUuid());
    record.setInsulation(isolation->entity());
    // The record carries a velocity, but for a joint type it is ignored: hasOwnVelocity() is false
    // and the insulation's 1.55e8 is reported. Changing a type from cable to joint therefore needs
    // no clearing of the old value.
    record.setVelocity(5.0e7); // stored before it became a joint type
    record.setType(cableManager()->segmentType(Db::SegmentTypeEntity::JointTypeId)->entity());
    const SegmentDescription* joint = cableManager()->registerSegmentDescription(record);
    QVERIFY(!joint->hasOwnVelocity());
    QCOMPARE(joint->velocity(), 1.55e8);
    QCOMPARE(joint->color(), isolation->color());
}

void TestCableModel::typeFollowsInsulationOnlyOnceConnected()
{
    SegmentIsolation* first = registerIsolation(1.6e8);
    SegmentIsolation* second = registerIsolation(1.5e8);
    SegmentDescription* follower = registerCableType(0.0, first->id());
    SegmentDescription* own = registerCableType(1.7e8, first->id());
    QSignalSpy followerChanged(follower, &SegmentDescription::changed);
    QSignalSpy ownChanged(own, &SegmentDescription::changed);
    // Gives the insulation a new record with the same id and another velocity, and checks that the
    // insulation itself announced it. Without that check, a count of 0 on the type could just mean
    // that nothing was sent. A failed QCOMPARE in here returns from the lambda only; the test goes
    // on and is still reported as failed.
    auto changeVelocity = [](SegmentIsolation* isolation, double velocity) {
        Db::SegmentInsulationEntity fresh;
        fresh.setId(isolation->id());
        fresh.setVelocity(velocity);
        QSignalSpy velocityChanged(isolation, &SegmentIsolation::velocityChanged);
        isolation->setEntity(fresh);
        QCOMPARE(velocityChanged.count(), 1);
    };

    // Only constructed: the type does not follow yet.
    changeVelocity(first, 1.61e8);
    QCOMPARE(followerChanged.count(), 0);
    // The velocity is read through the insulation at the time of the call, so the new value is
    // visible even though the type sent no signal. A listener that waits for changed would miss it
    // at this stage.
    QCOMPARE(follower->velocity(), 1.61e8);

    // A follower announces the new reference twice; the same one again changes nothing.
    follower->setSegmentIsolation(second);
    own->setSegmentIsolation(second);
    QCOMPARE(followerChanged.count(), 2);
    QCOMPARE(ownChanged.count(), 1);
    follower->setSegmentIsolation(second);
    follower->setSegmentIsolation(nullptr);
    QCOMPARE(followerChanged.count(), 2);
    QCOMPARE(follower->segmentIsolation(), second);

    // The connection made by setSegmentIsolation now carries the change on: the follower's count
    // goes from 2 to 3. The type with its own velocity stays at 1, as its value does not depend on
    // the insulation.
    changeVelocity(second, 1.52e8);
    QCOMPARE(followerChanged.count(), 3);
    QCOMPARE(followerChanged.last().at(0).toUuid(), follower->id());
    QCOMPARE(ownChanged.count(), 1);
    // The old insulation no longer reaches it.
    changeVelocity(first, 1.62e8);
    QCOMPARE(followerChanged.count(), 3);
}

void TestCableModel::builtInTypes_data()
{
    QTest::addColumn<QUuid>("id");
    QTest::addColumn<QUuid>("typeId");
    QTest::addColumn<bool>("isDefault");
    const QUuid cableId = Db::SegmentDescriptionEntity::UnknownCablePieceId;
    const QUuid jointId = Db::SegmentDescriptionEntity::UnknownJointId;
    const QUuid cableType = Db::SegmentTypeEntity::CableTypeId;
    const QUuid jointType = Db::SegmentTypeEntity::JointTypeId;
    // A type is a default only if its id and its segment type belong together. The mixed rows give
    // the id of the built-in cable type with the joint type, and the reverse, and neither counts
    // as a default.
    QTest::newRow("default cable type") << cableId << cableType << true;
    QTest::newRow("default cable type as joint") << cableId << jointType << false;
    QTest::newRow("default joint type") << jointId << jointType << true;
    QTest::newRow("default joint type as cable") << jointId << cableType << false;
    QTest::newRow("any other") << QUuid::createUuid() << cableType << false;
}

void TestCableModel::builtInTypes()
{
    QFETCH(QUuid, id);
    QFETCH(QUuid, typeId);
    QFETCH(bool, isDefault);
    // A new source for each row matters: registering an id that is already known returns the
    // existing object with its old record, which would hide the type given in this row.
    MemorySource source;
    Db::SegmentTypeEntity type;
    type.setId(typeId);
    Db::SegmentDescriptionEntity record(id);
    record.setType(type);
    QCOMPARE(source.registerSegmentDescription(record)->isDefault(), isDefault);
}

void TestCableModel::registrationAndLookups()
{
    MemorySource source;
    const Db::StationEntity record = stationRecord(QStringLiteral("Twice"));
    Station* first = source.registerStation(record);
    QCOMPARE(source.registerStation(record), first);
    QCOMPARE(source.stations().size(), 1);
    QCOMPARE(source.station(record.id()), first);

    // An existing id keeps its object and its record.
    Db::StationEntity renamed(record.id());
    renamed.setName(QStringLiteral("Renamed"));
    QCOMPARE(source.registerStation(renamed), first);
    QCOMPARE(first->name(), QStringLiteral("Twice"));

    // A default-constructed cable record already has an id, which is why other tests can register
    // one directly. It has to be cleared to reach the refusal. Without an id, registration returns
    // null and adds nothing to the source.
    Db::CableEntity withoutId;
    withoutId.setId(QUuid());
    QVERIFY(!source.registerCable(withoutId));
    QVERIFY(!source.registerStation(Db::StationEntity(QUuid())));
    QVERIFY(source.cables().isEmpty());
    QVERIFY(!source.containsCable(QUuid()));
    QVERIFY(!source.cable(QUuid()));

    // Temporary cables: a replacement gives a new object and drops the old one undestroyed.
    Db::CableEntity imported;
    imported.setId(QUuid::createUuid());
    // The source lets go of a temporary cable without deleting it, both on replacement and on
    // clearing, so the unique_ptr has to take it over or it would leak. Temporary cables are also
    // kept apart from the registered ones: containsCable does not find them, although the id is
    // the same.
    std::unique_ptr<Cable> dropped(source.registerTemporaryCable(imported));
    Cable* replacement = source.registerTemporaryCable(imported);
    QVERIFY(replacement && replacement != dropped.get());
    QCOMPARE(dropped->id(), imported.id());
    QVERIFY(!source.containsCable(imported.id()));
    std::unique_ptr<Cable> cleared(replacement);
    source.clearTemporaryCables();
    QCOMPARE(cleared->id(), imported.id());
}

void TestCableModel::namesDefaultsAndStations()
{
    CableManager* cables = cableManager();
    Station* station = cables->registerStation(stationRecord(QStringLiteral("Lakeside West")));
    // Lookup by name ignores case but compares the whole name: the first word alone finds nothing.
    QCOMPARE(cables->stationByName(QStringLiteral("LAKESIDE west")), station);
    QVERIFY(!cables->stationByName(QStringLiteral("Lakeside")));

    // A cable type and a joint type of one name: the joint test finds only the joint type.
    const QString name = QStringLiteral("Shared name %1").arg(QUuid::createUuid().toString());
    SegmentDescription* cableType = registerCableType(1.6e8, QUuid(), name);
    QCOMPARE(cables->segmentDescriptionByName(name.toUpper()), cableType);
    QCOMPARE(cables->segmentDescriptionByName(name, &SegmentType::isCable), cableType);
    // The filter is applied to each candidate and not just to the first match by name. At this
    // point the cable type is the one type of that name, so the joint test finds nothing; once the
    // joint type is registered it is found, although the cable type was there first.
    QVERIFY(!cables->segmentDescriptionByName(name, &SegmentType::isJoint));
    Db::SegmentDescriptionEntity jointRecord(QUuid::createUuid());
    jointRecord.setType(cables->segmentType(Db::SegmentTypeEntity::JointTypeId)->entity());
    jointRecord.setName(name);
    SegmentDescription* jointType = cables->registerSegmentDescription(jointRecord);
    QCOMPARE(cables->segmentDescriptionByName(name, &SegmentType::isJoint), jointType);
    // A type whose segment type is not registered is never found.
    Db::SegmentTypeEntity unknownType;
    unknownType.setId(QUuid::createUuid());
    Db::SegmentDescriptionEntity orphanRecord(QUuid::createUuid());
    orphanRecord.setType(unknownType);
    orphanRecord.setName(QStringLiteral("Orphan type"));
    cables->registerSegmentDescription(orphanRecord);
    QVERIFY(!cables->segmentDescriptionByName(QStringLiteral("Orphan type")));

    const SwitchGear* switchGear = cables->switchGears().constFirst();
    QCOMPARE(cables->switchGearByName(switchGear->name().toLower()), switchGear);
    const Terminator* terminator = cables->terminators().constFirst();
    QCOMPARE(cables->terminatorByName(terminator->name().toUpper()), terminator);

    // Callers have to allow for a null default terminator, whereas a default switch gear, of kind
    // 0, and a default insulation, the one with UnknownId, exist in the catalogue.
    QVERIFY(!cables->defaultTerminator());
    QVERIFY(cables->defaultSwitchGear());
    QCOMPARE(cables->defaultSwitchGear()->kind(), 0);
    QVERIFY(cables->defaultSegmentIsolation());
    QCOMPARE(cables->defaultSegmentIsolation()->id(), Db::SegmentInsulationEntity::UnknownId);
}

void TestCableModel::cableTypeAndImportance()
{
    Cable* cable = registerCable(QStringLiteral("S10"));
    SignalRecorder recorder(cable);
    // Setting the type the cable already has is still announced, unlike an unchanged location or a
    // station name. A handler that writes the type back in response to the signal would therefore
    // loop.
    cable->setCableType(cable->cableType());
    QCOMPARE(recorder.names, (QStringList{"cableTypeChanged", "changed"}));

    recorder.names.clear();
    // The limits apply on reading: 7 is reported as 3 while the record keeps the 7, and -2 is
    // reported as 0. No signal is sent for either, so a view has to refresh itself after the call.
    cable->setImportance(7);
    QCOMPARE(cable->importance(), 3);
    QCOMPARE(cable->entity().importance(), 7);
    cable->setImportance(-2);
    QCOMPARE(cable->importance(), 0);
    QVERIFY(recorder.names.isEmpty());
}

void TestCableModel::locationVoltageAndStations()
{
    CableManager* cables = cableManager();
    Cable* cable = registerCable(QStringLiteral("S10"));
    QSignalSpy location(cable, &Cable::locationChanged);
    cable->setLocation(QStringLiteral("Own town"));
    QCOMPARE(location.count(), 1);
    QCOMPARE(cable->location(), QStringLiteral("Own town"));
    cable->setLocation(QStringLiteral("Own town"));
    QCOMPARE(location.count(), 1);
    // The record's station A takes the cable's city; the registered station keeps none, and
    // that is what shows.
    const Db::StationEntity record = stationRecord(QStringLiteral("No city"));
    Station* withoutCity = cables->registerStation(record);
    // The copied entity still refers to the cable's own record, so setting station A on the copy
    // reaches the cable without a call to setEntity. For the same reason such a copy is no
    // snapshot to compare against later.
    Db::CableEntity changed = cable->entity();
    changed.setStationA(Db::StationEntity(record.id()));
    QCOMPARE(cable->stationA(), withoutCity);
    // The registered station's empty city wins over the cable's own. There is no fallback to "Own
    // town", although the record still holds it.
    QCOMPARE(cable->location(), QString());
    QCOMPARE(cable->entity().city(), QStringLiteral("Own town"));

    cable->setOperationVoltage(10000.0);
    QCOMPARE(cable->operationVoltage(), 10000.0);
    QSignalSpy voltage(cable, &Cable::operationVoltageChanged);
    // A relative difference of 1e-14 counts as rounding and not as a change, so it sends no
    // signal. An exact comparison would announce changes after a mere conversion back and forth.
    cable->setOperationVoltage(10000.0 * (1.0 + 1e-14));
    QCOMPARE(voltage.count(), 0);
    {
        LogCapture log;
        // A negative voltage is not refused: it is logged and stored as 0. As the voltage was
        // 10000 before, this is a real change and gives one signal.
        cable->setOperationVoltage(-1.0);
        QVERIFY(log.contains(QStringLiteral("newVoltage is less than 0! Clamping to 0.")));
    }
    QCOMPARE(cable->operationVoltage(), 0.0);
    QCOMPARE(voltage.count(), 1);

    // Null clears the end; a cable without station B stays as it is.
    SignalRecorder recorder(cable);
    cable->setStationA(nullptr);
    QVERIFY(cable->entity().stationAId().isNull());
    QVERIFY(!cable->stationA());
    QCOMPARE(recorder.names, (QStringList{"stationAChanged", "changed"}));
    recorder.names.clear();
    // End B is already empty, so there is nothing to clear and nothing to announce.
    cable->setStationB(nullptr);
    QVERIFY(recorder.names.isEmpty());
    // The source's lookup follows the cleared end: the station no longer leads to this cable.
    QCOMPARE(cables->cableIdsOfStation(withoutCity), QList<QUuid>());
}

void TestCableModel::setEntityAnnouncesWhatDiffers()
{
    CableManager* cables = cableManager();
    Db::CableEntity record = cableRecord();
    record.setNumber(QStringLiteral("K-1"));
    Cable* cable = cables->registerCable(record);
    SignalRecorder recorder(cable);

    // Both calls hand back the record the cable already holds, the second through a copy of the
    // wrapper. Neither counts as a new state, so no signal is sent.
    cable->setEntity(cable->entity());
    Db::CableEntity same = cable->entity();
    cable->setEntity(same);
    QVERIFY(recorder.names.isEmpty());

    Db::CableEntity other = cloneRecord(cable->entity());
    // The new record names a station that is not registered. The id is accepted, but stationA()
    // finds no object for it and returns null, and the difference is announced by the general
    // signal alone.
    other.setStationA(Db::StationEntity(QUuid::createUuid()));
    cable->setEntity(other);
    QCOMPARE(recorder.names, QStringList{"changed"});
    QVERIFY(!cable->stationA());
}

void TestCableModel::refreshSignalOrder()
{
    Cable* cable = registerCable(QStringLiteral("S10"));
    Db::CableEntity fresh = cloneRecord(cable->entity());
    fresh.setNumber(QStringLiteral("Fresh number"));
    fresh.setType(Cables::Entities::Enumerations::CableType(1));
    fresh.setComment(QStringLiteral("Fresh comment"));
    fresh.setInstallationDate(QDate(2001, 2, 3));
    fresh.setCity(QStringLiteral("Fresh city"));
    fresh.setVoltage(20000.0);
    // A day in the future is certain to differ from the timestamp the clone took over, so the
    // signal for the modification time has to come.
    fresh.setTimestamp(QDateTime::currentDateTimeUtc().addDays(1));
    fresh.setOwnerName(QStringLiteral("Fresh owner"));
    const QList<QUuid> ids = addPhase(fresh, 1, QStringLiteral("S20 J S30"));
    QSignalSpy listChanged(cable, &Cable::segmentListChanged);
    SignalRecorder recorder(cable);

    cable->setEntity(fresh);
    // Changes of validity are left out of the comparison, so the test fixes the order of the other
    // signals without depending on when, or whether, this one arrives.
    recorder.names.removeAll(QStringLiteral("validChanged"));
    // The properties come first, then the segment list with the length and velocity that follow
    // from it, and the general signal last. It is sent once for the whole refresh, so a listener
    // that uses it alone is not called for each property.
    const QStringList expected{
        "cableNumberChanged",      "cableTypeChanged", "commentChanged",
        "installationDateChanged", "locationChanged",  "operationVoltageChanged",
        "lastModifiedChanged",     "carrierChanged",   "segmentListChanged",
        "lengthChanged",           "velocityChanged",  "changed"};
    QCOMPARE(recorder.names, expected);
    QCOMPARE(listChanged.at(0).at(0).toUuid(), cable->id());
    // The old phase 0 is gone and the three new segments replace it. The length is 20 + 30 = 50,
    // the joint being stored with 0, and the last section starts 20 m from end A.
    QCOMPARE(cable->segmentsOfPhase(1), ids);
    QVERIFY(cable->segmentsOfPhase(0).isEmpty());
    QCOMPARE(cable->allSegments().size(), 3);
    QCOMPARE(cable->phaseLength(1), 50.0);
    QCOMPARE(cable->segmentDistance(ids.at(2), false), 20.0);
}

void TestCableModel::refreshKeepsSharedSegmentRecords()
{
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S100 J S200"), &ids);
    // A new state in which the same segment record sits on another phase: the record is the
    // one the cable holds, so replacing its object must not mark it removed.
    Db::CableEntity moved = cable->entity();
    // The target phase has to be in the record before the segment can move, because phaseByIndex
    // on the next step looks it up there.
    Db::PhaseEntity phase;
    phase.setIndex(1);
    QVERIFY(moved.addPhase(phase));
    moved.segment(ids.at(2)).setPhase(moved.phaseByIndex(1));
    cable->setEntity(moved);

    const Segment* segment = cable->segment(ids.at(2));
    QVERIFY(segment);
    QVERIFY(!segment->entity().isDeleted());
    QCOMPARE(segment->phaseIndex(), 1);
    QCOMPARE(cable->segmentsOfPhase(1), QList<QUuid>{ids.at(2)});
    QCOMPARE(cable->segmentsOfPhase(0), (QList<QUuid>{ids.at(0), ids.at(1)}));
    QCOMPARE(cable->phaseLength(1), 200.0);
}

void TestCableModel::ratingIsStoredSilently()
{
    Cable* cable = registerCable(QStringLiteral("S10"));
    SignalRecorder recorder(cable);
    Db::RatingEntity rating;
    // The rating arrives with the id of some other cable. The cable puts in its own id, so a
    // rating read back from it points to the cable that holds it.
    rating.setCableId(QUuid::createUuid());
    rating.setComment(QStringLiteral("Looks fine"));
    // Built in UTC, so the comparison after storing does not depend on the time zone of the
    // machine.
    const QDateTime measured(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    rating.setMeasureTime(measured);
    cable->setRating(rating);
    QVERIFY(recorder.names.isEmpty());
    QCOMPARE(cable->rating().cableId(), cable->id());
    QCOMPARE(cable->rating().comment(), QStringLiteral("Looks fine"));
    QCOMPARE(cable->ratingMeasureTime(), measured);
}

void TestCableModel::segmentLength_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<double>("stored");
    QTest::addColumn<bool>("joint");
    QTest::addColumn<double>("length");
    // A cable section is never reported shorter than 0.001 m: both 0.0004 and 0 become 0.001. The
    // stored length may thus differ from the one read.
    QTest::newRow("half a millimetre section") << "cable" << 0.0004 << false << 0.001;
    QTest::newRow("section stored as 0") << "cable" << 0.0 << false << 0.001;
    // Without a description the length decides: 0 makes the segment a joint, 12 makes it a cable
    // section with its full length. With a joint type the reported length is 0 whatever is stored,
    // here 3.
    QTest::newRow("no description, 0") << "none" << 0.0 << true << 0.0;
    QTest::newRow("no description, 12") << "none" << 12.0 << false << 12.0;
    QTest::newRow("joint type stored as 3") << "joint" << 3.0 << true << 0.0;
}

void TestCableModel::segmentLength()
{
    QFETCH(QString, kind);
    QFETCH(double, stored);
    QFETCH(bool, joint);
    QFETCH(double, length);
    Db::CableEntity record = cableRecord();
    Db::SegmentEntity& segmentRecord = record.createSegment(0, QUuid::createUuid());
    segmentRecord.setLength(stored);
    if (kind == QLatin1String("cable"))
        segmentRecord.setDetail(Catalogue::cableType()->entity());
    else if (kind == QLatin1String("joint"))
        segmentRecord.setDetail(Catalogue::jointType()->entity());
    const QUuid id = segmentRecord.id();
    const Segment* segment = cableManager()->registerCable(record)->segment(id);
    QVERIFY(segment);
    QCOMPARE(segment->isJoint(), joint);
    // On a segment, unlike on a segment type, the two tests are opposites: it is always one or the
    // other, even without a description.
    QCOMPARE(segment->isCableSegment(), !joint);
    QCOMPARE(segment->length(), length);
}

void TestCableModel::jointLengthAndTexts()
{
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S100 J3 S200"), &ids);
    const Segment* joint = cable->segment(ids.at(1));
    QVERIFY(joint->isJoint());
    // The joint's stored 3 m is treated differently by each method. length() gives 0, the phase
    // length counts it (100 + 3 + 200 = 303), distances leave it out, so that the second section
    // starts at 100 and not at 103, and the text shows the stored 3.
    QCOMPARE(joint->length(), 0.0);
    QCOMPARE(cable->phaseLength(0), 303.0);
    QCOMPARE(cable->segmentDistance(ids.at(2), false), 100.0);
    QCOMPARE(joint->distance(true), 200.0);
    QCOMPARE(joint->lengthText(3, 1.0), QStringLiteral("3"));
    QCOMPARE(cable->segment(ids.at(2))->distanceText(false), QStringLiteral("100"));
    QCOMPARE(joint->velocity(), 0.0);
    QCOMPARE(cable->segment(ids.at(0))->segmentDescription(), Catalogue::cableType());

    // Formatted lengths follow the configured unit; the model stays in metres.
    GlobalConfiguration::instance()->setUnitSystem(true);
    // The other unit is feet: 3 m / 0.3048 = 9.8425, shown with three decimals as 9.843. The
    // conversion happens in the text alone, so distance() below still returns 100.
    QCOMPARE(joint->lengthText(3, 1.0), QStringLiteral("9.843"));
    QCOMPARE(cable->segment(ids.at(2))->distanceTextWithDecimals(false, 6),
             QStringLiteral("328.1"));
    QCOMPARE(joint->distance(false), 100.0);
}

void TestCableModel::segmentTakesNewId()
{
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S100 J S200"), &ids);
    Segment* segment = cable->segment(ids.at(0));
    const QUuid replacement = QUuid::createUuid();
    // The segment reports the new id at once, but the cable goes on listing it under the old one.
    // Until the cable is rebuilt from its record, callers have to look it up by the old id; the
    // new one finds nothing. The segment's own distance still works meanwhile.
    segment->setEntityId(replacement);
    QCOMPARE(segment->id(), replacement);
    QVERIFY(segment->entity().isReplaced());
    QCOMPARE(cable->segment(ids.at(0)), segment);
    QVERIFY(!cable->segment(replacement));
    QCOMPARE(cable->entity().segment(ids.at(0)).replacedId(), QUuid());
    QCOMPARE(segment->distance(true), 200.0);

    segment->setEntityState(2);
    QVERIFY(segment->isStored());
    QVERIFY(!segment->isNew());
}

void TestCableModel::insertPositions_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("after");
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("others");
    // The number is the position after which to insert. The largest int therefore appends, any
    // negative value puts the segment first, and 2 gives the new segment position 3. The last
    // column holds the positions the existing segments should have afterwards: those behind the
    // new one move up by one.
    QTest::newRow("append to an empty phase") << QString() << 2147483647 << 0 << QList<int>{};
    QTest::newRow("append") << "S1 J S2" << 2147483647 << 3 << QList<int>{0, 1, 2};
    QTest::newRow("before everything") << "S1 J S2" << -5 << 0 << QList<int>{1, 2, 3};
    QTest::newRow("after 2") << "S1 J S2 J S3" << 2 << 3 << QList<int>{0, 1, 2, 4, 5};
}

void TestCableModel::insertPositions()
{
    QFETCH(QString, layout);
    QFETCH(int, after);
    QFETCH(int, position);
    QFETCH(QList<int>, others);
    QList<QUuid> ids;
    Cable* cable = registerCable(layout, &ids);
    QSignalSpy listChanged(cable, &Cable::segmentListChanged);

    // The negative length is stored as 0 rather than refused. The insert shifts the positions in
    // the record, but the phase list stays as it was and no signal is sent until renumberPhase is
    // called. Several inserts can so be made with one update at the end.
    const Segment* inserted =
        cable->insertSegment(0, Catalogue::cableType(), QDate(2020, 1, 1), -4.0, after);
    QVERIFY(inserted);
    QCOMPARE(inserted->position(), position);
    QCOMPARE(inserted->entity().length(), 0.0);
    QCOMPARE(inserted->installationDate(), QDate(2020, 1, 1));
    QCOMPARE(positionsOf(cable, ids), others);
    // The caller renumbers and announces.
    QVERIFY(!cable->segmentsOfPhase(0).contains(inserted->id()));
    QCOMPARE(listChanged.count(), 0);
    cable->renumberPhase(0);
    QCOMPARE(cable->segmentsOfPhase(0).indexOf(inserted->id()), position);
    QVERIFY(cable->usesSegmentDescription(Catalogue::cableType()->id()));
}

void TestCableModel::duplicatePositionKeepsBothObjects()
{
    Db::CableEntity record = cableRecord();
    const QList<QUuid> ids = addPhase(record, 0, QStringLiteral("S10 J S20 S30"));
    // The positions are now 0, 1, 2, 2. The conflict is logged once and costs no object: the cable
    // keeps all four segments, while the ordered list of the phase has room for just one at
    // position 2. Code that must reach every segment should therefore use allSegments() and not
    // the phase list.
    record.segment(ids.at(3)).setIndex(2); // the last two claim one position
    LogCapture log;
    Cable* cable = cableManager()->registerCable(record);
    QCOMPARE(log.lines().filter(QStringLiteral("Multiple segements at Position")).size(), 1);
    QCOMPARE(cable->allSegments().size(), 4);
    QVERIFY(cable->segment(ids.at(2)) && cable->segment(ids.at(3)));
    // The smaller id wins, on every run.
    const QUuid winner = std::min(ids.at(2), ids.at(3));
    QCOMPARE(cable->segmentsOfPhase(0), (QList<QUuid>{ids.at(0), ids.at(1), winner}));
}

void TestCableModel::removeClosesTheGap()
{
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S10 J S20 J S30"), &ids);
    SignalRecorder recorder(cable);
    // Taking out the middle section leaves two joints side by side; they are not merged. The
    // positions close up to 0 to 3 and the length drops from 60 to 40. The record of the section
    // is marked deleted and stays in the cable's record, while the segment object can no longer be
    // found.
    QVERIFY(cable->removeSegment(ids.at(2)));
    recorder.names.removeAll(QStringLiteral("validChanged"));
    QCOMPARE(recorder.names,
             (QStringList{"segmentListChanged", "lengthChanged", "velocityChanged", "changed"}));
    const QList<QUuid> left{ids.at(0), ids.at(1), ids.at(3), ids.at(4)};
    QCOMPARE(cable->segmentsOfPhase(0), left);
    QCOMPARE(positionsOf(cable, left), (QList<int>{0, 1, 2, 3}));
    QVERIFY(cable->entity().segment(ids.at(2)).isDeleted());
    QVERIFY(!cable->segment(ids.at(2)));
    QCOMPARE(cable->phaseLength(0), 40.0);
    // A second removal of the same id returns false, although the deleted record still exists.
    QVERIFY(!cable->removeSegment(ids.at(2)));

    // All gone: the phase stays listed until the cable is stored.
    QVERIFY(cable->removeAllSegments());
    QVERIFY(!cable->hasSegments(1000));
    QVERIFY(!cable->hasSegments(0));
    QCOMPARE(cable->phaseIndices(), QSet<int>{0});
    QCOMPARE(cable->phaseCount(), 1);
    QCOMPARE(cable->phaseLength(0), 0.0);
    QVERIFY(!cable->usesSegmentDescription(Catalogue::cableType()->id()));
}

void TestCableModel::lookupsAndWalks()
{
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S10 J S20 J S30"), &ids);
    const Cable::SegmentFilter sections = &Segment::isCableSegment;
    const Cable::SegmentFilter joints = &Segment::isJoint;
    // With a filter, the index counts just the segments that pass it: the last section is at
    // position 4 but is section number 2, and the second joint is joint number 1. A segment that
    // fails the filter, a null id or the wrong phase gives -1.
    QCOMPARE(cable->segmentIndex(ids.at(1), 0, sections), -1);
    QCOMPARE(cable->segmentIndex(ids.at(4), 0, sections), 2);
    QCOMPARE(cable->segmentIndex(ids.at(3), 0, joints), 1);
    QCOMPARE(cable->segmentIndex(ids.at(3), 0), 3);
    QCOMPARE(cable->segmentIndex(QUuid(), 0), -1);
    QCOMPARE(cable->segmentIndex(ids.at(3), 1), -1);

    // The walk steps over segments the filter rejects, so from the first section the next section
    // is two positions on. At either end, and for a phase that does not exist, the result is a
    // null id.
    QCOMPARE(cable->nextSegmentId(ids.at(0), 0, sections), ids.at(2));
    QCOMPARE(cable->nextSegmentId(ids.at(0), 0), ids.at(1));
    QVERIFY(cable->nextSegmentId(ids.at(4), 0).isNull());
    QCOMPARE(cable->previousSegmentId(ids.at(4), 0, joints), ids.at(3));
    QCOMPARE(cable->previousSegmentId(ids.at(4), 0, sections), ids.at(2));
    QVERIFY(cable->previousSegmentId(ids.at(0), 0).isNull());
    QVERIFY(cable->previousSegmentId(ids.at(4), -1).isNull());

    QCOMPARE(cable->segmentIdAt(2, 0), ids.at(2));
    QVERIFY(cable->segmentIdAt(5, 0).isNull());
    QCOMPARE(cable->firstSegment(0)->id(), ids.at(0));
    QCOMPARE(cable->lastSegment(0)->id(), ids.at(4));
    QVERIFY(!cable->firstSegment(1));
    QCOMPARE(cable->findSegments(joints).size(), 2);
    QCOMPARE(cable->segments(0).size(), 5);
    QVERIFY(cable->segments(2).isEmpty());
    QVERIFY(cable->hasSegments(1000));
    QVERIFY(!cable->segment(QUuid::createUuid()));

    // An id the cable already has is refused; nothing changes.
    LogCapture log;
    // The id belongs to the second section. The refusal comes before any change, so the positions
    // stay 0 to 4 and the section keeps its 20 m instead of taking the 5.
    QVERIFY(!cable->insertSegment(0, Catalogue::cableType(), QDate(), 5.0, -1, ids.at(2)));
    QVERIFY(log.contains(QStringLiteral("already contained in cable")));
    QCOMPARE(cable->allSegments().size(), 5);
    QCOMPARE(positionsOf(cable, ids), (QList<int>{0, 1, 2, 3, 4}));
    QCOMPARE(cable->entity().segment(ids.at(2)).length(), 20.0);
}

void TestCableModel::descriptionUseCounts()
{
    SegmentDescription* a = registerCableType(1.6e8);
    SegmentDescription* b = registerCableType(1.2e8);
    Db::CableEntity record = cableRecord();
    const QList<QUuid> ids = addPhase(record, 0, QStringLiteral("S100 J S100"), a);
    Cable* cable = cableManager()->registerCable(record);
    QSignalSpy velocity(cable, &Cable::velocityChanged);
    QSignalSpy changed(cable, &Cable::changed);
    // The cable listens to the types its segments use. Two sections share this type, yet its
    // change gives one signal and not one for each section.
    a->setVelocity(1.7e8);
    QCOMPARE(velocity.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(cable->velocity(0), 1.7e8);

    // One section still uses the first type, so the cable must go on listening to it. The mean of
    // two equal lengths is (1.2e8 + 1.7e8) / 2 = 1.45e8.
    QVERIFY(cable->updateSegment(ids.at(0), 0, b, QDate(), 100.0));
    QVERIFY(cable->usesSegmentDescription(a->id()));
    QVERIFY(cable->usesSegmentDescription(b->id()));
    QCOMPARE(cable->velocity(0), (1.2e8 + 1.7e8) / 2.0);
    // This was the last use of the first type. From here on its changes no longer reach the cable,
    // while those of the second type do. The spy is cleared first because the updates themselves
    // may have sent velocity signals.
    QVERIFY(cable->updateSegment(ids.at(2), 0, b, QDate(), 100.0));
    QVERIFY(!cable->usesSegmentDescription(a->id()));
    velocity.clear();
    a->setVelocity(1.8e8);
    QCOMPARE(velocity.count(), 0);
    b->setVelocity(1.3e8);
    QCOMPARE(velocity.count(), 1);
    QCOMPARE(cable->velocity(0), 1.3e8);
}

void TestCableModel::updateSegmentSignals()
{
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S100 J S200"), &ids);
    SignalRecorder recorder(cable);
    const Segment* first = cable->segment(ids.at(0));
    // All values are the ones the segment already has. The list and the general signal are sent
    // even so, but length and velocity stay quiet.
    QVERIFY(cable->updateSegment(ids.at(0), 0, Catalogue::cableType(), first->installationDate(),
                                 100.0));
    recorder.names.removeAll(QStringLiteral("validChanged"));
    QCOMPARE(recorder.names, (QStringList{"segmentListChanged", "changed"}));

    recorder.names.clear();
    // A shorter section changes the length, and the velocity is announced along with it although
    // the type is the same. The pointer fetched before the updates still shows the new date: an
    // update changes the segment object and does not replace it.
    QVERIFY(cable->updateSegment(ids.at(0), 0, Catalogue::cableType(), QDate(2010, 1, 1), 50.0));
    recorder.names.removeAll(QStringLiteral("validChanged"));
    QCOMPARE(recorder.names,
             (QStringList{"segmentListChanged", "lengthChanged", "velocityChanged", "changed"}));
    QCOMPARE(first->installationDate(), QDate(2010, 1, 1));
    QCOMPARE(cable->segmentDistance(ids.at(2), false), 50.0);
    QVERIFY(!cable->updateSegment(QUuid::createUuid(), 0, nullptr, QDate(), 1.0));
}

void TestCableModel::moveToAnotherPhaseRenumbersBoth()
{
    Db::CableEntity record = cableRecord();
    const QList<QUuid> zero = addPhase(record, 0, QStringLiteral("S10 J S20"));
    const QList<QUuid> one = addPhase(record, 1, QStringLiteral("S30"));
    Cable* cable = cableManager()->registerCable(record);
    // The moved section goes to the end of phase 1, whose length becomes 30 + 10 = 40. In phase 0
    // the joint and the remaining section move up to positions 0 and 1.
    QVERIFY(cable->updateSegment(zero.at(0), 1, Catalogue::cableType(), QDate(), 10.0));
    QCOMPARE(cable->segmentsOfPhase(1), (QList<QUuid>{one.at(0), zero.at(0)}));
    QCOMPARE(cable->segmentsOfPhase(0), (QList<QUuid>{zero.at(1), zero.at(2)}));
    QCOMPARE(positionsOf(cable, {zero.at(1), zero.at(2)}), (QList<int>{0, 1}));
    QCOMPARE(cable->phaseLength(1), 40.0);

    // A phase the cable does not have: logged, and the segment stays where it is.
    LogCapture log;
    // The call returns true even though the move did not happen, so the result says just that the
    // segment was found. A caller that needs to know about the move has to check phaseIndex().
    QVERIFY(cable->updateSegment(zero.at(1), 2, Catalogue::jointType(), QDate(), 0.0));
    QVERIFY(log.contains(QStringLiteral("Phase with Index 2 not contained in cable")));
    QCOMPARE(cable->segment(zero.at(1))->phaseIndex(), 0);
    QCOMPARE(cable->segmentsOfPhase(0), (QList<QUuid>{zero.at(1), zero.at(2)}));
}

void TestCableModel::lengthsAndDistances()
{
    QList<QUuid> ids;
    const Cable* cable = registerCable(QStringLiteral("S100 J S200"), &ids);
    QCOMPARE(cable->phaseLength(0), 300.0);
    QCOMPARE(cable->phaseLength(1000), 300.0);
    QCOMPARE(cable->phaseLength(1), 0.0);
    // A distance runs from the chosen end to the nearer edge of the segment. From end B the first
    // section is 200 m away, as the second lies between, and the second is at 0. The joint takes
    // no room and so lies 100 from A and 200 from B.
    const QList<double> fromA{0.0, 100.0, 100.0};
    const QList<double> fromB{200.0, 200.0, 0.0};
    for (int i = 0; i < ids.size(); ++i) {
        QCOMPARE(cable->segmentDistance(ids.at(i), false), fromA.at(i));
        QCOMPARE(cable->segmentDistance(ids.at(i), true), fromB.at(i));
        QCOMPARE(cable->segment(ids.at(i))->distance(false), fromA.at(i));
    }
    // An unknown id gives 0, the same as a segment that touches the end, so the value alone does
    // not tell the two apart.
    QCOMPARE(cable->segmentDistance(QUuid::createUuid(), false), 0.0);
}

void TestCableModel::locationZones_data()
{
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("owner"); // -1 termination A, 0.. layout index, 9 termination B, -2 none
    QTest::addColumn<int>("zone");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zone starts: 0 termination A, 3 first section, 97 joint, 103 second section, 297 end B.
    QTest::newRow("0") << 0.0 << -1 << 0;
    QTest::newRow("1") << 1.0 << -1 << 0;
    QTest::newRow("just before 3") << 2.999 << -1 << 0;
    // A zone includes its start and ends just before the next one: 3.0 belongs to the first
    // section, 2.999 to the termination. With the deviation range that init sets, the reach on
    // this 300 m phase is 3 m, so the joint at 100 covers 97 to 103 and end B begins at 297.
    QTest::newRow("3") << 3.0 << 0 << 1;
    QTest::newRow("just before 97") << 96.999 << 0 << 1;
    QTest::newRow("97") << 97.0 << 1 << 2;
    QTest::newRow("99") << 99.0 << 1 << 2;
    QTest::newRow("just before 103") << 102.999 << 1 << 2;
    QTest::newRow("103") << 103.0 << 2 << 3;
    QTest::newRow("just before 297") << 296.999 << 2 << 3;
    QTest::newRow("297") << 297.0 << 9 << 4;
    QTest::newRow("298") << 298.0 << 9 << 4;
    QTest::newRow("300, the far end") << 300.0 << 9 << 4;
    // A distance that passes the far end by mere rounding still belongs to termination B. Half a
    // metre beyond it there is no zone, and NaN, for which every ordering comparison is false, has
    // none either.
    QTest::newRow("300 within tolerance") << 300.0 * (1.0 + 1e-14) << 9 << 4;
    QTest::newRow("300.5") << 300.5 << -2 << -1;
    QTest::newRow("-1") << -1.0 << -2 << -1;
    QTest::newRow("NaN") << nan << -2 << -1;
}

void TestCableModel::locationZones()
{
    QFETCH(double, distance);
    QFETCH(int, owner);
    QFETCH(int, zone);
    QList<QUuid> ids;
    const Cable* cable = registerCable(QStringLiteral("S100 J S200"), &ids);
    QUuid expected;
    if (owner == -1)
        expected = cable->entity().terminationAId();
    else if (owner == 9)
        expected = cable->entity().terminationBId();
    else if (owner >= 0)
        expected = ids.at(owner);
    // Starts at a number no zone has, so a call that fails to write the index cannot pass, not
    // even in the rows that expect -1.
    int index = 42;
    QCOMPARE(cable->locationZoneAt(distance, 0, &index), expected);
    QCOMPARE(index, zone);
    QCOMPARE(cable->lastLocationZone(0), 4);
}

void TestCableModel::zeroDeviationDropsTerminationA()
{
    // Has to come before the cable is registered, since the location maps are built from the
    // setting and do not follow later changes until they are rebuilt.
    GlobalConfiguration::instance()->setDeviationRange(0.0);
    QList<QUuid> ids;
    Cable* cable = registerCable(QStringLiteral("S100 J S200"), &ids);
    int index = -1;
    // With no reach, termination A and the first section both start at 0 and the section takes the
    // zone. The joint loses its zone in the same way, which leaves three: the sections as 0 and 1,
    // end B as 2.
    QCOMPARE(cable->locationZoneAt(0.0, 0, &index), ids.at(0));
    QCOMPARE(index, 0);
    // Without reach the joint's zone starts where the second section's does, which takes it.
    QCOMPARE(cable->locationZoneAt(100.0, 0, &index), ids.at(2));
    QCOMPARE(index, 1);
    QCOMPARE(cable->locationZoneAt(300.0, 0, &index), cable->entity().terminationBId());
    QCOMPARE(index, 2);
    QCOMPARE(cable->locationZoneAt(299.0, 0, &index), ids.at(2));

    // A new termination owns its end's zone at once.
    const QUuid termination = QUuid::createUuid();
    // Replacing the termination updates the map by itself; only a change of the global setting
    // needs the explicit rebuild further down.
    cable->setTerminationB(termination);
    QCOMPARE(cable->locationZoneAt(300.0, 0, &index), termination);

    // The maps follow the setting when they are rebuilt.
    GlobalConfiguration::instance()->setDeviationRange(1.0);
    cable->updateLocationMaps();
    QCOMPARE(cable->locationZoneAt(0.0, 0, &index), cable->entity().terminationAId());
    QCOMPARE(cable->lastLocationZone(0), 4);
}

void TestCableModel::cableWithoutSegments()
{
    Cable* cable = cableManager()->registerCable(cableRecord());
    for (const int phase : {0, 1, 2, 1000})
        QCOMPARE(cable->phaseLength(phase), 0.0);
    QCOMPARE(cable->velocity(1000), 0.0);
    // Starts at 0, a valid zone, so the -1 below shows that the lookup wrote its answer even
    // though it found no zone.
    int index = 0;
    QVERIFY(cable->locationZoneAt(0.0, 0, &index).isNull());
    QCOMPARE(index, -1);
    QCOMPARE(cable->lastLocationZone(0), -1);
    QVERIFY(!cable->segmentAtDistance(0.0, 0));
    QVERIFY(cable->phaseIndices().isEmpty());
}

void TestCableModel::meanVelocity()
{
    SegmentDescription* fast = registerCableType(1.6e8);
    SegmentDescription* slow = registerCableType(1.2e8);
    const SegmentIsolation* isolation = registerIsolation(1.5e8);
    SegmentDescription* follower = registerCableType(0.0, isolation->id());
    Db::CableEntity record = cableRecord();
    const QList<QUuid> zero = addPhase(record, 0, QStringLiteral("S100 J S300"));
    // Replaces the type on the two sections and leaves the joint as it was, which gives phase 0
    // two velocities.
    record.segment(zero.at(0)).setDetail(fast->entity());
    record.segment(zero.at(2)).setDetail(slow->entity());
    addPhase(record, 1, QStringLiteral("S50"), follower);
    addPhase(record, 2, QStringLiteral("S50"), slow);
    const Cable* cable = cableManager()->registerCable(record);
    // (100 * 1.6e8 + 300 * 1.2e8) / 400 = 1.3e8. Phase 1 takes its 1.5e8 from the insulation,
    // since its type has no velocity of its own. Asking for all phases gives the largest of 1.3e8,
    // 1.5e8 and 1.2e8, not a mean over them.
    QCOMPARE(cable->velocity(0), 1.3e8);
    QCOMPARE(cable->velocity(1), 1.5e8);
    QCOMPARE(cable->velocity(2), 1.2e8);
    QCOMPARE(cable->velocity(1000), 1.5e8);
}

void TestCableModel::segmentAtDistance_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<double>("distance");
    QTest::addColumn<int>("expected"); // layout index, -1 for none
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("start") << "S100 J S200" << 0.0 << 0;
    QTest::newRow("inside the first") << "S100 J S200" << 50.0 << 0;
    // A section includes its start and not its end, so at 100 the second section is found and at
    // 300 none. The joint at 100 is passed over. This differs from locationZoneAt, where 300 still
    // belongs to termination B.
    QTest::newRow("border") << "S100 J S200" << 100.0 << 2;
    QTest::newRow("end") << "S100 J S200" << 300.0 << -1;
    QTest::newRow("negative") << "S100 J S200" << -1.0 << -1;
    QTest::newRow("NaN") << "S100 J S200" << nan << -1;
    // The short section covers 100 to 100.4. It is found by its exact extent, with no reach around
    // the joints on either side, so even 0.4 m is not swallowed by its neighbours.
    QTest::newRow("short section") << "S100 J S0.4 J S60" << 100.0 << 2;
    QTest::newRow("after the short section") << "S100 J S0.4 J S60" << 100.4 << 4;
    QTest::newRow("inside the short section") << "S100 J S0.4 J S60" << 100.2 << 2;
}

void TestCableModel::segmentAtDistance()
{
    QFETCH(QString, layout);
    QFETCH(double, distance);
    QFETCH(int, expected);
    QList<QUuid> ids;
    const Cable* cable = registerCable(layout, &ids);
    const Segment* found = cable->segmentAtDistance(distance, 0);
    // A negative expectation means no segment at all. The return keeps the checks below from
    // reading an id through a null pointer.
    if (expected < 0) {
        QVERIFY(!found);
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->id(), ids.at(expected));
}

// Supplies main() with an application object and runs the test class. The moc include after it is
// needed because classes with Q_OBJECT are declared in this source file and not in a header.
QTEST_MAIN(TestCableModel)
#include "tst_cablemodel.moc"
