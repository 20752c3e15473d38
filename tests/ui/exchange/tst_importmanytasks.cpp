// The task page with a large source: 300 tasks of 30 cables signalled in one burst, as the
// importer reads them when the wizard enters the page. The page gives the event loop back before
// it has shown them all, no group or task widget is moved again and again by the ones shown
// after it, and the wizard is told only of real changes of the page's completeness (each telling
// hides and shows the whole page). A page of 333 tasks stalled the screen for 90 s in one event.
// At the end every task is in its cable's group, in its order; a task's form is made only once its
// row comes near the list's view, and a row in view never stays without one. Entered through
// Next, the page has the importer stage the source's tasks over the passes of the event loop too:
// the click stages none of them, and a Cancel before the staging ended stages no more. A task
// never scrolled to is grouped, counted, completed and handed on as a shown one, and its form
// shows it rightly once the operator scrolls to it, in the place its row held.

#include "exchangewizardfixture.h"

#include "cables/cablemanager.h"
#include "exchange/importcontext.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/exchange/taskcablegroupwidget.h"
#include "ui/exchange/taskimportitem.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"

#include <QScrollArea>
#include <QScrollBar>

using namespace ExchangeTest;

namespace {

constexpr int CableCount = 30;
constexpr int TaskCount = 300;
// The task the source brings without tester; its cable's group is the incomplete one.
constexpr int Untested = 125;

// Counts the moves the group and task widgets get.
class MoveCounter : public QObject
{
public:
    int groupMoves = 0;
    int taskMoves = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Move) {
            if (qobject_cast<TaskCableGroupWidget*>(watched))
                ++groupMoves;
            else if (qobject_cast<TaskInfoWidget*>(watched))
                ++taskMoves;
        }
        return false;
    }
};

QString tester(int i)
{
    return QStringLiteral("Tester %1").arg(i, 3, 10, QLatin1Char('0'));
}

QScrollArea* listOf(DataImportTaskPage* page)
{
    return named<QScrollArea>(page, "scrollArea");
}

// The task's row in the list's view.
QRect rowInView(DataImportTaskPage* page, const TaskCableGroupWidget* group, const QUuid& taskId)
{
    const QRect row = group->taskRect(taskId);
    return QRect(group->mapTo(listOf(page)->viewport(), row.topLeft()), row.size());
}

// Empty when every row in the list's view has its form and forms were made for fewer than half
// of the tasks; else what is wrong.
QString formsFollowTheView(DataImportTaskPage* page, const QList<QUuid>& cableIds)
{
    const QRect view = listOf(page)->viewport()->rect();
    int tasks = 0;
    for (const QUuid& cableId : cableIds) {
        const TaskCableGroupWidget* group = page->groupWidget(cableId);
        tasks += group->taskCount();
        if (!group->isVisible())
            continue;
        for (const QUuid& taskId : group->tasksWithoutFormIn(
                 QRect(-group->mapTo(listOf(page)->viewport(), QPoint()), view.size()))) {
            return QStringLiteral("a row in view without form: %1")
                .arg(group->taskItem(taskId)->task()->tester());
        }
    }
    const int made = page->findChildren<TaskInfoWidget*>().size();
    if (made == 0 || 2 * made >= tasks)
        return QStringLiteral("%1 forms made for %2 tasks").arg(made).arg(tasks);
    return QString();
}

// Scrolls the list as far as the task's row shows, and waits for its form.
TaskInfoWidget* scrollTo(DataImportTaskPage* page, const QUuid& cableId, const QUuid& taskId)
{
    TaskCableGroupWidget* group = page->groupWidget(cableId);
    // As an operator would: scrolls again while the row is not in view (a layout still due may
    // move it after the first scroll).
    const auto inView = [&] {
        return rowInView(page, group, taskId).intersects(listOf(page)->viewport()->rect());
    };
    const auto scroll = [&] {
        const QRect row = group->taskRect(taskId);
        const QPoint at = group->mapTo(listOf(page)->widget(), row.topLeft());
        listOf(page)->ensureVisible(0, at.y() + row.height() / 2, 0, row.height());
    };
    scroll();
    const bool shown = QTest::qWaitFor(
        [&] {
            if (!inView())
                scroll();
            return group->taskWidget(taskId) && !page->isFilling() && inView();
        },
        20000);
    return shown ? group->taskWidget(taskId) : nullptr;
}

} // namespace

class TestImportManyTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aBurstOfTasksIsShownWhileTheScreenAnswers();
    void nextStagesTheSourcesTasksOverPasses();
    void tasksNeverInViewCountAndShowOnceScrolledTo();

private:
    QList<Cable*> m_cables;
    QList<Task*> m_tasks;
};

void TestImportManyTasks::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    for (int c = 0; c < CableCount; ++c) {
        Cable* cable = makeCable(QStringLiteral("MT%1-").arg(c));
        QVERIFY(cable);
        m_cables << cable;
    }
    for (int i = 0; i < TaskCount; ++i) {
        Task* task = storedTask(m_cables.at(i % CableCount), tester(i));
        QVERIFY(task);
        m_tasks << task;
    }
    // Staged without tester: the operator has to name one.
    m_tasks.at(Untested)->setTester(QString());
}

void TestImportManyTasks::aBurstOfTasksIsShownWhileTheScreenAnswers()
{
    TaskPageWizard host;
    QVERIFY(host.show(QSize(1000, 700)));
    DataImporter& importer = host.importer;
    MemorySource& source = host.source;
    DataImportTaskPage* page = host.page;
    QAbstractButton* next = host.wizard.button(QWizard::NextButton);
    QTRY_VERIFY(next->isEnabled());
    QSignalSpy complete(page, &QWizardPage::completeChanged);

    QList<QUuid> queries;
    for (int i = 0; i < TaskCount; ++i) {
        const QUuid query = QUuid::createUuid();
        importer.context()->importedTasks.insert(query, m_tasks.at(i)->entityId());
        source.addTask(query, m_cables.at(i % CableCount)->id());
        queries << query;
    }
    MoveCounter counter;
    qApp->installEventFilter(&counter);
    for (const QUuid& query : qAsConst(queries))
        emit importer.taskImported(query);
    // The burst is taken, not shown in one go; no choice can be taken from a half-filled page.
    QVERIFY(page->findChildren<TaskInfoWidget*>().size() < TaskCount);
    QVERIFY(page->isFilling());
    QVERIFY(!page->isComplete());
    QTRY_VERIFY(!next->isEnabled());

    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 240000);
    qApp->processEvents();
    // Told once, when the page started to wait: full, it is still incomplete (the task without
    // tester), so nothing changed for the wizard.
    QCOMPARE(complete.size(), 1);
    QVERIFY(!page->isComplete());
    QVERIFY(!next->isEnabled());
    // Each widget placed about once, not moved for every one shown after it (one task shown into
    // a group above the others moved all of those). Moved more only: the group of the first
    // task, shown at once, and the complete groups already shown below the incomplete one, once
    // for every group placed above them.
    QVERIFY2(counter.groupMoves <= 4 * CableCount, qPrintable(QString::number(counter.groupMoves)));
    QVERIFY2(counter.taskMoves <= 3 * TaskCount, qPrintable(QString::number(counter.taskMoves)));
    qApp->removeEventFilter(&counter);

    QList<QUuid> cableIds;
    for (const Cable* cable : qAsConst(m_cables))
        cableIds << cable->id();
    const QString forms = formsFollowTheView(page, cableIds);
    QVERIFY2(forms.isEmpty(), qPrintable(forms));
    QCOMPARE(page->tasksToImport(), QSet<QUuid>(queries.cbegin(), queries.cend()));
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[300 of 300]"));
    QVERIFY(named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QCOMPARE(named<Label>(page, "uncompleteTasksText")->text(),
             QStringLiteral("1 uncompleted Tasks found. Please complete the missing information."));
    const Cable* untestedCable = m_cables.at(Untested % CableCount);
    TaskCableGroupWidget* untestedGroup = page->groupWidget(untestedCable->id());
    QVERIFY(untestedGroup);
    QCOMPARE(page->groupOf(untestedGroup), 0);

    // The complete groups newest first (the cable whose first task came last at the top), each
    // with its tasks in the order they came, every task with its tester (in its form where one
    // is made).
    int above = -1;
    for (int c = CableCount - 1; c >= 0; --c) {
        const Cable* cable = m_cables.at(c);
        TaskCableGroupWidget* group = page->groupWidget(cable->id());
        QVERIFY(group);
        QVERIFY(group->isVisible());
        QCOMPARE(group->taskCount(), TaskCount / CableCount);
        QCOMPARE(named<Label>(group, "cableNumberText")->text(), cable->cableNumber());
        if (group == untestedGroup)
            continue;
        QCOMPARE(page->groupOf(group), 2);
        QVERIFY2(group->y() > above, qPrintable(cable->cableNumber()));
        above = group->y() + group->height() - 1;
        int taskAbove = -1;
        for (int i = c; i < TaskCount; i += CableCount) {
            const QUuid taskId = m_tasks.at(i)->entityId();
            QVERIFY(group->taskItem(taskId));
            QCOMPARE(group->taskItem(taskId)->task()->tester(), tester(i));
            const QRect row = group->taskRect(taskId);
            QVERIFY2(row.y() > taskAbove, qPrintable(tester(i)));
            taskAbove = row.y() + row.height() - 1;
            if (TaskInfoWidget* item = group->taskWidget(taskId)) {
                QVERIFY(item->isVisible());
                QCOMPARE(item->geometry(), row.translated(-item->parentWidget()->pos()));
                QCOMPARE(named<LineEdit>(item, "testerLineEdit")->text(), tester(i));
            }
        }
    }

    // Naming the tester completes the page: told once, not for every character typed.
    auto* edit = named<LineEdit>(untestedGroup->taskWidget(m_tasks.at(Untested)->entityId()),
                                 "testerLineEdit");
    QVERIFY(edit->text().isEmpty());
    QTest::keyClicks(edit, QStringLiteral("Ivy Stone"));
    QCOMPARE(m_tasks.at(Untested)->tester(), QStringLiteral("Ivy Stone"));
    QVERIFY(page->isComplete());
    QTRY_VERIFY(next->isEnabled());
    QCOMPARE(complete.size(), 2);
    // Its group went to the top of the complete ones.
    QCOMPARE(page->groupOf(untestedGroup), 2);
    QVERIFY(!named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    for (const Cable* cable : qAsConst(m_cables))
        QVERIFY(page->groupWidget(cable->id())->y() >= untestedGroup->y());

    // The same burst again shows nothing twice.
    for (const QUuid& query : qAsConst(queries))
        emit importer.taskImported(query);
    const int made = page->findChildren<TaskInfoWidget*>().size();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 60000);
    for (const Cable* cable : qAsConst(m_cables))
        QCOMPARE(page->groupWidget(cable->id())->taskCount(), TaskCount / CableCount);
    QCOMPARE(page->findChildren<TaskInfoWidget*>().size(), made);
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[300 of 300]"));
}

