// The catalogue of cable and joint types and of insulations: the initial fill and later
// additions, names, fonts and flags of the rows, the filter proxy's type, favourite, name and
// duplicate filters, and the editor operations.

#include "viewmodelfixture.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/viewmodels/segmentdescriptionfiltermodel.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "cables/viewmodels/segmentisolationlistviewmodel.h"
#include "core/globalconfiguration.h"
#include "db/segmenttypeentity.h"

#include <QAbstractItemModelTester>
#include <QFont>
#include <QIcon>
#include <QSignalSpy>
#include <QtTest>

using namespace ViewModelFixture;
using CableModelFixture::Catalogue;

namespace {

// Checks the list of cable and joint types, its filter proxy and the list of insulations against
// the catalogue in the cable manager. Cases register types or add them through the model, then
// change the objects and read the rows again, directly or through the proxy. The manager is shared
// and is not emptied between cases, so entries of earlier cases stay in the catalogue.
// Expectations therefore rest on ids, on names used by a single case or on counts compared with
// each other.
constexpr int DefaultRole = Qt::UserRole + 3;

QUuid cableTypeId()
{
    return Db::SegmentTypeEntity::CableTypeId;
}

QUuid jointTypeId()
{
    return Db::SegmentTypeEntity::JointTypeId;
}

// The rows of the proxy, as the ids of their descriptions.
QList<QUuid> shownIds(const QAbstractItemModel& proxy)
{
    // Read through the proxy, so only accepted rows appear, in the order of the proxy. Column 4
    // carries the id of the description.
    QList<QUuid> ids;
    for (int row = 0; row < proxy.rowCount(); ++row)
        ids << proxy.index(row, 4).data(Qt::UserRole).toUuid();
    return ids;
}

// Compares the whole shown text with regard to case, so a row with a suffix such as " (Default)"
// is not counted under the bare name.
int rowsNamed(const QAbstractItemModel& model, const QString& name)
{
    int count = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        count += model.index(row, 1).data().toString() == name ? 1 : 0;
    return count;
}

} // namespace

// Without init() and cleanup() a case that changes global state has to restore it itself, as
// headersAndDefaultRow() does with the unit system.
class TestCableTypeListViewModels : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void headersAndDefaultRow();
    void initialFillSkipsRepeatsButNotAdditions();
    void unnamedTypes();
    void typeFilters();
    void favouritesAndDuplicates();
    void rowWithoutTypePasses();
    void editorOperations();
    void refusesOtherSources();
    void insulations();

private:
    ProgramDatabase m_database;
};

void TestCableTypeListViewModels::initTestCase()
{
    // If the start fails, QtTest skips the cases instead of running them without a database.
    QVERIFY(m_database.start());
}

void TestCableTypeListViewModels::headersAndDefaultRow()
{
    GlobalConfiguration::instance()->setUnitSystem(true);
    SegmentDescriptionListViewModel model;
    // Switched back at once: the header below still reads feet, because its unit is fixed when the
    // model is built.
    GlobalConfiguration::instance()->setUnitSystem(false);
    QCOMPARE(model.columnCount(), 5);
    // The favourites column shows a star and names itself in its tool tip.
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
             QStringLiteral("Favourite"));
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Description"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Insulation"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("v/2 [ft/µs]"));
    // The title of the id column is stored under Qt::UserRole, not as display text.
    QCOMPARE(model.headerData(4, Qt::Horizontal, Qt::UserRole).toString(),
             QStringLiteral("SegmentDescriptionTypeId"));

    const SegmentDescription* fallback = Catalogue::cableType();
    const QModelIndex name = model.indexById(fallback->id(), 1);
    QVERIFY(name.isValid());
    // Only the suffix is compared, since the name in front of it comes from the fixture.
    QVERIFY(name.data().toString().endsWith(QStringLiteral(" (Default)")));
    // 75 is the weight of QFont::Bold in Qt 5; the default type stands out in bold.
    QCOMPARE(name.data(Qt::FontRole).value<QFont>().weight(), 75);
    // Column 1 carries the type id under Qt::UserRole, and the type filter depends on it.
    QCOMPARE(name.data(Qt::UserRole).toUuid(), cableTypeId());
    QCOMPARE(model.indexById(fallback->id(), 2).data(DefaultRole).toBool(), true);
    // Column 2 under Qt::UserRole tells joints from cables: false for the cable type here, true
    // for the joint type below.
    QCOMPARE(model.indexById(fallback->id(), 2).data(Qt::UserRole).toBool(), false);
    QCOMPARE(model.indexById(Catalogue::jointType()->id(), 2).data(Qt::UserRole).toBool(), true);
    QCOMPARE(model.indexById(fallback->id(), 4).data(Qt::UserRole).toUuid(), fallback->id());
    QVERIFY(!model.flags(name).testFlag(Qt::ItemIsEditable));
    // Names cannot be edited in place, while the favourites column can be checked.
    QVERIFY(model.flags(model.indexById(fallback->id(), 0)).testFlag(Qt::ItemIsUserCheckable));
}

