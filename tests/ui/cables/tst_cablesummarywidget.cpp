// The cable manager screen with its side bar: the panel follows the selection, Delete asks with
// No as default and a closed box deletes nothing, a refused removal is shown to the operator,
// Exit is disabled while a task loads, Import and Export stay hidden without data-exchange
// formats, and a cancelled import redraws the selected cable.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "sidedatabase.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "plots/cableplanwidget.h"
#include "recordstore/databaseconfig.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/cables/cableplan.h"
#include "ui/cables/cablesummarywidget.h"
#include "ui/exchange/dataimportwizard.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Looked up again on each call, so no test holds on to a pointer. Tests use it both for real loads
// and to emit its signals by hand.
TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Changes the database behind the program's back, so the cable manager learns of it when its own
// statement fails. The result has to be checked, as a trigger that was not created would let the
// deletion through.
bool sql(const QString& statement)
{
    return runSideStatement(RecordStore::Database::DatabaseConfig::DefaultFolder(), statement);
}

// Has to be called before the step that opens the box, because that step blocks until the box is
// answered. The zero timer fires inside the box's own event loop and arms itself again until a
// message box is the active modal widget. Text and defaultButton are written at that later moment,
// so they must still exist then.
void answerNextBox(QMessageBox::StandardButton answer, QString* text = nullptr,
                   int* defaultButton = nullptr)
{
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The cast also gives null for another kind of dialog, so an answer armed before the
        // import wizard opens waits through the wizard and takes the question after it.
        if (!box) {
            answerNextBox(answer, text, defaultButton);
            return;
        }
        if (text)
            *text = box->text();
        // Translated to the enum value so that callers can compare it with QMessageBox::No. A box
        // without a default button gives NoButton, which is 0.
        if (defaultButton)
            *defaultButton = box->standardButton(box->defaultButton());
        // The answer must be a button the box offers, since button() returns null for others. The
        // click comes last because it closes the box that the lines above read.
        box->button(answer)->click();
    });
}

// Closes the next modal message box with Escape, as the operator closes it without an answer.
void escapeNextBox(bool* closed)
{
    QTimer::singleShot(0, [closed] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            escapeNextBox(closed);
            return;
        }
        QTest::keyClick(box, Qt::Key_Escape);
        *closed = !box->isVisible();
    });
}

// Stands in for the main window: the screen gets three side bar layouts to fill with its buttons.
// That is why button() searches the side bar, while details() and list() search the screen itself.
struct SummaryHost
{
    QWidget sidebar;
    // Made without a parent; addLayout() in the constructor hands all three layouts to the side
    // bar's layout, which then owns them.
    QVBoxLayout* top = new QVBoxLayout;
    QVBoxLayout* scroll = new QVBoxLayout;
    QVBoxLayout* bottom = new QVBoxLayout;
    QPointer<CableSummaryWidget> screen;

    SummaryHost()
    {
        auto* layout = new QVBoxLayout(&sidebar);
        layout->addLayout(top);
        layout->addLayout(scroll);
        layout->addLayout(bottom);
        // The layouts already belong to the side bar here, so a button the screen adds to them
        // becomes a child of it and button() can find it.
        screen = new CableSummaryWidget(top, scroll, bottom);
        screen->resize(1100, 800);
        screen->show();
        // A child reports isVisible() only while its window is shown, so without this the checks
        // for visible buttons would fail.
        sidebar.show();
    }
    // The screen has no parent, so it is deleted here, before the side bar member and the layouts
    // it was given go away. If it is already gone, the QPointer is null and the delete does
    // nothing.
    ~SummaryHost() { delete screen.data(); }

    PushButton* button(const char* name) const
    {
        return sidebar.findChild<PushButton*>(QString::fromLatin1(name));
    }
    CableDetailsWidget* details() const
    {
        return screen->findChild<CableDetailsWidget*>(QStringLiteral("cableDetailsWidget"));
    }
    CableListWidget* list() const
    {
        return screen->findChild<CableListWidget*>(QStringLiteral("cableListWidget"));
    }
    // Finds the row by trial: it clicks one row after another and asks the list which cable is now
    // current, so rows before the wanted one are selected on the way. If no row matches, the last
    // one stays selected and nothing is reported, so callers check the selection afterwards.
    void clickRowOf(const QUuid& id) const
    {
        TableView* view = list()->cableView();
        QAbstractItemModel* model = view->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex cell = model->index(row, 2);
            // visualRect() is in viewport coordinates, so a row that is scrolled out of view would
            // give a click point outside the viewport.
            view->scrollTo(cell);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(cell).center());
            if (list()->currentCableId() == id)
                return;
        }
    }
};

