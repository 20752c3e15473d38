// The cable manager over an embedded database: loading and reload, adding, removing, re-reading
// and storing objects, the failure log and the queries.

#include "cablemodelfixture.h"

#include <QApplication>

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/station.h"
#include "core/globalconfiguration.h"
#include "db/cablerepository.h"
#include "db/ratingentity.h"
#include "db/ratingrepository.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationrepository.h"
#include "db/stationrepository.h"
#include "db/taskentity.h"
#include "db/taskrepository.h"
#include "exchange/cablenode.h"
#include "exchange/stationnode.h"

#include "cables/entities/rating.h"
#include "recordstore/cordbookmeasure.h"
#include "recordstore/repositorymanager.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using CableDbFixture::LogCapture;
using CableDbFixture::TestDatabase;

namespace {

// The ids the spy received, in order.
// An id as the log writes it.
QString logged(const QUuid& id)
{
    // Rebuilds the form QDebug gives a QUuid. toString() already includes the braces, so the
    // result reads QUuid("{...}") with the quotes inside the parentheses, and the log checks
    // compare against that whole text.
    return QStringLiteral("QUuid(\"%1\")").arg(id.toString());
}

// Reads the first argument of each emission, so the spied signal has to carry the id as its first
// parameter. Comparing the result with a list checks the number, the order and the values of the
// emissions in one step.
QList<QUuid> ids(const QSignalSpy& spy)
{
    QList<QUuid> result;
    for (const QList<QVariant>& call : spy)
        result.append(call.at(0).toUuid());
    return result;
}

} // namespace

// Each test gets its own database and manager from init(). The manager is handed over
// uninitialised, so a test calls initialize() itself, which lets the start-up test attach its
// spies before anything is loaded.
class TestCableManager : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around each test function, and for a data-driven test
    // around each row, so a broken table or a stored cable does not carry over to the next row.
    void init();
    void cleanup();

    void startUpLoadsCatalogueInOrder();
    void reloadRegistersEverythingAgain();
    void addedCableReachesDatabaseOnlyWhenSaved();
    void addedStationIsWrittenWithItsCable();
    void cancelledNewCableLeavesNothing();
    void removeUnknownLogsAndEmitsNothing();
    // Qt Test pairs a slot ending in _data with the slot of the same name without the suffix and
    // runs that one once for each row.
    void failureTable_data();
    void failureTable();
    void removeStoredObjects();
    void removeSegmentDescriptionInUse();
    void removedSegmentDescriptionStaysValid();
    void reloadAndSaveSingleObjects();
    void saveChangedSegmentOnly();
    void failedInsertWritesNoRating_data();
    void failedInsertWritesNoRating();
    void saveWritesRatingsOfAllSources();
    void findCableAndNumbers();
    void numberLookUpFollowsEveryChange();
    void temporaryCables();
    void notifyAndLocationMaps();

private:
    // Returns null when adding or saving fails, so callers check the pointer before using it. The
    // manager must be initialised first, because the segments use its default cable and joint
    // types.
    Cable* storedCable(const QString& number, QList<QUuid>* segmentIds = nullptr);

    // The manager works on a pointer into this database. Members are destroyed in reverse order of
    // declaration, so keeping the database first lets it outlive the manager even without
    // cleanup().
    std::unique_ptr<TestDatabase> m_database;
    std::unique_ptr<CableManager> m_manager;
};

// The database has to be started before the manager is built on it. A failing QVERIFY returns from
// here at once, and Qt Test then skips the test function itself.
void TestCableManager::init()
{
    m_database = std::make_unique<TestDatabase>();
    QVERIFY(m_database->start());
    m_manager = std::make_unique<CableManager>(&m_database->manager());
}

// The manager goes first, while the database manager it points to still exists.
void TestCableManager::cleanup()
{
    m_manager.reset();
    m_database.reset();
}

// Builds a cable with two equal phases of section, joint and section, 100 + 0 + 200 = 300 long
// each, and saves it. The lengths and the order of the ids are relied on by the tests that edit a
// segment or look up a zone.
Cable* TestCableManager::storedCable(const QString& number, QList<QUuid>* segmentIds)
{
    Cable* cable = m_manager->addCable(QUuid());
    if (!cable)
        return nullptr;
    cable->setCableNumber(number);
    SegmentDescription* section = m_manager->defaultCableDescription();
    SegmentDescription* joint = m_manager->defaultJointDescription();
    QList<QUuid> added;
    // The ids are collected phase by phase, three for each, so index 2 is the 200 long section of
    // phase 0 and index 5 the one of phase 1. Each phase is renumbered once its three segments are
    // in.
    for (unsigned int phase : {0u, 1u}) {
        added << cable->insertSegment(phase, section, QDate(2020, 1, 1), 100.0)->id();
        added << cable->insertSegment(phase, joint, QDate(2020, 1, 1), 0.0)->id();
        added << cable->insertSegment(phase, section, QDate(2020, 1, 1), 200.0)->id();
        cable->renumberPhase(phase);
    }
    // The ids are handed out before the save, so the caller's list is filled even if the save then
    // fails and null is returned.
    if (segmentIds)
        *segmentIds = added;
    return cable->save() ? cable : nullptr;
}

