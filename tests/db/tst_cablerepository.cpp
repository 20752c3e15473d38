// The cable repository on an embedded database: a whole cable saved and read back after a
// restart, removal with its stations, all-or-nothing saves and removals, re-identified segments.

#include "cabledbfixture.h"

#include <QApplication>

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "db/cablerepository.h"
#include "db/ratingrepository.h"
#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmentrepository.h"
#include "db/segmenttyperepository.h"
#include "db/stationrepository.h"
#include "db/switchgearentity.h"
#include "db/terminationrepository.h"

#include "cables/entities/cable.h"
#include "cables/entities/phase.h"
#include "cables/entities/segment.h"

#include <QSignalSpy>
#include <QtTest>

using CableDbFixture::LogCapture;
using CableDbFixture::TestDatabase;
using Ferra::Entities::Enumerations::EntityState;

namespace {

// The first two are termination ids, the third is the id of a joint description. Loading a cable
// replaces termination ids that are not canonical, so roundTrip gets its two back unchanged only
// because both are canonical.
const QUuid SlipOnId(QStringLiteral("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}"));
const QUuid HeatShrinkId(QStringLiteral("{d6f928c7-f1a7-4d06-84b3-817c0a720dff}"));
const QUuid OilFilledJointId(QStringLiteral("{9667eccf-2f38-40e0-9b2c-543781b6c11b}"));

// Used for ids inside SQL statements and for the text lines by which two cables are compared.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

// A station filed with the station repository; the cable save writes it.
Db::StationEntity newStation(Db::DatabaseManager& manager, const QString& name)
{
    Db::StationEntity station(QUuid::createUuid());
    station.setName(name);
    station.setCity(QStringLiteral("Lindau"));
    // add() files the station without a table row of its own being asked for here. It is counted
    // in the table only after a cable that uses it was saved.
    manager.stationRepository()->add(station);
    // Taken from the repository and not from the local variable, so the caller goes on with the
    // station as it is filed.
    return *manager.stationRepository()->entity(station.id());
}

// Gives the first cable piece with XLPE insulation, or a null id if there is none. storedCable
// uses it for its pieces, and later tests call it again to reach the description behind those
// segments.
QUuid cablePieceDescription(Db::DatabaseManager& manager)
{
    for (const auto* description : manager.segmentDescriptionRepository()->entities()) {
        if (description->isCableType() &&
            description->insulationId() == Db::SegmentInsulationEntity::XlpeId)
            return description->id();
    }
    return QUuid();
}

// Three phases of two segments each (a cable piece and a joint), both stations, terminations,
// switch gears, owner and a rating with values; added and saved.
Db::CableEntity storedCable(Db::DatabaseManager& manager, const Db::StationEntity& stationA,
                            const Db::StationEntity& stationB)
{
    auto* cables = manager.cableRepository();
    // createCable() does not file the cable. Without the add() further down the save would be
    // refused, as addRules checks.
    Db::CableEntity cable = cables->createCable(QUuid::createUuid());
    // The number follows from the cables already held: the first stored cable is K-1, the second
    // K-2.
    cable.setNumber(QStringLiteral("K-%1").arg(cables->cables().size() + 1));
    cable.setOwnerName(QStringLiteral("Stadtwerke Lindau"));
    cable.setComment(QStringLiteral("laid 1998"));
    cable.setCity(QStringLiteral("Lindau"));
    cable.setVoltage(20000.0);
    cable.setImportance(2);
    cable.setInstallationDate(QDate(1998, 6, 1));
    // Cast from a plain number, which roundTrip compares after the restart.
    cable.setType(Cables::Entities::Enumerations::CableType(3));
    cable.setStationA(stationA);
    cable.setStationB(stationB);
    cable.setSwitchgearAId(Db::SwitchGearEntity::Sf6Id);
    cable.setSwitchgearBId(Db::SwitchGearEntity::AirInsulatedId);
    cable.setTerminationAId(SlipOnId);
    cable.setTerminationBId(HeatShrinkId);
    const QUuid piece = cablePieceDescription(manager);
    auto* descriptions = manager.segmentDescriptionRepository();
    // The piece at index 0 measures 100, 200 and 300 in phases 0, 1 and 2; the joint at index 1
    // has length 0. That gives 3 phases and 6 segments per cable, the numbers the row counts of
    // the tests are based on, with 300 as the longest phase.
    for (unsigned int phase = 0; phase < 3; ++phase) {
        for (unsigned int index = 0; index < 2; ++index) {
            // The reference points into the cable, so the setters below change the cable's own
            // segment. It is used up before the next createSegment() call.
            Db::SegmentEntity& segment = cable.createSegment(phase, QUuid::createUuid());
            segment.setIndex(index);
            segment.setLength(index == 0 ? 100.0 * (phase + 1) : 0.0);
            segment.setDetail(*descriptions->entity(index == 0 ? piece : OilFilledJointId));
        }
    }
    Db::RatingEntity rating(QUuid::createUuid());
    rating.setCableId(cable.id());
    rating.setComment(QStringLiteral("fine"));
    // Whichever segment the container lists first, so its phase is read from the segment and not
    // assumed.
    const QUuid first = cable.segmentIds().values().first();
    rating.setSegmentValue(cable.segment(first).phaseIndex(), first, 2.5);
    // Filed under the same termination id that the cable has at its A end.
    rating.setTerminationAValue(0, SlipOnId, 1.5);
    cable.setRating(rating);

    // The order counts: a cable must be added before it can be saved, and the rating, which names
    // the cable by id, is saved last. The first failure skips the rest. A warning is used because
    // QVERIFY returns without a value and so cannot stand in a function that returns a cable.
    if (!cables->add(cable) || !cables->save(cable) || !manager.ratingRepository()->save(rating))
        qWarning() << "storedCable: could not store" << cable.id();
    // The cable as the repository holds it after the save. If it could not be added, this is a
    // fresh default cable, and the checks of the calling test fail on it.
    return cables->cable(cable.id());
}

// Files two new stations at each call, so cables made this way share none. Tests about shared
// stations pass their own.
Db::CableEntity storedCable(Db::DatabaseManager& manager)
{
    return storedCable(manager, newStation(manager, QStringLiteral("A")),
                       newStation(manager, QStringLiteral("B")));
}

// Writes each segment as one line of text and sorts the lines, so two cables compare equal
// whatever the order of their maps. Lengths are printed with the default of six significant
// digits, which is exact for the lengths used in storedCable.
QStringList segmentLines(const Db::CableEntity& cable)
{
    QStringList lines;
    for (const Db::SegmentEntity& segment : cable.segmentMap()) {
        lines << QStringLiteral("%1 phase %2 index %3 length %4 detail %5")
                     .arg(idText(segment.id()))
                     .arg(segment.phaseIndex())
                     .arg(segment.index())
                     .arg(segment.length())
                     .arg(idText(segment.detailId()));
    }
    lines.sort();
    return lines;
}

// The same idea for phases: sorted lines of id and index, so a phase that came back under a new id
// or index is noticed.
QStringList phaseLines(const Db::CableEntity& cable)
{
    QStringList lines;
    for (const Db::PhaseEntity& phase : cable.phaseMap())
        lines << QStringLiteral("%1 %2").arg(idText(phase.id())).arg(phase.index());
    lines.sort();
    return lines;
}

} // namespace

