// The reporting screen's side bar on tasks of the program's own model: which measurements its
// lists show, the one highlighted entry of a list, the rating page writing the operator's
// choices into the task and the cable, and its pages.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "reportingmeasurements.h"
#include "reportingtestsupport.h"
#include "uitestsupport.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/statustype.h"
#include "devices/taskcontroller.h"
#include "reports/reportingviewmodel.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/reporting/measurementlistitem.h"
#include "ui/reporting/reportingselecteddatasidebar.h"
#include "ui/reporting/sensitivitylevelwidget.h"
#include "ui/reporting/togglerefreshbutton.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>

#include <memory>
#include <vector>

using ReportingMeasurements::Spec;

namespace {

// A cable and its task, made the controller's current task.
struct TaskScene
{
    // Without an argument the date is invalid and the cable keeps the date its builder gave it. If
    // the cable cannot be built, both pointers stay null, which the tests check through the task.
    explicit TaskScene(const QDate& installed = QDate())
    {
        GuiTest::CableSpec spec;
        // The counter runs on through the whole program, giving R-1, R-2 and so on, so scenes of
        // different tests do not share a cable number.
        spec.number = QStringLiteral("R-%1").arg(++count);
        cable = GuiTest::buildCable(spec);
        if (cable && installed.isValid()) {
            // The date is stored before the task is built, so the task starts from a cable that
            // already has its age.
            cable->setInstallationDate(installed);
            cable->save();
        }
        task = cable ? GuiTest::buildTask({cable->id(), {}, true}) : nullptr;
    }
    static int count;
    // The scene does not own the cable or the task: when it goes out of scope, neither is deleted.
    Cable* cable = nullptr;
    Task* task = nullptr;
};
int TaskScene::count = 0;

// Searches all levels below the parent by object name and type, and gives null if either does not
// match. Most callers use the result unchecked, so renaming a widget in the side bar breaks these
// tests.
template <typename T> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

// Asks for the item's own hidden flag and not isVisible(), so the answer is right even while the
// page or the whole side bar is not on screen. The order of the list is kept.
QList<MeasurementListItem*> shown(const QList<MeasurementListItem*>& items)
{
    QList<MeasurementListItem*> result;
    for (MeasurementListItem* item : items)
        if (!item->isHidden())
            result << item;
    return result;
}

// A list of derived pointers does not convert to a list of base pointers, so the entries are
// copied one by one to let the helpers serve both kinds of list.
QList<MeasurementListItem*> vwdItems(const ReportingSelectedDataSidebar& sidebar)
{
    QList<MeasurementListItem*> items;
    for (VwdMeasurementListItem* item : sidebar.vwdItems())
        items << item;
    return items;
}

// Keeps the order of the entries, so comparing the result with a list checks the sorting as well
// as the selection.
QList<QUuid> uuids(const QList<MeasurementListItem*>& items)
{
    QList<QUuid> result;
    for (MeasurementListItem* item : items)
        result << item->measurementUuid();
    return result;
}

} // namespace

// The tests build their scene first and the side bar after it: a new scene becomes the current
// task, and a new side bar takes up whichever task is current.
class TestReportingSelectedDataSidebar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsFollowTheirRules();
    void successiveTaskSwitches();
    void selectAllAndNoneTakeTurns();
    void oneHighlightedEntryPerList();
    void oldCableFromAgeOrFlag_data();
    void oldCableFromAgeOrFlag();
    void ratingModes();
    void adviceGoesIntoTheTask();
    void pagesAndTheirTitles();
    void sensitivityLevelsOfTheReport();
    void previews();
    void cableRatingSavedOrNot();
};

void TestReportingSelectedDataSidebar::initTestCase()
{
    // Lets Qt Quick draw without OpenGL. It is set here because the choice must be made before the
    // first Quick scene is created.
    qputenv("QT_QUICK_BACKEND", "software");
}

