// The item widgets of the import wizard's task and report pages on their own: a task's group
// without cable gets its cable through the selection dialog, an existing task offers both
// versions with their times, a task without tester makes its group incomplete, and a report of
// the source is set against the newest report the database holds for its task.

#include "exchangewizardfixture.h"

#include <QElapsedTimer>
#include <QTimer>

#include "cables/cablemanager.h"
#include "exchange/measurementnode.h"
#include "exchange/tasknode.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/exchange/reportinfowidget.h"
#include "ui/exchange/taskcablegroupwidget.h"
#include "ui/exchange/taskinfowidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/tableview.h"

using namespace ExchangeTest;

namespace {

// Drives the task group, task item and report widgets directly, without a wizard around them, and
// reads the results back from three places: the child widgets found by object name, the group's
// sets of tasks to import and to update, and the Task object that the fields write into. Each test
// first stores a cable and a task through the fixture, then builds the widget on them, shows it
// where visibility or input matters, and sends mouse clicks or keys. No state is kept in the test
// class, so the tests depend on each other only through the database they share.
constexpr int RowIdRole = Qt::UserRole + 1;

// A node of the source's task whose newest measurement was made at that time (local time).
QSharedPointer<TaskNode> nodeMeasuredAt(const QUuid& taskId, const QDateTime& measured)
{
    // The record carries nothing but the id, so the only time the node can offer is that of the
    // measurement added below.
    TaskRecord record;
    record.uuid = taskId;
    auto node = QSharedPointer<TaskNode>::create(record);
    auto measurement = QSharedPointer<MeasurementNode>::create();
    // The info is complete before the measurement joins the node, so the node never holds a
    // measurement without its time.
    MeasurementInfo info;
    info.createdAt = measured;
    info.semantic = 7;
    info.uuid = QUuid::createUuid();
    measurement->setInfo(info);
    node->addMeasurement(measurement);
    return node;
}

// Answers the next cable selection dialog: clicks the cable's row in its list, then OK.
void chooseCableInNextDialog(const QUuid& cableId, bool* answered)
{
    QTimer::singleShot(20, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->objectName() != QStringLiteral("CableSelectionDialog")) {
            chooseCableInNextDialog(cableId, answered);
            return;
        }
        auto* list = dialog->findChild<CableListWidget*>();
        TableView* view = list->cableView();
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            if (view->model()->index(row, 1).data(RowIdRole).toUuid() != cableId)
                continue;
            const QModelIndex cell = view->model()->index(row, 2);
            view->scrollTo(cell);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(cell).center());
        }
        *answered = list->currentCableId() == cableId;
        QTest::mouseClick(dialog->findChild<PushButton*>(QStringLiteral("okButton")),
                          Qt::LeftButton);
    });
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and takes a slot ending in
// _data as the source of rows for the slot of the same name, so such a pair must be renamed
// together.
class TestImportItemWidgets : public QObject
{
    Q_OBJECT

private slots:
    void taskWithoutCableGetsItsCableThroughTheDialog();
    void existingTaskOffersBothVersions();
    void taskWithoutTesterMakesItsGroupIncomplete();
    void reportIsSetAgainstTheDatabase_data();
    void reportIsSetAgainstTheDatabase();
    void laterReportReplacesTheShownOne();
};