// Every test works on the fresh database that init() puts into m_database. A second start() within
// a test closes the round: what is read afterwards comes from the file and not from the objects
// the test has just edited.
class TestCableRepository : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip();
    void loadDropsSegmentsWithoutPhase();
    void loadMakesTerminationsCanonical();
    void removeKeepsSharedStations();
    void failedRemoveDeletesNothing();
    void unchangedCableWritesItsParts();
    void failedSaveLeavesTheCableAsBefore();
    void refusedDescriptionFailsTheSave_data();
    void refusedDescriptionFailsTheSave();
    void reidentifiedSegmentReplacesItsRow();
    void replacedSegmentWithoutOldIdFails();
    void addRules();
    void segmentIdsOfAModelCable();
    void cableManagerRegistersStoredCables();

private:
    std::unique_ptr<TestDatabase> m_database;
};

// Qt Test calls this before every test function and before every data row, so no test sees the
// rows of another. The new fixture is built before the assignment destroys the previous one, so
// two exist for a moment.
void TestCableRepository::init()
{
    m_database = std::make_unique<TestDatabase>();
    QVERIFY(m_database->start());
}

// Saves a cable with nearly every field set and compares it after a restart. A field added to the
// cable should be set in storedCable and compared here, or its loss in saving or loading stays
// unnoticed.
void TestCableRepository::roundTrip()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const auto a = newStation(manager, QStringLiteral("Nord"));
    const auto b = newStation(manager, QStringLiteral("Süd"));
    const Db::CableEntity saved = storedCable(manager, a, b);
    // A successful save takes the cable from New to Unchanged.
    QVERIFY(saved.isUnchanged());

    // From here on the manager is fetched again from the database; the reference taken above
    // belongs to the first start.
    QVERIFY(database.start());
    auto* cables = database.manager().cableRepository();
    QCOMPARE(cables->cables().size(), 1);
    const Db::CableEntity loaded = cables->cable(saved.id());
    QVERIFY(loaded.isUnchanged());
    QCOMPARE(loaded.number(), saved.number());
    QCOMPARE(loaded.ownerName(), QStringLiteral("Stadtwerke Lindau"));
    QCOMPARE(loaded.comment(), saved.comment());
    QCOMPARE(loaded.city(), saved.city());
    QVERIFY(qFuzzyCompare(loaded.voltage(), 20000.0));
    QCOMPARE(loaded.importance(), 2);
    QCOMPARE(loaded.installationDate(), QDate(1998, 6, 1));
    QCOMPARE(int(loaded.type()), 3);
    QCOMPARE(loaded.stationAId(), a.id());
    QCOMPARE(loaded.stationBId(), b.id());
    // A name with an umlaut, so the text has to survive the way through the database encoding.
    QCOMPARE(database.manager().stationRepository()->entity(b.id())->name(), QStringLiteral("Süd"));
    QCOMPARE(loaded.switchgearAId(), Db::SwitchGearEntity::Sf6Id);
    QCOMPARE(loaded.switchgearBId(), Db::SwitchGearEntity::AirInsulatedId);
    QCOMPARE(loaded.terminationAId(), SlipOnId);
    QCOMPARE(loaded.terminationBId(), HeatShrinkId);
    // Phase ids are compared too, so loading has to reuse the stored phases and not create new
    // ones.
    QCOMPARE(phaseLines(loaded), phaseLines(saved));
    QCOMPARE(segmentLines(loaded), segmentLines(saved));
    QCOMPARE(loaded.segmentMap().size(), 6);
    // The fingerprint depends on the segment ids and has to be the same for the saved and the
    // loaded cable.
    QCOMPARE(loaded.segmentIdFingerprint(), saved.segmentIdFingerprint());
    QVERIFY(loaded.validate());

    const Db::RatingEntity& rating = loaded.rating();
    QCOMPARE(rating.id(), saved.rating().id());
    QCOMPARE(rating.cableId(), saved.id());
    QCOMPARE(rating.comment(), QStringLiteral("fine"));
    QCOMPARE(rating.terminationAValue(0, SlipOnId), 1.5);
    // Compares the values of all phases at once, among them the 2.5 that storedCable gave to one
    // segment.
    QCOMPARE(rating.ratingValuesBySegmentId(Db::RatingEntity::AllPhases),
             saved.rating().ratingValuesBySegmentId(Db::RatingEntity::AllPhases));
}

