// The export wizard driven as the operator drives it: cables and tasks checked in its tables,
// the size of what is chosen with its two marks, the target folder chosen through the program
// format's own panel, and the run through the built plugin to its "Finished" or "Failed".

#include "exchangewizardfixture.h"
#include "filedialoganswer.h"

#include "cables/cablemanager.h"
#include "core/unitconverter.h"
#include "exchange/dataexportsession.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/dataexportconclusionpage.h"
#include "ui/exchange/dataexportconfigurationpage.h"
#include "ui/exchange/dataexportwizard.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/selectallheaderview.h"
#include "ui/kit/tableview.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>

using namespace ExchangeTest;

namespace {

// The role under which both tables hand out their row ids: column 1 of the cable table and column
// 2 of the task table are read with it. With a role the models do not fill, toUuid() yields a null
// id and no lookup below finds its row.
constexpr int RowIdRole = Qt::UserRole + 1;
// Upper limit in milliseconds for the result line of a run; the waits end as soon as the line is
// there.
constexpr int ExportEndMs = 60000;

// Plain pointers to what makeScene() built. The struct deletes nothing, and one instance is shared
// by the test functions, so a test that alters a cable or task has to put it back.
struct Scene
{
    Cable* cableA = nullptr;
    Cable* cableB = nullptr;
    QList<Task*> tasksA;
    Task* taskB = nullptr;
};

// Two cables, the first with two tasks, the second with one.
Scene makeScene()
{
    Scene scene;
    GuiTest::CableSpec a;
    // The time in milliseconds makes the number differ from run to run, so the tests compare with
    // cableNumber() and not with a literal.
    a.number = QStringLiteral("EXP-A-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    scene.cableA = GuiTest::buildCable(a);
    GuiTest::CableSpec b;
    b.number = QStringLiteral("EXP-B-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    b.stationAName = QStringLiteral("Mill Lane");
    scene.cableB = GuiTest::buildCable(b);
    // Tasks need their cable. If one was not built, the scene goes back with an empty task list
    // and a null taskB, which initTestCase() turns into a failure.
    if (!scene.cableA || !scene.cableB)
        return scene;
    // The order matters to the tests: index 0 is Tess Ward, whose name the export log is compared
    // with, and index 1 is Abel Quist, whose explicit time makes his task the newer one and so the
    // first row of the table.
    scene.tasksA << storedTask(scene.cableA, QStringLiteral("Tess Ward"))
                 << storedTask(scene.cableA, QStringLiteral("Abel Quist"),
                               QDateTime(QDate(2026, 3, 15), QTime(11, 0)));
    scene.taskB = storedTask(scene.cableB, QStringLiteral("Nora Finch"));
    return scene;
}

DataExportConfigurationPage* configPage(DataExportWizard& wizard)
{
    return wizard.configurationPage();
}

CableListWidget* cableList(DataExportWizard& wizard)
{
    // Found by object name, as are the other widgets in these tests: renaming the widget in the
    // page breaks the lookup, not the build.
    return named<CableListWidget>(configPage(wizard), "cableSelectionView");
}

TableView* taskView(DataExportWizard& wizard)
{
    return named<TableView>(configPage(wizard), "taskSelectionView");
}

// The status label once the sizes of the chosen tasks are counted (they may take some passes
// of the event loop).
QString statusText(DataExportWizard& wizard)
{
    DataExportConfigurationPage* page = configPage(wizard);
    // On timeout a text comes back that equals no expected status, so the caller's comparison
    // fails and shows the reason.
    if (!QTest::qWaitFor([page] { return !page->isSizing(); }, 60000))
        return QStringLiteral("<still counting sizes>");
    return named<Label>(page, "statusLabel")->text();
}

// Rows of the task table by task id.
QList<QUuid> shownTasks(TableView* view)
{
    QList<QUuid> ids;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        ids << view->model()->index(row, 2).data(RowIdRole).toUuid();
    return ids;
}

// Looks the row up by the id in column 2 and reads the mark from column 0. A task without a row
// gives PartiallyChecked, which the tests never expect, so a missing row fails a comparison with
// Checked as well as one with Unchecked.
Qt::CheckState shownCheck(TableView* view, const QUuid& taskId)
{
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, 2).data(RowIdRole).toUuid() == taskId)
            return Qt::CheckState(view->model()->index(row, 0).data(Qt::CheckStateRole).toInt());
    }
    return Qt::PartiallyChecked;
}