// Finishes the next import wizard: accepted with the task ids, or cancelled. Reports whether
// Exit was disabled while it ran.
void finishNextWizard(const QSet<QUuid>& imported, bool accept, bool* exitDisabled,
                      PushButton* exit)
{
    QTimer::singleShot(0, [=] {
        auto* wizard = qobject_cast<DataImportWizard*>(QApplication::activeModalWidget());
        if (!wizard) {
            finishNextWizard(imported, accept, exitDisabled, exit);
            return;
        }
        *exitDisabled = !exit->isEnabled();
        // No import really runs: the ids are put in by hand, and before accept(), so that they are
        // in place when the wizard reports its end.
        if (accept) {
            wizard->setImportedTaskIds(imported);
            wizard->accept();
        } else {
            wizard->reject();
        }
    });
}

// A complete stored task of the cable, which the controller loads successfully.
QUuid storedTask(Cable* cable)
{
    // A cable of type 0 counts as incomplete, so it gets a type before a task is built on it.
    cable->setCableType(3);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task)
        return QUuid();
    // Tester and station make the task complete and must be set before save(). A failed build or
    // save gives a null id, which the caller checks.
    task->setTester(QStringLiteral("Quentin Miles"));
    task->setStationId(cable->stationA()->id());
    return task->save() ? task->taskEntity().id() : QUuid();
}

} // namespace

// The slots run in the order of their declaration and share the three cables made in
// initTestCase(). No test may therefore lose a cable: the deletions here are answered with No,
// refused by the database or closed with Escape.
class TestCableSummaryWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void panelFollowsTheSelection();
    void deleteAsksWithNoAsDefault();
    void refusedRemovalIsShown();
    void exitIsDisabledWhileATaskLoads_data();
    void exitIsDisabledWhileATaskLoads();
    void importOfOneTaskAsksAndSwitchesOnce();
    void importOfTwoTasksAsksNothing();
    void exitIsHeldWhileTheImportWizardRuns();
    void closedDeleteBoxKeepsTheCable();
    void cancelledImportRedrawsTheCable();

private:
    // Filled in the order S-1, S-2, S-3, and the tests pick cables by index. The pointers are not
    // deleted here.
    QList<Cable*> m_cables;
};

// A failed check in initTestCase() makes Qt Test skip the remaining tests, so they can use the
// indexes 0 to 2 without checking them.
void TestCableSummaryWidget::initTestCase()
{
    for (const char* number : {"S-1", "S-2", "S-3"}) {
        GuiTest::CableSpec spec;
        spec.number = QString::fromLatin1(number);
        Cable* cable = GuiTest::buildCable(spec);
        QVERIFY(cable);
        m_cables.append(cable);
    }
}

void TestCableSummaryWidget::panelFollowsTheSelection()
{
    SummaryHost host;
    QVERIFY(QTest::qWaitForWindowExposed(host.screen));
    QVERIFY(host.button("newButton")->isVisible());
    // Without data-exchange formats there is nothing to import or export.
    QVERIFY(!host.button("importButton")->isVisible());
    QVERIFY(!host.button("exportButton")->isVisible());
    // Edit and Delete wait for the list to report a selection.
    QVERIFY(!host.button("editButton")->isVisible());
    QVERIFY(!host.button("deleteButton")->isVisible());

    host.clickRowOf(m_cables.at(1)->id());
    QTRY_COMPARE(host.list()->currentCableId(), m_cables.at(1)->id());
    QTRY_VERIFY(host.button("editButton")->isVisible());
    QVERIFY(host.button("deleteButton")->isVisible());
    QVERIFY(host.details()->isVisible());

    // The signal carries the cable's id and a flag, which is false when the cable is opened
    // through the Edit button.
    QSignalSpy edits(host.screen.data(), &CableSummaryWidget::editCable);
    QTest::mouseClick(host.button("editButton"), Qt::LeftButton);
    QCOMPARE(edits.count(), 1);
    QCOMPARE(edits.first().at(0).toUuid(), m_cables.at(1)->id());
    QCOMPARE(edits.first().at(1).toBool(), false);

    // The slot is called directly with a null id, which means no cable; the selection in the list
    // itself is left as it is.
    host.screen->onCableSlectionChanged(QUuid());
    QVERIFY(!host.details()->isVisible());
}

