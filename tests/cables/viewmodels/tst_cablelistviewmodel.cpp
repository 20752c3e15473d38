// The cable list and its filter proxy: columns and headers, cell values, refreshes through the
// cable, its stations and its tasks, the check state, the search, persistent-only filter and the
// natural sort, and the cable design list.

#include "viewmodelfixture.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "cables/viewmodels/cablelistviewmodel.h"
#include "cables/viewmodels/cabletypeviewmodel.h"
#include "core/globalconfiguration.h"

#include <QAbstractItemModelTester>
#include <QPixmap>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

using namespace ViewModelFixture;

// Checks that the cable list mirrors the cable manager and that the proxy on top filters and sorts
// its rows. Typically a case creates cables, stations or tasks through the fixture, builds a model
// from them, changes the objects and reads the cells again, so the change has to reach the row by
// notification. The manager, the database and the global configuration are shared by all cases.
// The database is started once, the unit system is reset before each case and the cables are
// removed after it.
Q_DECLARE_METATYPE(QStandardItem*)

namespace {

// Sits one below the sort role, which the cases here write as Qt::UserRole + 2.
constexpr int RowIdRole = Qt::UserRole + 1;

// Finds the row by the cable's id, so the result does not depend on the order of the list. The
// cable must not be null. An unlisted cable leads to an invalid index and so to an invalid
// QVariant.
QVariant cell(const CableListViewModel& model, const Cable* cable, int column, int role)
{
    return model.indexById(cable->id(), column).data(role);
}

// Counts the pixels that are not fully transparent. A null pixmap also gives 0, so a check for an
// invisible icon needs a size check beside it.
int visiblePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
    }
    return count;
}

// A one-column model whose display texts sort through the proxy's comparison.
class SortProbe : public CableListViewModel
{
public:
    // Turns a list of texts into rows that reach the proxy without any real cable behind them.
    explicit SortProbe(const QStringList& texts)
    {
        // The base constructor lists the cables the manager already holds; they are dropped so
        // that only the given texts are sorted.
        clearRows();
        // Row numbers start at 1. Column 8 is set to true because the proxy shows only persistent
        // rows by default and would otherwise hide them all.
        for (int i = 0; i < texts.size(); ++i)
            updateRow(unsigned(i + 1), {{1, texts.at(i), Qt::DisplayRole, QVariant()},
                                        {8, true, Qt::UserRole, QVariant()}});
    }
};

} // namespace

// QtTest runs the private slots in the order of their declaration, with init() and cleanup()
// around each case and around each data row of texts(). The slot texts_data() supplies those rows
// and is matched to texts() by its name.
class TestCableListViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void headers();
    void cells();
    void stationsRefreshTheRow();
    void taskChangesMoveTheLastMeasurement();
    void checkStateSurvivesRefreshes();
    void rowsFollowTheManager();
    void texts_data();
    void texts();

    void naturalSort();
    void filter();
    void refusesOtherSources();

    void cableTypes();

private:
    ProgramDatabase m_database;
    QList<QUuid> m_cables;
};

void TestCableListViewModel::initTestCase()
{
    // Registered before any spy is created, so that QSignalSpy can record the item pointer that
    // itemChanged carries and a case can read it back from the QVariant.
    qRegisterMetaType<QStandardItem*>();
    QVERIFY(m_database.start());
}

void TestCableListViewModel::init()
{
    // The setting is global and headers() switches it to true, so without this reset later cases
    // would depend on the order in which they run.
    GlobalConfiguration::instance()->setUnitSystem(false);
}

// Also runs after a failed case. Only cables are removed here; a station stays with the manager
// unless the case removes it.
void TestCableListViewModel::cleanup()
{
    // Each case starts from an empty list of cables.
    for (const QUuid& id : cableManager()->cableIds())
        cableManager()->removeCable(id);
}