// Scrolls first, because visualRect() is relative to the viewport and a cell out of view would put
// the click outside it. The click goes to the viewport, since that is the widget of an item view
// that receives the mouse.
void clickCell(QAbstractItemView* view, const QModelIndex& cell)
{
    view->scrollTo(cell);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(cell).center());
}

// Clicks the check cell of the task's row as a user would, leaving the model to react. False means
// that no row carries the id and nothing was clicked, so callers wrap it in QVERIFY.
bool clickTaskCheck(TableView* view, const QUuid& taskId)
{
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->model()->index(row, 2).data(RowIdRole).toUuid() == taskId) {
            clickCell(view, view->model()->index(row, 0));
            return true;
        }
    }
    return false;
}

// Maps a cable id to a cell in its current row. The row is looked up anew on each call, so the
// result stays right when the list is sorted or refilled between calls. An unknown id gives an
// invalid index.
QModelIndex cableCell(CableListWidget* list, const QUuid& cableId, int column)
{
    QAbstractItemModel* model = list->cableView()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 1).data(RowIdRole).toUuid() == cableId)
            return model->index(row, column);
    }
    return QModelIndex();
}

// An id without a row also reads as Unchecked: the invalid index gives an empty variant, which
// converts to 0. Where the difference matters, check the row itself through cableCell().
Qt::CheckState cableCheck(CableListWidget* list, const QUuid& cableId)
{
    return Qt::CheckState(cableCell(list, cableId, 0).data(Qt::CheckStateRole).toInt());
}

// Waits for exposure because the tests then send mouse clicks and ask isVisible(), and isVisible()
// is false for any child of a window that is not shown.
bool showWizard(DataExportWizard& wizard)
{
    wizard.show();
    return QTest::qWaitForWindowExposed(&wizard);
}

} // namespace

// Each test builds its own wizard or page, acts on it by mouse clicks, and compares the tables,
// the status label, the page's sets of checked ids and the export session with each other. Qt Test
// runs the slots in the order declared, after initTestCase() has filled the shared scene. Tests
// that depend on exact sizes or counts build a cable of their own, so files left in the scene's
// task folders do not disturb them.
class TestDataExportWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensWithTheCurrentCableChecked();
    void taskOfAnUncheckedCableChecksItAndUncheckingTheCableClearsItsTasks();
    void selectAllChecksOnlyTheTasksShown();
    void selectAllCountsTheSizeOverPasses_data();
    void selectAllCountsTheSizeOverPasses();
    void aChangedTaskKeepsItsMark();
    void sizeMarksFollowTheChosenBytes_data();
    void sizeMarksFollowTheChosenBytes();
    void exportRunsToFinished();
    void failedExportEndsWithFailedAndMayBeFinished();
    void logOfManyLinesEndsWithTheResult_data();
    void logOfManyLinesEndsWithTheResult();
    void cancelReleasesTheSessionAndKeepsTheGeometry();

private:
    Scene m_scene;
};

// A failed check here makes Qt Test skip the test functions, which is why they use the scene's
// pointers without testing them again.
void TestDataExportWizard::initTestCase()
{
    QVERIFY2(!GuiTest::exchangePluginFile(QStringLiteral("keldataexchange")).isEmpty(),
             "the program-format plugin is not built");
    // The measurement folders of these tasks are files of a size, without measurements in the
    // database: the data clean-up that runs when a task's measurements load would take them.
    GlobalConfiguration::instance()->setValue(QStringLiteral("Data/CleanUp"), false);
    m_scene = makeScene();
    QVERIFY(m_scene.cableA && m_scene.cableB && m_scene.taskB);
    QCOMPARE(m_scene.tasksA.size(), 2);
    QVERIFY(m_scene.tasksA.at(0) && m_scene.tasksA.at(1));
}