// Follows one task through three states: no cable (box disabled, no stations), cable chosen (box
// enabled but still unchecked, two stations), box checked (id in tasksToImport). Choosing the
// cable alone must not select the task.
void TestImportItemWidgets::taskWithoutCableGetsItsCableThroughTheDialog()
{
    Cable* cable = makeCable(QStringLiteral("GRP-"));
    QVERIFY(cable);
    Task* task = storedTask(cable, QStringLiteral("Ira Vale"));
    QVERIFY(task);

    TaskCableGroupWidget group;
    // No source node and false as the last argument: once checked, such a task is listed in
    // tasksToImport. The test of the existing task passes a node and true, which lists it in
    // tasksToUpdate instead.
    group.addTask(task, QSharedPointer<TaskNode>(), false);
    // isVisible() is true only when all parents are shown too, so the group has to be on screen
    // before the visibility checks below mean anything.
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    TaskInfoWidget* item = group.taskWidget(task->entityId());
    QVERIFY(item);
    auto* box = named<CheckBox>(item, "doImportCheckbox");
    auto* stations = named<ComboBox>(item, "comboBox");
    // Its cable was cleared: nothing can be imported until one is chosen.
    QVERIFY(task->cableId().isNull());
    QVERIFY(!box->isChecked());
    QVERIFY(!box->isEnabled());
    QCOMPARE(stations->count(), 0);
    QVERIFY(named<PushButton>(&group, "selectCableButton")->isVisible());
    QVERIFY(group.tasksToImport().isEmpty());
    // A group from which nothing is chosen counts as complete, so a missing cable alone does not
    // make it incomplete.
    QVERIFY(group.isComplete());

    // The operator picks the cable in the selection dialog and confirms with OK.
    bool answered = false;
    // The click on the select button returns only after the modal dialog has closed, so the answer
    // must come from a timer running in the dialog's own event loop. It polls every 20 ms because
    // the dialog does not exist yet when the timer starts.
    QTimer answer;
    answer.setInterval(20);
    QElapsedTimer waited;
    waited.start();
    // The lambda captures locals by reference, which holds because the timer is a local as well
    // and cannot fire after the function has returned.
    connect(&answer, &QTimer::timeout, this, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->objectName() == QLatin1String("CableSelectionDialog")) {
            auto* list = dialog->findChild<CableListWidget*>(QStringLiteral("cableListWidget"));
            auto* ok = dialog->findChild<PushButton*>(QStringLiteral("okButton"));
            if (list && ok) {
                // The answer is noted before OK is clicked, while the list surely still exists;
                // the dialog may be gone after the click.
                list->selectCable(cable->id());
                answered = list->currentCableId() == cable->id();
                QTest::mouseClick(ok, Qt::LeftButton);
            }
            answer.stop();
        } else if (waited.elapsed() > 20000) {
            answer.stop();
            if (dialog)
                dialog->close();
        }
    });
    answer.start();
    QTest::mouseClick(named<PushButton>(&group, "selectCableButton"), Qt::LeftButton);
    QVERIFY(answered);
    // The choice is written into the task itself, not only shown in the group: its id was null
    // before the dialog and is now that of the cable.
    QCOMPARE(task->cableId(), cable->id());
    QCOMPARE(named<Label>(&group, "cableNumberText")->text(), cable->cableNumber());
    QVERIFY(box->isEnabled());
    QVERIFY(!box->isChecked());
    // The stations come with the cable, A at index 0 and B at index 1.
    QCOMPARE(stations->count(), 2);
    QCOMPARE(stations->itemText(0), cable->stationA()->name());
    QCOMPARE(stations->itemText(1), cable->stationB()->name());
    QVERIFY(group.tasksToImport().isEmpty());

    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
    QCOMPARE(group.tasksToImport(), QSet<QUuid>{task->entityId()});
    QVERIFY(group.tasksToUpdate().isEmpty());
    // The group's cable stays its own: its id names no cable.
    QVERIFY(group.cableId().isNull());
}

