// The catalogues of segment types, insulations, segment descriptions, switch gears and
// terminations over several starts on one database file.

#include "cabledbfixture.h"

#include "db/segmentdescriptionrepository.h"
#include "db/segmentinsulationrepository.h"
#include "db/segmenttyperepository.h"
#include "db/switchgearrepository.h"
#include "db/terminationrepository.h"

#include <QtTest>

#include <atomic>
#include <thread>

using CableDbFixture::TestDatabase;
using Db::SegmentDescriptionEntity;
using Db::SegmentInsulationEntity;
using Db::SegmentTypeEntity;

namespace {

// Both ids are written out as literals, so a default termination that came under another id would
// fail the comparisons in canonicalTerminations and defaultWhoseIdIsTakenIsNotInsertedAgain.
const QUuid SlipOnId(QStringLiteral("{a982e1dd-5c42-47c7-86fe-eff3ee00fd44}"));
const QUuid ColdShrinkId(QStringLiteral("{f7e9e4d2-76dd-4fc1-b6d3-2371d451fbeb}"));

// The form in which ids are put between quotes in the SQL of these tests. A WHERE clause that
// matches no row is not an SQL error, so a form other than the stored one would leave the data
// untouched and show only in the later counts.
QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithBraces);
}

// Sorting makes the comparison independent of the order in which a repository lists its entities.
// Repeated names are kept, so an entry that is listed twice fails a comparison with a list that
// names it once.
template <class W> QStringList names(const QList<W*>& entities)
{
    QStringList result;
    for (const W* entity : entities)
        result << entity->name();
    result.sort();
    return result;
}

// The order of the rows matters: defaultWhoseIdIsTakenIsNotInsertedAgain picks "Taped" by its
// position, 5. The last row is the unknown joint, whose name is "Joint". Insert further rows
// behind "Taped" or adapt that index.
const QList<QPair<QUuid, QString>>& jointDefaults()
{
    static const QList<QPair<QUuid, QString>> rows{
        {QUuid(QStringLiteral("{9667eccf-2f38-40e0-9b2c-543781b6c11b}")), "OilFilled"},
        {QUuid(QStringLiteral("{942dbd66-0d02-4b22-bf32-c60eeaf942d5}")), "CastResin"},
        {QUuid(QStringLiteral("{54032e86-40b9-4df4-a24d-4775cb0c0eb2}")), "ColdShrink"},
        {QUuid(QStringLiteral("{a9bd4245-22bb-44c9-b655-d6a1741aaf24}")), "HeatShrink"},
        {QUuid(QStringLiteral("{59b7ca2c-0db1-4dcc-a9a1-98c6c12c0c38}")), "SlipOn"},
        {QUuid(QStringLiteral("{3cd6d253-a34b-49d3-8c8f-c8ba6910048a}")), "Taped"},
        {SegmentDescriptionEntity::UnknownJointId, "Joint"}};
    return rows;
}

} // namespace

// Each test builds its own TestDatabase and calls start() again to stand for the next program
// start on the same file. Changes made with execute() go past the repositories and are looked at
// after such a start, with the manager and its repositories fetched anew.
class TestCableCatalogues : public QObject
{
    Q_OBJECT

private slots:
    void defaultsOverThreeStarts();
    void defaultsAreFoundById();
    void defaultWhoseIdIsTakenIsNotInsertedAgain();
    void canonicalTerminations();
    void placeholders();
    void concurrentInsulationMisses();
    void descriptionSaveRefusesOddStates();
    void failedReadStopsReload_data();
    void failedReadStopsReload();

private:
    // Kept out of the private slots because Qt Test would run a slot without parameters as a test
    // of its own; this helper is called with the database of the running test.
    void checkFirstStartRows(TestDatabase& database);
};