void TestReportingSelectedDataSidebar::listsFollowTheirRules()
{
    TaskScene scene;
    QVERIFY(scene.task);
    Spec flagged;
    // Phase 2 is added before phase 0 below, so a list in the order of insertion would fail the
    // sorting check.
    flagged.phase = 2;
    flagged.vwdFlag = true;
    Spec unflagged;
    unflagged.phase = 0;
    unflagged.operationMode = 3;
    Spec disturbance;
    disturbance.operationMode = 4;
    Spec noData;
    // Flagged but without data chunks: it must stay hidden although its flag alone would show it.
    noData.chunks = 0;
    noData.vwdFlag = true;
    Spec leak;
    leak.leakCurrent = true;
    // Differs from the proper leak current measurement in its operation mode alone, so that mode
    // is what keeps it out of the leak current list.
    Spec leakWrongMode = leak;
    leakWrongMode.operationMode = 3;
    Spec otherKind = flagged;
    // Carries the flag and phase of the first one but another semantic, so it gets no entry at
    // all: seven measurements are added and six are listed.
    otherKind.semantic = 10;
    Measurement* a = ReportingMeasurements::add(scene.task, flagged);
    Measurement* b = ReportingMeasurements::add(scene.task, unflagged);
    Measurement* c = ReportingMeasurements::add(scene.task, disturbance);
    Measurement* d = ReportingMeasurements::add(scene.task, noData);
    Measurement* e = ReportingMeasurements::add(scene.task, leak);
    Measurement* f = ReportingMeasurements::add(scene.task, leakWrongMode);
    QVERIFY(a && b && c && d && e && f);
    QVERIFY(ReportingMeasurements::add(scene.task, otherKind));

    // The entries are read on the worker, which owns the measurements' values.
    LogWatch foreignReads(QStringLiteral("Thread context must be the access thread!"));
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageVwdMeasurements);
    sidebar.show();
    QCOMPARE(sidebar.task(), scene.task);
    QCOMPARE(foreignReads.count(), 0);
    auto* noticeText = child<Label>(&sidebar, "noVwdMeasurementsFoundLabelText");
    QCOMPARE(noticeText->text(), QStringLiteral("No measurement found"));
    // Every listed kind has an entry, sorted by phase; only the flagged one shows.
    QCOMPARE(vwdItems(sidebar).size(), 6);
    // The measurements that leave their phase unset report -1 and so come before phases 0 and 2.
    QCOMPARE(vwdItems(sidebar).first()->phaseId(), -1);
    QCOMPARE(uuids(shown(vwdItems(sidebar))), QList<QUuid>{a->entityId()});
    QVERIFY(noticeText->isHidden());

    auto* showAll = child<PushButton>(&sidebar, "showHiddenVwdMeasurementsButton");
    // The worker read the entries; the page takes clicks again once it has gone idle.
    QCoreApplication::processEvents();
    // A click on a disabled button would be lost, so the test waits until the button accepts it.
    QTRY_VERIFY(showAll->isEnabled());
    QTest::mouseClick(showAll, Qt::LeftButton);
    QVERIFY(showAll->isChecked());
    // Every measurement with VWD data but the disturbance level, in phase order.
    QCOMPARE(uuids(shown(vwdItems(sidebar))), (QList<QUuid>{b->entityId(), a->entityId()}));
    // The button is a toggle: the second click hides the unflagged entry again and leaves the
    // flagged one.
    QTest::mouseClick(showAll, Qt::LeftButton);
    QCOMPARE(shown(vwdItems(sidebar)).size(), 1);

    QList<MeasurementListItem*> leakItems;
    for (LeakCurrentMeasurementListItem* item : sidebar.leakCurrentItems())
        leakItems << item;
    QCOMPARE(uuids(leakItems), QList<QUuid>{e->entityId()});
    QVERIFY(sidebar.hasLeakCurrentMeasurements());
    QVERIFY(child<Label>(&sidebar, "noLeakCurrentMeasurementsFoundLabelText")->isHidden());

    // A task with nothing to list shows the notices.
    TaskScene empty;
    QVERIFY(empty.task);
    sidebar.onMeasurementChanged();
    QCOMPARE(sidebar.task(), empty.task);
    QVERIFY(vwdItems(sidebar).isEmpty());
    QVERIFY(!noticeText->isHidden());
    QVERIFY(!child<Label>(&sidebar, "noVwdMeasurementsFoundLabelIcon")->isHidden());
    QVERIFY(!child<Label>(&sidebar, "noLeakCurrentMeasurementsFoundLabelText")->isHidden());
    QVERIFY(!sidebar.hasLeakCurrentMeasurements());
    // The same task again rebuilds nothing.
    const QWidget* content = child<QScrollArea>(&sidebar, "scrollAreaVwd")->widget();
    sidebar.onMeasurementChanged();
    QCOMPARE(child<QScrollArea>(&sidebar, "scrollAreaVwd")->widget(), content);
}

