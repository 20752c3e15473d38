// The segment list of one cable and its proxy: rows, joint texts, the phase and position order,
// refreshes through cable types and insulations, and what the list shows for removed, deleted
// and temporary cables.

#include "viewmodelfixture.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/viewmodels/segmentlistfilterviewmodel.h"
#include "cables/viewmodels/segmentlistviewmodel.h"
#include "core/globalconfiguration.h"

#include "ferraentity/entitystate.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItem>
#include <QtTest>

using namespace ViewModelFixture;

// Lets a QVariant hold the item pointer, which is how the spy stores the argument of itemChanged
// and how changedRows reads it back.
Q_DECLARE_METATYPE(QStandardItem*)

namespace {

// The rows (by segment id) whose cell in the column was reported changed.
QSet<QUuid> changedRows(const QSignalSpy& spy, int column)
{
    // A set, so a cell reported several times counts once and the order of the reports does not
    // matter.
    QSet<QUuid> rows;
    for (const QList<QVariant>& arguments : spy) {
        // The spy keeps pointers, not copies, so this must be called while the items still exist,
        // before the list is rebuilt or cleared.
        const auto* item = arguments.at(0).value<QStandardItem*>();
        if (item && item->column() == column)
            rows.insert(item->data(Qt::UserRole + 1).toUuid());
    }
    return rows;
}

} // namespace

// All tests share one database and the catalogue of the fixture; each registers cables of its own
// and builds its own model.
class TestSegmentListViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void headers();
    void sectionJointSection();
    void phaseThenPositionOrder();
    void typeAndInsulationChangesRefreshTheirRows();
    void segmentWithoutDateShowsTheCableDate();
    void sameCableDoesNotRebuild();
    void removedCableEmptiesTheList();
    void deletedSegmentsAndTemporaryCables();

private:
    ProgramDatabase m_database;
};

void TestSegmentListViewModel::initTestCase()
{
    // Registered before the first spy on itemChanged is made, since a spy needs the type to record
    // the argument.
    qRegisterMetaType<QStandardItem*>();
    QVERIFY(m_database.start());
}