// The statement deletes one of the three phase rows and names no segment. The loaded cable then
// has 2 phases and 6 - 2 = 4 segments, so a segment does not appear without its phase.
void TestCableRepository::loadDropsSegmentsWithoutPhase()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const Db::CableEntity saved = storedCable(manager);
    const Db::PhaseEntity gone = saved.phases().first();
    QVERIFY(database.execute(
        {QStringLiteral("DELETE FROM phases WHERE id = '%1'").arg(idText(gone.id()))}));
    QVERIFY(database.start());
    const Db::CableEntity loaded = database.manager().cableRepository()->cable(saved.id());
    QCOMPARE(loaded.phaseMap().size(), 2);
    QCOMPARE(loaded.segmentMap().size(), 4);
    QVERIFY(!loaded.phaseMap().contains(gone.id()));
}

// The rules of canonicalId() applied while cables are loaded: a NULL termination becomes the
// unknown one, the repeated "SlipOn" row becomes the default SlipOn, and "Slip-on", being a name
// of its own, stays as it is.
void TestCableRepository::loadMakesTerminationsCanonical()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const Db::CableEntity first = storedCable(manager);
    const Db::CableEntity second =
        storedCable(manager, newStation(manager, "C"), newStation(manager, "D"));
    const QUuid repeated = QUuid::createUuid();
    const QUuid ownSpelling = QUuid::createUuid();
    // Written by SQL past the repositories, so the cables in memory still have their old
    // terminations until the restart below.
    QVERIFY(database.execute(
        {QStringLiteral("INSERT INTO terminators (id, name) VALUES ('%1', 'SlipOn')")
             .arg(idText(repeated)),
         QStringLiteral("INSERT INTO terminators (id, name) VALUES ('%1', 'Slip-on')")
             .arg(idText(ownSpelling)),
         QStringLiteral("UPDATE cables SET termination_a_id = NULL, termination_b_id = '%1' "
                        "WHERE id = '%2'")
             .arg(idText(repeated), idText(first.id())),
         QStringLiteral("UPDATE cables SET termination_a_id = '%1' WHERE id = '%2'")
             .arg(idText(ownSpelling), idText(second.id()))}));
    QVERIFY(database.start());
    auto* cables = database.manager().cableRepository();
    QCOMPARE(cables->cable(first.id()).terminationAId(), Db::TerminationRepository::UnknownId);
    QCOMPARE(cables->cable(first.id()).terminationBId(), SlipOnId);
    QCOMPARE(cables->cable(second.id()).terminationAId(), ownSpelling);
}