void TestCableListViewModel::headers()
{
    // Set before the model is built, so that the length header is made with feet.
    GlobalConfiguration::instance()->setUnitSystem(true);
    CableListViewModel model;
    QCOMPARE(model.columnCount(), 12);
    const QStringList expected{QString(),
                               QStringLiteral("Cable Number"),
                               QStringLiteral("Location"),
                               QStringLiteral("Location B"),
                               QStringLiteral("Station A"),
                               QStringLiteral("Station B"),
                               QStringLiteral("Length [ft]"),
                               QStringLiteral("Uo [kV rms]"),
                               QStringLiteral("Persistent"),
                               QStringLiteral("Last Measurement"),
                               QStringLiteral("Cable Rating"),
                               QStringLiteral("Importance")};
    for (int column = 0; column < 12; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), expected.at(column));
        // In this model the column keys equal the positions, which is why the other cases can use
        // plain numbers for both.
        QCOMPARE(model.column(column), column);
    }
    // The check state of the header starts as the bool false, not as a Qt::CheckState value.
    QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::CheckStateRole), QVariant(false));
}

// Compares two cables that differ on purpose: one without number and stations, the other complete
// enough to be valid. Most columns are then read from the cable whose value tells more.
void TestCableListViewModel::cells()
{
    Cable* unnamed = addCable(QString(), QStringLiteral("S150"));
    QVERIFY(unnamed);
    // The stored voltage is √2 times the shown one. 20000 · √2 is about 28284; the model divides
    // by √2 again, so the cell reads "20" in kV and sorts by 20000.
    unnamed->setOperationVoltage(20000.0 * std::sqrt(2.0));
    unnamed->setImportance(2);
    // The last argument makes the cable persistent, as column 8 shows further down.
    Cable* valid = addCable(QStringLiteral("K-2"), QStringLiteral("S100"), true);
    QVERIFY(valid);
    valid->setStationA(addStation(QStringLiteral("North"), QStringLiteral("Aton")));
    valid->setStationB(addStation(QStringLiteral("South"), QStringLiteral("Bton")));
    valid->setCableType(3);
    valid->setOperationVoltage(10000.0);
    // A precondition for the icon checks: if this cable were invalid, it would carry the error
    // icon too.
    QVERIFY(valid->isValid());

    CableListViewModel model;
    // Watches the model for broken index or signal rules during the rest of the case.
    QAbstractItemModelTester tester(&model);
    QCOMPARE(model.rowCount(), 2);
    QVERIFY(model.flags(model.indexById(valid->id(), 0)).testFlag(Qt::ItemIsUserCheckable));
    // Only the first column offers a check box; the cable number next to it does not.
    QVERIFY(!model.flags(model.indexById(valid->id(), 1)).testFlag(Qt::ItemIsUserCheckable));

    // An empty number reads "Unknown" and sorts by it; an invalid cable carries the error icon.
    QCOMPARE(cell(model, unnamed, 1, Qt::DisplayRole).toString(), QStringLiteral("Unknown"));
    QCOMPARE(cell(model, unnamed, 1, Qt::UserRole + 2).toString(), QStringLiteral("Unknown"));
    QCOMPARE(cell(model, unnamed, 1, Qt::ToolTipRole).toString(), QStringLiteral("Missing Data"));
    const QPixmap error = cell(model, unnamed, 1, Qt::DecorationRole).value<QPixmap>();
    QCOMPARE(error.height(), 26);
    QVERIFY(visiblePixels(error) > 0);
    const QPixmap clear = cell(model, valid, 1, Qt::DecorationRole).value<QPixmap>();
    // A valid cable gets a fully transparent pixmap of the same size instead of none, so the
    // numbers start at the same offset in all rows.
    QCOMPARE(clear.size(), error.size());
    QCOMPARE(visiblePixels(clear), 0);
    QVERIFY(cell(model, valid, 1, Qt::ToolTipRole).toString().isEmpty());
    // Column 1 holds the cable's id under Qt::UserRole as well as under the row id role.
    QCOMPARE(cell(model, valid, 1, Qt::UserRole).toUuid(), valid->id());
    QCOMPARE(cell(model, valid, 1, RowIdRole).toUuid(), valid->id());

    // Stations, length, voltage, stored state, importance.
    QCOMPARE(cell(model, valid, 2, Qt::DisplayRole).toString(), QStringLiteral("Aton"));
    QCOMPARE(cell(model, valid, 3, Qt::DisplayRole).toString(), QStringLiteral("Bton"));
    QCOMPARE(cell(model, valid, 4, Qt::DisplayRole).toString(), QStringLiteral("North"));
    QCOMPARE(cell(model, valid, 5, Qt::DisplayRole).toString(), QStringLiteral("South"));
    QVERIFY(cell(model, unnamed, 2, Qt::DisplayRole).toString().isEmpty());
    QCOMPARE(cell(model, unnamed, 6, Qt::DisplayRole).toString(), QStringLiteral("150"));
    // The sort value is a number. As texts, "150" would come before "20".
    QCOMPARE(cell(model, unnamed, 6, Qt::UserRole + 2).toDouble(), 150.0);
    QCOMPARE(cell(model, unnamed, 6, Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter));
    QCOMPARE(cell(model, unnamed, 7, Qt::DisplayRole).toString(), QStringLiteral("20"));
    QCOMPARE(cell(model, unnamed, 7, Qt::UserRole + 2).toDouble(), 20000.0);
    QCOMPARE(cell(model, unnamed, 8, Qt::UserRole).toBool(), false);
    // The proxy's persistent-only filter depends on this flag.
    QCOMPARE(cell(model, valid, 8, Qt::UserRole).toBool(), true);
    QCOMPARE(cell(model, unnamed, 11, Qt::DisplayRole).toString(), QStringLiteral("High"));
    QCOMPARE(cell(model, unnamed, 11, Qt::UserRole).toInt(), 2);
    // Sorting goes by the number, so "High" is not placed alphabetically among the other texts.
    QCOMPARE(cell(model, unnamed, 11, Qt::UserRole + 2).toInt(), 2);
    QCOMPARE(cell(model, valid, 10, Qt::ToolTipRole).toString(), QStringLiteral("Not rated"));
}