// Checks the order of loading from the signals: insulations before the types built on them,
// stations before the cables that end in them. Further managers on the same database show what is
// rebuilt from stored records alone.
void TestCableManager::startUpLoadsCatalogueInOrder()
{
    Db::DatabaseManager& db = m_database->manager();
    QStringList order;
    // Watches the start-up only.
    auto probe = std::make_unique<QObject>();
    // The probe is the context object of these connections, so destroying it disconnects them. A
    // QVERIFY inside a handler returns from the handler only, but the failure is still recorded
    // for the test.
    connect(m_manager.get(), &CableManager::segmentIsolationAdded, probe.get(),
            [&](const QUuid& id) {
                // A type's insulation is registered before the type.
                QVERIFY(m_manager->segmentIsolation(id));
                order << "isolation";
            });
    connect(m_manager.get(), &CableManager::segmentDescriptionAdded, probe.get(),
            [&](const QUuid& id) {
                SegmentDescription* description = m_manager->segmentDescription(id);
                QVERIFY(description && description->segmentType());
                order << "description";
            });
    connect(m_manager.get(), &CableManager::stationAdded, probe.get(), [&] { order << "station"; });
    QSignalSpy isolations(m_manager.get(), &CableManager::segmentIsolationAdded);
    QSignalSpy descriptions(m_manager.get(), &CableManager::segmentDescriptionAdded);
    QSignalSpy cables(m_manager.get(), &CableManager::cableAdded);
    QVERIFY(m_manager->initialize());
    // The handlers must be gone before the test adds a type of its own further down: that type is
    // given its segment type after it is added, while the description handler demands one at the
    // moment of the signal.
    probe.reset();

    // The expected counts come from the repositories and not from fixed numbers, so the checks
    // hold when the catalogue grows. They ask for one signal for each stored record.
    QCOMPARE(isolations.count(), db.segmentInsulationRepository()->entities().size());
    QCOMPARE(descriptions.count(), db.segmentDescriptionRepository()->entities().size());
    QVERIFY(isolations.count() > 0 && descriptions.count() >= 2);
    QCOMPARE(cables.count(), 0);
    QCOMPARE(m_manager->cableTypes(), (QList<int>{1, 2, 3}));
    QVERIFY(!m_manager->hasStoredCables());
    // indexOf() gives the place of the first description. With three insulations it has to be 3: a
    // description between them would give a smaller index, and a station ahead of it a larger one.
    QCOMPARE(order.indexOf("description"), isolations.count());
    QVERIFY(m_manager->defaultCableDescription());
    QVERIFY(m_manager->defaultJointDescription());
    QCOMPARE(m_manager->defaultJointDescription()->id(), CableManager::defaultJointDescriptionId());

    // A stored type without velocity of its own follows its insulation once loaded.
    SegmentDescription* created = m_manager->addSegmentDescription();
    created->setName("Follower");
    created->setSegmentType(m_manager->defaultCableDescription()->segmentType());
    created->setSegmentIsolation(m_manager->segmentIsolations().first());
    QVERIFY(!created->hasOwnVelocity());
    QVERIFY(created->save());
    {
        // A second manager on the same database has to build the type from its stored record, so
        // this shows that the missing velocity survives saving and loading. The block ends the
        // second manager before the test goes on.
        CableManager loaded(&db);
        QVERIFY(loaded.initialize());
        SegmentDescription* follower = loaded.segmentDescription(created->id());
        QVERIFY(follower && !follower->hasOwnVelocity());
        QSignalSpy followerChanged(follower, &SegmentDescription::changed);
        // The replacement record keeps the id of the insulation and raises the velocity by 1.0e7.
        // The type has to report the change exactly once and return the new value, although
        // nothing was set on the type itself.
        Db::SegmentInsulationEntity faster;
        faster.setId(follower->segmentIsolation()->id());
        faster.setVelocity(follower->velocity() + 1.0e7);
        follower->segmentIsolation()->setEntity(faster);
        QCOMPARE(followerChanged.count(), 1);
        QCOMPARE(follower->velocity(), faster.velocity());
    }

    // Stations come before the cables that use them.
    Cable* cable = storedCable("K1");
    QVERIFY(cable);
    Station* station = m_manager->addStation(QUuid::createUuid());
    QVERIFY(station);
    // The station has not been saved on its own. Saving the cable writes it too, which is why the
    // next manager finds both.
    cable->setStationA(station);
    QVERIFY(cable->save());
    CableManager second(&db);
    QStringList loaded;
    connect(&second, &CableManager::stationAdded, this, [&] { loaded << "station"; });
    // The cable is looked up while its signal is being delivered, so the station has to be
    // attached before cableAdded goes out, not merely by the end of the loading.
    connect(&second, &CableManager::cableAdded, this, [&](const QUuid& id) {
        loaded << "cable";
        QVERIFY(second.cable(id)->stationA());
    });
    QVERIFY(second.initialize());
    // One station and one cable are stored, so the comparison also rules out a second announcement
    // of either.
    QCOMPARE(loaded, (QStringList{"station", "cable"}));
    QVERIFY(second.hasStoredCables());
}

