// The task page with a large source: 300 tasks of 30 cables signalled in one burst, as the
// importer reads them when the wizard enters the page. The page gives the event loop back before
// it has shown them all, no group or task widget is moved again and again by the ones shown
// after it, and the wizard is told only of real changes of the page's completeness (each telling
// hides and shows the whole page). A page of 333 tasks stalled the screen for 90 s in one event.
// At the end every task is shown once, in its cable's group, with its tester. Entered through
// Next, the page has the importer stage the source's tasks over the passes of the event loop too:
// the click stages none of them, and a Cancel before the staging ended stages no more.

#include "exchangewizardfixture.h"

#include "cables/cablemanager.h"
#include "exchange/importcontext.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/exchange/dataimporttaskpage.h"
#include "ui/exchange/taskcablegroupwidget.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"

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

} // namespace

class TestImportManyTasks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aBurstOfTasksIsShownWhileTheScreenAnswers();
    void nextStagesTheSourcesTasksOverPasses();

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

    QCOMPARE(page->findChildren<TaskInfoWidget*>().size(), TaskCount);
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
    // with its tasks in the order they came, every task with its tester.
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
            TaskInfoWidget* item = group->taskWidget(m_tasks.at(i)->entityId());
            QVERIFY(item);
            QVERIFY(item->isVisible());
            QVERIFY2(item->y() > taskAbove, qPrintable(tester(i)));
            taskAbove = item->y() + item->height() - 1;
            QCOMPARE(named<LineEdit>(item, "testerLineEdit")->text(), tester(i));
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
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 60000);
    QCOMPARE(page->findChildren<TaskInfoWidget*>().size(), TaskCount);
    QCOMPARE(subTitleCount(host.wizard), QStringLiteral("[300 of 300]"));
}

void TestImportManyTasks::nextStagesTheSourcesTasksOverPasses()
{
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
        QCOMPARE(page->findChildren<TaskInfoWidget*>().size(), TaskCount);
        QCOMPARE(subTitleCount(wizard), QStringLiteral("[300 of 300]"));
        QSet<QUuid> updates(taskIds.cbegin(), taskIds.cend());
        QCOMPARE(page->tasksToUpdate(), updates);
        for (const QUuid& cableId : qAsConst(cableIds)) {
            const TaskCableGroupWidget* group = page->groupWidget(cableId);
            QVERIFY(group && group->isVisible());
            QCOMPARE(group->taskCount(), TaskCount / CableCount);
        }
        // An update is left out by its box; the page hands on exactly the ticked ones.
        TaskInfoWidget* item = page->groupWidget(cableIds.first())->taskWidget(taskIds.first());
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible());
        clickCheckBox(named<CheckBox>(item, "doImportCheckbox"));
        updates.remove(taskIds.first());
        QCOMPARE(page->tasksToUpdate(), updates);
        QCOMPARE(subTitleCount(wizard), QStringLiteral("[299 of 300]"));
        QVERIFY(page->isComplete());
        QTRY_VERIFY(nextButton(wizard) && nextButton(wizard)->isEnabled());
        wizard.reject();
    }
}

EXCHANGE_GUI_TEST_MAIN(TestImportManyTasks)
#include "tst_importmanytasks.moc"