void TestDataExportWizard::opensWithTheCurrentCableChecked()
{
    DataExportWizard wizard;
    wizard.selectCable(m_scene.cableA->id());
    QVERIFY(showWizard(wizard));

    // A cable counts as chosen without any of its tasks ticked; the label then names cables alone
    // and gives no size.
    QCOMPARE(statusText(wizard), QStringLiteral("1 cable(s) selected"));
    QCOMPARE(cableCheck(cableList(wizard), m_scene.cableA->id()), Qt::Checked);
    TableView* view = taskView(wizard);
    QCOMPARE(shownTasks(view).size(), 2);
    QVERIFY(shownTasks(view).contains(m_scene.tasksA.at(0)->entityId()));
    // Newest first, the tester and the time in the locale's short form.
    QCOMPARE(shownTasks(view).first(), m_scene.tasksA.at(1)->entityId());
    QCOMPARE(view->model()->index(0, 3).data().toString(), QStringLiteral("Abel Quist"));
    QCOMPARE(view->model()->index(0, 2).data().toString(),
             QLocale().toString(m_scene.tasksA.at(1)->createdAt(), QLocale::ShortFormat));
    // Columns 0 (check), 2 (time) and 3 (tester) are shown and the rest hidden. Column 1, the
    // cable number, appears only once the tasks of several cables are listed together.
    for (int column = 0; column < view->model()->columnCount(); ++column)
        QCOMPARE(view->isColumnHidden(column), column != 0 && column != 2 && column != 3);

    // The program format's panel is on the page; without a target folder Next stays off.
    QVERIFY(configPage(wizard)->findChild<PushButton*>(QStringLiteral("selectDataPathButton")));
    QVERIFY(!wizard.button(QWizard::NextButton)->isEnabled());
    QVERIFY(!wizard.button(QWizard::BackButton)->isVisible());
    QVERIFY(!named<QWidget>(configPage(wizard), "fileSizeInfoLabel")->isVisible());
    QVERIFY(!named<QWidget>(configPage(wizard), "fileSizeWarningLabel")->isVisible());
}

void TestDataExportWizard::taskOfAnUncheckedCableChecksItAndUncheckingTheCableClearsItsTasks()
{
    DataExportWizard wizard;
    wizard.selectCable(m_scene.cableA->id());
    QVERIFY(showWizard(wizard));
    CableListWidget* list = cableList(wizard);
    TableView* view = taskView(wizard);

    // B becomes the current cable without being checked: its task is shown, unchecked.
    clickCell(list->cableView(), cableCell(list, m_scene.cableB->id(), 2));
    QTRY_COMPARE(shownTasks(view), QList<QUuid>{m_scene.taskB->entityId()});
    QCOMPARE(cableCheck(list, m_scene.cableB->id()), Qt::Unchecked);

    QVERIFY(clickTaskCheck(view, m_scene.taskB->entityId()));
    QTRY_COMPARE(cableCheck(list, m_scene.cableB->id()), Qt::Checked);
    QCOMPARE(shownCheck(view, m_scene.taskB->entityId()), Qt::Checked);
    // The page's own set is compared as well as the table's mark, since the two are kept apart and
    // the export follows the choice, not the drawing.
    QCOMPARE(configPage(wizard)->checkedTasks(), QSet<QUuid>{m_scene.taskB->entityId()});
    // Two cables are counted though only B has a ticked task: A is still checked from
    // selectCable().
    QCOMPARE(statusText(wizard), QStringLiteral("1 task(s) of 2 cable(s) selected"));

    // Unchecking B takes its task out again; A stays.
    clickCell(list->cableView(), cableCell(list, m_scene.cableB->id(), 0));
    QTRY_COMPARE(cableCheck(list, m_scene.cableB->id()), Qt::Unchecked);
    QVERIFY(configPage(wizard)->checkedTasks().isEmpty());
    QCOMPARE(configPage(wizard)->checkedCables(), QSet<QUuid>{m_scene.cableA->id()});
    QCOMPARE(statusText(wizard), QStringLiteral("1 cable(s) selected"));
    QCOMPARE(shownCheck(view, m_scene.taskB->entityId()), Qt::Unchecked);
}