// A reload builds the registered objects anew, and listeners learn of it through the added
// signals. Temporary cables are not part of the database and have to come through untouched.
void TestCableManager::reloadRegistersEverythingAgain()
{
    QVERIFY(m_manager->initialize());
    const Cable* cable = storedCable("K1");
    QVERIFY(cable);
    // The id is what gets carried across the reload. The cable is fetched again by it afterwards,
    // because the old pointer may no longer be used.
    const QUuid id = cable->id();
    const int descriptionCount = m_manager->segmentDescriptions().size();
    Cable* temporary = m_manager->addTemporaryCable(QUuid::createUuid());
    QVERIFY(temporary);

    QSignalSpy added(m_manager.get(), &CableManager::cableAdded);
    QSignalSpy descriptions(m_manager.get(), &CableManager::segmentDescriptionAdded);
    QSignalSpy cableRemoving(m_manager.get(), &CableManager::cableRemoving);
    QSignalSpy stationRemoving(m_manager.get(), &CableManager::stationRemoving);
    QSignalSpy descriptionRemoving(m_manager.get(), &CableManager::segmentDescriptionRemoving);
    // The database layer announces its reload; the manager follows.
    QVERIFY(m_database->manager().reload());
    // Exactly one cable is announced, the stored one. The temporary cable is not announced here,
    // though it is still held.
    QCOMPARE(ids(added), QList<QUuid>{id});
    QCOMPARE(descriptions.count(), descriptionCount);
    // Replacing the objects does not count as removing them, so a listener must not wait for a
    // removing signal before it drops pointers from before the reload.
    QCOMPARE(cableRemoving.count() + stationRemoving.count() + descriptionRemoving.count(), 0);
    QCOMPARE(m_manager->cableTypes(), (QList<int>{1, 2, 3}));
    // This compares pointers: the temporary cable has to be the very same object, not a copy under
    // the same id.
    QCOMPARE(m_manager->temporaryCable(temporary->id()), temporary);
    QVERIFY(m_manager->cable(id));
    QCOMPARE(m_manager->cable(id)->cableNumber(), QStringLiteral("K1"));
}

void TestCableManager::addedCableReachesDatabaseOnlyWhenSaved()
{
    QVERIFY(m_manager->initialize());
    QSignalSpy added(m_manager.get(), &CableManager::cableAdded);
    // A null id asks the manager to create one, so the id has to be read back from the cable. The
    // cable is registered and announced at once, while its table stays empty until save().
    Cable* cable = m_manager->addCable(QUuid());
    QVERIFY(cable);
    const QUuid id = cable->id();
    QVERIFY(!id.isNull());
    QVERIFY(!cable->isStored());
    QCOMPARE(ids(added), QList<QUuid>{id});
    QCOMPARE(m_database->count("cables"), 0);

    // Nothing to re-read yet, and nothing announced.
    QSignalSpy changed(cable, &Cable::changed);
    LogCapture log;
    // Re-reading a cable that has no record fails without emitting changed, so views are not told
    // to refresh. A null pointer is refused as well and leaves a message in the log.
    QVERIFY(!m_manager->reloadCable(cable));
    QCOMPARE(changed.count(), 0);
    QVERIFY(!m_manager->reloadCable(nullptr));
    QVERIFY(log.contains("[CableManager]: Cable is 0!"));

    cable->setCableNumber("K7");
    QVERIFY(cable->save());
    QVERIFY(cable->isStored());
    QCOMPARE(m_database->count("cables"), 1);
    // Reloading drops what is held in memory, so finding K7 afterwards proves that the number came
    // from the database.
    QVERIFY(m_database->manager().reload());
    QVERIFY(m_manager->cable(id));
    QCOMPARE(m_manager->cable(id)->cableNumber(), QStringLiteral("K7"));

    // A second add under a used id is refused.
    QVERIFY(!m_manager->addCable(id));
}

// A new station lives in memory until a cable that uses it is saved, and that save writes both.
// From then on the station can be saved by itself.
void TestCableManager::addedStationIsWrittenWithItsCable()
{
    QVERIFY(m_manager->initialize());
    QSignalSpy added(m_manager.get(), &CableManager::stationAdded);
    const QUuid stationId = QUuid::createUuid();
    Station* station = m_manager->addStation(stationId);
    QVERIFY(station);
    QCOMPARE(ids(added), QList<QUuid>{stationId});
    QVERIFY(!station->isStored());
    QCOMPARE(m_database->count("stations"), 0);

    Cable* cable = m_manager->addCable(QUuid());
    station->setName("North");
    cable->setStationA(station);
    QVERIFY(cable->save());
    QCOMPARE(m_database->count("stations"), 1);
    // The station object holds the stored record now.
    QVERIFY(station->isStored());
    station->setName("South");
    // The new name goes through saveStation() and the cable is not saved again. Reading South
    // after the reload therefore shows that the station's own update reached the database.
    QVERIFY(m_manager->saveStation(station));
    QVERIFY(m_database->manager().reload());
    QCOMPARE(m_manager->station(stationId)->name(), QStringLiteral("South"));
}

// Undoes a new cable that was never saved, together with its two new stations. Removal has to
// succeed for objects without a database row and must leave neither a repository entry nor a row
// behind.
void TestCableManager::cancelledNewCableLeavesNothing()
{
    QVERIFY(m_manager->initialize());
    Db::DatabaseManager& db = m_database->manager();
    Cable* cable = m_manager->addCable(QUuid());
    const QUuid id = cable->id();
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    cable->setStationA(m_manager->addStation(a));
    cable->setStationB(m_manager->addStation(b));

    QSignalSpy cableRemoving(m_manager.get(), &CableManager::cableRemoving);
    QSignalSpy stationRemoving(m_manager.get(), &CableManager::stationRemoving);
    // The cable goes first, so the stations are no longer used by it when their turn comes.
    QVERIFY(m_manager->removeCable(id));
    QVERIFY(m_manager->removeStation(a));
    QVERIFY(m_manager->removeStation(b));
    QCOMPARE(ids(cableRemoving), QList<QUuid>{id});
    QCOMPARE(ids(stationRemoving), (QList<QUuid>{a, b}));
    QVERIFY(!db.cableRepository()->contains(id));
    // For an unknown id the repository is expected to return an entity with a null id and not a
    // null pointer, hence the check on the id.
    QVERIFY(db.stationRepository()->entity(a)->id().isNull());
    QVERIFY(db.stationRepository()->entity(b)->id().isNull());
    QCOMPARE(m_database->count("cables"), 0);
    QCOMPARE(m_database->count("stations"), 0);
    // A leftover record would bring the objects back on a reload, so the three look-ups after it
    // confirm that nothing remained.
    QVERIFY(db.reload());
    QVERIFY(!m_manager->cable(id) && !m_manager->station(a) && !m_manager->station(b));
}