void TestReportingSelectedDataSidebar::successiveTaskSwitches()
{
    // Three tasks with lists of their own; the side bar follows each switch of the current task
    // and frees the lists of the one before (the address sanitizer watches this).
    struct Listed
    {
        std::unique_ptr<TaskScene> scene;
        QUuid vwd;
        QUuid leak;
    };
    std::vector<Listed> tasks;
    // Each scene becomes current as it is built, so after this loop the third task is current. The
    // side bar starts there, and the first round begins with a real switch back to the first task.
    for (int phase = 0; phase < 3; ++phase) {
        Listed listed;
        listed.scene = std::make_unique<TaskScene>();
        QVERIFY(listed.scene->task);
        Spec vwd;
        vwd.phase = phase;
        vwd.vwdFlag = true;
        Spec leak;
        leak.phase = phase;
        leak.leakCurrent = true;
        Measurement* a = ReportingMeasurements::add(listed.scene->task, vwd);
        Measurement* b = ReportingMeasurements::add(listed.scene->task, leak);
        QVERIFY(a && b);
        listed.vwd = a->entityId();
        listed.leak = b->entityId();
        tasks.push_back(std::move(listed));
    }
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageVwdMeasurements);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    TaskController* controller = CoreContext::instance()->taskController();
    // Three rounds over three tasks make nine steps. From the second round on, the side bar
    // returns to tasks whose lists it has already dropped and has to build them anew.
    for (int round = 0; round < 3; ++round) {
        for (const Listed& listed : tasks) {
            controller->setCurrentMeasurementTask(listed.scene->task->entityId());
            sidebar.onMeasurementChanged();
            QCOMPARE(sidebar.task(), listed.scene->task);
            // The leak current measurement has an entry in this list as well, but a hidden one
            // without the VWD flag, so only the flagged identifier remains after filtering.
            QCOMPARE(uuids(shown(vwdItems(sidebar))), QList<QUuid>{listed.vwd});
            QList<MeasurementListItem*> leakItems;
            for (LeakCurrentMeasurementListItem* item : sidebar.leakCurrentItems())
                leakItems << item;
            QCOMPARE(uuids(leakItems), QList<QUuid>{listed.leak});
        }
    }
}

void TestReportingSelectedDataSidebar::selectAllAndNoneTakeTurns()
{
    TaskScene scene;
    Spec first;
    first.vwdFlag = true;
    Spec second;
    second.phase = 2;
    Measurement* a = ReportingMeasurements::add(scene.task, first);
    Measurement* b = ReportingMeasurements::add(scene.task, second);
    QVERIFY(a && b);
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageVwdMeasurements);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    // The second measurement has no flag and is hidden at first. Showing it puts both entries on
    // the page before they are selected together.
    QTest::mouseClick(child<PushButton>(&sidebar, "showHiddenVwdMeasurementsButton"),
                      Qt::LeftButton);
    auto* all = child<PushButton>(&sidebar, "selectAllVwdMeasurementsButton");
    auto* none = child<PushButton>(&sidebar, "selectNoneVwdMeasurementsButton");
    // The two buttons share one role, and exactly one of them is offered at a time, beginning with
    // "all".
    QVERIFY(!all->isHidden() && none->isHidden());
    QTest::mouseClick(all, Qt::LeftButton);
    QVERIFY(all->isHidden() && !none->isHidden());
    // The flags reach the measurements by way of the worker, so they are read only after it has
    // finished.
    QVERIFY(ReportFixture::waitForWorker());
    QVERIFY(a->isVwd() && b->isVwd());
    QTest::mouseClick(none, Qt::LeftButton);
    QVERIFY(!all->isHidden() && none->isHidden());
    QVERIFY(ReportFixture::waitForWorker());
    QVERIFY(!a->isVwd() && !b->isVwd());

    // This scene has no leak current measurement. The pair of buttons still takes turns on the
    // empty list.
    auto* leakAll = child<PushButton>(&sidebar, "selectAllLeakCurrentMeasurementsButton");
    auto* leakNone = child<PushButton>(&sidebar, "selectNoneLeakCurrentMeasurementsButton");
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageLeakCurrentMeasurements);
    // The page takes input once the worker is idle again.
    QTRY_VERIFY(child<QWidget>(&sidebar, "pageSelectedLeakCurrent")->isEnabled());
    QTest::mouseClick(leakAll, Qt::LeftButton);
    QVERIFY(leakAll->isHidden() && !leakNone->isHidden());
    QTest::mouseClick(leakNone, Qt::LeftButton);
    QVERIFY(!leakAll->isHidden() && leakNone->isHidden());
}