// Checks which set the task's id is in after each choice: the imported version puts it in
// tasksToUpdate, the local version in tasksToImport, and an unchecked box in neither.
void TestImportItemWidgets::existingTaskOffersBothVersions()
{
    Cable* cable = makeCable(QStringLiteral("UPD-"));
    QVERIFY(cable);
    Task* task = storedTask(cable, QStringLiteral("Uma Pike"));
    QVERIFY(task);
    const QDateTime measured(QDate(2026, 2, 3), QTime(14, 5));

    TaskCableGroupWidget group(cable);
    group.addTask(task, nodeMeasuredAt(task->entityId(), measured), true);
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    TaskInfoWidget* item = group.taskWidget(task->entityId());
    auto* frame = named<QWidget>(item, "replaceNeededFrame");
    auto* imported = named<RadioButton>(item, "importVersionButton");
    auto* local = named<RadioButton>(item, "localVersionButton");
    QVERIFY(!named<PushButton>(&group, "selectCableButton")->isVisible());
    QVERIFY(frame->isVisible());
    QVERIFY(imported->isChecked());
    // Both versions' times, in local time in the system's short form.
    QDateTime measuredUtc = measured.toUTC();
    QCOMPARE(imported->text(),
             QStringLiteral("Use version from import file (%1)")
                 .arg(QLocale::system().toString(measuredUtc.toLocalTime(), QLocale::ShortFormat)));
    // setTimeSpec keeps the clock reading and only declares it to be UTC, whereas toLocalTime then
    // shifts it. A stamp of 13:05 is thus expected as 14:05 on a machine one hour ahead of UTC;
    // without the first step it would be expected unshifted.
    QDateTime stamp = task->taskEntity().timestamp();
    stamp.setTimeSpec(Qt::UTC);
    QCOMPARE(local->text(),
             QStringLiteral("Keep local version (%1)")
                 .arg(QLocale::system().toString(stamp.toLocalTime(), QLocale::ShortFormat)));
    // The imported version is preselected, so the task is due for an update without any click.
    QCOMPARE(group.tasksToUpdate(), QSet<QUuid>{task->entityId()});
    QVERIFY(group.tasksToImport().isEmpty());

    // A source task without measurements has no time: its button keeps its text alone.
    Task* bare = storedTask(cable, QStringLiteral("Una Pike"));
    QVERIFY(bare);
    TaskRecord bareRecord;
    bareRecord.uuid = bare->entityId();
    group.addTask(bare, QSharedPointer<TaskNode>::create(bareRecord), true);
    TaskInfoWidget* bareItem = group.taskWidget(bare->entityId());
    QVERIFY(bareItem);
    QCOMPARE(named<RadioButton>(bareItem, "importVersionButton")->text(),
             QStringLiteral("Use version from import file"));
    // Only the start is compared, as the time in the brackets is that of storing the task in this
    // run.
    QVERIFY(named<RadioButton>(bareItem, "localVersionButton")
                ->text()
                .startsWith(QStringLiteral("Keep local version (")));
    // The second task is unchecked so that the sets compared below hold the first task alone.
    clickCheckBox(named<CheckBox>(bareItem, "doImportCheckbox"));
    QVERIFY(!bareItem->isImportEnabled());

    // Keeping the local version does not drop the task: its id moves from tasksToUpdate to
    // tasksToImport and is never in both.
    QTest::mouseClick(local, Qt::LeftButton);
    QCOMPARE(group.tasksToImport(), QSet<QUuid>{task->entityId()});
    QVERIFY(group.tasksToUpdate().isEmpty());

    // Without the check mark the choice of version is pointless, so its frame is hidden and the
    // task's fields are disabled.
    QTest::mouseClick(named<CheckBox>(item, "doImportCheckbox"), Qt::LeftButton);
    QVERIFY(group.tasksToImport().isEmpty());
    QVERIFY(group.tasksToUpdate().isEmpty());
    QVERIFY(!frame->isVisible());
    QVERIFY(!named<QWidget>(item, "infoFrame")->isEnabled());
}

// Shows that the tester field writes into the task with every key, without Enter or a change of
// focus, and that the group's completeness follows at once.
void TestImportItemWidgets::taskWithoutTesterMakesItsGroupIncomplete()
{
    Cable* cable = makeCable(QStringLiteral("TST-"));
    QVERIFY(cable);
    Task* task = storedTask(cable, QStringLiteral("Otto Reed"));
    QVERIFY(task);
    TaskCableGroupWidget group(cable);
    QSignalSpy changed(&group, &TaskCableGroupWidget::completeChanged);
    group.addTask(task, QSharedPointer<TaskNode>(), false);
    group.show();
    QVERIFY(QTest::qWaitForWindowExposed(&group));
    TaskInfoWidget* item = group.taskWidget(task->entityId());
    auto* tester = named<LineEdit>(item, "testerLineEdit");
    QCOMPARE(tester->text(), QStringLiteral("Otto Reed"));
    QCOMPARE(named<ComboBox>(item, "comboBox")->currentText(), cable->stationA()->name());
    QVERIFY(group.isComplete());
    QCOMPARE(group.uncompletedTaskCount(), 0);

    // Drops the signals from adding and showing the task, so that any signal found afterwards
    // comes from the edit.
    changed.clear();
    tester->selectAll();
    QTest::keyClick(tester, Qt::Key_Backspace);
    // An empty and a null QString compare equal, so this holds for either form of a cleared
    // tester.
    QCOMPARE(task->tester(), QString());
    QVERIFY(!changed.isEmpty());
    QVERIFY(!group.isComplete());
    QCOMPARE(group.uncompletedTaskCount(), 1);

    QTest::keyClicks(tester, QStringLiteral("Ann"));
    QCOMPARE(task->tester(), QStringLiteral("Ann"));
    QVERIFY(group.isComplete());
}

// The found, older and newer columns each name a frame that must be visible or hidden. The import
// box starts unchecked only where the stored report is newer.
void TestImportItemWidgets::reportIsSetAgainstTheDatabase_data()
{
    QTest::addColumn<int>("databaseDays");
    QTest::addColumn<bool>("sameReport");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("older");
    QTest::addColumn<bool>("newer");
    QTest::addColumn<bool>("checked");
    // Days of the stored report after the imported one; -1000 for none stored.
    QTest::newRow("nothing stored") << -1000 << false << false << false << false << true;
    // With the import at 10 May 08:00, 2 puts the stored report at 12 May 08:00 and -2 at 8 May
    // 08:00.
    QTest::newRow("newer report stored") << 2 << false << true << false << true << false;
    QTest::newRow("older report stored") << -2 << false << true << true << false << true;
    QTest::newRow("same report, older") << -2 << true << false << true << false << true;
    // With equal times the same report gets the older frame and stays checked, so a tie does not
    // hold back the import.
    QTest::newRow("same report, same time") << 0 << true << false << true << false << true;
}