void TestCableManager::removeUnknownLogsAndEmitsNothing()
{
    QVERIFY(m_manager->initialize());
    QSignalSpy removing(m_manager.get(), &CableManager::cableRemoving);
    const QUuid id = QUuid::createUuid();
    LogCapture log;
    QVERIFY(!m_manager->removeCable(id));
    QCOMPARE(removing.count(), 0);
    QVERIFY(log.contains("[CableManager]: Can't find Cable " + logged(id)));
    QVERIFY(!m_manager->removeStation(id));
    QVERIFY(log.contains("[CableManager]: Can't find Station " + logged(id)));
    QVERIFY(!m_manager->removeSegmentDescription(id));
    QVERIFY(log.contains("[CableManager]: Can't find SegmentDescription " + logged(id)));
}

// The step picks a branch in failureTable(), and the expected text is what follows the manager's
// prefix in the log. The numbers at the end of some messages belong to that text. A used id and a
// null id give the same message for a station.
void TestCableManager::failureTable_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("expected");
    QTest::newRow("add cable, id in use") << "cable"
                                          << "Can't add new cable! 209";
    QTest::newRow("add cable type, id in use") << "description"
                                               << "Can't add new SegmentDescription! 267";
    QTest::newRow("add station, id in use") << "station"
                                            << "Can't add new Station! 294";
    QTest::newRow("add station, null id") << "null station"
                                          << "Can't add new Station! 294";
    QTest::newRow("reload null type") << "reload description"
                                      << "SegmentDescription is 0!";
    QTest::newRow("save null insulation") << "save isolation"
                                          << "SegmentIsolation is 0!";
    QTest::newRow("save null station") << "save station"
                                       << "Station is 0!";
}

// Runs one refused call for each row and checks four things: the call reports failure, the log
// names it, no added signal goes out and the registered objects stay as they were.
void TestCableManager::failureTable()
{
    QFETCH(QString, step);
    QFETCH(QString, expected);
    QVERIFY(m_manager->initialize());
    const Cable* cable = m_manager->addCable(QUuid());
    const Station* station = m_manager->addStation(QUuid::createUuid());
    // The spies start after the cable and the station have been added, so their counts begin at
    // zero and the sum below covers the refused call alone.
    QSignalSpy cables(m_manager.get(), &CableManager::cableAdded);
    QSignalSpy stations(m_manager.get(), &CableManager::stationAdded);
    QSignalSpy descriptions(m_manager.get(), &CableManager::segmentDescriptionAdded);
    const int descriptionCount = m_manager->segmentDescriptions().size();
    LogCapture log;
    // Starting from true makes a row whose step matches no branch fail the check below. For the
    // add calls the returned pointer is converted, so null counts as false.
    bool result = true;
    if (step == "cable")
        result = m_manager->addCable(cable->id());
    else if (step == "description")
        result = m_manager->addSegmentDescription(m_manager->defaultCableDescription()->id());
    else if (step == "station")
        result = m_manager->addStation(station->id());
    else if (step == "null station")
        result = m_manager->addStation(QUuid());
    else if (step == "reload description")
        result = m_manager->reloadSegmentDescription(nullptr);
    else if (step == "save isolation")
        result = m_manager->saveSegmentIsolation(nullptr);
    else if (step == "save station")
        result = m_manager->saveStation(nullptr);
    QVERIFY(!result);
    QVERIFY2(log.contains("[CableManager]: " + expected), qPrintable(log.lines().join('\n')));
    QCOMPARE(cables.count() + stations.count() + descriptions.count(), 0);
    QCOMPARE(m_manager->cables().size(), 1);
    QCOMPARE(m_manager->stations().size(), 1);
    QCOMPARE(m_manager->segmentDescriptions().size(), descriptionCount);
}

void TestCableManager::removeStoredObjects()
{
    QVERIFY(m_manager->initialize());
    Cable* cable = storedCable("K1");
    QVERIFY(cable);
    const QUuid id = cable->id();
    Station* station = m_manager->addStation(QUuid::createUuid());
    cable->setStationA(station);
    QVERIFY(cable->save());
    // Both ids are copied while the objects exist, since the later checks run after the removal.
    const QUuid stationId = station->id();

    // Refused by the database: logged, still registered, nothing announced.
    QSignalSpy cableRemoving(m_manager.get(), &CableManager::cableRemoving);
    QSignalSpy stationRemoving(m_manager.get(), &CableManager::stationRemoving);
    // With DELETE refused on both tables the removal fails in the database. The order this demands
    // of the manager is to delete the record first and to announce and unregister the object after
    // that.
    QVERIFY(m_database->breakWrites("cables", "DELETE"));
    QVERIFY(m_database->breakWrites("stations", "DELETE"));
    {
        LogCapture log;
        QVERIFY(!m_manager->removeCable(id));
        QVERIFY(log.contains("[CableManager]: Can't remove Cable " + logged(id)));
        QVERIFY(!m_manager->removeStation(stationId));
        QVERIFY(log.contains("[CableManager]: Can't remove Station " + logged(stationId)));
    }
    QCOMPARE(m_manager->cable(id), cable);
    QCOMPARE(m_manager->station(stationId), station);
    QCOMPARE(cableRemoving.count() + stationRemoving.count(), 0);

    QVERIFY(m_database->mendWrites("cables", "DELETE"));
    QVERIFY(m_database->mendWrites("stations", "DELETE"));
    QVERIFY(m_manager->removeCable(id));
    QCOMPARE(ids(cableRemoving), QList<QUuid>{id});
    QVERIFY(!m_manager->cable(id));
    QCOMPARE(m_database->count("cables"), 0);
    // The database dropped the station with its only cable; the object goes all the same.
    QVERIFY(m_manager->removeStation(stationId));
    // The list holds a single id, so removing the cable did not announce the station. That
    // happened on its own removal, even though its row was already gone.
    QCOMPARE(ids(stationRemoving), QList<QUuid>{stationId});
    QCOMPARE(m_database->count("stations"), 0);
}