void TestReportingSelectedDataSidebar::oneHighlightedEntryPerList()
{
    TaskScene scene;
    Spec vwd;
    vwd.vwdFlag = true;
    // Copies the flag and changes the phase, so that two entries are shown and the highlight has
    // somewhere to move.
    Spec other = vwd;
    other.phase = 2;
    Spec leak;
    leak.leakCurrent = true;
    QVERIFY(ReportingMeasurements::add(scene.task, vwd));
    QVERIFY(ReportingMeasurements::add(scene.task, other));
    Measurement* both = ReportingMeasurements::add(scene.task, leak);
    QVERIFY(both);
    ReportingSelectedDataSidebar sidebar;
    sidebar.resize(400, 700);
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageVwdMeasurements);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    QSignalSpy vwdSelected(&sidebar, &ReportingSelectedDataSidebar::vwdMeasurementWasSelected);
    QSignalSpy leakSelected(&sidebar,
                            &ReportingSelectedDataSidebar::leakCurrentMeasurementWasSelected);
    // The leak current measurement also has a hidden entry here. It is left out, as a hidden item
    // cannot be clicked, and two items remain.
    QList<VwdMeasurementListItem*> items;
    for (VwdMeasurementListItem* item : sidebar.vwdItems())
        if (!item->isHidden())
            items << item;
    QCOMPARE(items.size(), 2);
    QVERIFY(ReportFixture::waitForWorker());
    QTRY_VERIFY(items.at(0)->isEnabled());
    auto click = [](MeasurementListItem* item) {
        // Hits the item near its upper edge instead of in its centre, where a child widget could
        // take the click: an item 300 pixels wide is clicked at (150, 4).
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(item->width() / 2, 4));
    };
    click(items.at(1));
    QCOMPARE(vwdSelected.count(), 1);
    // The signal carries the task, the measurement and its phase, in this order.
    QCOMPARE(vwdSelected.last().at(0).value<Task*>(), scene.task);
    QCOMPARE(vwdSelected.last().at(1).value<MeasurementUuid>(), items.at(1)->measurementUuid());
    QCOMPARE(vwdSelected.last().at(2).toInt(), items.at(1)->phaseId());
    // The filled background is what marks an entry as highlighted, so setting it on one item has
    // to clear it on the other.
    QVERIFY(items.at(1)->autoFillBackground() && !items.at(0)->autoFillBackground());
    click(items.at(0));
    QVERIFY(items.at(0)->autoFillBackground() && !items.at(1)->autoFillBackground());

    // The other list keeps its own highlight.
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageLeakCurrentMeasurements);
    // value(0) gives null for an empty list, which the next check reports, where at(0) would stop
    // the program.
    LeakCurrentMeasurementListItem* leakItem = sidebar.leakCurrentItems().value(0);
    QVERIFY(leakItem);
    QVERIFY(QTest::qWaitFor([leakItem] { return leakItem->isVisible(); }));
    QTRY_VERIFY(leakItem->isEnabled());
    click(leakItem);
    QCOMPARE(leakSelected.count(), 1);
    QCOMPARE(leakSelected.last().at(1).value<MeasurementUuid>(), both->entityId());
    QVERIFY(leakItem->autoFillBackground());
    // Neither the change of page nor the selection in the other list has cleared this entry.
    QVERIFY(items.at(0)->autoFillBackground());
}

void TestReportingSelectedDataSidebar::oldCableFromAgeOrFlag_data()
{
    // The flag is -1 while undecided, 0 for new and 1 for aged. The expected value serves twice,
    // as the index in the box and as the flag in the task afterwards.
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("shown");
    // The limit comes from the configuration, and the rows stay 30 days clear of it on either
    // side: a limit of 1000 days would give ages of 1030 and 970.
    const int maximum = GlobalConfiguration::instance()->maxAgeForYoungCables();
    QTest::newRow("aged, no flag yet") << maximum + 30 << -1 << 1;
    QTest::newRow("young, no flag yet") << maximum - 30 << -1 << 0;
    // In this row and the next the age and the flag disagree, and the flag decides.
    QTest::newRow("aged, flagged new") << maximum + 30 << 0 << 0;
    QTest::newRow("young, flagged old") << 10 << 1 << 1;
}