// Removing a cable takes its phases, segments and rating with it, and those of its stations that
// no other cable uses.
void TestCableRepository::removeKeepsSharedStations()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const auto shared = newStation(manager, QStringLiteral("Shared"));
    const auto own = newStation(manager, QStringLiteral("Own"));
    const auto other = newStation(manager, QStringLiteral("Other"));
    // The shared station is the A end of this cable and the B end of the next one, so the search
    // for other users has to look at both ends.
    const Db::CableEntity removed = storedCable(manager, shared, own);
    const Db::CableEntity staying = storedCable(manager, other, shared);
    // Two cables have four ends but the shared station is written once, which makes three rows.
    QCOMPARE(database.count("stations"), 3);

    auto* cables = manager.cableRepository();
    QVERIFY(cables->remove(removed));
    QCOMPARE(cables->cables().size(), 1);
    QCOMPARE(database.count("cables"), 1);
    // What is left belongs to the staying cable: 3 phases with 2 segments each, and one rating.
    QCOMPARE(database.count("phases"), 3);
    QCOMPARE(database.count("segments"), 6);
    QCOMPARE(database.count("ratings"), 1);
    QCOMPARE(database.count("stations", QStringLiteral("name = 'Own'")), 0);
    QCOMPARE(database.count("stations"), 2);
    // For a missing id the station repository gives an entity with a null id, so the id tells
    // whether the station is still there.
    QVERIFY(manager.stationRepository()->entity(own.id())->id().isNull());
    QCOMPARE(manager.stationRepository()->entity(shared.id())->id(), shared.id());
    QVERIFY(!manager.ratingRepository()->ratingOfCable(removed.id()));
    QVERIFY(manager.ratingRepository()->ratingOfCable(staying.id()));
}