// A type may not be removed while a cable uses it, even a cable that is not stored. The new type
// is used in phase 1 while phase 0 holds the default one, so the search has to look past the first
// phase to name the right place.
void TestCableManager::removeSegmentDescriptionInUse()
{
    QVERIFY(m_manager->initialize());
    Cable* cable = m_manager->addCable(QUuid());
    SegmentDescription* type = m_manager->addSegmentDescription();
    QVERIFY(type);
    type->setName("XLPE 240");
    type->setSegmentType(m_manager->defaultCableDescription()->segmentType());
    cable->insertSegment(0, m_manager->defaultCableDescription(), QDate(), 10.0);
    cable->insertSegment(1, type, QDate(), 10.0);
    cable->renumberPhase(0);
    cable->renumberPhase(1);

    QSignalSpy removing(m_manager.get(), &CableManager::segmentDescriptionRemoving);
    LogCapture log;
    QVERIFY(!m_manager->removeSegmentDescription(type->id()));
    QVERIFY2(log.contains("[CableManager]: Can't remove SegmentDescription because it is in use "
                          "by cable \"" +
                          cable->id().toString() + "\" in phase 1"),
             qPrintable(log.lines().join('\n')));
    QCOMPARE(removing.count(), 0);
    QCOMPARE(m_manager->segmentDescription(type->id()), type);
}

// Removing a type unregisters it at once but leaves the object alive for a while. A removal the
// database refuses must leave it registered.
void TestCableManager::removedSegmentDescriptionStaysValid()
{
    QVERIFY(m_manager->initialize());
    SegmentDescription* type = m_manager->addSegmentDescription();
    QVERIFY(type);
    type->setName("Paper 95");
    type->setSegmentType(m_manager->defaultCableDescription()->segmentType());
    QVERIFY(type->save());
    const QUuid id = type->id();
    QCOMPARE(m_database->count("segment_descriptions", "name = 'Paper 95'"), 1);

    QVERIFY(m_database->breakWrites("segment_descriptions", "DELETE"));
    {
        LogCapture log;
        QVERIFY(!m_manager->removeSegmentDescription(id));
        QVERIFY(log.contains("[CableManager]: Can't remove SegmentDescription " + logged(id)));
        QCOMPARE(m_manager->segmentDescription(id), type);
    }
    QVERIFY(m_database->mendWrites("segment_descriptions", "DELETE"));

    // QPointer turns null when the object is destroyed, so it shows the moment of deletion without
    // touching freed memory.
    QPointer<SegmentDescription> guard(type);
    QSignalSpy removing(m_manager.get(), &CableManager::segmentDescriptionRemoving);
    QVERIFY(m_manager->removeSegmentDescription(id));
    QCOMPARE(ids(removing), QList<QUuid>{id});
    QVERIFY(!m_manager->segmentDescription(id));
    // Holders of the pointer may still read it until the event loop turns.
    QVERIFY(guard);
    QCOMPARE(guard->name(), QStringLiteral("Paper 95"));
    // QTRY_VERIFY keeps processing events until the condition holds or its time runs out, which
    // gives the pending deletion the chance to run. A plain QVERIFY would be evaluated too early.
    QTRY_VERIFY(!guard);
    QCOMPARE(m_database->count("segment_descriptions", "name = 'Paper 95'"), 0);
}

void TestCableManager::reloadAndSaveSingleObjects()
{
    QVERIFY(m_manager->initialize());
    SegmentDescription* type = m_manager->addSegmentDescription(QUuid::createUuid());
    type->setName("Oil 150");
    type->setSegmentType(m_manager->defaultCableDescription()->segmentType());
    // Not stored yet: nothing to re-read.
    QVERIFY(!m_manager->reloadSegmentDescription(type));
    QVERIFY(m_manager->saveSegmentDescription(type));
    QVERIFY(type->isStored());
    // This name exists in memory only. The re-read brings back the stored Oil 150, which shows
    // that reloading discards unsaved changes.
    type->setName("Oil 185");
    QVERIFY(m_manager->reloadSegmentDescription(type));
    QCOMPARE(type->name(), QStringLiteral("Oil 150"));

    SegmentIsolation* isolation = m_manager->segmentIsolations().first();
    // The insulation comes from the catalogue and has not been edited, so saving it without any
    // change has to count as success.
    QVERIFY(m_manager->reloadSegmentIsolation(isolation));
    QVERIFY(m_manager->saveSegmentIsolation(isolation));

    // A refused write keeps the object's in-memory state and names it.
    type->setName("Oil 240");
    QVERIFY(m_database->breakWrites("segment_descriptions", "UPDATE"));
    LogCapture log;
    QVERIFY(!m_manager->saveSegmentDescription(type));
    QVERIFY(log.contains("[CableManager]: Can't save SegmentDescription " + logged(type->id())));
    QCOMPARE(type->name(), QStringLiteral("Oil 240"));
    // The record stays marked as modified, so the change is still known to be unsaved after the
    // refusal.
    QVERIFY(type->entity().isModified());
}