void TestCableTypeListViewModels::initialFillSkipsRepeatsButNotAdditions()
{
    SegmentDescription* first =
        CableModelFixture::registerCableType(1.2e8, QUuid(), QStringLiteral("Twin"));
    // Same velocity, insulation and name as the first, but an id of its own.
    SegmentDescription* second =
        CableModelFixture::registerCableType(1.2e8, QUuid(), QStringLiteral("Twin"));
    QVERIFY(first && second);
    SegmentDescriptionListViewModel model;
    // The initial fill lists the type registered first and skips its repeat.
    QCOMPARE(rowsNamed(model, QStringLiteral("Twin")), 1);
    QVERIFY(model.indexById(first->id(), 1).isValid());
    QVERIFY(!model.indexById(second->id(), 1).isValid());

    // A later addition is listed even when it repeats a listed one.
    const double velocity = 1.2e8;
    // The velocity goes in by pointer because it is optional; null would make the type follow its
    // insulation.
    const QUuid added =
        model.addSegmentDescription(cableTypeId(), QUuid(), QStringLiteral("Twin"), &velocity);
    QVERIFY(!added.isNull());
    QCOMPARE(rowsNamed(model, QStringLiteral("Twin")), 2);

    // A star follows the favourite flag.
    SegmentDescription* description = model.segmentDescription(added);
    QVERIFY(description);
    // Set on the description and not through the model, so the row has to follow by notification.
    description->setFavorite(true);
    QCOMPARE(model.indexById(added, 0).data(Qt::UserRole).toBool(), true);
    QVERIFY(!model.indexById(added, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
}

void TestCableTypeListViewModels::unnamedTypes()
{
    SegmentDescriptionListViewModel model;
    // Added after the model was built, so it arrives as a later addition, with neither name nor
    // type.
    SegmentDescription* unnamed = cableManager()->addSegmentDescription();
    QVERIFY(unnamed);
    const QModelIndex name = model.indexById(unnamed->id(), 1);
    QVERIFY(name.isValid());
    // The placeholder ends in the number of rows listed before this one. With five rows before,
    // rowCount() is now 6 and the text ends in 5.
    QCOMPARE(name.data().toString(), QStringLiteral("Unkown %1").arg(model.rowCount() - 1));
    // Italics set the placeholder apart from a real name.
    QVERIFY(name.data(Qt::FontRole).value<QFont>().italic());

    // The shown text is never empty, so the empty-names filter keeps it.
    SegmentDescriptionFilterModel proxy;
    proxy.setSourceModel(&model);
    // Needed because the name and favourite filters do not apply at the default type filter. A row
    // without a type passes this one as well.
    proxy.setTypeFilter(SegmentDescriptionFilterModel::CableTypes);
    // The favourites filter is on by default and would hide the new type, which is no favourite.
    proxy.filterFavoritesOnly(false);
    proxy.filterEmptyNames(true);
    QVERIFY(shownIds(proxy).contains(unnamed->id()));
}

void TestCableTypeListViewModels::typeFilters()
{
    SegmentDescriptionListViewModel model;
    SegmentDescriptionFilterModel proxy;
    QAbstractItemModelTester tester(&proxy);
    proxy.setSourceModel(&model);
    proxy.filterFavoritesOnly(false);
    QCOMPARE(proxy.typeFilter(), 1);
    // The default type filter lets every row of the model through.
    QCOMPARE(proxy.rowCount(), model.rowCount());

    proxy.setTypeFilter(SegmentDescriptionFilterModel::NoTypes);
    QCOMPARE(proxy.rowCount(), 0);
    proxy.setTypeFilter(SegmentDescriptionFilterModel::CableTypes);
    // Makes sure that the loop below has rows to check; on an empty proxy it would pass without
    // testing anything.
    QVERIFY(proxy.rowCount() > 0);
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const QUuid type = proxy.index(row, 1).data(Qt::UserRole).toUuid();
        // Rows without a type pass the type filter, so a null id is allowed here beside the wanted
        // one.
        QVERIFY(type.isNull() || type == cableTypeId());
    }
    QVERIFY(shownIds(proxy).contains(Catalogue::cableType()->id()));
    proxy.setTypeFilter(SegmentDescriptionFilterModel::JointTypes);
    QVERIFY(shownIds(proxy).contains(Catalogue::jointType()->id()));
    for (int row = 0; row < proxy.rowCount(); ++row) {
        const QUuid type = proxy.index(row, 1).data(Qt::UserRole).toUuid();
        QVERIFY(type.isNull() || type == jointTypeId());
    }

    // The search matches the description column without regard to case.
    proxy.setTypeFilter(SegmentDescriptionFilterModel::AllTypes);
    // The upper-case name must still find the joint type, while the cable type drops out.
    proxy.setFilterFixedString(Catalogue::jointType()->name().toUpper());
    QVERIFY(shownIds(proxy).contains(Catalogue::jointType()->id()));
    QVERIFY(!shownIds(proxy).contains(Catalogue::cableType()->id()));
}

void TestCableTypeListViewModels::favouritesAndDuplicates()
{
    // Equal text and type, different velocities: both listed by the model.
    SegmentDescription* first =
        CableModelFixture::registerCableType(1.0e8, QUuid(), QStringLiteral("Dup"));
    SegmentDescription* second =
        CableModelFixture::registerCableType(1.1e8, QUuid(), QStringLiteral("Dup"));
    QVERIFY(first && second);
    // Only the first of the two is a favourite, which lets one pair serve both the favourites and
    // the duplicates filter.
    first->setFavorite(true);
    SegmentDescriptionListViewModel model;
    SegmentDescriptionFilterModel proxy;
    QAbstractItemModelTester tester(&proxy);
    proxy.setSourceModel(&model);
    QVERIFY(proxy.isFavoritesOnly());

    // At type filter 1 the flags do not apply.
    const int all = proxy.rowCount();
    // Switching the flag off and on again must leave the number of rows unchanged.
    proxy.filterFavoritesOnly(false);
    QCOMPARE(proxy.rowCount(), all);
    proxy.filterFavoritesOnly(true);
    QCOMPARE(proxy.rowCount(), all);

    // From here on the flags count, so only the favourite of the pair remains.
    proxy.setTypeFilter(SegmentDescriptionFilterModel::CableTypes);
    QVERIFY(shownIds(proxy).contains(first->id()));
    QVERIFY(!shownIds(proxy).contains(second->id()));
    proxy.filterFavoritesOnly(false);
    QVERIFY(shownIds(proxy).contains(second->id()));
    // The proxy compares text and type but not velocity, so it treats as duplicates two rows that
    // the initial fill kept apart. The first one stays.
    proxy.filterDuplicates(true);
    QVERIFY(shownIds(proxy).contains(first->id()));
    QVERIFY(!shownIds(proxy).contains(second->id()));

    // Renaming the first makes the second the first of its text.
    first->setName(QStringLiteral("Dup 2"));
    QVERIFY(shownIds(proxy).contains(first->id()));
    // Whether the second row passes depends on the text of another row. The proxy checks again
    // only the row that changed, so the filter must be run anew to bring the second one back.
    proxy.invalidate();
    QVERIFY(shownIds(proxy).contains(second->id()));
}

void TestCableTypeListViewModels::rowWithoutTypePasses()
{
    SegmentDescriptionListViewModel model;
    SegmentDescription* typeless = cableManager()->addSegmentDescription();
    QVERIFY(typeless);
    // With a name but no type, only the missing type can influence the result.
    typeless->setName(QStringLiteral("No type"));
    SegmentDescriptionFilterModel proxy;
    proxy.setSourceModel(&model);
    proxy.filterFavoritesOnly(false);
    // Announced before the type filter changes, since that call sends the rows through the type
    // check. 256 is Qt::UserRole, the role under which the type id is looked up.
    QTest::ignoreMessage(QtDebugMsg,
                         "[SegmentDescriptionFilterListViewModel]: ItemRoleData invalid 256");
    proxy.setTypeFilter(SegmentDescriptionFilterModel::JointTypes);
    // A row whose type is not known is shown rather than hidden, even when only joints are wanted.
    QVERIFY(shownIds(proxy).contains(typeless->id()));
}

void TestCableTypeListViewModels::editorOperations()
{
    SegmentDescriptionListViewModel model;
    SegmentIsolation* isolation = CableModelFixture::registerIsolation(1.6e8);
    QVERIFY(isolation);
    // Hands the model the insulation registered after it was built, before a type refers to it.
    model.onSegmentIsolationAdded(isolation->id());

    // Without a velocity the new type follows its insulation.
    const QUuid id =
        model.addSegmentDescription(cableTypeId(), isolation->id(), QStringLiteral("Op"), nullptr);
    QVERIFY(!id.isNull());
    SegmentDescription* description = model.segmentDescription(id);
    QVERIFY(description && !description->hasOwnVelocity());
    // Kept as the reference for the velocity taken from the insulation; the steps below leave it
    // and return to it.
    const QString followed = model.indexById(id, 3).data().toString();
    QVERIFY(!followed.isEmpty());
    QCOMPARE(model.indexById(id, 2).data().toString(), isolation->name());

    // Differs from the 1.6e8 of the insulation, so the velocity column has to show another text.
    const double own = 1.0e8;
    // An update keeps the id, so the same row is changed and no new one is added.
    QCOMPARE(model.updateSegmentDescription(id, cableTypeId(), isolation->id(),
                                            QStringLiteral("Op"), &own),
             id);
    QVERIFY(model.indexById(id, 3).data().toString() != followed);
    // Null drops the type's own velocity again, and the row returns to the text of the insulation.
    QCOMPARE(model.updateSegmentDescription(id, cableTypeId(), isolation->id(),
                                            QStringLiteral("Op 2"), nullptr),
             id);
    QCOMPARE(model.indexById(id, 3).data().toString(), followed);
    QCOMPARE(model.indexById(id, 1).data().toString(), QStringLiteral("Op 2"));

    // An insulation change reaches the rows of the types that use it.
    Db::SegmentInsulationEntity renamed;
    // The same id, because the entity replaces the data of this insulation and does not describe
    // another one.
    renamed.setId(isolation->id());
    renamed.setName(QStringLiteral("Renamed insulation"));
    // The velocity stays at 1.6e8, so only the name differs.
    renamed.setVelocity(1.6e8);
    // Changed on the insulation itself, without a call on the model or on the type.
    isolation->setEntity(renamed);
    QCOMPARE(model.indexById(id, 2).data().toString(), QStringLiteral("Renamed insulation"));

    // Unknown type or description: a warning and a null id.
    const QUuid unknown = QUuid::createUuid();
    // A pattern instead of a fixed text, because the message contains a random id.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[SegmentDescriptionListViewModel\\]: SegmentType with id .* not "
                             "registered in CableManager$")));
    QVERIFY(model.addSegmentDescription(unknown, QUuid(), QStringLiteral("X"), nullptr).isNull());
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^\\[SegmentDescriptionListViewModel\\]: Can't update "
                                          "SegmentDescription with id .* because not registered in "
                                          "CableManager!$")));
    QVERIFY(model.updateSegmentDescription(unknown, cableTypeId(), QUuid(), QString(), nullptr)
                .isNull());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                             "^\\[SegmentDescriptionListViewModel\\]: Can't update "
                             "SegmentDescription with id .* because SegmentType with id .* not "
                             "registered in CableManager$")));
    // The description exists this time and only the type is unknown, which leads to a different
    // warning than the case before.
    QVERIFY(model.updateSegmentDescription(id, unknown, QUuid(), QString(), nullptr).isNull());
    // A refused update leaves the row as it was; the empty name passed along was not taken over.
    QCOMPARE(model.indexById(id, 1).data().toString(), QStringLiteral("Op 2"));

    // Removal goes through the cable manager and takes the row with it.
    const int rows = model.rowCount();
    QCOMPARE(model.removeSegmentDescription(id), id);
    QCOMPARE(model.rowCount(), rows - 1);
    QVERIFY(!model.indexById(id, 1).isValid());
}