// A removal is all or nothing in the tables and in memory alike: after the failure the row counts
// are the old ones and the repositories still hold the cable, its rating and both stations.
void TestCableRepository::failedRemoveDeletesNothing()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const Db::CableEntity cable = storedCable(manager);
    const QStringList tables{"cables", "phases", "segments", "ratings", "stations"};
    QList<int> before;
    for (const QString& table : tables)
        before << database.count(table);

    // The cable row goes after its phases and segments were deleted; its failure must bring
    // them back.
    QVERIFY(database.breakWrites("cables", "DELETE"));
    auto* cables = manager.cableRepository();
    QVERIFY(!cables->remove(cable));
    QList<int> after;
    for (const QString& table : tables)
        after << database.count(table);
    QCOMPARE(after, before);
    // Counts in the tables say nothing about the caches. Had the repositories dropped their
    // entries before the failure, the program would miss a cable that is still stored.
    QCOMPARE(cables->cables().size(), 1);
    QVERIFY(cables->cable(cable.id()) == cable);
    QVERIFY(manager.ratingRepository()->ratingOfCable(cable.id()));
    QCOMPARE(manager.stationRepository()->entities().size(), 2);
}

// Editing a segment does not change the state of its cable. Saving such a cable answers false and
// logs that state 0 is not handled for the cable and its phases, yet the segment is written. A
// false result therefore does not by itself mean that nothing was stored.
void TestCableRepository::unchangedCableWritesItsParts()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const QUuid id = storedCable(manager).id();
    // Started again so that the cable and its parts come from the tables in the state Unchanged.
    QVERIFY(database.start());
    auto* cables = database.manager().cableRepository();
    Db::CableEntity cable = cables->cable(id);
    QVERIFY(cable.isUnchanged());
    const QUuid segmentId = cable.segmentIds().values().first();
    cable.segment(segmentId).setLength(555.0);

    LogCapture log;
    QVERIFY(!cables->save(cable));
    QVERIFY(log.contains(QStringLiteral("[CableRepository]: Can't handle cable state 0")));
    QVERIFY(log.contains(QStringLiteral("[CableRepository]: can't handle phases state 0")));

    QVERIFY(database.start());
    // Read after another start, so the 555 comes from the table and not from the edited copy.
    QCOMPARE(database.manager().cableRepository()->cable(id).segment(segmentId).length(), 555.0);
}

// One save with three kinds of change: a comment on the cable, a new length for a stored segment
// and an added segment. As updates of segments are made to fail, the other two changes must not
// stay either.
void TestCableRepository::failedSaveLeavesTheCableAsBefore()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const QUuid id = storedCable(manager).id();
    QVERIFY(database.start());
    auto* cables = database.manager().cableRepository();
    Db::CableEntity cable = cables->cable(id);
    cable.setComment(QStringLiteral("changed"));
    const QUuid segmentId = cable.segmentIds().values().first();
    cable.segment(segmentId).setLength(777.0);
    Db::SegmentEntity& added = cable.createSegment(0, QUuid::createUuid());
    added.setLength(5.0);

    // Only updates fail. The added segment needs an insert, which could succeed by itself and
    // would then have to be undone.
    QVERIFY(database.breakWrites("segments", "UPDATE"));
    QVERIFY(!cables->save(cable));
    // Nothing stands: not the new phase-0 segment, not the comment.
    QVERIFY(cable.isModified());
    // The states have to stay as they were before the save, or the next attempt would take the
    // cable and the segment for stored and leave them out.
    QVERIFY(added.isNew());

    QVERIFY(database.start());
    const Db::CableEntity reloaded = database.manager().cableRepository()->cable(id);
    QCOMPARE(reloaded.comment(), QStringLiteral("laid 1998"));
    QCOMPARE(reloaded.segmentMap().size(), 6);
    // The segment was picked from the container without regard to its phase, so its old length is
    // not known here; it is enough that the new one was not stored.
    QVERIFY(reloaded.segment(segmentId).length() != 777.0);
}