void TestImportItemWidgets::reportIsSetAgainstTheDatabase()
{
    QFETCH(int, databaseDays);
    QFETCH(bool, sameReport);
    QFETCH(bool, found);
    QFETCH(bool, older);
    QFETCH(bool, newer);
    QFETCH(bool, checked);

    Cable* cable = makeCable(QStringLiteral("REP-"));
    QVERIFY(cable);
    Task* task = storedTask(cable, QStringLiteral("Rhea Stone"));
    QVERIFY(task);
    const QDateTime imported(QDate(2026, 5, 10), QTime(8, 0));
    QUuid reportId = QUuid::createUuid();
    // The stored report is in place before the widget is made. For the same report the imported
    // one takes over its id, so the two differ at most in their time.
    if (databaseDays != -1000) {
        Report* stored = storedReport(cable, task, imported.addDays(databaseDays));
        QVERIFY(stored);
        if (sameReport)
            reportId = stored->entityId();
    }

    ReportInfoWidget widget(reportId, task->entityId(), imported);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(named<Label>(&widget, "testerLabel")->text(), QStringLiteral("Rhea Stone"));
    QCOMPARE(named<Label>(&widget, "cableNumberLabel")->text(), cable->cableNumber());
    QCOMPARE(named<Label>(&widget, "createdAtLabel")->text(),
             QLocale::system().toString(imported, QLocale::ShortFormat));
    QCOMPARE(named<QWidget>(&widget, "reportFoundFrame")->isVisible(), found);
    QCOMPARE(named<QWidget>(&widget, "reportInDbOlderFrame")->isVisible(), older);
    QCOMPARE(named<QWidget>(&widget, "reportInDbNewerFrame")->isVisible(), newer);
    QCOMPARE(widget.isImportChecked(), checked);
    const bool withDatabase = databaseDays != -1000;
    QCOMPARE(named<QWidget>(&widget, "showPreviewOfDb")->isVisible(), withDatabase);
    if (withDatabase)
        QCOMPARE(named<Label>(&widget, "createdAtDatabaseLabel")->text(),
                 QLocale::system().toString(imported.addDays(databaseDays), QLocale::ShortFormat));
    if (newer)
        QCOMPARE(named<Label>(&widget, "reportInDbNewerText")->text(),
                 QStringLiteral("Report in Database is newer"));

    // The boxes tell the page, which tells the importer.
    QSignalSpy selection(&widget, &ReportInfoWidget::selectionChanged);
    QTest::mouseClick(named<CheckBox>(&widget, "doImportCheckbox"), Qt::LeftButton);
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.first().at(0).toUuid(), reportId);
    QCOMPARE(selection.first().at(1).toBool(), !checked);
}

// Only a strictly later time replaces the shown report: one day earlier and the very same time are
// refused and leave the id alone, while 60 seconds later (09:01 instead of 09:00) is taken.
void TestImportItemWidgets::laterReportReplacesTheShownOne()
{
    Cable* cable = makeCable(QStringLiteral("TWO-"));
    QVERIFY(cable);
    Task* task = storedTask(cable, QStringLiteral("Theo Marsh"));
    QVERIFY(task);
    const QDateTime first(QDate(2026, 6, 1), QTime(9, 0));
    const QUuid firstId = QUuid::createUuid();
    ReportInfoWidget widget(firstId, task->entityId(), first);
    const QUuid olderId = QUuid::createUuid();
    QVERIFY(!widget.replaceIfNewer(olderId, first.addDays(-1)));
    QCOMPARE(widget.reportId(), firstId);
    QVERIFY(!widget.replaceIfNewer(olderId, first));
    const QUuid laterId = QUuid::createUuid();
    QVERIFY(widget.replaceIfNewer(laterId, first.addSecs(60)));
    // Id and shown time must change together, or the operator would choose a report other than the
    // one displayed.
    QCOMPARE(widget.reportId(), laterId);
    QCOMPARE(named<Label>(&widget, "createdAtLabel")->text(),
             QLocale::system().toString(first.addSecs(60), QLocale::ShortFormat));
}

// The moc include after this line is needed because the Q_OBJECT class is defined in this source
// file and not in a header; it must stay below the class definition.
EXCHANGE_GUI_TEST_MAIN(TestImportItemWidgets)
#include "tst_importitemwidgets.moc"