void TestReportingSelectedDataSidebar::oldCableFromAgeOrFlag()
{
    QFETCH(int, ageDays);
    QFETCH(int, flag);
    QFETCH(int, shown);
    TaskScene scene(QDate::currentDate().addDays(-ageDays));
    QVERIFY(scene.task);
    // Set before the side bar is made, which reads the flag when it takes up the task.
    scene.task->setOldCable(Task::Tristate(flag));
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageRating);
    auto* box = child<ComboBox>(&sidebar, "agedCableBox");
    QCOMPARE(box->count(), 2);
    QCOMPARE(box->itemText(0), QStringLiteral("New cable"));
    QCOMPARE(box->itemText(1), QStringLiteral("Aged cable"));
    QCOMPARE(box->currentIndex(), shown);
    // An undecided flag does not stay so: the answer found from the age is written into the task.
    // In the first row, -1 becomes 1.
    QCOMPARE(int(scene.task->oldCable()), shown);
}

void TestReportingSelectedDataSidebar::ratingModes()
{
    // Ten days make the cable new, so the box starts at index 0. Choosing index 1 later is then a
    // real change, without which a combo box sends no signal.
    TaskScene scene(QDate::currentDate().addDays(-10));
    QVERIFY(scene.task);
    // In this flag 1 means automatic and 0 means manual; -1 appears below as a step in between.
    scene.task->setAutoEvaluation(Task::Tristate(1));
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageRating);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    auto* automatic = child<ToggleRefreshButton>(&sidebar, "automaticButton");
    auto* manual = child<ToggleRefreshButton>(&sidebar, "manualButton");
    auto* box = child<ComboBox>(&sidebar, "agedCableBox");
    QVERIFY(automatic->isChecked() && !manual->isChecked());
    QVERIFY(box->isVisible());
    QVERIFY(!child<Label>(&sidebar, "autoLabelHint")->isVisible());

    // A new age recomputes the automatic rating.
    QList<int> evaluations;
    connect(scene.task, &Task::autoEvaluationChanged, this,
            [&evaluations](Task::Tristate value) { evaluations << int(value); });
    box->setCurrentIndex(1);
    // The flag passes through -1 and returns to 1, so listeners see a change although the mode
    // ends where it began.
    QCOMPARE(evaluations, (QList<int>{-1, 1}));
    QCOMPARE(int(scene.task->oldCable()), 1);

    // "Automatic" in automatic mode asks for a new automatic rating and changes nothing.
    evaluations.clear();
    QList<int> refresh;
    connect(&sidebar, &ReportingSelectedDataSidebar::refreshAutoEvaluation, this,
            [&refresh](Task::Tristate value) { refresh << int(value); });
    // The mode buttons act on the press, so no release is sent. In automatic mode the press emits
    // the request with value 1 and leaves the task's flag alone.
    QTest::mousePress(automatic, Qt::LeftButton);
    QCOMPARE(refresh, QList<int>{1});
    QVERIFY(evaluations.isEmpty());

    QTest::mousePress(manual, Qt::LeftButton);
    // The task has the new mode at once, and the choice of cable age gives way to the hint.
    QCOMPARE(int(scene.task->autoEvaluation()), 0);
    QVERIFY(!box->isVisible());
    QVERIFY(child<Label>(&sidebar, "autoLabelHint")->isVisible());
    // The other button's checked state follows later than the task's value, so it is waited for.
    QTRY_VERIFY(!automatic->isChecked());
    QVERIFY(manual->isChecked());
    // Back to automatic: the group follows the button pressed, not the one checked before.
    QTest::mousePress(automatic, Qt::LeftButton);
    QCOMPARE(int(scene.task->autoEvaluation()), 1);
    QTRY_VERIFY(!manual->isChecked());
    QVERIFY(automatic->isChecked());
}

void TestReportingSelectedDataSidebar::adviceGoesIntoTheTask()
{
    TaskScene scene;
    QVERIFY(scene.task);
    scene.task->setEvaluationComment(QStringLiteral("Check the joint"));
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageRating);
    sidebar.show();
    auto* advice = child<QPlainTextEdit>(&sidebar, "commentTextEdit");
    QCOMPARE(advice->toPlainText(), QStringLiteral("Check the joint"));
    advice->setFocus();
    // The cursor stands at the start of a text that was set by the program. Without this move, the
    // typed words would go in front of it.
    advice->moveCursor(QTextCursor::End);
    QTest::keyClicks(advice, QStringLiteral(" at 412 m"));
    // Compared right after typing, with no save and no change of focus: the edits go straight into
    // the task.
    QCOMPARE(scene.task->evaluationComment(), QStringLiteral("Check the joint at 412 m"));
    QCOMPARE(advice->placeholderText(),
             QStringLiteral("Enter the advice to be displayed in the report here"));
}