// Checks the defaults through the repositories; the row counts in the tables are left to the
// caller. A failing QCOMPARE leaves this helper only, so the calling test goes on, though it is
// already recorded as failed.
void TestCableCatalogues::checkFirstStartRows(TestDatabase& database)
{
    auto& manager = database.manager();
    const auto* types = manager.segmentTypeRepository();
    QCOMPARE(types->cableTypeId(), SegmentTypeEntity::CableTypeId);
    QCOMPARE(types->jointTypeId(), SegmentTypeEntity::JointTypeId);
    QCOMPARE(types->entity(SegmentTypeEntity::CableTypeId)->name(), QStringLiteral("Cable"));
    QVERIFY(types->entity(SegmentTypeEntity::CableTypeId)->isCable());
    QCOMPARE(types->entity(SegmentTypeEntity::JointTypeId)->name(), QStringLiteral("Joint"));
    QVERIFY(!types->entity(SegmentTypeEntity::JointTypeId)->isCable());
    // Together with the two look-ups above, the size rules out a third type and a second copy of
    // either one.
    QCOMPARE(types->entities().size(), 2);

    const auto* insulations = manager.segmentInsulationRepository();
    // Each row is looked up by id and then compared by name and velocity, so two defaults with
    // swapped ids fail although all names are present.
    const struct
    {
        const char* name;
        QUuid id;
        double velocity;
    } insulationRows[] = {{"XLPE", SegmentInsulationEntity::XlpeId, 166e6},
                          {"PE", SegmentInsulationEntity::PeId, 166e6},
                          {"PVC", SegmentInsulationEntity::PvcId, 152e6},
                          {"PILC", SegmentInsulationEntity::PilcId, 160e6},
                          {"Unknown", SegmentInsulationEntity::UnknownId, 160e6},
                          {"EPR", SegmentInsulationEntity::EprId, 160e6},
                          {"Mixed", SegmentInsulationEntity::MixedId, 164e6}};
    // The count is needed besides the loop: the loop finds missing or wrong rows, the count finds
    // surplus ones.
    QCOMPARE(insulations->entities().size(), 7);
    for (const auto& row : insulationRows) {
        const auto* insulation = insulations->entity(row.id);
        QCOMPARE(insulation->name(), QString::fromLatin1(row.name));
        QCOMPARE(insulation->velocity(), row.velocity);
    }

    const auto* descriptions = manager.segmentDescriptionRepository();
    // Fifteen is made up of the 7 joints from jointDefaults(), the unknown cable piece and 7
    // further cable pieces, which are counted below.
    QCOMPARE(descriptions->entities().size(), 15);
    for (const auto& [id, name] : jointDefaults()) {
        const auto* joint = descriptions->entity(id);
        QCOMPARE(joint->id(), id);
        QCOMPARE(joint->name(), name);
        QVERIFY(joint->isJoint());
        // QCOMPARE allows doubles a relative tolerance, which shrinks to nothing at 0.0, so a
        // joint has to have a velocity of exactly zero.
        QCOMPARE(joint->velocity(), 0.0);
    }
    const auto* segment = descriptions->entity(SegmentDescriptionEntity::UnknownCablePieceId);
    QCOMPARE(segment->name(), QStringLiteral("Segment"));
    QVERIFY(segment->isCableType());
    QVERIFY(segment->isUnknown());
    QCOMPARE(segment->insulationId(), SegmentInsulationEntity::UnknownId);
    // The remaining cable pieces take name and velocity from their insulation. The unknown piece
    // has to be left out: it is called "Segment" while its insulation is called "Unknown", so the
    // name comparison would fail for it.
    int cablePieces = 0;
    for (const auto* description : descriptions->entities()) {
        if (description->isCableType() &&
            description->id() != SegmentDescriptionEntity::UnknownCablePieceId) {
            ++cablePieces;
            const auto* insulation = insulations->entity(description->insulationId());
            QCOMPARE(description->name(), insulation->name());
            QCOMPARE(description->velocity(), insulation->velocity());
        }
    }
    QCOMPARE(cablePieces, 7);

    // The expected lists are in the order that names() sorts into. Their lengths, 5 and 6, are the
    // counts that defaultsOverThreeStarts expects for the two tables.
    QCOMPARE(names(manager.switchGearRepository()->entities()),
             QStringList({"AirInsulated", "Carbondioxide", "OilInsulated", "SF6", "Unknown"}));
    QCOMPARE(names(manager.terminationRepository()->entities()),
             QStringList({"ColdShrink", "ConnectorTechnology", "HeatShrink", "OilFilled", "SlipOn",
                          "Unknown"}));
}