void TestSegmentListViewModel::headers()
{
    GlobalConfiguration::instance()->setUnitSystem(true);
    SegmentListViewModel imperial;
    // Switched back before anything is read: the headers must keep the unit that was set when the
    // model was built. It also leaves the setting at false for the tests that follow, which expect
    // lengths such as "60" unconverted.
    GlobalConfiguration::instance()->setUnitSystem(false);
    QCOMPARE(imperial.columnCount(), 7);
    QCOMPARE(imperial.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Position [ft]"));
    QCOMPARE(imperial.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Length [ft]"));
    QCOMPARE(imperial.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Phase"));
    QCOMPARE(imperial.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Cable Type"));
    QCOMPARE(imperial.column(0), 0);
    QCOMPARE(imperial.column(2), 2);
    QCOMPARE(imperial.column(4), 4);
    // The joint column has no counterpart and gives -1, while columns 0, 2 and 4 map to
    // themselves.
    QCOMPARE(imperial.column(1), -1);
}

// The model has a row for each segment, joints included. The proxy shows only the sections and
// moves the text of a joint into the row of the section behind it.
void TestSegmentListViewModel::sectionJointSection()
{
    QList<QUuid> ids;
    Cable* cable = addCable(QStringLiteral("SJ-1"), QStringLiteral("S50 J S60"), false, &ids);
    QVERIFY(cable);
    SegmentListViewModel model;
    model.setCable(cable);
    SegmentListFilterViewModel proxy;
    // Attached before the source model is set, so the tester also watches the change of source and
    // checks the proxy's signals and indexes from then on.
    QAbstractItemModelTester tester(&proxy);
    proxy.setSourceModel(&model);
    // "S50 J S60" gives three rows in the model and two in the proxy, because the joint,
    // ids.at(1), has no row of its own there.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(proxy.rowCount(), 2);
    QCOMPARE(proxy.index(0, 2).data(Qt::UserRole).toUuid(), ids.at(0));
    QCOMPARE(proxy.index(1, 2).data(Qt::UserRole).toUuid(), ids.at(2));
    QVERIFY(proxy.index(0, 1).data().toString().isEmpty());
    // The first section has no joint before it and stays empty; the second shows the number of the
    // joint and the name of its type.
    QCOMPARE(proxy.index(1, 1).data().toString(),
             QStringLiteral("#1 ") + CableModelFixture::Catalogue::jointType()->name());
    QCOMPARE(model.indexById(ids.at(1), 1).data(Qt::UserRole).toBool(), true);
    QCOMPARE(proxy.index(0, 0).data().toString(), GlobalConfiguration::instance()->phaseName(0));
    QCOMPARE(proxy.index(0, 0).data(Qt::UserRole).toInt(), 0);
    QCOMPARE(proxy.index(1, 5).data().toString(), QStringLiteral("60"));
    // The second section begins where the first one ends, at 50, and is itself 60 long.
    QCOMPARE(proxy.index(1, 4).data().toString(), QStringLiteral("50"));
    QCOMPARE(proxy.index(0, 2).data().toString(),
             CableModelFixture::Catalogue::cableType()->name());
    QCOMPARE(model.segment(ids.at(1)), cable->segment(ids.at(1)));
    // An unknown id gives null, so callers have to check the result.
    QVERIFY(!model.segment(QUuid::createUuid()));
}

void TestSegmentListViewModel::phaseThenPositionOrder()
{
    Db::CableEntity entity = CableModelFixture::cableRecord();
    // The phases are added in the order 2, 0, 1, so that rows left in the order of insertion would
    // fail.
    const QList<QUuid> two = CableModelFixture::addPhase(entity, 2, QStringLiteral("S1 J S2"));
    const QList<QUuid> zero = CableModelFixture::addPhase(entity, 0, QStringLiteral("S3 J S4"));
    const QList<QUuid> one = CableModelFixture::addPhase(entity, 1, QStringLiteral("S5"));
    Cable* cable = cableManager()->registerCable(entity);
    QVERIFY(cable);
    SegmentListViewModel model;
    model.setCable(cable);
    SegmentListFilterViewModel proxy;
    QAbstractItemModelTester tester(&proxy);
    proxy.setSourceModel(&model);
    QList<QUuid> shown;
    for (int row = 0; row < proxy.rowCount(); ++row)
        shown << proxy.index(row, 2).data(Qt::UserRole).toUuid();
    // Sorted by phase first and by position within a phase. Phases 0 and 2 give two sections each
    // and phase 1 gives one; index 1 of the longer phases is the joint, which the proxy leaves
    // out.
    QCOMPARE(shown, (QList<QUuid>{zero.at(0), zero.at(2), one.at(0), two.at(0), two.at(2)}));
}

// A segment refers to its type and the type to its insulation, so a renamed insulation has to
// reach the rows through two steps. Only rows that use the changed object may be refreshed.
void TestSegmentListViewModel::typeAndInsulationChangesRefreshTheirRows()
{
    SegmentIsolation* isolation = CableModelFixture::registerIsolation(1.5e8);
    QVERIFY(isolation);
    SegmentDescription* type =
        CableModelFixture::registerCableType(0.0, isolation->id(), QStringLiteral("Type X"));
    QVERIFY(type);
    Db::CableEntity entity = CableModelFixture::cableRecord();
    const QList<QUuid> uses =
        CableModelFixture::addPhase(entity, 0, QStringLiteral("S10 J S20"), type);
    // Phase 1 uses the default type of the catalogue and serves as the control: its row must not
    // change.
    const QList<QUuid> other = CableModelFixture::addPhase(entity, 1, QStringLiteral("S30"));
    Cable* cable = cableManager()->registerCable(entity);
    QVERIFY(cable);
    SegmentListViewModel model;
    model.setCable(cable);
    QCOMPARE(model.indexById(uses.at(0), 3).data().toString(), isolation->name());

    // Created after the list is filled, so that building the rows is not counted as a change.
    QSignalSpy changed(&model, &QStandardItemModel::itemChanged);
    type->setName(QStringLiteral("Type Y"));
    // Both sections of phase 0, but neither the joint between them nor the section of phase 1.
    QCOMPARE(changedRows(changed, 2), (QSet<QUuid>{uses.at(0), uses.at(2)}));
    QCOMPARE(model.indexById(uses.at(2), 2).data().toString(), QStringLiteral("Type Y"));
    QCOMPARE(model.indexById(other.at(0), 2).data().toString(),
             CableModelFixture::Catalogue::cableType()->name());

    // Drops the reports of the renamed type, so the second check sees only the insulation.
    changed.clear();
    // setEntity is given a complete record, so id and velocity are repeated and only the name
    // differs.
    Db::SegmentInsulationEntity renamed;
    renamed.setId(isolation->id());
    renamed.setName(QStringLiteral("Paper"));
    renamed.setVelocity(1.5e8);
    isolation->setEntity(renamed);
    QCOMPARE(changedRows(changed, 3), (QSet<QUuid>{uses.at(0), uses.at(2)}));
    QCOMPARE(model.indexById(uses.at(0), 3).data().toString(), QStringLiteral("Paper"));
}

void TestSegmentListViewModel::segmentWithoutDateShowsTheCableDate()
{
    QList<QUuid> ids;
    Db::CableEntity entity = CableModelFixture::cableRecord();
    entity.setInstallationDate(QDate(1999, 9, 9));
    ids = CableModelFixture::addPhase(entity, 0, QStringLiteral("S10 J S20"));
    // Set on the record before it is registered, because the cable is made from it. Only this
    // section gets a date of its own.
    entity.segment(ids.at(2)).setInstallationDate(QDate(2010, 1, 1));
    Cable* cable = cableManager()->registerCable(entity);
    QVERIFY(cable);
    SegmentListViewModel model;
    model.setCable(cable);
    // The first section has no date and shows that of the cable, 1999; the other keeps its own,
    // 2010, which goes before the cable's.
    QCOMPARE(model.indexById(ids.at(0), 6).data().toDate(), QDate(1999, 9, 9));
    QCOMPARE(model.indexById(ids.at(2), 6).data().toDate(), QDate(2010, 1, 1));
}

void TestSegmentListViewModel::sameCableDoesNotRebuild()
{
    Cable* cable = addCable(QStringLiteral("SC-1"), QStringLiteral("S10 J S20"));
    Cable* other = addCable(QStringLiteral("SC-2"), QStringLiteral("S10"));
    QVERIFY(cable && other);
    SegmentListViewModel model;
    model.setCable(cable);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Neither removed nor inserted rows: a rebuild, even with the same content, would cost a view
    // its selection.
    model.setCable(cable);
    QCOMPARE(removed.count() + inserted.count(), 0);

    // The list follows the segment list of the cable it shows, and only that one.
    cable->emitSegmentListChanged();
    // The rows of "S10 J S20" are inserted one by one, which makes three signals for one rebuild.
    QCOMPARE(inserted.count(), 3);
    model.setCable(other);
    QCOMPARE(model.rowCount(), 1);
    // The switch to the other cable inserted a row too, and this must not count below.
    inserted.clear();
    cable->emitSegmentListChanged();
    // The first cable still exists and emits, but the list has to be disconnected from it;
    // otherwise it would rebuild for a cable it no longer shows.
    QCOMPARE(inserted.count(), 0);
}

void TestSegmentListViewModel::removedCableEmptiesTheList()
{
    Cable* cable = addCable(QStringLiteral("RC-1"), QStringLiteral("S10 J S20"));
    QVERIFY(cable);
    SegmentListViewModel model;
    model.setCable(cable);
    QCOMPARE(model.rowCount(), 3);
    // Created after filling, so the last report comes from the removal.
    QSignalSpy empty(&model, &AbstractListViewModel::isEmptyChanged);
    QVERIFY(cableManager()->removeCable(cable->id()));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(empty.last().at(0).toBool(), true);
    // A lookup with no cable left must answer null and not reach for the removed one.
    QVERIFY(!model.segment(QUuid::createUuid()));
}

void TestSegmentListViewModel::deletedSegmentsAndTemporaryCables()
{
    QList<QUuid> ids;
    Cable* cable = addCable(QStringLiteral("DS-1"), QStringLiteral("S10 J S20"), false, &ids);
    QVERIFY(cable);
    // Marked before the cable is set, so the list has to skip the segment while it builds its
    // rows. The segment itself stays in the cable.
    cable->segment(ids.at(2))->setEntityState(
        unsigned(Ferra::Entities::Enumerations::EntityState::Deleted));
    SegmentListViewModel model;
    model.setCable(cable);
    // Three segments less the deleted one: the first section and the joint remain.
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(!model.indexById(ids.at(2), 0).isValid());

    Db::CableEntity entity = CableModelFixture::cableRecord();
    CableModelFixture::addPhase(entity, 0, QStringLiteral("S10 J S20"));
    Cable* temporary = cableManager()->registerTemporaryCable(entity);
    QVERIFY(temporary);
    // The cable does have three segments, so the empty list below comes from its being temporary
    // and not from a lack of content.
    QCOMPARE(temporary->allSegments().size(), 3);
    model.setCable(temporary);
    // The two rows of the cable shown before must go as well.
    QCOMPARE(model.rowCount(), 0);
}

QTEST_MAIN(TestSegmentListViewModel)
#include "tst_segmentlistviewmodel.moc"