// Both rows have to end the same way, whether the description is refused for its state or because
// its table cannot be reached.
void TestCableRepository::refusedDescriptionFailsTheSave_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("state that cannot be written") << "state";
    QTest::newRow("description table unreadable") << "table";
}

// Saving a cable also saves the descriptions its segments use, and a description that is refused
// has to fail the whole save. The chosen description is the one behind the cable pieces made by
// storedCable.
void TestCableRepository::refusedDescriptionFailsTheSave()
{
    QFETCH(QString, cause);
    TestDatabase& database = *m_database;
    const QUuid id = storedCable(database.manager()).id();
    QVERIFY(database.start());
    auto& manager = database.manager();
    auto* cables = manager.cableRepository();
    Db::CableEntity cable = cables->cable(id);
    cable.setComment(QStringLiteral("changed"));
    Db::SegmentEntity& added = cable.createSegment(1, QUuid::createUuid());
    added.setLength(5.0);
    // The description's save is refused before anything is written, so no failed statement
    // dooms the transaction.
    Db::SegmentDescriptionEntity* description =
        manager.segmentDescriptionRepository()->entity(cablePieceDescription(manager));
    // The description repository has no handling for Replaced and answers false, so the cable save
    // has to act on that result itself.
    if (cause == QLatin1String("state")) {
        description->entity()->SetEntityState(EntityState::Replaced);
    } else {
        // Flipping the favourite gives the description a change to save. The table is renamed and
        // not dropped, so its rows can come back.
        description->setFavorite(!description->isFavorite());
        QVERIFY(database.execute(
            {QStringLiteral("ALTER TABLE segment_descriptions RENAME TO descriptions_away")}));
    }

    QVERIFY(!cables->save(cable));
    QVERIFY(cable.isModified());
    QVERIFY(added.isNew());
    // The table has to be back before the restart, because a start reads the descriptions.
    if (cause == QLatin1String("table"))
        QVERIFY(database.execute(
            {QStringLiteral("ALTER TABLE descriptions_away RENAME TO segment_descriptions")}));
    QVERIFY(database.start());
    const Db::CableEntity reloaded = database.manager().cableRepository()->cable(id);
    QCOMPARE(reloaded.comment(), QStringLiteral("laid 1998"));
    QCOMPARE(reloaded.segmentMap().size(), 6);
}