// The first start fills an empty database, the next two find the rows already there. The counts
// come from the tables themselves, so a doubled row shows even if a repository would list it once.
void TestCableCatalogues::defaultsOverThreeStarts()
{
    TestDatabase database;
    QVERIFY(database.start());
    checkFirstStartRows(database);
    const QStringList tables{"segment_types", "segment_isolations", "segment_descriptions",
                             "switch_gears", "terminators"};
    QList<int> counts;
    for (const QString& table : tables)
        counts << database.count(table);
    QCOMPARE(counts, QList<int>({2, 7, 15, 5, 6}));

    // Later starts insert nothing, and the joints and cable pieces stay recognised as such.
    for (int start = 2; start <= 3; ++start) {
        // The start number goes into the message because both rounds of the loop fail on the same
        // line.
        QVERIFY2(database.start(), qPrintable(QStringLiteral("start %1").arg(start)));
        QList<int> again;
        for (const QString& table : tables)
            again << database.count(table);
        QCOMPARE(again, counts);
        checkFirstStartRows(database);
    }
}

// A default is recognised by its id and not by its name. The XLPE row is moved to another id, so
// the next start misses the default id and inserts it, although a row named XLPE exists. Both rows
// stay, which makes two.
void TestCableCatalogues::defaultsAreFoundById()
{
    TestDatabase database;
    QVERIFY(database.start());
    const QUuid otherId = QUuid::createUuid();
    QVERIFY(
        database.execute({QStringLiteral("UPDATE segment_isolations SET id = '%1' WHERE id = '%2'")
                              .arg(idText(otherId), idText(SegmentInsulationEntity::XlpeId))}));
    QVERIFY(database.start());
    QCOMPARE(database.count("segment_isolations", "name = 'XLPE'"), 2);
    const auto* insulations = database.manager().segmentInsulationRepository();
    QCOMPARE(insulations->entity(otherId)->name(), QStringLiteral("XLPE"));
    QCOMPARE(insulations->entity(SegmentInsulationEntity::XlpeId)->name(), QStringLiteral("XLPE"));
}

// The counterpart to defaultsAreFoundById: here the default ids are still in the tables but the
// rows behind them were changed. An id that is present counts as taken whatever its name or type,
// and the changed row is kept.
void TestCableCatalogues::defaultWhoseIdIsTakenIsNotInsertedAgain()
{
    TestDatabase database;
    QVERIFY(database.start());
    const QString airId = idText(Db::SwitchGearEntity::AirInsulatedId);
    // Position 5 is the joint "Taped".
    const QString tapedId = idText(jointDefaults().at(5).first);
    const QString segmentId = idText(SegmentDescriptionEntity::UnknownCablePieceId);
    QVERIFY(database.execute(
        {QStringLiteral("UPDATE switch_gears SET name = 'Luftisoliert' WHERE id = '%1'").arg(airId),
         // A user who turned a built-in joint into a cable design, and the unknown cable piece
         // into a joint: neither id may be inserted again.
         QStringLiteral("UPDATE segment_descriptions SET type_id = '%1', name = 'Mine' "
                        "WHERE id = '%2'")
             .arg(idText(SegmentTypeEntity::CableTypeId), tapedId),
         QStringLiteral("UPDATE segment_descriptions SET type_id = '%1' WHERE id = '%2'")
             .arg(idText(SegmentTypeEntity::JointTypeId), segmentId),
         QStringLiteral("DELETE FROM terminators WHERE id = '%1'").arg(idText(ColdShrinkId))}));

    QVERIFY(database.start());
    // Still 5 switch gears: the renamed row stands for its default, and no second one named
    // "AirInsulated" was added.
    QCOMPARE(database.count("switch_gears"), 5);
    QCOMPARE(database.count("switch_gears", "name = 'Luftisoliert'"), 1);
    // The 15 descriptions of the first start are still 15 although two of them changed their type.
    // A search for defaults that also looked at the type would have missed both ids.
    QCOMPARE(database.count("segment_descriptions"), 15);
    QCOMPARE(database.count("segment_descriptions", QStringLiteral("name = 'Mine'")), 1);
    // A deleted default comes back.
    QCOMPARE(database.count("terminators"), 6);
    // The termination that was deleted is back under its old id, so cables that refer to it
    // resolve to it again.
    QCOMPARE(database.manager().terminationRepository()->canonicalId(ColdShrinkId), ColdShrinkId);
}