void TestImportManyTasks::nextStagesTheSourcesTasksOverPasses()
{
    // Every stored task has its tester here, so that leaving one out completes the page. The
    // burst test names the one staged without; run on its own, this test names it itself.
    if (m_tasks.at(Untested)->tester().isEmpty())
        m_tasks.at(Untested)->setTester(tester(Untested));
    // By id: a reject reloads the managers, which makes their cables and tasks anew.
    QList<QUuid> cableIds;
    QList<QUuid> taskIds;
    for (const Cable* cable : qAsConst(m_cables))
        cableIds << cable->id();
    for (const Task* task : qAsConst(m_tasks))
        taskIds << task->entityId();
    for (const bool cancel : {false, true}) {
        DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
        MemorySource source;
        QVERIFY(source.install(*wizard.importer()));
        // Every task of the source is a stored one: each is offered for update.
        for (int i = 0; i < TaskCount; ++i)
            source.addTask(taskIds.at(i), cableIds.at(i % CableCount));
        wizard.setStartId(DataImportWizard::CablePageId);
        wizard.resize(1000, 700);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        DataImportTaskPage* page = wizard.taskPage();
        const ImportContext* context = wizard.importer()->context();
        QAbstractButton* next = nextButton(wizard);
        QVERIFY(next);
        QTRY_VERIFY(next->isEnabled());
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(wizard.currentId(), int(DataImportWizard::TaskPageId));
        // The click itself stages nothing; the page waits for the staging.
        QVERIFY(context->updateCandidates.isEmpty());
        QVERIFY(page->isFilling());
        QVERIFY(!page->isComplete());
        if (cancel) {
            QTest::mouseClick(wizard.button(QWizard::CancelButton), Qt::LeftButton);
            QCOMPARE(wizard.result(), int(QDialog::Rejected));
            QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 60000);
            QVERIFY(context->updateCandidates.isEmpty());
            QVERIFY(page->findChildren<TaskInfoWidget*>().isEmpty());
            continue;
        }
        QTRY_VERIFY(!nextButton(wizard) || !nextButton(wizard)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 240000);
        QCOMPARE(context->updateCandidates.size(), TaskCount);
        const QString forms = formsFollowTheView(page, cableIds);
        QVERIFY2(forms.isEmpty(), qPrintable(forms));
        QCOMPARE(subTitleCount(wizard), QStringLiteral("[300 of 300]"));
        QSet<QUuid> updates(taskIds.cbegin(), taskIds.cend());
        QCOMPARE(page->tasksToUpdate(), updates);
        for (const QUuid& cableId : qAsConst(cableIds)) {
            const TaskCableGroupWidget* group = page->groupWidget(cableId);
            QVERIFY(group && group->isVisible());
            QCOMPARE(group->taskCount(), TaskCount / CableCount);
        }
        // An update is left out by its box; the page hands on exactly the ticked ones. The task
        // is one without a form yet, out of view (the first group came first and stands last,
        // but on a slow pass its first rows may have had a form while it stood at the top).
        int target = 0;
        while (target < TaskCount &&
               page->groupWidget(cableIds.at(target % CableCount))->taskWidget(taskIds.at(target)))
            ++target;
        QVERIFY(target < TaskCount);
        const QUuid targetCable = cableIds.at(target % CableCount);
        TaskInfoWidget* item = scrollTo(page, targetCable, taskIds.at(target));
        QVERIFY(item);
        QVERIFY(item->isVisible());
        clickCheckBox(named<CheckBox>(item, "doImportCheckbox"));
        updates.remove(taskIds.at(target));
        QCOMPARE(page->tasksToUpdate(), updates);
        QCOMPARE(subTitleCount(wizard), QStringLiteral("[299 of 300]"));
        QVERIFY(page->isComplete());
        QTRY_VERIFY(nextButton(wizard) && nextButton(wizard)->isEnabled());
        wizard.reject();
    }
}

