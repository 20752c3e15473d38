// The cable list driven through its widgets on fixture cables: the delayed search, the check
// boxes with select-all, details requests, hidden columns, sorting and the database reload.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QtTest>

#include <algorithm>

namespace {

// Finds the table by object name, so a renamed "cableView" makes this return null, and the helpers
// below dereference the result without a check.
TableView* view(CableListWidget& list)
{
    return list.findChild<TableView*>(QStringLiteral("cableView"));
}

// Rows are positions in the view's own model, so the same number means another cable once the list
// is sorted or filtered. The id is read from column 1 under Qt::UserRole + 1; a row out of range
// gives a null id.
QUuid idOfRow(CableListWidget& list, int row)
{
    QAbstractItemModel* model = view(list)->model();
    return model->index(row, 1).data(Qt::UserRole + 1).toUuid();
}

// An index without data converts to 0, which is Qt::Unchecked, so a row that does not exist also
// reads as unchecked.
int checkState(CableListWidget& list, int row)
{
    return view(list)->model()->index(row, 0).data(Qt::CheckStateRole).toInt();
}

// visualRect() answers in viewport coordinates, so the click goes to the viewport and not to the
// table. Column 0 must be shown first: a hidden column has no cell to hit.
void clickCheckBox(CableListWidget& list, int row)
{
    TableView* table = view(list);
    const QRect cell = table->visualRect(table->model()->index(row, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

// Takes the first argument of each recorded signal, in the order of emission. Comparing the result
// with a one-element list therefore checks both the cable and that the signal came exactly once.
QList<QUuid> ids(const QSignalSpy& spy)
{
    QList<QUuid> result;
    for (const QList<QVariant>& call : spy)
        result.append(call.at(0).toUuid());
    return result;
}

} // namespace

// Qt Test runs the slots in the order declared here. Each test builds its own list, but the
// fixture cables and the global configuration are shared, so a setting left changed reaches the
// tests after it.
class TestCableListWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchWaitsForTheLastKey();
    void singleCheckUnchecksTheOthers();
    void selectAllFollowsTheChecks();
    void doubleClickWithoutDetailsButton();
    void evaluationColumnsStayHidden();
    void hiddenLocationBIsSearched();
    void savedCheckColumnOpensUnsorted();
    void reloadKeepsTheCableAndClearsTheFilter();

private:
    // In fixture order, Alpha-1 at 0 up to Delta-5 at 4. This is not tied to the row order of a
    // list, so tests compare ids.
    QList<Cable*> m_cables;
};

void TestCableListWidget::initTestCase()
{
    // The tests rely on these numbers: five rows in an unfiltered list, and two whose number
    // starts with "Alpha".
    const QStringList numbers{"Alpha-1", "Alpha-2", "Bravo-3", "Charlie-4", "Delta-5"};
    for (const QString& number : numbers) {
        GuiTest::CableSpec spec;
        spec.number = number;
        spec.stationBName = QStringLiteral("Yard ") + number;
        Cable* cable = GuiTest::buildCable(spec);
        QVERIFY(cable);
        m_cables.append(cable);
    }
    // One city of its own at station B, shown only in the hidden "Location B" column.
    Station* stationB = m_cables.at(3)->stationB();
    QVERIFY(stationB);
    stationB->setCity(QStringLiteral("Zanzibar"));
    QVERIFY(CoreContext::instance()->cableManager()->saveStation(stationB));
}

void TestCableListWidget::searchWaitsForTheLastKey()
{
    CableListWidget list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QAbstractItemModel* model = view(list)->model();
    QCOMPARE(model->rowCount(), 5);
    auto* search = list.findChild<LineEdit*>(QStringLiteral("searchEdit"));
    QSignalSpy filtered(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(model, &QAbstractItemModel::rowsRemoved);
    QElapsedTimer clock;
    clock.start();
    qint64 longestGap = 0;
    qint64 lastKey = 0;
    for (const char key : {'a', 'l', 'p'}) {
        // Read before the key is sent, so the time measured from lastKey includes the handling of
        // the key itself.
        const qint64 now = clock.elapsed();
        if (lastKey > 0)
            longestGap = std::max(longestGap, now - lastKey);
        QTest::keyClick(search, key);
        lastKey = now;
        // qWait() runs the event loop, so a search that became due during the pause would really
        // happen and show in the row count.
        QTest::qWait(150);
    }
    // The typing must stay within the search delay for "nothing filtered yet" to hold.
    if (longestGap >= 450)
        QSKIP("The machine stalled between two key presses");
    // Nothing is filtered while the operator types.
    if (clock.elapsed() - lastKey < 450)
        QCOMPARE(model->rowCount(), 5);
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 2, 3000);
    // Half a second after the last key; the delay is a coarse timer, which may end up to 5 %
    // early.
    QVERIFY2(clock.elapsed() - lastKey >= 475,
             qPrintable(QString::number(clock.elapsed() - lastKey)));
    // The whole text was searched once: "alp" matches both Alpha cables and nothing else.
    auto* proxy = qobject_cast<QSortFilterProxyModel*>(model);
    QCOMPARE(proxy->filterRegExp().pattern(), QStringLiteral("alp"));
    // Waits longer than one more search delay, so that a late second search would still be caught
    // by the row count.
    QTest::qWait(600);
    QCOMPARE(model->rowCount(), 2);
}

void TestCableListWidget::singleCheckUnchecksTheOthers()
{
    CableListWidget list;
    list.setColumnsVisible({0}, true);
    list.setMultipleCheckAllowed(false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy checked(&list, &CableListWidget::cableChecked);
    QSignalSpy unchecked(&list, &CableListWidget::cableUnchecked);
    QSignalSpy selection(&list, &CableListWidget::cableSelectionChanged);
    clickCheckBox(list, 2);
    QCOMPARE(checkState(list, 2), int(Qt::Checked));
    // Each of the other four rows is reported, although none of them had been checked in this
    // test.
    QCOMPARE(unchecked.count(), 4);
    QVERIFY(!ids(unchecked).contains(idOfRow(list, 2)));
    QCOMPARE(ids(checked), QList<QUuid>{idOfRow(list, 2)});
    QCOMPARE(ids(selection), QList<QUuid>{idOfRow(list, 2)});
    QCOMPARE(list.currentCableId(), idOfRow(list, 2));
    for (int row : {0, 1, 3, 4})
        QCOMPARE(checkState(list, row), int(Qt::Unchecked));
}

void TestCableListWidget::selectAllFollowsTheChecks()
{
    CableListWidget list;
    list.setColumnsVisible({0}, true);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* header = qobject_cast<SelectAllHeaderView*>(view(list)->horizontalHeader());
    QVERIFY(header);
    // Four of the five rows are checked, one short of what switches the header on.
    for (int row = 0; row < 4; ++row)
        clickCheckBox(list, row);
    QVERIFY(!header->selectAll());
    // Attached only now, so the four checks above are not in the count.
    QSignalSpy checked(&list, &CableListWidget::cableChecked);
    clickCheckBox(list, 4);
    QVERIFY(header->selectAll());
    // The last box and then every row again through select-all.
    QCOMPARE(checked.count(), 1 + 5);

    // Unchecking one row of a full list leaves the header as it is.
    clickCheckBox(list, 1);
    QVERIFY(header->selectAll());

    QSignalSpy unchecked(&list, &CableListWidget::cableUnchecked);
    list.setSelectAllVisible(false);
    // Five signals although only four rows were still checked: row 1 was unchecked above and is
    // reported again.
    QCOMPARE(unchecked.count(), 5);
    for (int row = 0; row < 5; ++row)
        QCOMPARE(checkState(list, row), int(Qt::Unchecked));
}

void TestCableListWidget::doubleClickWithoutDetailsButton()
{
    CableListWidget list;
    list.setDetailsButtonVisible(false);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy doubleClicked(&list, &CableListWidget::cableDoubleClicked);
    QSignalSpy confirmed(&list, &CableListWidget::cableSelectionConfirmed);
    TableView* table = view(list);
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(ids(doubleClicked), QList<QUuid>{idOfRow(list, 1)});
    // No dialog was run: nothing modal is open and nothing was confirmed.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(confirmed.count(), 0);
}

void TestCableListWidget::evaluationColumnsStayHidden()
{
    GlobalConfiguration::instance()->setEvaluationEnabled(false);
    CableListWidget list;
    list.setColumnsVisible({10, 11, 2}, true);
    // Switched back before the checks, because a failing QVERIFY leaves the function at once and
    // would pass the disabled state on to later tests. The columns must stay hidden even after
    // this.
    GlobalConfiguration::instance()->setEvaluationEnabled(true);
    QVERIFY(view(list)->isColumnHidden(10));
    QVERIFY(view(list)->isColumnHidden(11));
    QVERIFY(!view(list)->isColumnHidden(2));
}

void TestCableListWidget::hiddenLocationBIsSearched()
{
    const QString city = QStringLiteral("Zanzibar");
    CableListWidget list;
    QVERIFY(view(list)->isColumnHidden(3));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTest::keyClicks(list.findChild<LineEdit*>(QStringLiteral("searchEdit")), city);
    QTRY_COMPARE_WITH_TIMEOUT(view(list)->model()->rowCount(), 1, 3000);
    // Nothing was clicked: the only row left by the search becomes the current cable.
    QCOMPARE(list.currentCableId(), m_cables.at(3)->id());
}

void TestCableListWidget::savedCheckColumnOpensUnsorted()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Must be set before the list is constructed, since the test expects the saved column to be in
    // effect as soon as the list exists.
    configuration->setValue(QStringLiteral("CableListWidget/SortingColumn"), 0);
    CableListWidget list;
    QVERIFY(!view(list)->isSortingEnabled());
    // Opening the list must not overwrite the saved column.
    QCOMPARE(configuration->value(QStringLiteral("CableListWidget/SortingColumn")).toInt(), 0);
    configuration->setValue(QStringLiteral("CableListWidget/SortingColumn"), 1);
    CableListWidget sorted;
    QVERIFY(view(sorted)->isSortingEnabled());
    QCOMPARE(view(sorted)->horizontalHeader()->sortIndicatorSection(), 1);
}

void TestCableListWidget::reloadKeepsTheCableAndClearsTheFilter()
{
    CableListWidget list;
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    auto* search = list.findChild<LineEdit*>(QStringLiteral("searchEdit"));
    QTest::keyClicks(search, QStringLiteral("Alpha"));
    QTRY_COMPARE_WITH_TIMEOUT(view(list)->model()->rowCount(), 2, 3000);
    TableView* table = view(list);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 1)).center());
    const QUuid chosen = list.currentCableId();
    QVERIFY(!chosen.isNull());

    // Attached before the click so that the signal cannot be missed.
    QSignalSpy reloaded(CoreContext::instance(), &CoreContext::databaseReloaded);
    QTest::mouseClick(list.findChild<PushButton*>(QStringLiteral("reloadButton")), Qt::LeftButton);
    QVERIFY(!list.findChild<PushButton*>(QStringLiteral("reloadButton"))->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(reloaded.count(), 1, 30000);
    // Retried, since the button may be enabled only after the signal has been delivered.
    QTRY_VERIFY(list.findChild<PushButton*>(QStringLiteral("reloadButton"))->isEnabled());
    // The text stays in the field while the filter is dropped: "Alpha" is still shown, yet all
    // five rows are back.
    QCOMPARE(search->text(), QStringLiteral("Alpha"));
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(list.currentCableId(), chosen);
}

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    // QApplication keeps referring to the argc and argv it is given, so the environment is
    // declared first and outlives it.
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start())
        return 1;
    int result = 0;
    {
        // The inner block destroys the test object before the environment is stopped.
        TestCableListWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    // A failed stop turns even a passing run into exit code 1.
    return environment.stop() ? result : 1;
}

#include "tst_cablelistwidget.moc"