void TestCableTypeListViewModels::refusesOtherSources()
{
    SegmentDescriptionListViewModel model;
    SegmentDescriptionFilterModel proxy;
    proxy.setSourceModel(&model);
    QStandardItemModel plain;
    QTest::ignoreMessage(QtWarningMsg, "[SegmentDescriptionFilterListViewModel]: SourceModel must "
                                       "be of type SegmentDescriptionListViewModel!");
    proxy.setSourceModel(&plain);
    QCOMPARE(proxy.sourceModel(), &model);
    // The proxy passes the lookup on to its source and returns the very object the catalogue
    // holds.
    QCOMPARE(proxy.segmentDescription(Catalogue::cableType()->id()), Catalogue::cableType());
    proxy.setSourceModel(nullptr);
    QVERIFY(!proxy.sourceModel());
    // Without a source the lookup gives null, even for an id that the manager knows.
    QVERIFY(!proxy.segmentDescription(Catalogue::cableType()->id()));
}

void TestCableTypeListViewModels::insulations()
{
    SegmentIsolationListViewModel model;
    const QList<SegmentIsolation*> catalogue = cableManager()->segmentIsolations();
    // Each insulation of the manager has its row; nothing is left out here as repeated types are.
    QCOMPARE(model.rowCount(), catalogue.size());
    // The first case leaves the unit system at false, so the header reads metres.
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Velocity [m/µs]"));
    // first() needs a list that is not empty.
    const SegmentIsolation* first = catalogue.first();
    QCOMPARE(model.indexById(first->id(), 0).data().toString(), first->name());
    QCOMPARE(model.indexById(first->id(), 0).data(Qt::UserRole).toUuid(), first->id());
    QVERIFY(!model.indexById(first->id(), 1).data().toString().isEmpty());
}

// Fonts and icons in the rows need a GUI application.
QTEST_MAIN(TestCableTypeListViewModels)
#include "tst_cabletypelistviewmodels.moc"