// A stored segment gets a new id. The save has to remove the row with the old id and write one
// with the new id, and leave the neighbouring segments alone.
void TestCableRepository::reidentifiedSegmentReplacesItsRow()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    // One phase of three segments.
    auto* cables = manager.cableRepository();
    Db::CableEntity cable = cables->createCable(QUuid::createUuid());
    cable.setNumber(QStringLiteral("R-1"));
    QList<QUuid> ids;
    for (unsigned int index = 0; index < 3; ++index) {
        Db::SegmentEntity& segment = cable.createSegment(1, QUuid::createUuid());
        segment.setIndex(index);
        // Lengths 10, 20 and 30 tell the three segments apart after the reload.
        segment.setLength(10.0 * (index + 1));
        ids << segment.id();
    }
    QVERIFY(cables->add(cable));
    QVERIFY(cables->save(cable));

    QVERIFY(database.start());
    cables = database.manager().cableRepository();
    cable = cables->cable(cable.id());
    const QUuid newId = QUuid::createUuid();
    // The middle segment is taken, so there is a neighbour on either side that could be hit by
    // mistake. take() removes the entry, as the map is keyed by the id that is about to change.
    Db::SegmentEntity segment = cable.segmentMap().take(ids.at(1));
    // setId() comes along with the state Replaced: the state alone gives the save no old id to
    // delete, and it fails, as replacedSegmentWithoutOldIdFails shows.
    segment.setId(newId);
    segment.entity()->SetEntityState(EntityState::Replaced);
    cable.segmentMap().insert(newId, segment);
    // The changed comment makes the cable Modified. An unchanged cable would make save() answer
    // false even with its segments written.
    cable.setComment(QStringLiteral("re-identified"));
    QVERIFY(cables->save(cable));

    // Still three rows. Four would mean that the old one was left behind, two that the new one was
    // not written.
    QCOMPARE(database.count("segments"), 3);
    QCOMPARE(database.count("segments", QStringLiteral("id = '%1'").arg(idText(ids.at(1)))), 0);
    for (const QUuid& kept : {ids.at(0), newId, ids.at(2)})
        QCOMPARE(database.count("segments", QStringLiteral("id = '%1'").arg(idText(kept))), 1);
    QVERIFY(database.start());
    const Db::CableEntity reloaded = database.manager().cableRepository()->cable(cable.id());
    // The new id has the 20 of the segment it replaced, 10 * (1 + 1), and the last segment keeps
    // its 30.
    QCOMPARE(reloaded.segment(newId).length(), 20.0);
    QCOMPARE(reloaded.segment(ids.at(2)).length(), 30.0);
}

// The state says Replaced but the id was not changed, so there is no old row to replace. The save
// fails and takes the changed comment with it.
void TestCableRepository::replacedSegmentWithoutOldIdFails()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    Db::CableEntity cable = storedCable(manager);
    // Makes the cable itself fit for saving, so the false result comes from the segment and not
    // from an unchanged cable.
    cable.setComment(QStringLiteral("changed"));
    Db::SegmentEntity& segment = cable.segment(cable.segmentIds().values().first());
    segment.entity()->SetEntityState(EntityState::Replaced);
    QVERIFY(!manager.cableRepository()->save(cable));
    QCOMPARE(database.count("cables", QStringLiteral("comment = 'changed'")), 0);
}

// A cable can be added if it is New and no active cable with its id is held; a held cable that is
// flagged Deleted makes room.
void TestCableRepository::addRules()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    auto* cables = manager.cableRepository();
    const Db::CableEntity cable = storedCable(manager);

    LogCapture log;
    QVERIFY(!cables->add(cable));
    QVERIFY(log.contains(QStringLiteral("already added to repository and is still active!")));

    const Db::CableEntity fresh = cables->createCable(QUuid());
    // The state alone decides here: the cable was just created and is not held, but it no longer
    // counts as New.
    fresh.entity()->SetEntityState(EntityState::Unchanged);
    QVERIFY(!cables->add(fresh));
    QVERIFY(log.contains(QStringLiteral("isn't new!")));

    // Saving a cable the repository does not hold is refused.
    Db::CableEntity stranger = cables->createCable(QUuid::createUuid());
    QVERIFY(!cables->save(stranger));
    // The one row is the cable from storedCable; the refused one left no trace.
    QCOMPARE(database.count("cables"), 1);

    // A cable flagged Deleted gives way to a new one with its id.
    cable.entity()->SetEntityState(EntityState::Deleted);
    const Db::CableEntity again = cables->createCable(cable.id());
    QVERIFY(cables->add(again));
    // Adding removes the old cable and its phases from the tables. The new cable has no row yet,
    // as it was added but not saved.
    QCOMPARE(database.count("cables"), 0);
    QCOMPARE(database.count("phases"), 0);

    // An unknown id gives a fresh default cable.
    const Db::CableEntity unknown = cables->cable(QUuid::createUuid());
    // cable() does not report a missing id; a caller can tell by the state New.
    QVERIFY(unknown.isNew());
    QVERIFY(unknown.isValid());
}