// canonicalId() maps a termination id to the one the program works with: a null id becomes the
// unknown termination, an extra row that repeats the name of a default becomes that default, and a
// row with a name of its own keeps its id. The rows are added by SQL, so a start is needed before
// the repository knows them.
void TestCableCatalogues::canonicalTerminations()
{
    TestDatabase database;
    QVERIFY(database.start());
    const QUuid repeated = QUuid::createUuid();
    const QUuid ownSpelling = QUuid::createUuid();
    QVERIFY(database.execute(
        {QStringLiteral("INSERT INTO terminators (id, name) VALUES ('%1', 'SlipOn')")
             .arg(idText(repeated)),
         QStringLiteral("INSERT INTO terminators (id, name) VALUES ('%1', 'Slip-on')")
             .arg(idText(ownSpelling))}));
    QVERIFY(database.start());
    auto* terminations = database.manager().terminationRepository();
    QCOMPARE(terminations->canonicalId(QUuid()), Db::TerminationRepository::UnknownId);
    QCOMPARE(terminations->canonicalId(repeated), SlipOnId);
    QCOMPARE(terminations->canonicalId(ownSpelling), ownSpelling);
    // The pick list shows "SlipOn" once.
    QCOMPARE(names(terminations->entities()),
             QStringList({"ColdShrink", "ConnectorTechnology", "HeatShrink", "OilFilled", "Slip-on",
                          "SlipOn", "Unknown"}));
}

// Asking the insulation repository for an id it does not have gives a placeholder that carries
// this id. One placeholder is kept per id: the pointer stays valid, a repeated question returns
// the same object, and entities() does not list it.
void TestCableCatalogues::placeholders()
{
    TestDatabase database;
    QVERIFY(database.start());
    auto* insulations = database.manager().segmentInsulationRepository();
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    auto* placeholder = insulations->entity(first);
    QCOMPARE(placeholder->id(), first);
    // Asking for another missing id leaves the first placeholder as it was.
    const SegmentInsulationEntity linked = *placeholder;
    QCOMPARE(insulations->entity(second)->id(), second);
    QCOMPARE(placeholder->id(), first);
    QCOMPARE(linked.id(), first);
    QCOMPARE(insulations->entity(first), placeholder);
    // The state New tells a placeholder from a row that was read from the table.
    QVERIFY(placeholder->isNew());
    QCOMPARE(insulations->entities().size(), 7);

    // A description keeps the insulation id it names when that insulation is missing.
    const QUuid missing = QUuid::createUuid();
    const QUuid descriptionId = QUuid::createUuid();
    // The insulation id in this row belongs to no insulation, so loading the description runs into
    // the same kind of miss as above.
    QVERIFY(database.execute(
        {QStringLiteral("INSERT INTO segment_descriptions (id, insulation_id, type_id, velocity, "
                        "name, is_favorite) VALUES ('%1', '%2', '%3', 1.5e8, 'Lost', 0)")
             .arg(idText(descriptionId), idText(missing),
                  idText(SegmentTypeEntity::CableTypeId))}));
    QVERIFY(database.start());
    const auto* description =
        database.manager().segmentDescriptionRepository()->entity(descriptionId);
    QCOMPARE(description->insulationId(), missing);
    // Loading must not mark the description as edited because of the missing insulation.
    QVERIFY(description->isUnchanged());
}