void TestImportManyTasks::tasksNeverInViewCountAndShowOnceScrolledTo()
{
    // Three long groups: staged tasks of one cable, the last without tester (incomplete, at the
    // top); tasks whose cable is not registered (without cable, below it); stored tasks of
    // another cable offered for update (complete, at the bottom). The last task of each stands
    // far below the view.
    constexpr int PerGroup = 40;
    Cable* stagedCable = makeCable(QStringLiteral("FV1-"));
    Cable* updateCable = makeCable(QStringLiteral("FV2-"));
    QVERIFY(stagedCable && updateCable);
    TaskPageWizard host;
    QVERIFY(host.show(QSize(1000, 700)));
    DataImportTaskPage* page = host.page;
    QAbstractButton* next = host.wizard.button(QWizard::NextButton);
    QList<QUuid> staged;
    QList<QUuid> loose;
    QList<QUuid> updates;
    QList<Task*> stagedTasks;
    QList<Task*> looseTasks;
    for (int i = 0; i < PerGroup; ++i) {
        Task* task = storedTask(stagedCable, QStringLiteral("Staged %1").arg(i));
        Task* looseTask = storedTask(stagedCable, QStringLiteral("Loose %1").arg(i));
        Task* update = storedTask(updateCable, QStringLiteral("Update %1").arg(i));
        QVERIFY(task && looseTask && update);
        staged << QUuid::createUuid();
        host.importer.context()->importedTasks.insert(staged.last(), task->entityId());
        host.source.addTask(staged.last(), stagedCable->id());
        stagedTasks << task;
        loose << QUuid::createUuid();
        host.importer.context()->importedTasks.insert(loose.last(), looseTask->entityId());
        host.source.addTask(loose.last(), QUuid::createUuid());
        looseTasks << looseTask;
        host.source.addTask(update->entityId(), updateCable->id());
        updates << update->entityId();
    }
    Task* untested = stagedTasks.last();
    untested->setTester(QString());
    for (int i = 0; i < PerGroup; ++i) {
        emit host.importer.taskImported(staged.at(i));
        emit host.importer.taskImported(loose.at(i));
        emit host.importer.taskUpdateNeeded(updates.at(i));
    }
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 60000);
    TaskCableGroupWidget* stagedGroup = page->groupWidget(stagedCable->id());
    TaskCableGroupWidget* without = page->groupWidget(QUuid());
    TaskCableGroupWidget* updateGroup = page->groupWidget(updateCable->id());
    QVERIFY(stagedGroup && without && updateGroup);
    QCOMPARE(stagedGroup->taskCount(), PerGroup);
    QCOMPARE(without->taskCount(), PerGroup);
    QCOMPARE(updateGroup->taskCount(), PerGroup);
    const QList<QUuid> cableIds{stagedCable->id(), QUuid(), updateCable->id()};
    const QString forms = formsFollowTheView(page, cableIds);
    QVERIFY2(forms.isEmpty(), qPrintable(forms));
    const Task* lastLoose = looseTasks.last();
    QVERIFY(!stagedGroup->taskWidget(untested->entityId()));
    QVERIFY(!without->taskWidget(lastLoose->entityId()));
    QVERIFY(!updateGroup->taskWidget(updates.last()));

    // Formless, each counts as shown: the one without tester keeps its group among the
    // incomplete ones and the page incomplete, the ones without cable are not imported.
    QCOMPARE(page->groupOf(stagedGroup), 0);
    QCOMPARE(page->groupOf(without), 1);
    QCOMPARE(page->groupOf(updateGroup), 2);
    QVERIFY(named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QCOMPARE(named<Label>(page, "uncompleteTasksText")->text(),
             QStringLiteral("1 uncompleted Tasks found. Please complete the missing information."));
    QVERIFY(!page->isComplete());
    QTRY_VERIFY(!next->isEnabled());
    QCOMPARE(page->tasksToImport(), QSet<QUuid>(staged.cbegin(), staged.cend()));
    QCOMPARE(page->tasksToUpdate(), QSet<QUuid>(updates.cbegin(), updates.cend()));
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[80 of 120]"));

    // Select all reaches them: off leaves nothing to import and nothing incomplete, on brings
    // back what it took.
    auto* selectAll = named<CheckBox>(page, "checkBoxSelectAll");
    clickCheckBox(selectAll);
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[0 of 120]"));
    QVERIFY(page->tasksToImport().isEmpty());
    QVERIFY(page->tasksToUpdate().isEmpty());
    QVERIFY(!named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QVERIFY(page->isComplete());
    clickCheckBox(selectAll);
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[80 of 120]"));
    QCOMPARE(page->tasksToImport(), QSet<QUuid>(staged.cbegin(), staged.cend()));
    QCOMPARE(page->tasksToUpdate(), QSet<QUuid>(updates.cbegin(), updates.cend()));
    QCOMPARE(page->groupOf(stagedGroup), 0);
    QVERIFY(!page->isComplete());
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 20000);

    // Scrolled to, each form shows its task in the place its row held; the groups keep their
    // heights.
    const auto heights = [&] {
        return QList<int>{stagedGroup->height(), without->height(), updateGroup->height()};
    };
    const QList<int> before = heights();
    const QRect untestedRow = stagedGroup->taskRect(untested->entityId());
    TaskInfoWidget* form = scrollTo(page, stagedCable->id(), untested->entityId());
    QVERIFY(form);
    QTRY_COMPARE(heights(), before);
    QCOMPARE(stagedGroup->taskRect(untested->entityId()), untestedRow);
    auto* tester = named<LineEdit>(form, "testerLineEdit");
    QVERIFY(tester->text().isEmpty());
    QVERIFY(named<CheckBox>(form, "doImportCheckbox")->isChecked());
    QVERIFY(named<CheckBox>(form, "doImportCheckbox")->isEnabled());
    QCOMPARE(named<Label>(form, "createdAtDateLabel")->text(),
             QLocale::system().toString(untested->createdAt(), QLocale::ShortFormat));
    QCOMPARE(named<ComboBox>(form, "comboBox")->currentText(), stagedCable->stationA()->name());
    QVERIFY(!named<QWidget>(form, "replaceNeededFrame")->isVisible());
    QTest::keyClicks(tester, QStringLiteral("Ivy Stone"));
    QCOMPARE(untested->tester(), QStringLiteral("Ivy Stone"));
    QVERIFY(page->isComplete());
    QTRY_VERIFY(next->isEnabled());
    QVERIFY(!named<QWidget>(page, "uncompleteTasksFrame")->isVisible());
    QCOMPARE(page->groupOf(stagedGroup), 2);

    form = scrollTo(page, QUuid(), lastLoose->entityId());
    QVERIFY(form);
    QCOMPARE(named<LineEdit>(form, "testerLineEdit")->text(), lastLoose->tester());
    QVERIFY(!named<CheckBox>(form, "doImportCheckbox")->isChecked());
    QVERIFY(!named<CheckBox>(form, "doImportCheckbox")->isEnabled());
    QVERIFY(named<PushButton>(without, "selectCableButton")->isVisible());

    form = scrollTo(page, updateCable->id(), updates.last());
    QVERIFY(form);
    QTRY_COMPARE(heights().last(), before.last());
    QCOMPARE(named<LineEdit>(form, "testerLineEdit")->text(),
             QStringLiteral("Update %1").arg(PerGroup - 1));
    QVERIFY(named<QWidget>(form, "replaceNeededFrame")->isVisible());
    auto* imported = named<RadioButton>(form, "importVersionButton");
    QVERIFY(imported->isChecked());
    QCOMPARE(imported->text(), QStringLiteral("Use version from import file"));
    auto* local = named<RadioButton>(form, "localVersionButton");
    QVERIFY(local->text().startsWith(QStringLiteral("Keep local version (")));
    QTest::mouseClick(local, Qt::LeftButton);
    QVERIFY(page->tasksToImport().contains(updates.last()));
    QVERIFY(!page->tasksToUpdate().contains(updates.last()));
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[80 of 120]"));
    const QString after = formsFollowTheView(page, cableIds);
    QVERIFY2(after.isEmpty(), qPrintable(after));
}

EXCHANGE_GUI_TEST_MAIN(TestImportManyTasks)
#include "tst_importmanytasks.moc"