void TestReportingSelectedDataSidebar::pagesAndTheirTitles()
{
    TaskScene scene;
    QVERIFY(scene.task);
    ReportingSelectedDataSidebar sidebar;
    sidebar.resize(400, 700);
    sidebar.show();
    auto* stack = child<QStackedWidget>(&sidebar, "stackedWidget");
    // There is one such panel for two pages, and it changes its parent as the pages change, which
    // the loop follows through the parent's name.
    QWidget* panel = sidebar.modeWidget()->contentWidget();
    // The order of the rows matters. Row 0 puts the panel on the plots page and row 4 moves it to
    // the sensitivity page; the later pages do not claim it, so it stays there.
    const struct
    {
        int page;
        QString title;
        const char* holder;
        bool levelShown;
    } rows[] = {{0, QStringLiteral("Selected Plots"), "pageSelectedLocatisations", false},
                {4, QStringLiteral("Sensitivity"), "pageSensitivity", true},
                {1, QStringLiteral("VWD Measurements"), "pageSensitivity", false},
                {3, QStringLiteral("Rating"), "pageSensitivity", false},
                {2, QStringLiteral("Leak current Measurements"), "pageSensitivity", false},
                {7, QString(), "pageSensitivity", false}};
    for (const auto& row : rows) {
        sidebar.setCurrentPage(ReportingSelectedDataSidebar::Pages(row.page));
        // Page numbers above 5 share the last stack page: page 7 gives index 5 and an empty title.
        QCOMPARE(stack->currentIndex(), qMin(row.page, 5));
        QCOMPARE(sidebar.title(), row.title);
        QCOMPARE(panel->parentWidget()->objectName(), QLatin1String(row.holder));
        // Asks whether the spin box would show if the panel did, so the answer does not depend on
        // which page is in front.
        QCOMPARE(sidebar.modeWidget()->levelSpinBox()->isVisibleTo(panel), row.levelShown);
    }
    // The sensitivity page: levels, the save button, then the filter panel.
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageSensitivity);
    QSignalSpy save(&sidebar, &ReportingSelectedDataSidebar::saveSensitivity);
    auto* saveButton = child<PushButton>(&sidebar, "saveSensitivityButton");
    QCOMPARE(saveButton->text(), QStringLiteral("Save Sensitivity"));
    QTRY_VERIFY(saveButton->isVisible());
    QVERIFY(sidebar.levelWidget()->isVisible());
    // y() counts from the parent's upper edge, so these comparisons need all three widgets to have
    // the same parent.
    QVERIFY(sidebar.levelWidget()->y() < saveButton->y());
    QVERIFY(saveButton->y() < panel->y());
    QTest::mouseClick(saveButton, Qt::LeftButton);
    QCOMPARE(save.count(), 1);
    QSignalSpy filter(&sidebar, &ReportingSelectedDataSidebar::doFilter);
    QTest::mouseClick(sidebar.modeWidget()->filterButton(), Qt::LeftButton);
    QCOMPARE(filter.count(), 1);
}

void TestReportingSelectedDataSidebar::sensitivityLevelsOfTheReport()
{
    TaskScene scene;
    QVERIFY(scene.task);
    TaskController* controller = CoreContext::instance()->taskController();
    // The levels are stored under a report's identifier, so the task needs a current report first.
    QVERIFY(controller->prepareReport());
    Report* report = controller->currentReport();
    QVERIFY(report);
    ReportingViewModel model;
    // The values are charges in coulombs and the fields show picocoulombs: 2e-11 becomes 20 pC and
    // 5e-12 becomes 5 pC. Index 1 is left out on purpose and has to read 0 pC.
    model.saveSensitivity(report->uuid(), 0, 2e-11);
    model.saveSensitivity(report->uuid(), 2, 5e-12);
    // The levels must be stored before the side bar is made, because it reads them as it is built.
    QVERIFY(ReportFixture::waitForWorker());
    ReportingSelectedDataSidebar sidebar;
    QCOMPARE(sidebar.levelWidget()->field(0)->text(), QStringLiteral("20 pC"));
    QCOMPARE(sidebar.levelWidget()->field(1)->text(), QStringLiteral("0 pC"));
    QCOMPARE(sidebar.levelWidget()->field(2)->text(), QStringLiteral("5 pC"));
    // Goes directly to the field of an existing side bar, without the report: 1e-10 C reads 100
    // pC.
    sidebar.setSensitivityLevel(1, 1e-10);
    QCOMPARE(sidebar.levelWidget()->field(1)->text(), QStringLiteral("100 pC"));
}