// A task that changes (it loads, it is edited) gets its row made afresh, unchecked: the row's
// mark follows the choice again, the other rows keep theirs.
void TestDataExportWizard::aChangedTaskKeepsItsMark()
{
    DataExportWizard wizard;
    wizard.selectCable(m_scene.cableA->id());
    QVERIFY(showWizard(wizard));
    TableView* view = taskView(wizard);
    // One ticked and one unticked task are changed in turn, so that a rebuilt row is seen both to
    // regain its mark and not to gain a false one.
    Task* chosen = m_scene.tasksA.at(0);
    Task* other = m_scene.tasksA.at(1);
    QTRY_COMPARE(shownTasks(view).size(), 2);
    QVERIFY(clickTaskCheck(view, chosen->entityId()));
    QTRY_COMPARE(shownCheck(view, chosen->entityId()), Qt::Checked);
    const QString chosenTester = chosen->tester();
    const QString otherTester = other->tester();
    for (Task* changed : {chosen, other}) {
        changed->setTester(changed->tester() + QStringLiteral(" Jr"));
        // Waits until the table shows the new name in column 3, which proves that the row has
        // taken up the change. Without this wait the marks below could be read from the old row
        // and the test would pass for nothing.
        QTRY_VERIFY(view->model()
                        ->match(view->model()->index(0, 3), Qt::DisplayRole, changed->tester(), 1,
                                Qt::MatchExactly)
                        .size() == 1);
        QCOMPARE(shownCheck(view, chosen->entityId()), Qt::Checked);
        QCOMPARE(shownCheck(view, other->entityId()), Qt::Unchecked);
        QCOMPARE(configPage(wizard)->checkedTasks(), QSet<QUuid>{chosen->entityId()});
    }
    // The tasks belong to the shared scene: the export test later looks for "Tested by Tess Ward"
    // in the log.
    chosen->setTester(chosenTester);
    other->setTester(otherTester);
}

void TestDataExportWizard::selectAllChecksOnlyTheTasksShown()
{
    DataExportWizard wizard;
    wizard.selectCable(m_scene.cableA->id());
    // The second call makes B the current cable and leaves A checked, so the table lists only B's
    // task while two cables are chosen.
    wizard.selectCable(m_scene.cableB->id());
    QVERIFY(showWizard(wizard));
    CableListWidget* list = cableList(wizard);
    TableView* view = taskView(wizard);
    QCOMPARE(list->currentCableId(), m_scene.cableB->id());
    QCOMPARE(shownTasks(view), QList<QUuid>{m_scene.taskB->entityId()});

    auto* header = qobject_cast<SelectAllHeaderView*>(view->horizontalHeader());
    QVERIFY(header);
    // The select-all box is drawn in the header and is no widget of its own, so the click is aimed
    // at the middle of section 0, in the coordinates of the header's viewport.
    const QRect box(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                    header->height());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box.center());
    QTRY_COMPARE(configPage(wizard)->checkedTasks(), QSet<QUuid>{m_scene.taskB->entityId()});
    QCOMPARE(shownCheck(view, m_scene.taskB->entityId()), Qt::Checked);
    QCOMPARE(statusText(wizard), QStringLiteral("1 task(s) of 2 cable(s) selected"));

    // All checked cables' tasks, the cable number column among them; A's stay unchecked.
    QVERIFY(view->isColumnHidden(1));
    // Listing more rows must not widen the earlier select-all: of the three tasks now shown, only
    // B's was visible when the header was clicked.
    QTest::mouseClick(named<QCheckBox>(configPage(wizard), "showAllTasksCheckbox"), Qt::LeftButton);
    QTRY_COMPARE(shownTasks(view).size(), 3);
    QVERIFY(!view->isColumnHidden(1));
    QCOMPARE(shownCheck(view, m_scene.tasksA.at(0)->entityId()), Qt::Unchecked);
    QCOMPARE(shownCheck(view, m_scene.tasksA.at(1)->entityId()), Qt::Unchecked);
    QCOMPARE(shownCheck(view, m_scene.taskB->entityId()), Qt::Checked);
    QStringList numbers;
    for (int row = 0; row < 3; ++row)
        numbers << view->model()->index(row, 1).data().toString();
    QCOMPARE(numbers.count(m_scene.cableA->cableNumber()), 2);
    QCOMPARE(numbers.count(m_scene.cableB->cableNumber()), 1);
}