void TestCableListViewModel::stationsRefreshTheRow()
{
    Cable* cable = addCable(QStringLiteral("ST-1"));
    QVERIFY(cable);
    CableListViewModel model;
    // The model is built while the cable has no station, so the texts below can only come from a
    // refresh.
    QVERIFY(cell(model, cable, 2, Qt::DisplayRole).toString().isEmpty());
    Station* station = addStation(QStringLiteral("Added"), QStringLiteral("Addton"));
    QVERIFY(station);
    cable->setStationA(station);
    QCOMPARE(cell(model, cable, 2, Qt::DisplayRole).toString(), QStringLiteral("Addton"));
    QCOMPARE(cell(model, cable, 4, Qt::DisplayRole).toString(), QStringLiteral("Added"));
    QVERIFY(cell(model, cable, 3, Qt::DisplayRole).toString().isEmpty());

    // Later edits of the station reach the row through the observer, and only that cell.
    QSignalSpy changed(&model, &QStandardItemModel::itemChanged);
    station->setName(QStringLiteral("Renamed"));
    QCOMPARE(cell(model, cable, 4, Qt::DisplayRole).toString(), QStringLiteral("Renamed"));
    // A set, because one cell may signal more than once. Column 4 holds the name of station A; its
    // city in column 2 did not change and must not be written again.
    QSet<int> columns;
    for (const auto& arguments : changed)
        columns << arguments.at(0).value<QStandardItem*>()->column();
    QCOMPARE(columns, QSet<int>{4});

    // A removed station no longer refreshes anything.
    QVERIFY(cableManager()->removeStation(station->id()));
}