void TestReportingSelectedDataSidebar::previews()
{
    TaskScene scene;
    QVERIFY(scene.task);
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageSelectedPlots);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    auto* list = child<QListWidget>(&sidebar, "listWidget");
    QSignalSpy added(&sidebar, &ReportingSelectedDataSidebar::addPreview);
    QSignalSpy removed(&sidebar, &ReportingSelectedDataSidebar::removePreview);
    QSignalSpy selected(&sidebar, &ReportingSelectedDataSidebar::previewSelected);
    QTest::mouseClick(child<PushButton>(&sidebar, "addButton"), Qt::LeftButton);
    // The button only asks for a preview. No entry is added by the click itself, which is why the
    // list is still empty at the end.
    QCOMPARE(added.count(), 1);
    // Without a selected entry "Remove" asks for nothing.
    QTest::mouseClick(child<PushButton>(&sidebar, "removeButton"), Qt::LeftButton);
    QCOMPARE(removed.count(), 0);
    sidebar.setAddPreviewEnabled(false);
    QVERIFY(!child<PushButton>(&sidebar, "addButton")->isEnabled());
    // Null items and models change nothing.
    sidebar.updatePreviewItem(nullptr, nullptr);
    sidebar.removePreviewItem(nullptr);
    QCOMPARE(list->count(), 0);
    Q_UNUSED(selected)
}

// Runs last: it makes the data folder read-only for a while.
void TestReportingSelectedDataSidebar::cableRatingSavedOrNot()
{
    TaskScene scene;
    QVERIFY(scene.task);
    scene.task->setAutoEvaluation(Task::Tristate(1));
    // This text is looked for in the cable's rating afterwards, to show that the rating was taken
    // from the task.
    scene.task->setEvaluationComment(QStringLiteral("Rated by the test"));
    ReportingSelectedDataSidebar sidebar;
    sidebar.setCurrentPage(ReportingSelectedDataSidebar::PageRating);
    sidebar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sidebar));
    // The outcome reaches the operator as a notification with a status and a text. The spy is read
    // right after the click, so saving has to finish within it.
    QSignalSpy notes(CoreContext::instance()->cableManager(), &CableManager::notification);
    auto* update = child<PushButton>(&sidebar, "cableRatingButton");
    QCOMPARE(update->text(), QStringLiteral("Yes, update"));
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.first().at(0).value<StatusType>(), StatusInformation);
    QCOMPARE(notes.first().at(1).toString(), QStringLiteral("Reporting:Cable rating updated!"));
    QCOMPARE(scene.cable->rating().comment(), QStringLiteral("Rated by the test"));

    // The database cannot take the cable: the operator hears so, not of success.
    scene.task->setEvaluationComment(QStringLiteral("Rated again"));
    {
        // The guard lives for this block only, so the folder is locked during the click and given
        // back before the results are compared.
        ReportingTest::ReadOnlyFolder locked(GuiTest::Environment::current()->dataFolder(), true);
        // Some systems and accounts ignore such permissions. The saving half has been checked by
        // then, and only the failing half is skipped.
        if (!locked.ok())
            QSKIP("no folder can be made read-only here");
        // Drops the message of the successful save, so that first() below is the one from the
        // failed attempt.
        notes.clear();
        QTest::mouseClick(update, Qt::LeftButton);
    }
    QCOMPARE(notes.count(), 1);
    QCOMPARE(notes.first().at(1).toString(),
             QStringLiteral("Reporting:The cable rating could not be saved!"));
    QCOMPARE(notes.first().at(0).value<StatusType>(), StatusError);
    QCOMPARE(notes.first().at(1).toString(),
             QStringLiteral("Reporting:The cable rating could not be saved!"));
}

CORVANE_GUI_TEST_MAIN(TestReportingSelectedDataSidebar)
#include "tst_reportingselecteddatasidebar.moc"