void TestDataExportWizard::selectAllCountsTheSizeOverPasses_data()
{
    QTest::addColumn<bool>("leftOut");
    QTest::newRow("kept to the end") << false;
    QTest::newRow("left out while counted") << true;
}

// Select-all over tasks of thousands of files: the rows are ticked at once; the size is counted
// over passes of the event loop (meanwhile the label gives the counts, and Next waits), and ends
// as the sum of the files chosen, also when the choice was left while it was counted. A size
// counted is kept: a later change of the choice shows its size at once.
void TestDataExportWizard::selectAllCountsTheSizeOverPasses()
{
    QFETCH(bool, leftOut);
    // 12 tasks of 4 folders with 60 files each make 2880 files of 1000 bytes, 2880000 bytes in all
    // and 240000 for each task. Equal shares let the last step take out any task and still know
    // the remainder.
    constexpr int Tasks = 12;
    constexpr int Folders = 4;
    constexpr int Files = 60;
    constexpr qint64 Bytes = 1000;
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("WALK-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    QSet<QUuid> tasks;
    // The tasks are one minute apart, so no two share a creation time.
    for (int i = 0; i < Tasks; ++i) {
        Task* task = storedTask(cable, QStringLiteral("Walker %1").arg(i),
                                QDateTime(QDate(2026, 4, 1), QTime(8, 0)).addSecs(i * 60));
        QVERIFY(task);
        tasks.insert(task->entityId());
        for (int folder = 0; folder < Folders; ++folder) {
            for (int file = 0; file < Files; ++file) {
                QVERIFY(sizedFile(QStringLiteral("%1/M_%2/part%3.bin")
                                      .arg(taskFolder(task))
                                      .arg(folder)
                                      .arg(file),
                                  Bytes));
            }
        }
    }
    const qint64 total = Tasks * Folders * Files * Bytes;
    QTemporaryDir target;
    QVERIFY(target.isValid());

    DataExportWizard wizard;
    wizard.selectCable(cable->id());
    QVERIFY(showWizard(wizard));
    DataExportConfigurationPage* page = configPage(wizard);
    TableView* view = taskView(wizard);
    QTRY_COMPARE(shownTasks(view).size(), Tasks);
    {
        // The target folder is chosen before anything is ticked. Otherwise Next would be off for
        // want of a folder, and its state during and after the counting would prove nothing. The
        // answer has to exist before the click that opens the dialog.
        FileDialogAnswer answer(target.path(), QStringLiteral("x"), 20000);
        QTest::mouseClick(page->findChild<PushButton*>(QStringLiteral("selectDataPathButton")),
                          Qt::LeftButton);
        QVERIFY(answer.answered());
    }
    QAbstractButton* next = wizard.button(QWizard::NextButton);
    auto* header = qobject_cast<SelectAllHeaderView*>(view->horizontalHeader());
    QVERIFY(header);
    const QRect box(header->sectionViewportPosition(0), 0, header->sectionSize(0),
                    header->height());
    auto* label = named<Label>(page, "statusLabel");

    // No waiting macro follows this click: the choice and the marks must be right when it returns,
    // before the event loop has run again.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box.center());
    // Ticked at once, every row shown.
    QCOMPARE(page->checkedTasks(), tasks);
    for (const QUuid& task : qAsConst(tasks))
        QCOMPARE(shownCheck(view, task), Qt::Checked);
    // On a fast machine the counting may already be over, so the state in between is checked only
    // if it is still there to see.
    if (page->isSizing()) {
        QCOMPARE(label->text(), QStringLiteral("%1 task(s) of 1 cable(s) selected").arg(Tasks));
        QVERIFY(!next->isEnabled());
    }
    // A second click on the same box unticks all rows, possibly while their sizes are still being
    // counted.
    if (leftOut)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, box.center());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isSizing(), 60000);
    auto* session = wizard.exporter()->session();
    QVERIFY(session);
    if (leftOut) {
        QVERIFY(page->checkedTasks().isEmpty());
        for (const QUuid& task : qAsConst(tasks))
            QCOMPARE(shownCheck(view, task), Qt::Unchecked);
        QCOMPARE(label->text(), QStringLiteral("1 cable(s) selected"));
        // Sizes that were counted for tasks no longer chosen must not remain in the space the
        // session asks for.
        QCOMPARE(session->requiredSpace(), qint64(0));
        return;
    }
    QCOMPARE(page->checkedTasks(), tasks);
    for (const QUuid& task : qAsConst(tasks))
        QCOMPARE(shownCheck(view, task), Qt::Checked);
    QCOMPARE(label->text(), QStringLiteral("%1 task(s) of 1 cable(s) with %2 selected")
                                .arg(Tasks)
                                .arg(UnitConverter::byteSizeText(total, true)));
    QCOMPARE(session->requiredSpace(), total);
    QTRY_VERIFY(next->isEnabled());

    // The set has no fixed order, but each task weighs 240000 bytes, so whichever comes first
    // leaves 11 tasks and 2640000 bytes.
    QVERIFY(clickTaskCheck(view, *tasks.cbegin()));
    // Checked without a wait: if the page counted the remaining tasks again, it would be sizing at
    // this point.
    QVERIFY(!page->isSizing());
    QCOMPARE(label->text(),
             QStringLiteral("%1 task(s) of 1 cable(s) with %2 selected")
                 .arg(Tasks - 1)
                 .arg(UnitConverter::byteSizeText(total - Folders * Files * Bytes, true)));
    QCOMPARE(session->requiredSpace(), total - Folders * Files * Bytes);
}