// Editing a segment does not mark the cable's own record, so saving the cable has to look at its
// segments as well.
void TestCableManager::saveChangedSegmentOnly()
{
    QVERIFY(m_manager->initialize());
    QList<QUuid> segments;
    Cable* cable = storedCable("K1", &segments);
    QVERIFY(cable);
    const QUuid id = cable->id();
    // After the reload the cable consists of what was read back and its record counts as
    // unchanged, which the following checks start from. The segment ids stay valid across it, the
    // pointers do not.
    QVERIFY(m_database->manager().reload());
    cable = m_manager->cable(id);
    QVERIFY(cable->entity().isUnchanged());

    // Nothing changed: nothing to write, and no failure.
    {
        LogCapture log;
        QVERIFY(cable->save());
        QVERIFY(!log.contains("Can't"));
    }

    // Index 2 is the second section of phase 0, stored with a length of 200.
    Segment* segment = cable->segment(segments.at(2));
    QVERIFY(cable->updateSegment(segment->id(), 0, m_manager->defaultCableDescription(),
                                 segment->installationDate(), 250.0));
    QVERIFY(cable->entity().isUnchanged());
    QVERIFY(cable->save());
    QVERIFY(m_database->manager().reload());
    cable = m_manager->cable(id);
    QCOMPARE(cable->segment(segments.at(2))->length(), 250.0);
    // The total is 100 + 0 + 250 = 350, so the edited section is stored and the other two segments
    // of the phase kept their lengths.
    QCOMPARE(cable->phaseLength(0), 350.0);
}

// The refused table decides how far the save can get. With ratings refused, the cable's own insert
// is allowed, and still no cable row may remain.
void TestCableManager::failedInsertWritesNoRating_data()
{
    QTest::addColumn<QString>("table");
    QTest::newRow("cable insert refused") << "cables";
    QTest::newRow("rating insert refused") << "ratings";
}

// Saving a new cable is all or nothing: cable, segments and rating are written together or not at
// all. The objects must stay marked as new after a failure so that the next attempt inserts them.
void TestCableManager::failedInsertWritesNoRating()
{
    QFETCH(QString, table);
    QVERIFY(m_manager->initialize());
    Cable* cable = m_manager->addCable(QUuid());
    const QUuid id = cable->id();
    cable->setCableNumber("K1");
    cable->insertSegment(0, m_manager->defaultCableDescription(), QDate(), 10.0);
    cable->renumberPhase(0);
    QVERIFY(m_database->breakWrites(table, "INSERT"));

    LogCapture log;
    QVERIFY(!cable->save());
    QVERIFY(log.contains("[CableManager]: Can't save Cable " + logged(id)));
    // All three tables have to be empty in both rows of the data, whichever insert was refused.
    QCOMPARE(m_database->count("ratings"), 0);
    QCOMPARE(m_database->count("cables"), 0);
    QCOMPARE(m_database->count("segments"), 0);
    // A cable wrongly marked as stored here would be updated on the next save, and there is no row
    // to update. The same holds for its segment.
    QVERIFY(cable->isNew());
    QVERIFY(!cable->isStored());
    QVERIFY(cable->segment(cable->segmentsOfPhase(0).first())->entity().isNew());

    // Once the database accepts it, the same cable is written whole.
    QVERIFY(m_database->mendWrites(table, "INSERT"));
    QVERIFY(cable->save());
    QCOMPARE(m_database->count("cables"), 1);
    QCOMPARE(m_database->count("segments"), 1);
    // The test sets up no rating itself: the one found here was written by saving the cable. The
    // ids are stored in the form toString() gives, braces included.
    QCOMPARE(m_database->count("ratings", "cable_id = '" + id.toString() + "'"), 1);
}