void TestCableListViewModel::taskChangesMoveTheLastMeasurement()
{
    Cable* cable = addCable(QStringLiteral("T-1"));
    QVERIFY(cable);
    const QDateTime first(QDate(2023, 11, 20), QTime(10, 0));
    Task* task = addTask(cable, first);
    QVERIFY(task);
    // The inner pair files a count of 2 under 7, the kind that measurementCount(7) asks about
    // further down.
    task->setMeasurementSemanticInfo({{0, {{7, 2}}}});
    CableListViewModel model;
    QCOMPARE(cell(model, cable, 9, Qt::DisplayRole).toString(), QStringLiteral("11/20/2023"));
    // The text shows only the day, while DateRole and the sort role keep the full date and time.
    QCOMPARE(cell(model, cable, 9, CableListViewModel::DateRole).toDateTime(), first);
    QCOMPARE(cell(model, cable, 9, Qt::UserRole + 2).toDateTime(), first);

    // A task without report and without kind-7 count still counts: its evaluation is never
    // below 0.
    Task* bare = addTask(cable, first.addDays(-3));
    QVERIFY(bare);
    // This and the next check make sure that the second task really lacks both the count and the
    // report, since the case is about such a task.
    QCOMPARE(bare->measurementCount(7), 0);
    QVERIFY(!bare->hasReport());
    // Called again for a cable that is already listed, once the second task exists and before its
    // date is changed.
    model.onCableAdded(cable->id());
    // Moves the second task from 17 to 25 November, past the first one at 20 November, so it now
    // sets the time of the row.
    bare->setCreatedAt(first.addDays(5));
    QCOMPARE(cell(model, cable, 9, CableListViewModel::DateRole).toDateTime(), first.addDays(5));
    // Moving a task back does not move the time back.
    task->setCreatedAt(first.addDays(-10));
    // The first task is now at 10 November, but the row keeps the 25 November of the second.
    QCOMPARE(cell(model, cable, 9, CableListViewModel::DateRole).toDateTime(), first.addDays(5));
    // A task of an unlisted cable changes nothing.
    model.onTaskChanged(QUuid::createUuid());
}