void TestCableSummaryWidget::deleteAsksWithNoAsDefault()
{
    SummaryHost host;
    QVERIFY(QTest::qWaitForWindowExposed(host.screen));
    const QUuid id = m_cables.at(0)->id();
    host.clickRowOf(id);
    QTRY_VERIFY(host.button("deleteButton")->isVisible());
    QString asked;
    int defaultButton = 0;
    // Armed before the click, which does not return until the box is closed. By the next line both
    // asked and defaultButton are filled.
    answerNextBox(QMessageBox::No, &asked, &defaultButton);
    QTest::mouseClick(host.button("deleteButton"), Qt::LeftButton);
    QCOMPARE(asked, QStringLiteral("Do you really want to delete this cable?\nThis also deletes "
                                   "all related measurements."));
    QCOMPARE(defaultButton, int(QMessageBox::No));
    QVERIFY(CoreContext::instance()->cableManager()->cable(id));
}

void TestCableSummaryWidget::refusedRemovalIsShown()
{
    SummaryHost host;
    QVERIFY(QTest::qWaitForWindowExposed(host.screen));
    const QUuid id = m_cables.at(2)->id();
    host.clickRowOf(id);
    QTRY_COMPARE(host.list()->currentCableId(), id);
    // The trigger makes SQLite abort each delete on the cables table, so the removal fails in the
    // database although the operator said Yes.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER keep_cables BEFORE DELETE ON cables "
                               "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")));
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    // Drops what was logged before, so that the count of one below covers the refused deletion
    // alone.
    recorder->clear();
    answerNextBox(QMessageBox::Yes);
    QTest::mouseClick(host.button("deleteButton"), Qt::LeftButton);
    const QStringList warnings = GuiTest::operatorNotifications(recorder, QxtLogger::WarningLevel);
    // Dropped before the warnings are compared: a failed comparison leaves the function at once,
    // and the trigger would then stay in the database for the tests that follow.
    QVERIFY(sql(QStringLiteral("DROP TRIGGER keep_cables")));
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().startsWith(QStringLiteral("Could not delete cable ")),
             qPrintable(warnings.first()));
    QVERIFY(warnings.first().contains(id.toString()));
    QVERIFY(CoreContext::instance()->cableManager()->cable(id));
}

void TestCableSummaryWidget::exitIsDisabledWhileATaskLoads_data()
{
    QTest::addColumn<bool>("success");
    QTest::newRow("loaded") << true;
    QTest::newRow("failed") << false;
}

// Start and end of the load are only signalled, with an id that belongs to no task. The button is
// checked right after each signal without waiting, so the screen has to react within the emit, and
// a failed load must release Exit just as a successful one does.
void TestCableSummaryWidget::exitIsDisabledWhileATaskLoads()
{
    QFETCH(bool, success);
    SummaryHost host;
    PushButton* exit = host.button("exitButton");
    QVERIFY(exit->isEnabled());
    const QUuid task = QUuid::createUuid();
    emit controller()->startLoadingTask(task);
    QVERIFY(!exit->isEnabled());
    emit controller()->finishedLoadingTask(task, success);
    QVERIFY(exit->isEnabled());
}

void TestCableSummaryWidget::importOfOneTaskAsksAndSwitchesOnce()
{
    SummaryHost host;
    const QUuid task = storedTask(m_cables.at(0));
    QVERIFY(!task.isNull());
    QSignalSpy requests(controller(), &TaskController::modeChangedRequested);
    bool exitDisabled = false;
    QString asked;
    // Two helpers wait at the same time: this one takes the wizard, the next one ignores it and
    // answers the question that follows. Both are armed first because onImportData() blocks until
    // wizard and question are done.
    finishNextWizard({task}, true, &exitDisabled, host.button("exitButton"));
    answerNextBox(QMessageBox::Yes, &asked);
    host.screen->onImportData();
    QVERIFY(exitDisabled);
    QVERIFY(host.button("exitButton")->isEnabled());
    QCOMPARE(asked, QStringLiteral("Do you want to switch to the \"Report\" view?"));
    // The task's measurements load in the background; the switch follows their end.
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(0).toInt(), int(TaskController::Reporting));
    // A later load of the same task does not switch again.
    controller()->unloadTask();
    // Waiting for the end of the second load gives a leftover reaction from the first import the
    // chance to show itself; the count of requests would then be 2 instead of 1.
    QSignalSpy finished(controller(), &TaskController::finishedLoadingTask);
    controller()->loadTask(task, false);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(requests.count(), 1);
    // Leaves the controller without a task for the tests that follow.
    controller()->unloadTask();
}