// The ratings of a cable come from three sources: its own, those of its tasks and those of its
// measurements. Saving the cable has to write changes to all of them.
void TestCableManager::saveWritesRatingsOfAllSources()
{
    QVERIFY(m_manager->initialize());
    Db::DatabaseManager& db = m_database->manager();
    Cable* cable = storedCable("K1");
    QVERIFY(cable);
    const QUuid id = cable->id();

    // A task of the cable with its rating, and a rated cable-database measurement of it.
    Db::TaskEntity task;
    task.setCableId(id);
    task.setTester("Tester");
    task.setTaskPath("tasks/one");
    task.setCreationDate(QDateTime::currentDateTimeUtc());
    QVERIFY(db.taskRepository()->add(task));
    QVERIFY(db.taskRepository()->save(task));
    // This rating knows the task and not the cable, so the manager has to reach it by way of the
    // task's cable id.
    Db::RatingEntity taskRating(QUuid::createUuid());
    taskRating.setTaskId(task.id());
    QVERIFY(db.ratingRepository()->add(taskRating));
    QVERIFY(db.ratingRepository()->save(taskRating));
    // The measurement carries the cable id, and the rating refers to it by the number 7 alone.
    // Both have to use the same number for the rating to be found.
    auto measure = std::make_shared<RecordStore::Entities::CordbookMeasure>();
    measure->SetMeasureId(7);
    measure->SetCableId(id);
    QVERIFY(db.repositoryManager()->CordbookRepositories()->Measures()->Insert({measure}));
    Db::RatingEntity measureRating(QUuid::createUuid());
    measureRating.rating()->SetMeasureID(7);
    QVERIFY(db.ratingRepository()->add(measureRating));
    QVERIFY(db.ratingRepository()->save(measureRating));
    // The reload makes the manager work from the stored records of all three sources. It also
    // replaces the cable, so the pointer is fetched again by its id.
    QVERIFY(db.reload());
    cable = m_manager->cable(id);

    const QList<Db::RatingEntity*> ratings = m_manager->cableRatings(id);
    QCOMPARE(ratings.size(), 3);
    // The order is fixed: the cable's own rating first, then the task's, then the measurement's.
    QCOMPARE(ratings.at(0)->cableId(), id);
    QCOMPARE(ratings.at(1)->taskId(), task.id());
    QCOMPARE(ratings.at(2)->measureId(), 7);
    for (Db::RatingEntity* rating : ratings)
        rating->setComment("rated");
    // The comments were set on the ratings directly, yet the one call to save() on the cable has
    // to write all three.
    cable->setCableNumber("K2");
    QVERIFY(cable->save());
    QCOMPARE(m_database->count("ratings", "comment = 'rated'"), 3);
    QVERIFY(m_manager->cableRatings(QUuid::createUuid()).isEmpty());
}

// A cable is found when both station names, the number and the location all match, and the case
// setting applies to each of them. No match gives a null id.
void TestCableManager::findCableAndNumbers()
{
    QVERIFY(m_manager->initialize());
    Cable* first = m_manager->addCable(QUuid());
    first->setCableNumber("K1");
    first->setLocation("Town");
    Station* north = m_manager->addStation(QUuid::createUuid());
    north->setName("North");
    first->setStationA(north);
    Cable* second = m_manager->addCable(QUuid());
    second->setCableNumber("K2");

    // The first cable has no second station, so the empty second argument matches it. The other
    // three differ from the stored texts in letter case alone.
    QCOMPARE(m_manager->findCable("north", "", "k1", "TOWN", Qt::CaseInsensitive), first->id());
    QCOMPARE(m_manager->findCable("north", "", "k1", "TOWN", Qt::CaseSensitive), QUuid());
    QCOMPARE(m_manager->findCable("North", "", "K1", "Town", Qt::CaseSensitive), first->id());
    // A cable without stations compares empty names.
    QCOMPARE(m_manager->findCable("", "", "K2", "", Qt::CaseSensitive), second->id());

    CableRecord record;
    record.number = "k1";
    record.location = "town";
    CableNode node(record);
    // The station record holds its name in the location field, so NORTH is matched against the
    // station name North. The node gets no second station, like the cable it has to find.
    StationRecord station;
    station.location = "NORTH";
    node.setStationA(QSharedPointer<StationNode>::create(station));
    QCOMPARE(m_manager->findCable(node, Qt::CaseInsensitive), first->id());

    // The cable passed in is left out of the search, so a cable can be checked against the others
    // without meeting itself. Here k1 is found on the first cable, while below K1 is held by the
    // excluded cable alone.
    QVERIFY(m_manager->containsCableNumber("k1", second, Qt::CaseInsensitive));
    QVERIFY(!m_manager->containsCableNumber("k1", second, Qt::CaseSensitive));
    QVERIFY(!m_manager->containsCableNumber("K1", first, Qt::CaseSensitive));
}