// Each row pins one side of a limit. The size appears in the label from 100 bytes, the info mark
// from 10740000000 and the warning mark from 32210000000, where it replaces the info mark, so the
// two are never expected together.
void TestDataExportWizard::sizeMarksFollowTheChosenBytes_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("sizeShown");
    QTest::addColumn<bool>("info");
    QTest::addColumn<bool>("warning");
    QTest::newRow("no measurement folder") << qint64(0) << false << false << false;
    QTest::newRow("99 bytes") << qint64(99) << false << false << false;
    QTest::newRow("100 bytes") << qint64(100) << true << false << false;
    QTest::newRow("one byte below the info mark")
        << qint64(10739999999LL) << true << false << false;
    QTest::newRow("info mark") << qint64(10740000000LL) << true << true << false;
    QTest::newRow("one byte below the warning mark")
        << qint64(32209999999LL) << true << true << false;
    QTest::newRow("warning mark") << qint64(32210000000LL) << true << false << true;
}

void TestDataExportWizard::sizeMarksFollowTheChosenBytes()
{
    QFETCH(qint64, bytes);
    QFETCH(bool, sizeShown);
    QFETCH(bool, info);
    QFETCH(bool, warning);

    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("SIZE-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    Task* task = storedTask(cable, QStringLiteral("Sid Size"));
    QVERIFY(task);
    const QString folder = taskFolder(task);
    // Only the files directly inside the measurement folders count.
    QVERIFY(sizedFile(folder + "/Report.pdf", 5000));
    // The size is split over two folders, with the division's remainder in the first: 100 bytes
    // become 67 and 33, which add up again. The second file is a hidden one, so leaving hidden
    // files out would show as a third missing. With 0 bytes no measurement folder is made at all.
    if (bytes > 0) {
        QVERIFY(sizedFile(folder + "/M_1/data.dat", bytes - bytes / 3));
        QVERIFY(sizedFile(folder + "/M_2/.hidden", bytes / 3));
        QVERIFY(sizedFile(folder + "/M_2/deeper/not-counted.dat", 7000));
    }

    DataExportWizard wizard;
    wizard.selectCable(cable->id());
    QVERIFY(showWizard(wizard));
    QVERIFY(clickTaskCheck(taskView(wizard), task->entityId()));
    QTRY_COMPARE(configPage(wizard)->checkedTasks(), QSet<QUuid>{task->entityId()});

    const QString expected = sizeShown ? QStringLiteral("1 task(s) of 1 cable(s) with %1 selected")
                                             .arg(UnitConverter::byteSizeText(bytes, true))
                                       : QStringLiteral("1 task(s) of 1 cable(s) selected");
    QCOMPARE(statusText(wizard), expected);
    QCOMPARE(named<QWidget>(configPage(wizard), "fileSizeInfoLabel")->isVisible(), info);
    QCOMPARE(named<QWidget>(configPage(wizard), "fileSizeWarningLabel")->isVisible(), warning);
    auto* session = wizard.exporter()->session();
    QVERIFY(session);
    // The session must hold the exact byte count even where the label leaves it out, as with 99
    // bytes.
    QCOMPARE(session->requiredSpace(), bytes);
}

void TestDataExportWizard::exportRunsToFinished()
{
    QTemporaryDir target;
    QVERIFY(target.isValid());
    Task* task = m_scene.tasksA.at(0);
    // Gives the task a measurement file, whose copy is looked for in the target folder at the end.
    QVERIFY(sizedFile(taskFolder(task) + "/M_1/data.dat", 4096));

    DataExportWizard wizard;
    wizard.selectCable(m_scene.cableA->id());
    QVERIFY(showWizard(wizard));
    QVERIFY(clickTaskCheck(taskView(wizard), task->entityId()));
    {
        FileDialogAnswer answer(target.path(), QStringLiteral("x"), 20000);
        QTest::mouseClick(
            configPage(wizard)->findChild<PushButton*>(QStringLiteral("selectDataPathButton")),
            Qt::LeftButton);
        QVERIFY(answer.answered());
    }
    // Next stays off while the size of the ticked task is being counted, so the button is not
    // clicked blindly.
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::NextButton)));
    QCOMPARE(wizard.currentId(), 1);

    auto* text = named<QPlainTextEdit>(wizard.conclusionPage(), "plainTextEdit");
    const Station* station = CoreContext::instance()->cableManager()->station(task->stationId());
    QVERIFY(station);
    // These lines are checked without waiting: the log has to name the chosen cable and task as
    // soon as the conclusion page is reached.
    QVERIFY(text->toPlainText().contains(
        QStringLiteral("Exporting cable: %1 - %2")
            .arg(m_scene.cableA->cableNumber(), m_scene.cableA->location())));
    QVERIFY(text->toPlainText().contains(
        QStringLiteral("Exporting task: Tested by Tess Ward, measured at %1 on %2")
            .arg(station->name(), task->createdAt().toString(Qt::TextDate))));
    // The result stands last, after an empty line. Comparing the end of the text and not just its
    // content makes sure that no log line arrives behind it.
    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().endsWith(QStringLiteral("\n\nFinished")),
                             ExportEndMs);
    auto* bar = named<QProgressBar>(wizard.conclusionPage(), "progressBar");
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!text->toPlainText().contains(QStringLiteral("Failed")));
    QVERIFY(QFileInfo::exists(target.path() + "/data.keld"));
    // The copy keeps the task's own relative path below the target folder, so the expected place
    // is built from taskPath().
    QVERIFY(
        QFileInfo::exists(target.path() + "/" + task->taskEntity().taskPath() + "/M_1/data.dat"));

    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton)));
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QVERIFY(!wizard.isVisible());
}