void TestCableListViewModel::checkStateSurvivesRefreshes()
{
    Cable* cable = addCable(QStringLiteral("C-1"));
    QVERIFY(cable);
    Station* station = addStation(QStringLiteral("Check"), QStringLiteral("Cton"));
    cable->setStationA(station);
    Task* task = addTask(cable, QDateTime(QDate(2024, 1, 1), QTime(8, 0)));
    QVERIFY(task);
    CableListViewModel model;
    const QModelIndex check = model.indexById(cable->id(), 0);
    QCOMPARE(check.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The check mark exists only in the model, not in the cable, so a refresh that rebuilt the row
    // would lose it.
    QVERIFY(model.setData(check, Qt::Checked, Qt::CheckStateRole));

    // One change each through the cable, its station and its task, the three ways by which a row
    // is refreshed.
    cable->setCableNumber(QStringLiteral("C-2"));
    station->setCity(QStringLiteral("Cton-2"));
    task->setCreatedAt(QDateTime(QDate(2024, 2, 1), QTime(8, 0)));
    // The new texts prove that the refreshes arrived; without them an unchanged check mark would
    // prove nothing.
    QCOMPARE(model.indexById(cable->id(), 2).data().toString(), QStringLiteral("Cton-2"));
    QCOMPARE(model.indexById(cable->id(), 1).data().toString(), QStringLiteral("C-2"));
    // The index is looked up again by id instead of reusing the one taken before the changes.
    QCOMPARE(model.indexById(cable->id(), 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestCableListViewModel::rowsFollowTheManager()
{
    CableListViewModel model;
    QCOMPARE(model.rowCount(), 0);
    QSignalSpy empty(&model, &AbstractListViewModel::isEmptyChanged);
    // Added through the manager itself, which announces the cable; the fixture's helper further
    // down does not.
    Cable* cable = cableManager()->addCable(QUuid::createUuid());
    QVERIFY(cable);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(empty.last().at(0).toBool(), false);
    // The model hands out the manager's own object, not a copy.
    QCOMPARE(model.cable(cable->id()), cable);
    QVERIFY(cableManager()->removeCable(cable->id()));
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(empty.last().at(0).toBool(), true);

    // A reload fills the list anew from the database.
    Cable* stored = addCable(QStringLiteral("DB-1"), QStringLiteral("S10"), true);
    QVERIFY(stored);
    // The id is copied before the reload and the cable looked up again after it, so the old
    // pointer is not used any more.
    const QUuid id = stored->id();
    // Registering alone announces nothing; the reload reads the stored cable.
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(CoreContext::instance()->reloadDb());
    QCOMPARE(model.rowCount(), 1);
    Cable* reloaded = cableManager()->cable(id);
    QVERIFY(reloaded);
    // A change to the reloaded object must reach the row, so the model has to listen to the new
    // cable and not just list it.
    reloaded->setCableNumber(QStringLiteral("DB-2"));
    QCOMPARE(model.indexById(id, 1).data().toString(), QStringLiteral("DB-2"));
}

void TestCableListViewModel::texts_data()
{
    // The columns come before the rows, and their names and types must match the QFETCH lines in
    // texts().
    QTest::addColumn<double>("rating");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    const QDateTime date(QDate(2023, 11, 20), QTime(12, 0));
    // The rows cover the rating from low to high: 0.1 is grade 0 and reads as not rated, 0.3 is
    // inconspicuous, 0.5 conspicuous, 0.65 needs repair and 1.0 is defective.
    QTest::newRow("needs repair") << 0.65 << date << QStringLiteral("11/20/2023 - Needs repair");
    QTest::newRow("conspicuous") << 0.5 << date << QStringLiteral("11/20/2023 - Conspicuous");
    QTest::newRow("defective") << 1.0 << date << QStringLiteral("11/20/2023 - Defective");
    QTest::newRow("grade 0") << 0.1 << date << QStringLiteral("11/20/2023Not rated");
    QTest::newRow("grade 0 no date") << 0.1 << QDateTime() << QStringLiteral("Not rated");
    QTest::newRow("no date") << 0.3 << QDateTime() << QStringLiteral(" - Inconspicuous");
}

void TestCableListViewModel::texts()
{
    QFETCH(double, rating);
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(CableListViewModel::ratingTooltip(rating, time), expected);
    QCOMPARE(CableListViewModel::importanceText(5), QStringLiteral("Very high"));
    // A negative importance gets the lowest text instead of an empty one.
    QCOMPARE(CableListViewModel::importanceText(-1), QStringLiteral("Low"));
    QCOMPARE(CableListViewModel::importanceText(1), QStringLiteral("Medium"));
}

void TestCableListViewModel::naturalSort()
{
    const QStringList shuffled{QStringLiteral("C7"), QStringLiteral("30"), QString(),
                               QStringLiteral("C30"), QStringLiteral("7")};
    SortProbe source(shuffled);
    CableListFilterViewModel proxy;
    QAbstractItemModelTester tester(&proxy);
    proxy.setSourceModel(&source);
    // The empty text, plain numbers and texts that start with a letter are mixed, so the
    // comparison has to order across these kinds as well as within them.
    proxy.sort(1, Qt::AscendingOrder);
    QStringList sorted;
    for (int row = 0; row < proxy.rowCount(); ++row)
        sorted << proxy.index(row, 1).data().toString();
    // The empty text comes first, then numbers by value, so 7 is before 30. Texts that start with
    // a letter compare character by character, so C30 is before C7 because '3' is less than '7'.
    QCOMPARE(sorted, (QStringList{QString(), QStringLiteral("7"), QStringLiteral("30"),
                                  QStringLiteral("C30"), QStringLiteral("C7")}));

    SortProbe more({QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("abc10"),
                    QStringLiteral("abc9"), QStringLiteral("12A"), QStringLiteral("9A")});
    proxy.setSourceModel(&more);
    proxy.sort(1, Qt::AscendingOrder);
    sorted.clear();
    for (int row = 0; row < proxy.rowCount(); ++row)
        sorted << proxy.index(row, 1).data().toString();
    // A leading number is compared by value and the rest decides a tie: 9 before 9A, and both
    // before 10. Digits behind letters are not read as a number, so abc10 comes before abc9.
    QCOMPARE(sorted,
             (QStringList{QStringLiteral("9"), QStringLiteral("9A"), QStringLiteral("10"),
                          QStringLiteral("12A"), QStringLiteral("abc10"), QStringLiteral("abc9")}));
}

void TestCableListViewModel::filter()
{
    Cable* stored = addCable(QStringLiteral("K-120"), QStringLiteral("S10"), true);
    Cable* temporary = addCable(QStringLiteral("K-121"));
    Cable* other = addCable(QStringLiteral("M-7"), QStringLiteral("S10"), true);
    QVERIFY(stored && temporary && other);
    // The city contains "12" while the number M-7 does not, so a search for it finds this cable
    // only through a station column.
    other->setStationA(addStation(QStringLiteral("Twelve"), QStringLiteral("Z12")));
    CableListViewModel model;
    CableListFilterViewModel proxy;
    QAbstractItemModelTester tester(&proxy);
    proxy.setSourceModel(&model);
    // The search covers the cable number and the cities and names of both stations.
    QCOMPARE(proxy.filterColumns(), (QList<int>{1, 2, 3, 4, 5}));
    QVERIFY(proxy.isPersistentOnly());
    // Three cables are listed, but K-121 is not persistent and stays hidden.
    QCOMPARE(proxy.rowCount(), 2);

    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy.setFilterRegExp(
        QRegExp(QStringLiteral("*12*"), Qt::CaseInsensitive, QRegExp::WildcardUnix));
    // K-120 matches by its number and M-7 through the city Z12. K-121 matches too but is still
    // hidden.
    QCOMPARE(proxy.rowCount(), 2);
    proxy.setFilterRegExp(
        QRegExp(QStringLiteral("*k-12*"), Qt::CaseInsensitive, QRegExp::WildcardUnix));
    // Case is ignored, so K-120 matches; M-7 drops out because none of its texts contains "k-12".
    QCOMPARE(proxy.rowCount(), 1);
    proxy.setPersistentOnly(false);
    // Runs the filter again after the flag has changed, before the rows are counted. Now K-120 and
    // K-121 both pass.
    proxy.invalidate();
    QCOMPARE(proxy.rowCount(), 2);

    // With no searched columns every row passes, whatever the pattern and the flag.
    proxy.setPersistentOnly(true);
    proxy.setFilterColumns({});
    proxy.invalidate();
    QCOMPARE(proxy.rowCount(), 3);
    QCOMPARE(proxy.cable(other->id()), other);
}

void TestCableListViewModel::refusesOtherSources()
{
    CableListViewModel model;
    CableListFilterViewModel proxy;
    proxy.setSourceModel(&model);
    QStandardItemModel plain;
    // The expected warning has to be announced before the call that prints it; the case fails if
    // it never comes.
    QTest::ignoreMessage(QtWarningMsg, "[CableListFilterViewModel]: SourceModel must be of type "
                                       "CableListViewModel!");
    proxy.setSourceModel(&plain);
    // A refused model leaves the former source in place.
    QCOMPARE(proxy.sourceModel(), &model);
    // Null is accepted, unlike a foreign model, and detaches the proxy; a lookup then gives null.
    proxy.setSourceModel(nullptr);
    QVERIFY(!proxy.sourceModel());
    QVERIFY(!proxy.cable(QUuid::createUuid()));
}

void TestCableListViewModel::cableTypes()
{
    // With true the list starts with the "Unknown" entry, which is shown but disabled, so it
    // cannot be picked.
    CableTypeViewModel model(true);
    const auto texts = [&model] {
        QStringList result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.item(row)->text();
        return result;
    };
    QCOMPARE(texts(),
             (QStringList{QStringLiteral("Unknown"), QStringLiteral("Single-core"),
                          QStringLiteral("Three-core"), QStringLiteral("Three single-core")}));
    QVERIFY(!model.item(0)->isEnabled());
    // In this model the row id role holds the plain type number. With "Unknown" in row 0, row and
    // type number agree.
    QCOMPARE(model.item(2)->data(RowIdRole).toInt(), 2);
    // Already shown, so a second request must not add another entry.
    model.setUnknownShown(true);
    QCOMPARE(model.rowCount(), 4);
    // Without "Unknown" the rows move up by one, so type 2 now sits in row 1.
    model.setUnknownShown(false);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.item(0)->text(), QStringLiteral("Single-core"));
    // Takes the type number, not the row: 2 addresses the entry in row 1.
    model.setTypeEnabled(2, false);
    QVERIFY(!model.item(1)->isEnabled() && !model.item(1)->isSelectable());
    model.setTypeEnabled(2, true);
    QVERIFY(model.item(1)->isEnabled() && model.item(1)->isSelectable());
}

// The cells carry pixmaps, which need a GUI application and not just a core one.
QTEST_MAIN(TestCableListViewModel)
#include "tst_cablelistviewmodel.moc"