// entity() is called on a const repository and still has to create placeholders, so two threads
// change shared data behind a const call. The test counts every answer that carries another id
// than the one asked for.
void TestCableCatalogues::concurrentInsulationMisses()
{
    // The repair job asks on the worker while the GUI thread edits: both miss at once.
    TestDatabase database;
    QVERIFY(database.start());
    const auto* insulations = database.manager().segmentInsulationRepository();
    QList<QUuid> missing;
    for (int i = 0; i < 64; ++i)
        missing << QUuid::createUuid();

    std::atomic<int> wrong{0};
    // No Qt Test macro is used in here, as a failing one would merely return from the lambda, on
    // the worker as well. Mismatches are counted in the atomic and compared after the join. The
    // list of ids is only read, so both threads may share it.
    const auto ask = [&](bool backwards) {
        for (int round = 0; round < 200; ++round) {
            for (int i = 0; i < missing.size(); ++i) {
                // The worker starts at index 63 while the GUI side starts at 0, so in the first
                // round each thread creates placeholders that the other has yet to reach.
                const QUuid& id = missing.at(backwards ? missing.size() - 1 - i : i);
                // Copying the whole entity reads it while the other thread may be adding a
                // placeholder, so an entity has to stay readable and in place while others are
                // added.
                const SegmentInsulationEntity copy = *insulations->entity(id);
                if (copy.id() != id)
                    ++wrong;
            }
            // Ids nobody asked for before, made by both threads while the other reads.
            const QUuid fresh = QUuid::createUuid();
            if (insulations->entity(fresh)->id() != fresh)
                ++wrong;
        }
    };
    std::thread worker(ask, true);
    ask(false);
    // The join comes before the first check: a failing QCOMPARE returns at once, and destroying a
    // std::thread that is still joinable ends the program.
    worker.join();
    QCOMPARE(wrong.load(), 0);
    for (const QUuid& id : std::as_const(missing))
        QCOMPARE(insulations->entity(id)->id(), id);
    // 64 shared ids and 200 fresh ones from each thread make 464 placeholders, and the list still
    // shows the 7 stored insulations.
    QCOMPARE(insulations->entities().size(), 7);
}

// save() answers false, and does not write, for a state it has no handling for and for a
// description that the repository does not hold.
void TestCableCatalogues::descriptionSaveRefusesOddStates()
{
    TestDatabase database;
    QVERIFY(database.start());
    auto* descriptions = database.manager().segmentDescriptionRepository();
    Db::SegmentDescriptionEntity description = *descriptions->entities().first();
    description.entity()->SetEntityState(Ferra::Entities::Enumerations::EntityState::Replaced);
    // The capture has to exist before the save whose messages are checked.
    CableDbFixture::LogCapture log;
    QVERIFY(!descriptions->save(description));
    QVERIFY(log.contains(
        QStringLiteral("[SegmentDescriptionRepository]: Can't handle entity state 8")));
    QVERIFY(log.contains(QStringLiteral(" could not be saved. Entity state:  8")));

    // Built here and not handed to the repository, so its id is unknown there.
    const Db::SegmentDescriptionEntity stranger(QUuid::createUuid());
    QVERIFY(!descriptions->save(stranger));
    QCOMPARE(database.count("segment_descriptions"), 15);
}

// Each row pairs a table to drop with the repository whose reload has to report the failure. The
// two need not share a name: the rows for phases and for cables both expect the cable repository.
void TestCableCatalogues::failedReadStopsReload_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("repository");
    QTest::newRow("insulations") << "segment_isolations"
                                 << "segmentInsulationRepository";
    QTest::newRow("types") << "segment_types"
                           << "segmentTypeRepository";
    QTest::newRow("descriptions") << "segment_descriptions"
                                  << "segmentDescriptionRepository";
    QTest::newRow("segments") << "segments"
                              << "segmentRepository";
    // The segment look-up needs no phases; the cables are built from them.
    QTest::newRow("phases") << "phases"
                            << "cableRepository";
    QTest::newRow("ratings") << "ratings"
                             << "ratingRepository";
    QTest::newRow("switch gears") << "switch_gears"
                                  << "switchGearRepository";
    QTest::newRow("terminations") << "terminators"
                                  << "terminationRepository";
    QTest::newRow("stations") << "stations"
                              << "stationRepository";
    QTest::newRow("cables") << "cables"
                            << "cableRepository";
}

void TestCableCatalogues::failedReadStopsReload()
{
    // An empty cache must not pass for an empty table: the program would show no cables and
    // offer to create the defaults again.
    QFETCH(QString, table);
    QFETCH(QString, repository);
    TestDatabase database;
    QVERIFY(database.start());
    // Dropped after a successful start, so the running manager meets the missing table in the
    // reload below.
    QVERIFY(database.execute({QStringLiteral("DROP TABLE %1").arg(table)}));
    CableDbFixture::LogCapture log;
    QVERIFY(!database.manager().reload());
    // The false result alone could come from some other repository; the name in the message ties
    // it to the dropped table.
    QVERIFY(log.contains(QStringLiteral("[DatabaseManager]: Failed to reload ") + repository));
}

CORVANE_DATABASE_TEST_MAIN(QCoreApplication, TestCableCatalogues)
#include "tst_cablecatalogues.moc"