void TestDataExportWizard::failedExportEndsWithFailedAndMayBeFinished()
{
    // Held by a pointer so that the folder can be removed in the middle of the test: QTemporaryDir
    // deletes its folder when it is destroyed.
    auto target = std::make_unique<QTemporaryDir>();
    QVERIFY(target->isValid());
    const QString path = target->path();
    DataExportWizard wizard;
    wizard.selectCable(m_scene.cableB->id());
    QVERIFY(showWizard(wizard));
    {
        FileDialogAnswer answer(path, QStringLiteral("x"), 20000);
        QTest::mouseClick(
            configPage(wizard)->findChild<PushButton*>(QStringLiteral("selectDataPathButton")),
            Qt::LeftButton);
        QVERIFY(answer.answered());
    }
    // No task is ticked here; a checked cable and a target folder are enough for Next.
    QVERIFY(wizard.button(QWizard::NextButton)->isEnabled());
    // The stick is pulled before the export starts.
    target.reset();
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::NextButton)));
    auto* text = named<QPlainTextEdit>(wizard.conclusionPage(), "plainTextEdit");
    QTRY_VERIFY_WITH_TIMEOUT(text->toPlainText().endsWith(QStringLiteral("\n\nFailed")),
                             ExportEndMs);
    QVERIFY(!text->toPlainText().contains(QStringLiteral("Finished")));
    QVERIFY(clickWhenEnabled(wizard.button(QWizard::FinishButton)));
    // The dialog's result says only that the wizard was closed with Finish. Whether the export
    // succeeded is told by the log, not by this value.
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
}