void TestCableSummaryWidget::importOfTwoTasksAsksNothing()
{
    SummaryHost host;
    bool exitDisabled = false;
    // Two random ids with no stored tasks behind them are enough, because with more than one
    // imported task neither a question nor a load may follow.
    finishNextWizard({QUuid::createUuid(), QUuid::createUuid()}, true, &exitDisabled,
                     host.button("exitButton"));
    QSignalSpy starts(controller(), &TaskController::startLoadingTask);
    host.screen->onImportData();
    // No question came up (it would still be open) and nothing was loaded.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(starts.count(), 0);
}

void TestCableSummaryWidget::exitIsHeldWhileTheImportWizardRuns()
{
    SummaryHost host;
    bool exitDisabled = false;
    // The flag is read while the wizard is open, before it is rejected. Together with the check
    // after onImportData() this shows that Exit is held for the wizard's run and released even
    // when nothing was imported.
    finishNextWizard({}, false, &exitDisabled, host.button("exitButton"));
    QSignalSpy starts(controller(), &TaskController::startLoadingTask);
    host.screen->onImportData();
    QVERIFY(exitDisabled);
    QVERIFY(host.button("exitButton")->isEnabled());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(starts.count(), 0);
}

void TestCableSummaryWidget::closedDeleteBoxKeepsTheCable()
{
    SummaryHost host;
    QVERIFY(QTest::qWaitForWindowExposed(host.screen));
    const QUuid id = m_cables.at(0)->id();
    host.clickRowOf(id);
    QTRY_VERIFY(host.button("deleteButton")->isVisible());
    const int rows = host.list()->cableView()->model()->rowCount();
    bool closed = false;
    escapeNextBox(&closed);
    QTest::mouseClick(host.button("deleteButton"), Qt::LeftButton);
    // Proves that a box really came up and that Escape closed it. Without this the checks below
    // would also hold if the click had done nothing.
    QVERIFY(closed);
    QVERIFY(CoreContext::instance()->cableManager()->cable(id));
    QCOMPARE(host.list()->cableView()->model()->rowCount(), rows);
    QCOMPARE(host.list()->currentCableId(), id);
}

void TestCableSummaryWidget::cancelledImportRedrawsTheCable()
{
    SummaryHost host;
    QVERIFY(QTest::qWaitForWindowExposed(host.screen));
    const QUuid id = m_cables.at(1)->id();
    host.clickRowOf(id);
    QTRY_COMPARE(host.list()->currentCableId(), id);
    auto* plan = host.details()->findChild<CablePlan*>(QStringLiteral("cablePlan"));
    QVERIFY(plan);
    // The drawing may arrive after the selection, so the test waits for it before clearing. A late
    // first drawing could otherwise refill the plan and pass for the redraw.
    QTRY_VERIFY(!plan->planWidget()->phases().isEmpty());
    // A drawing that no longer shows the cable, as after an import that was given up.
    plan->planWidget()->clearPhases();
    QVERIFY(plan->planWidget()->phases().isEmpty());
    bool exitDisabled = false;
    finishNextWizard({}, false, &exitDisabled, host.button("exitButton"));
    host.screen->onImportData();
    // The selection has not changed since the plan was cleared, so phases can come back only
    // through the redraw after the cancelled wizard.
    QTRY_VERIFY(!plan->planWidget()->phases().isEmpty());
    QCOMPARE(plan->planWidget()->phases().size(), 3);
}

int main(int argc, char* argv[])
{
    // Makes Qt Quick render in software, without a graphics card. It has to be set before the
    // first Qt Quick scene is made.
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    // The application works on the argument list the environment keeps, so the environment is
    // declared first and destroyed last. qExec() gets the original arguments.
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start())
        return 1;
    int result = 0;
    {
        // The block ends the test object's life before the environment is stopped.
        TestCableSummaryWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    // A failed stop fails the run even when the tests passed; otherwise the exit code is the one
    // from qExec().
    return environment.stop() ? result : 1;
}
#include "tst_cablesummarywidget.moc"