// segmentIdsOfCable() answers from the cables registered with the program's cable manager and not
// from the segments table: the list is empty although the rows are stored, and filled once the
// cable is registered.
void TestCableRepository::segmentIdsOfAModelCable()
{
    TestDatabase& database = *m_database;
    auto& manager = database.manager();
    const Db::CableEntity cable = storedCable(manager);
    QVERIFY(database.start());
    auto* segments = database.manager().segmentRepository();
    QVERIFY(segments->segmentIdsOfCable(cable.id()).isEmpty());

    CableManager* model = CoreContext::instance()->cableManager();
    QVERIFY(model->registerCable(database.manager().cableRepository()->cable(cable.id())));
    QList<QUuid> ids = segments->segmentIdsOfCable(cable.id());
    QList<QUuid> expected = cable.segmentIds().values();
    // Neither list has a promised order, so both are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    QCOMPARE(ids, expected);
}

// Follows a stored cable into the model: initialize() builds the model cables from the database,
// and a reload of the database builds them again.
void TestCableRepository::cableManagerRegistersStoredCables()
{
    TestDatabase& database = *m_database;
    const Db::CableEntity stored = storedCable(database.manager());
    QVERIFY(database.start());
    auto& manager = database.manager();
    const double pieceVelocity =
        manager.segmentDescriptionRepository()->entity(cablePieceDescription(manager))->velocity();
    // Guards the velocity comparison below, which would prove nothing with zero on both sides.
    QVERIFY(pieceVelocity > 0.0);

    CableManager model(&manager);
    // Connected before initialize(), which emits the signal for the stored cable; a later spy
    // would miss it.
    QSignalSpy added(&model, &CableManager::cableAdded);
    QVERIFY(model.initialize());
    // Segments find their descriptions in the program's cable manager.
    CableManager* program = CoreContext::instance()->cableManager();
    // The model under test is a separate CableManager, so the program's one has to be given the
    // descriptions and types as well, before lengths and velocities are asked for.
    for (const Db::SegmentDescriptionEntity* description :
         manager.segmentDescriptionRepository()->entities())
        program->registerSegmentDescription(*description);
    for (const Db::SegmentTypeEntity* type : manager.segmentTypeRepository()->entities())
        program->registerSegmentType(*type);
    QCOMPARE(added.count(), 1);
    QCOMPARE(added.at(0).at(0).toUuid(), stored.id());
    const Cable* cable = model.cable(stored.id());
    QVERIFY(cable);
    QVERIFY(!cable->isNew());
    QCOMPARE(cable->operationVoltage(), 20000.0);
    // The longest phase counts: phase 2 has a piece of 100 * (2 + 1) = 300 and a joint of length
    // 0.
    QCOMPARE(cable->phaseLength(1000), 300.0);
    // The joints add no length, so every phase runs at the piece's own velocity, unhalved.
    QCOMPARE(cable->velocity(2), pieceVelocity);
    QCOMPARE(cable->segmentsOfPhase(1).size(), 2);
    QVERIFY(cable->stationA());
    // The station object is looked up by pointer, so it has to be the one that belongs to this
    // model's cable.
    QCOMPARE(model.cableIdsOfStation(cable->stationA()), QList<QUuid>{stored.id()});

    // A reload of the database gives new cable objects under the same ids.
    QVERIFY(manager.reload());
    QCOMPARE(added.count(), 2);
    // The signal came twice but the model lists one id, so the new object took the place of the
    // old one and was not put beside it.
    QCOMPARE(model.cableIds(), QList<QUuid>{stored.id()});
}

CORVANE_DATABASE_TEST_MAIN(QApplication, TestCableRepository)
#include "tst_cablerepository.moc"