// The look-up of a number goes through an index: it must follow additions, renumbering (set
// or re-read), removal and a reload, keep the first registered cable first, and leave the
// temporary cables out, as the walk over every cable did.
void TestCableManager::numberLookUpFollowsEveryChange()
{
    QVERIFY(m_manager->initialize());
    // Tells whether a cable other than the given one holds the number, without regard to letter
    // case.
    const auto taken = [this](const QString& number, const Cable* except = nullptr) {
        return m_manager->containsCableNumber(number, except, Qt::CaseInsensitive);
    };
    // Passes empty station names and an empty location, so it can find just those cables that have
    // neither.
    const auto found = [this](const QString& number) {
        return m_manager->findCable("", "", number, "", Qt::CaseInsensitive);
    };
    Cable* first = m_manager->addCable(QUuid());
    Cable* second = m_manager->addCable(QUuid());
    first->setCableNumber("K1");
    second->setCableNumber("K1");
    // Both cables hold K1, so leaving out either one still finds the other. The look-up therefore
    // has to keep several cables under one number.
    QVERIFY(taken("k1", first) && taken("k1", second));
    QCOMPARE(found("k1"), first->id());

    // Renumbered away and back, the first cable is still the first one found.
    first->setCableNumber("K9");
    QVERIFY(!taken("K1", second));
    QVERIFY(taken("k9"));
    first->setCableNumber("K1");
    // The order of registration decides, not the order in which the numbers were set. Appending
    // the renumbered cable behind the second one would return the wrong id here.
    QCOMPARE(found("K1"), first->id());
    QVERIFY(taken("K1", second));
    QVERIFY(!taken("K9"));

    // Removal: the number stays taken while another cable holds it.
    const QUuid firstId = first->id();
    QVERIFY(m_manager->removeCable(firstId));
    QVERIFY(taken("K1") && !taken("K1", second));
    QCOMPARE(found("K1"), second->id());

    // A number re-read from the database replaces the one set in memory.
    Cable* stored = storedCable("K5");
    QVERIFY(stored && stored->isStored());
    // K6 is set in memory and K5 is still stored. The look-up has to follow both changes, the
    // setter now and the re-read below, and must drop the old number each time.
    stored->setCableNumber("K6");
    QVERIFY(taken("k6") && !taken("k5"));
    QVERIFY(m_manager->reloadCable(stored));
    QCOMPARE(stored->cableNumber(), QStringLiteral("K5"));
    QVERIFY(taken("k5") && !taken("k6"));

    // Letter case: equal without regard to it, and only the case-sensitive look-up tells them
    // apart; an empty number is a number like the others.
    QVERIFY(m_manager->containsCableNumber("K5", nullptr, Qt::CaseSensitive));
    QVERIFY(!m_manager->containsCableNumber("k5", nullptr, Qt::CaseSensitive));
    Cable* unnumbered = m_manager->addCable(QUuid());
    // The new cable is the only one without a number, so the empty number is taken until that
    // cable itself is left out.
    QVERIFY(taken("") && !taken("", unnumbered));

    // A temporary cable takes no number.
    Cable* temporary = m_manager->addTemporaryCable(QUuid::createUuid());
    temporary->setCableNumber("T1");
    QVERIFY(!taken("T1"));
    QCOMPARE(found("T1"), QUuid());

    // A reload registers the cables anew: the look-up answers as a walk over them does.
    const QUuid storedId = stored->id();
    // Some of the cables were never saved, so the expected answers are not written down but worked
    // out from the cables present after the reload.
    m_manager->reload();
    for (const QString& number :
         {QStringLiteral("K1"), QStringLiteral("K5"), QString(), QStringLiteral("T1")}) {
        bool walked = false;
        for (const Cable* cable : m_manager->cables())
            walked =
                walked || QString::compare(cable->cableNumber(), number, Qt::CaseInsensitive) == 0;
        QCOMPARE(taken(number), walked);
    }
    QVERIFY(taken("K5"));
    QCOMPARE(found("K5"), storedId);
    Cable* again = m_manager->cable(storedId);
    QVERIFY(again);
    // The index has to follow the objects created by the reload too. If it listened to the former
    // ones only, K5 would still count as taken here.
    again->setCableNumber("K7");
    QVERIFY(taken("K7") && !taken("K5"));
}

// Temporary cables are kept apart from the registered ones: adding one emits no cableAdded, and
// neither the look-up by id nor the repository knows it. A null id is replaced by a new one, as
// for ordinary cables.
void TestCableManager::temporaryCables()
{
    QVERIFY(m_manager->initialize());
    QVERIFY(!m_manager->temporaryCable(QUuid::createUuid()));
    QSignalSpy added(m_manager.get(), &CableManager::cableAdded);
    const QUuid id = QUuid::createUuid();
    Cable* temporary = m_manager->addTemporaryCable(id);
    QVERIFY(temporary);
    QCOMPARE(temporary->id(), id);
    QCOMPARE(added.count(), 0);
    QVERIFY(!m_manager->cable(id));
    QVERIFY(!m_database->manager().cableRepository()->contains(id));
    QCOMPARE(m_manager->temporaryCables().value(id), temporary);
    Cable* fresh = m_manager->addTemporaryCable(QUuid());
    QVERIFY(fresh && !fresh->id().isNull());
    m_manager->clearTemporaryCables();
    QVERIFY(m_manager->temporaryCables().isEmpty());
}

void TestCableManager::notifyAndLocationMaps()
{
    QVERIFY(m_manager->initialize());
    QSignalSpy notification(m_manager.get(), &AbstractManager::notification);
    m_manager->notify(0, "Reporting", "Cable rating updated!");
    QCOMPARE(notification.count(), 1);
    // The first argument 0 arrives as StatusInformation, the title and the message are joined by a
    // colon, and the two remaining arguments are -1.
    QCOMPARE(notification.at(0).at(0).value<StatusType>(), StatusInformation);
    QCOMPARE(notification.at(0).at(1).toString(),
             QStringLiteral("Reporting:Cable rating updated!"));
    QCOMPARE(notification.at(0).at(2).toInt(), -1);
    QCOMPARE(notification.at(0).at(3).toInt(), -1);

    // Every cable's end zones follow a changed deviation range once rebuilt.
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // The configuration is one shared instance, so the former range is kept and put back at the
    // end of the test.
    const double before = config->deviationRange();
    config->setDeviationRange(5.0);
    QList<Cable*> cables{storedCable("K1"), storedCable("K2")};
    QVERIFY(cables.at(0) && cables.at(1));
    m_manager->rebuildLocationMaps();
    int zone = -1;
    for (Cable* cable : cables) {
        // The phases are 300 long, so position 280 lies 20 before the end. With a range of 5 it
        // falls into a zone ahead of the last one.
        cable->locationZoneAt(280.0, 1, &zone);
        QVERIFY(zone < cable->lastLocationZone(1));
    }
    config->setDeviationRange(10.0);
    // Setting the range does not replace this call: the maps are rebuilt after each change. With a
    // range of 10 the last zone reaches back far enough to include position 280, on both cables.
    m_manager->rebuildLocationMaps();
    for (Cable* cable : cables) {
        cable->locationZoneAt(280.0, 1, &zone);
        QCOMPARE(zone, cable->lastLocationZone(1));
    }
    config->setDeviationRange(before);
}

// The class with Q_OBJECT is defined in a source file and not in a header, so the output of moc
// has to be included after it for the signals and slots to link.
CORVANE_DATABASE_TEST_MAIN(QApplication, TestCableManager)
#include "tst_cablemanager.moc"