void TestDataExportWizard::logOfManyLinesEndsWithTheResult_data()
{
    QTest::addColumn<bool>("succeeded");
    QTest::newRow("finished") << true;
    QTest::newRow("failed") << false;
}

void TestDataExportWizard::logOfManyLinesEndsWithTheResult()
{
    QFETCH(bool, succeeded);
    // More lines than one pass of the event loop appends, and a result that comes at once, as
    // from an export that fails on its first step.
    QStringList lines;
    for (int i = 0; i < 20000; ++i)
        lines << QStringLiteral("Exporting task: %1").arg(i);
    // The page is used alone, without wizard or export, so lines and result can be handed over
    // back to back with no pass of the event loop between them.
    DataExportConclusionPage page;
    page.show();
    auto* text = named<QPlainTextEdit>(&page, "plainTextEdit");
    auto* bar = named<QProgressBar>(&page, "progressBar");
    // A range set by hand gives the bar an end to reach: it must stand at 10 after success and
    // anywhere else after failure.
    bar->setRange(0, 10);
    // The spy is in place before the lines are set, so a signal sent during either call is counted
    // too.
    QSignalSpy complete(&page, &QWizardPage::completeChanged);
    page.setLines(lines);
    // The result arrives while lines may still be waiting to be appended. The page has to hold it
    // back until the last one is in, or it would land in the middle of the log.
    page.setExportFinished(succeeded);
    // The page is done exactly when the result is shown.
    QCOMPARE(page.isComplete(), !complete.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(page.isComplete(), 60000);
    // Completion is announced once, not once for each batch of lines.
    QCOMPARE(complete.size(), 1);
    const QString result = succeeded ? QStringLiteral("Finished") : QStringLiteral("Failed");
    QCOMPARE(text->toPlainText(), lines.join('\n') + QStringLiteral("\n\n") + result);
    QCOMPARE(bar->value() == bar->maximum(), succeeded);

    // A log set again starts afresh.
    page.setLines({QStringLiteral("Exporting cable: K 1")});
    // The exact comparison also shows that neither old lines nor the earlier result line are left
    // over.
    QTRY_COMPARE_WITH_TIMEOUT(text->toPlainText(), QStringLiteral("Exporting cable: K 1"), 20000);
}

void TestDataExportWizard::cancelReleasesTheSessionAndKeepsTheGeometry()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Clears what an earlier run may have stored, so that the geometry found at the end can only
    // come from this wizard.
    configuration->setWindowGeometry(QStringLiteral("ExportWizard"), {});
    DataExportWizard wizard;
    QVERIFY(showWizard(wizard));
    QObject* session = wizard.exporter()->session();
    QVERIFY(session);
    // The signal is named by a string and looked up at run time, so a changed signature is no
    // build error; isValid() below catches it.
    QSignalSpy released(session, SIGNAL(cancelRequested()));
    QVERIFY(released.isValid());
    QTest::mouseClick(wizard.button(QWizard::CancelButton), Qt::LeftButton);
    // Cancel asks the session exactly once, and does so before the click returns.
    QCOMPARE(released.count(), 1);
    QCOMPARE(wizard.result(), int(QDialog::Rejected));
    QVERIFY(!wizard.isVisible());
    // Stored under the wizard's name (restored only where windows keep their places).
    QVERIFY(!configuration->value(QStringLiteral("ExportWizard/Geometry"), QByteArray())
                 .toByteArray()
                 .isEmpty());
}

// The class is declared in a source file, so the moc output included below has to come after its
// definition; it holds the meta-object through which Qt Test finds the slots.
EXCHANGE_GUI_TEST_MAIN(TestDataExportWizard)
#include "tst_dataexportwizard.moc"
