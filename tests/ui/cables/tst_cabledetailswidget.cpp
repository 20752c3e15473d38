// The cable's details and its task table on a stored cable with stored tasks: the labels, the
// task buttons of tasks with and without measurement data and reports, the switch to the report
// view that follows only a successful load of its own task, the delete question, resume and
// load, and the report's viewer and export.

#include "../filedialog/filedialogtestsupport.h"
#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "reports/report.h"
#include "reports/reportmanager.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"
#include "ui/reporting/pdfviewerwidget.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Gives D-1, D-2 and so on. A cable of its own for each test keeps the tasks one test stores out
// of the table another test counts.
GuiTest::CableSpec uniqueSpec()
{
    static int count = 0;
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("D-%1").arg(++count);
    return spec;
}

// A missing label must not look like an empty one, because showsTheCable() expects empty texts
// before a model is set.
QString labelText(QWidget& widget, const char* name)
{
    auto* label = widget.findChild<Label*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

PushButton* button(QWidget& widget, const char* name)
{
    return widget.findChild<PushButton*>(QString::fromLatin1(name));
}

// A complete stored task at station A of the cable, without measurement data.
Task* storedTask(Cable* cable)
{
    cable->setCableType(3);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    // The task is stored without becoming the current one; a test makes it current or loads it
    // itself.
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task)
        return nullptr;
    task->setTester(QStringLiteral("Quentin Miles"));
    task->setStationId(cable->stationA()->id());
    if (!task->save())
        return nullptr;
    return task;
}

// Answers the next modal message box with the button.
void answerNextBox(QMessageBox::StandardButton answer, QString* text = nullptr)
{
    // Has to be called ahead of the click that opens the box: the click returns only after the box
    // is answered, and the timer fires inside the box's own event loop.
    QTimer::singleShot(0, [answer, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            // Not open yet: the function arms itself again and returns, so the wait goes on
            // through the event loop without deepening the stack. There is no time limit, so it
            // should be armed only where a box is sure to come.
            answerNextBox(answer, text);
            return;
        }
        if (text)
            *text = box->text();
        box->button(answer)->click();
    });
}

// A task of the cable with measurement data of the device, created the given days ago.
Task* measuredTask(Cable* cable, const ManagedDeviceUuid& device, int ageDays = 0)
{
    cable->setCableType(3);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.devices = {device};
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task)
        return nullptr;
    task->setStationId(cable->stationA()->id());
    task->setTester(QStringLiteral("Quentin Miles"));
    // Back-dated before the save; with ageDays 3 the task counts as created at this time of day
    // three days ago.
    task->setCreatedAt(QDateTime::currentDateTime().addDays(-ageDays));
    if (!task->save())
        return nullptr;
    GuiTest::MeasurementSpec measurement;
    measurement.device = device;
    measurement.charge = {{0.0, QVector<float>(100, 1.0f)}};
    // A task whose measurement could not be saved counts as a failure, so a caller does not
    // mistake it for one with data.
    return GuiTest::buildMeasurement(task, measurement).saved ? task : nullptr;
}

// A managed device of the fake PD plugin.
ManagedDeviceUuid managedDevice()
{
    static int serial = 0;
    const GuiTest::FakeDevice pd = GuiTest::addFakeDevice(
        QStringLiteral("fakepd"), QStringLiteral("PD"), QStringLiteral("T-%1").arg(++serial));
    // A null id stands for a device the program did not take on; ManagedDeviceUuid::isNull() tells
    // the caller.
    return pd.managed ? pd.uuid : ManagedDeviceUuid(QUuid());
}

QString reportPdfOf(Task* task)
{
    // taskPath() is relative to the data folder, and the messages to the operator show that
    // relative form.
    return QDir(GlobalConfiguration::instance()->dataPath())
        .filePath(task->taskPath() + QStringLiteral("/Report.pdf"));
}

// A stored report of the task with its PDF "Report.pdf" of one page in the task's folder.
Report* storedReport(Task* task, Cable* cable)
{
    ReportManager* reports = CoreContext::instance()->reportManager();
    Report* report = reports->createReport(QUuid());
    // Stops at the first step that fails; the report is then not saved and the caller gets null.
    if (!report || !report->addCable(cable) || !report->addTask(task))
        return nullptr;
    const QString pdf = reportPdfOf(task);
    // The folder may not exist yet for a task without measurement data, and QPdfWriter does not
    // create it.
    QDir().mkpath(QFileInfo(pdf).path());
    {
        // The block ends the painter and then the writer, in reverse order of declaration, so the
        // PDF is complete on disk before the report is saved.
        QPdfWriter writer(pdf);
        writer.setResolution(72);
        QPainter painter(&writer);
        // One plain colour over the page lets showReportOpensTheViewer() recognise it by the pixel
        // in the middle.
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())), Qt::darkBlue);
    }
    return reports->saveReport(report) ? report : nullptr;
}

// The details of the cable on the tasks tab with the task's row clicked.
struct TaskScreen
{
    CableDetailsWidget widget;
    CableDetailViewModel model;
    TableView* table = nullptr;

    // Tests store their tasks and reports before building the screen, so the list is filled from
    // what is stored. The table is found here, but its rows may arrive later, which is why
    // clickRow() waits.
    explicit TaskScreen(Cable* cable)
    {
        model.setCable(cable, false);
        widget.setViewModel(&model);
        widget.resize(1073, 578);
        widget.show();
        widget.switchToTaskTab();
        table = widget.findChild<TableView*>(QStringLiteral("taskTableView"));
    }

    // The id is kept in column 2 under the role after Qt::UserRole. Returns -1 while the task is
    // not listed.
    int rowOf(const QUuid& taskId) const
    {
        for (int row = 0; row < table->model()->rowCount(); ++row) {
            if (table->model()->index(row, 2).data(Qt::UserRole + 1).toUuid() == taskId)
                return row;
        }
        return -1;
    }

    // Clicks the task's row once the table lists it; false when it never did.
    bool clickRow(const QUuid& taskId)
    {
        if (!QTest::qWaitFor([&] { return rowOf(taskId) >= 0; }, 5000))
            return false;
        const int row = rowOf(taskId);
        const QRect cell = table->visualRect(table->model()->index(row, 2));
        // visualRect() is in the coordinates of the viewport, so the click goes there and not to
        // the table itself.
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
        // False as well when the click did not land on the row, so that a test does not go on with
        // the buttons of another task.
        return table->selectionModel()->currentIndex().row() == row;
    }
};

// What the report manager told the operator: (status type, text).
struct ReportNotifications
{
    QList<QPair<int, QString>> seen;
    QMetaObject::Connection connection;

    // Collects the messages sent while the object exists, so a test creates it just ahead of the
    // step it watches.
    ReportNotifications()
    {
        connection =
            QObject::connect(CoreContext::instance()->reportManager(), &ReportManager::notification,
                             [this](StatusType type, const QString& text, int, int) {
                                 seen.append(qMakePair(int(type), text));
                             });
    }
    // The lambda holds this, and the report manager lives on after the test; left connected, the
    // next message would be written into a destroyed object.
    ~ReportNotifications() { QObject::disconnect(connection); }
};

// Acts on the next modal widget of the type once it is ready, polling every 20 ms; after ten
// seconds a modal widget of the type that never got ready is closed unanswered.
template <typename T>
void onNextModal(const std::function<bool(T*)>& ready, const std::function<void(T*)>& action)
{
    // Timer and clock live on the heap because the function returns before the modal widget opens.
    // It has to be called ahead of the click that opens the widget, since that click returns only
    // once the widget is closed.
    auto* poll = new QTimer;
    poll->setInterval(20);
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        const bool go = widget && ready(widget);
        // Keeps polling while there is no ready widget and the ten seconds are not over. At 20 ms
        // a poll that is up to about 500 tries.
        if (!go && clock->elapsed() < 10000)
            return;
        // Stopped before the action, which may process events itself; another tick there would act
        // twice and use the deleted clock.
        poll->stop();
        poll->deleteLater();
        delete clock;
        // After the time is up, closing the widget lets the blocked click return; the test then
        // fails on the values the action did not set. With no widget there is nothing to close.
        if (go)
            action(widget);
        else if (widget)
            widget->close();
    });
    poll->start();
}

// Saves through the next touch file dialog into the folder under the name it offers (typing
// "Report.pdf" when it offers none), answering an overwrite question with Yes; the offered name
// is kept for the test.
void saveThroughNextFileDialog(const QString& folder, QString* offeredName)
{
    // Armed ahead of the click on Export, like the other helpers. offeredName is written while the
    // dialog is open, so it has to outlive the dialog.
    actOnNextFileDialog(folder, [folder, offeredName](FileDialog& dialog) {
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"));
        auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("okPushButton"));
        if (!name || !ok)
            return;
        *offeredName = name->text();
        if (offeredName->isEmpty())
            name->setText(QStringLiteral("Report.pdf"));
        // A disabled OK would swallow the click without a trace, so the reason goes to the test
        // log.
        if (!ok->isEnabled()) {
            qWarning("the file dialog offers no OK for %s", qPrintable(name->text()));
            return;
        }
        // Armed ahead of the click, which does not return before the question is answered, and
        // only when the file exists: without a question the answer would stay waiting and hit a
        // later box.
        if (QFileInfo::exists(QDir(folder).filePath(name->text())))
            answerNextBox(QMessageBox::Yes);
        ok->click();
    });
}

} // namespace

// Each test builds its own cable and screen, and there are no members to share. What is shared is
// the program itself: its configuration, its task controller and its report manager. Tests that
// change the age limit or the switch to the report view set it back at their end, and those that
// make a task current unload it.
class TestCableDetailsWidget : public QObject
{
    Q_OBJECT

private slots:
    void showsTheCable_data();
    void showsTheCable();
    void taskWithoutDataOffersDeleteOnly();
    void reportSwitchFollowsOnlyItsOwnSuccessfulLoad();
    void deleteAsksAndRemoves();
    void resumeFollowsAgeAndDevices_data();
    void resumeFollowsAgeAndDevices();
    void buttonsFollowDataAndReport_data();
    void buttonsFollowDataAndReport();
    void loadAfterResumeDoesNotResume();
    void alwaysSwitchTickedWithNo();
    void showReportOpensTheViewer();
    void unreadableReportIsNamed_data();
    void unreadableReportIsNamed();
    void exportReplacesAnExistingFile();
    void failedExportIsLoggedAndShown();
    void longStationWordKeepsTheWidth();
};

void TestCableDetailsWidget::showsTheCable_data()
{
    QTest::addColumn<double>("voltage");
    QTest::addColumn<QString>("shown");
    // 20000 V peak / 1.4142 is 14142 V rms, shown as 14.14 kV; this widget shows two decimals.
    // Zero is a value and not an empty field.
    QTest::newRow("20 kV peak") << 20000.0 << "14.14";
    QTest::newRow("zero") << 0.0 << "0.00";
}

void TestCableDetailsWidget::showsTheCable()
{
    QFETCH(double, voltage);
    CableDetailsWidget widget;
    QCOMPARE(labelText(widget, "cableNumberLabel"), QString());
    QCOMPARE(labelText(widget, "operationVoltageLabel"), QString());

    GuiTest::CableSpec spec = uniqueSpec();
    spec.operationVoltage = voltage;
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.show();
    QCOMPARE(labelText(widget, "cableNumberLabel"), spec.number);
    QTEST(labelText(widget, "operationVoltageLabel"), "shown");
    QCOMPARE(labelText(widget, "lengthLabel_4"), QStringLiteral("Length [m]"));
    auto* tabs = widget.findChild<BaseTabWidget*>(QStringLiteral("tabWidget"));
    QCOMPARE(tabs->tabText(0), QStringLiteral("Details"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Sections"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Measurement Tasks"));
}

void TestCableDetailsWidget::taskWithoutDataOffersDeleteOnly()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    QVERIFY(storedTask(cable));
    CableDetailsWidget widget;
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.resize(1073, 578);
    widget.show();
    widget.switchToTaskTab();
    auto* table = widget.findChild<TableView*>(QStringLiteral("taskTableView"));
    QTRY_COMPARE(table->model()->rowCount(), 1);
    // Before any row is current, Load and Delete are offered as built.
    QVERIFY(button(widget, "loadTaskButton")->isEnabled());
    QVERIFY(!button(widget, "resumeTaskButton")->isEnabled());

    const QRect cell = table->visualRect(table->model()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(table->selectionModel()->currentIndex().row(), 0);
    // Delete is the one action left for a task that has neither data nor a report.
    const QList<QPair<const char*, bool>> expected{
        {"loadTaskButton", false},        {"cloneTaskButton", false},
        {"cleanupTaskButton", false},     {"resumeTaskButton", false},
        {"deleteTaskButton", true},       {"showTaskReportButton", false},
        {"exportTaskReportButton", false}};
    for (const auto& entry : expected)
        QVERIFY2(button(widget, entry.first)->isEnabled() == entry.second, entry.first);

    // Activating the row while Load is disabled loads nothing.
    QSignalSpy loads(controller(), &TaskController::startLoadingTask);
    // Both ways of activating a row are tried, the double click and the Return key.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(loads.count(), 0);
}

void TestCableDetailsWidget::reportSwitchFollowsOnlyItsOwnSuccessfulLoad()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = storedTask(cable);
    QVERIFY(task);
    const QUuid id = task->taskEntity().id();
    CableDetailsWidget widget;
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.show();
    widget.switchToTaskTab();
    auto* table = widget.findChild<TableView*>(QStringLiteral("taskTableView"));
    QTRY_COMPARE(table->model()->rowCount(), 1);
    table->selectRow(0);

    // With the setting on, Load asks no question that would hold up the direct call below.
    GlobalConfiguration::instance()->setAlwaysSwitchToReport(true);
    // The task is already current but its measurements are not loaded: the switch waits.
    controller()->setCurrentMeasurementTask(id);
    // A loaded task would switch at once, as alwaysSwitchTickedWithNo() shows, and there would be
    // no wait to test.
    QVERIFY(!task->isLoaded());
    QSignalSpy requests(controller(), &TaskController::modeChangedRequested);
    // The slot is called directly, because the Load button is disabled for a task without data.
    widget.on_loadTaskButton_clicked();
    QCOMPARE(requests.count(), 0);

    // Another task's load neither switches nor ends the wait; a failed load of this task ends it.
    emit controller()->finishedLoadingTask(QUuid::createUuid(), true);
    QCOMPARE(requests.count(), 0);
    emit controller()->finishedLoadingTask(id, false);
    QCOMPARE(requests.count(), 0);
    // The failure has ended the wait, so even a success for the same task comes too late.
    emit controller()->finishedLoadingTask(id, true);
    QCOMPARE(requests.count(), 0);

    // Asked again, a successful load of this task switches once.
    widget.on_loadTaskButton_clicked();
    emit controller()->finishedLoadingTask(id, true);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(0).toInt(), int(TaskController::Reporting));
    // The wait ends with the switch: a second success brings no second request.
    emit controller()->finishedLoadingTask(id, true);
    QCOMPARE(requests.count(), 1);
    // The setting and the current task are global to the program and would change the next tests'
    // loads.
    GlobalConfiguration::instance()->setAlwaysSwitchToReport(false);
    controller()->unloadTask();
}

void TestCableDetailsWidget::deleteAsksAndRemoves()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    QVERIFY(storedTask(cable));
    CableDetailsWidget widget;
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.show();
    widget.switchToTaskTab();
    auto* table = widget.findChild<TableView*>(QStringLiteral("taskTableView"));
    QTRY_COMPARE(table->model()->rowCount(), 1);
    table->selectRow(0);

    QString asked;
    answerNextBox(QMessageBox::No, &asked);
    QTest::mouseClick(button(widget, "deleteTaskButton"), Qt::LeftButton);
    QCOMPARE(asked, QStringLiteral("Do you want to remove the selected task?"));
    QCOMPARE(table->model()->rowCount(), 1);

    answerNextBox(QMessageBox::Yes);
    QTest::mouseClick(button(widget, "deleteTaskButton"), Qt::LeftButton);
    QTRY_COMPARE(table->model()->rowCount(), 0);
}

void TestCableDetailsWidget::resumeFollowsAgeAndDevices_data()
{
    QTest::addColumn<int>("ageDays");
    QTest::addColumn<bool>("managed");
    QTest::addColumn<bool>("resumable");
    // The limit is set to 3 days by the test: ages 0 and 3 pass, 4 does not. The last row is young
    // enough and fails on its device alone.
    QTest::newRow("today") << 0 << true << true;
    QTest::newRow("3 days, the limit") << 3 << true << true;
    QTest::newRow("4 days, too old") << 4 << true << false;
    QTest::newRow("device no longer managed") << 0 << false << false;
}

void TestCableDetailsWidget::resumeFollowsAgeAndDevices()
{
    QFETCH(int, ageDays);
    QFETCH(bool, managed);
    GlobalConfiguration::instance()->setMaxAgeForResume(3);
    // Static because the function runs once per data row; the numbers R-1, R-2 and so on also stay
    // apart from the T numbers of managedDevice().
    static int serial = 0;
    // A random id belongs to no managed device, which is the case of the last row.
    ManagedDeviceUuid device(QUuid::createUuid());
    if (managed) {
        const GuiTest::FakeDevice pd = GuiTest::addFakeDevice(
            QStringLiteral("fakepd"), QStringLiteral("PD"), QStringLiteral("R-%1").arg(++serial));
        QVERIFY(pd.managed);
        device = pd.uuid;
    }
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    cable->setCableType(3);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.devices = {device};
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    QVERIFY(task);
    task->setStationId(cable->stationA()->id());
    task->setTester(QStringLiteral("Quentin Miles"));
    // For an age of 3 the task is a moment more than three days old by the time it is checked and
    // must still be resumable, so the limit cannot be compared to the millisecond.
    task->setCreatedAt(QDateTime::currentDateTime().addDays(-ageDays));
    QVERIFY(task->save());
    // Measurement data make the task loadable at all.
    GuiTest::MeasurementSpec measurement;
    measurement.device = device;
    measurement.charge = {{0.0, QVector<float>(100, 1.0f)}};
    QVERIFY(GuiTest::buildMeasurement(task, measurement).saved);

    CableDetailsWidget widget;
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.resize(1073, 578);
    widget.show();
    widget.switchToTaskTab();
    auto* table = widget.findChild<TableView*>(QStringLiteral("taskTableView"));
    QTRY_COMPARE(table->model()->rowCount(), 1);
    const QRect cell = table->visualRect(table->model()->index(0, 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(button(widget, "loadTaskButton")->isEnabled());
    QTEST(button(widget, "resumeTaskButton")->isEnabled(), "resumable");
    QVERIFY(button(widget, "cloneTaskButton")->isEnabled());
    // Without a report there is nothing to clean up, show or export.
    QVERIFY(!button(widget, "cleanupTaskButton")->isEnabled());
    QVERIFY(!button(widget, "showTaskReportButton")->isEnabled());
    GlobalConfiguration::instance()->resetMaxAgeForResume();
}

void TestCableDetailsWidget::buttonsFollowDataAndReport_data()
{
    QTest::addColumn<bool>("data");
    QTest::addColumn<bool>("report");
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("cleanup");
    QTest::addColumn<bool>("showAndExport");
    // A report alone can be shown and exported, but there is nothing to clean up.
    QTest::newRow("report without data") << false << true << false << false << true;
    QTest::newRow("data without report") << true << false << true << false << false;
    QTest::newRow("data and report") << true << true << true << true << true;
}

void TestCableDetailsWidget::buttonsFollowDataAndReport()
{
    QFETCH(bool, data);
    QFETCH(bool, report);
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = data ? measuredTask(cable, managedDevice()) : storedTask(cable);
    QVERIFY(task);
    if (report)
        QVERIFY(storedReport(task, cable));
    TaskScreen screen(cable);
    QVERIFY(screen.clickRow(task->taskEntity().id()));
    QTRY_COMPARE(button(screen.widget, "loadTaskButton")->isEnabled(), data);
    QTEST(button(screen.widget, "cleanupTaskButton")->isEnabled(), "cleanup");
    QTEST(button(screen.widget, "showTaskReportButton")->isEnabled(), "showAndExport");
    QTEST(button(screen.widget, "exportTaskReportButton")->isEnabled(), "showAndExport");
    // Cloning follows the data and ignores the report, while Delete is offered in every row of the
    // test.
    QCOMPARE(button(screen.widget, "cloneTaskButton")->isEnabled(), data);
    QVERIFY(button(screen.widget, "deleteTaskButton")->isEnabled());
}

void TestCableDetailsWidget::loadAfterResumeDoesNotResume()
{
    GlobalConfiguration::instance()->setMaxAgeForResume(3);
    const ManagedDeviceUuid device = managedDevice();
    QVERIFY(!device.isNull());
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* resumed = measuredTask(cable, device);
    // Two days old and so within the limit of 3: this task could be resumed too, and the button
    // alone decides that it is not.
    Task* loaded = measuredTask(cable, device, 2);
    QVERIFY(resumed && loaded);
    const QUuid resumedId = resumed->taskEntity().id();
    const QUuid loadedId = loaded->taskEntity().id();
    const QDateTime loadedCreated = loaded->createdAt();
    TaskScreen screen(cable);
    QSignalSpy resumes(&screen.widget, &CableDetailsWidget::resumeTask);

    QVERIFY(screen.clickRow(resumedId));
    QTRY_VERIFY(button(screen.widget, "resumeTaskButton")->isEnabled());
    QTest::mouseClick(button(screen.widget, "resumeTaskButton"), Qt::LeftButton);
    QTRY_COMPARE(resumes.count(), 1);
    QCOMPARE(resumes.first().at(0).toUuid(), resumedId);
    QVERIFY(resumed->isResumed());

    // The plain load of another task afterwards: loaded, not resumed.
    QVERIFY(screen.clickRow(loadedId));
    QSignalSpy finished(controller(), &TaskController::finishedLoadingTask);
    // A plain load asks whether to switch to the report view; No keeps the test on this screen.
    answerNextBox(QMessageBox::No);
    QTest::mouseClick(button(screen.widget, "loadTaskButton"), Qt::LeftButton);
    // A task can be current before its measurements are loaded, so both are waited for.
    QTRY_VERIFY(controller()->currentTaskUuid() == loadedId && loaded->isLoaded());
    // Still the one from the first button: the load must not carry the earlier resume over to this
    // task.
    QCOMPARE(resumes.count(), 1);
    QCOMPARE(loaded->createdAt(), loadedCreated);
    QVERIFY(!loaded->isResumed());
    // A task stops being resumed when another one is loaded.
    QVERIFY(!resumed->isResumed());
    controller()->unloadTask();
    GlobalConfiguration::instance()->resetMaxAgeForResume();
}

void TestCableDetailsWidget::alwaysSwitchTickedWithNo()
{
    GlobalConfiguration::instance()->setAlwaysSwitchToReport(false);
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = measuredTask(cable, managedDevice());
    QVERIFY(task);
    const QUuid id = task->taskEntity().id();
    TaskScreen screen(cable);
    QVERIFY(screen.clickRow(id));
    QTRY_VERIFY(button(screen.widget, "loadTaskButton")->isEnabled());
    QSignalSpy requests(controller(), &TaskController::modeChangedRequested);

    // The box is answered No with "Always switch to Report view" ticked.
    bool ticked = false;
    onNextModal<QMessageBox>([](QMessageBox*) { return true; },
                             [&ticked](QMessageBox* box) {
                                 // Without a check box ticked stays false and the test fails
                                 // below; the box is answered in either case, or the click that
                                 // opened it would not return.
                                 if (QCheckBox* always = box->checkBox()) {
                                     // The click is aimed at the left edge, where the check mark
                                     // is drawn, as the middle of the widget may lie beyond its
                                     // text.
                                     QTest::mouseClick(always, Qt::LeftButton, {},
                                                       QPoint(5, always->height() / 2));
                                     ticked = always->isChecked();
                                 }
                                 box->button(QMessageBox::No)->click();
                             });
    QTest::mouseClick(button(screen.widget, "loadTaskButton"), Qt::LeftButton);
    // The box runs inside the click, so by now it has been answered.
    QVERIFY(ticked);
    // The tick is stored even though the answer was No.
    QVERIFY(GlobalConfiguration::instance()->alwaysSwitchToReport());
    QTRY_VERIFY(controller()->currentTaskUuid() == id && task->isLoaded());
    // No still holds for this load: the setting applies from the next one.
    QCOMPARE(requests.count(), 0);

    // The next load asks nothing and, the task being loaded already, switches at once.
    QTest::mouseClick(button(screen.widget, "loadTaskButton"), Qt::LeftButton);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(0).toInt(), int(TaskController::Reporting));
    GlobalConfiguration::instance()->setAlwaysSwitchToReport(false);
    controller()->unloadTask();
}

void TestCableDetailsWidget::showReportOpensTheViewer()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = storedTask(cable);
    QVERIFY(task);
    QVERIFY(storedReport(task, cable));
    TaskScreen screen(cable);
    QVERIFY(screen.clickRow(task->taskEntity().id()));
    QTRY_VERIFY(button(screen.widget, "showTaskReportButton")->isEnabled());

    // Stays -1 when the viewer does not open, which tells that case from a viewer without pages.
    int pages = -1;
    QColor shown;
    onNextModal<PdfViewerWidget>(
        [](PdfViewerWidget* viewer) { return viewer->isRenderingDone(); },
        [&pages, &shown](PdfViewerWidget* viewer) {
            pages = viewer->pageCount();
            auto* page = viewer->findChild<QWidget*>(QStringLiteral("pageLabel"));
            const QImage picture = page ? page->grab().toImage() : QImage();
            if (!picture.isNull())
                shown = picture.pixelColor(picture.width() / 2, picture.height() / 2);
            // The click on the show button blocks while the viewer is open, so it has to be closed
            // here.
            viewer->close();
        });
    QTest::mouseClick(button(screen.widget, "showTaskReportButton"), Qt::LeftButton);
    QCOMPARE(pages, 1);
    // The viewer shows the report's page.
    QVERIFY2(colorsClose(shown, QColor(Qt::darkBlue), 24), qPrintable(shown.name()));
}

void TestCableDetailsWidget::unreadableReportIsNamed_data()
{
    QTest::addColumn<bool>("missing");
    QTest::newRow("corrupt Report.pdf") << false;
    QTest::newRow("Report.pdf missing") << true;
}

// A stored report the viewer cannot show, or whose file is gone, is named with the reason: in the
// viewer and as an operator message. The stored file stays as it was.
void TestCableDetailsWidget::unreadableReportIsNamed()
{
    QFETCH(bool, missing);
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = storedTask(cable);
    QVERIFY(task);
    QVERIFY(storedReport(task, cable));
    const QString pdf = reportPdfOf(task);
    // Begins like a PDF but has no page structure behind the header, so reading it as one fails.
    const QByteArray garbage("%PDF-1.4\nthis is no PDF at all\n");
    // The block also closes the file, so its new content is on disk before the viewer reads it.
    if (!missing) {
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
    }
    // The form in which the messages name the file: relative to the data folder, with the
    // platform's separators.
    const QString name = QDir::toNativeSeparators(task->taskPath() + QStringLiteral("/Report.pdf"));
    TaskScreen screen(cable);
    QVERIFY(screen.clickRow(task->taskEntity().id()));
    QTRY_VERIFY(button(screen.widget, "showTaskReportButton")->isEnabled());
    // Gone while the list shows its report.
    if (missing)
        QVERIFY(QFile::remove(pdf));
    // Emptied just ahead of the click, so the single error counted below comes from it.
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    recorder->clear();

    bool opened = false;
    QString shown;
    QString counter;
    int pages = -1;
    // For a missing file no viewer is expected, so none is waited for.
    if (!missing) {
        onNextModal<PdfViewerWidget>(
            [](PdfViewerWidget* viewer) { return viewer->isRenderingDone(); },
            [&](PdfViewerWidget* viewer) {
                opened = true;
                pages = viewer->pageCount();
                shown = viewer->findChild<QLabel*>(QStringLiteral("pageLabel"))->text();
                counter = viewer->findChild<QLabel*>(QStringLiteral("pageCounterLabel"))->text();
                viewer->close();
            });
    }
    QTest::mouseClick(button(screen.widget, "showTaskReportButton"), Qt::LeftButton);
    const QStringList errors = GuiTest::operatorNotifications(recorder, QxtLogger::ErrorLevel);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().contains(name), qPrintable(errors.first()));
    if (missing) {
        QCOMPARE(errors.first(), QStringLiteral("The report file %1 is missing.").arg(name));
        QVERIFY(!QFile::exists(pdf));
        return;
    }
    QVERIFY(opened);
    // The viewer did open, with no page, as 0 instead of the initial -1 shows.
    QCOMPARE(pages, 0);
    QCOMPARE(counter, QStringLiteral("0 / 0"));
    // The reason comes from the PDF tool; the message names the file and gives it.
    QVERIFY2(shown.startsWith(QStringLiteral("The report %1 cannot be shown: ").arg(name)) &&
                 shown.size() > QStringLiteral("The report %1 cannot be shown: ").arg(name).size(),
             qPrintable(shown));
    // Viewer and operator message give the same text.
    QCOMPARE(errors.first(), shown);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
}

void TestCableDetailsWidget::exportReplacesAnExistingFile()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = storedTask(cable);
    QVERIFY(task);
    QVERIFY(storedReport(task, cable));
    QFile source(reportPdfOf(task));
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray pdf = source.readAll();
    QTemporaryDir stick;
    // The file dialog offers the test's folder as its one place.
    const auto places = installSeams({stick.path()});
    QFile existing(stick.filePath(QStringLiteral("Report.pdf")));
    // Its content differs from the PDF, so a skipped overwrite would be noticed.
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("older report") > 0);
    // Closed so that the text is written out and the same QFile can be opened for reading later.
    existing.close();

    TaskScreen screen(cable);
    QVERIFY(screen.clickRow(task->taskEntity().id()));
    QTRY_VERIFY(button(screen.widget, "exportTaskReportButton")->isEnabled());
    ReportNotifications notes;
    QString offered;
    saveThroughNextFileDialog(stick.path(), &offered);
    QTest::mouseClick(button(screen.widget, "exportTaskReportButton"), Qt::LeftButton);
    QCOMPARE(offered, QStringLiteral("Report.pdf"));
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), pdf);
    // The old file made way for the copy and left nothing behind.
    QCOMPARE(QDir(stick.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Report.pdf")});
    QCOMPARE(notes.seen, (QList<QPair<int, QString>>{{StatusInformation, "Report exported"}}));
}

void TestCableDetailsWidget::failedExportIsLoggedAndShown()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    Task* task = storedTask(cable);
    QVERIFY(task);
    QVERIFY(storedReport(task, cable));
    TaskScreen screen(cable);
    QVERIFY(screen.clickRow(task->taskEntity().id()));
    QTRY_VERIFY(button(screen.widget, "exportTaskReportButton")->isEnabled());
    // The report's PDF is gone by the time the operator exports it.
    QVERIFY(QFile::remove(reportPdfOf(task)));

    QTemporaryDir stick;
    const auto places = installSeams({stick.path()});
    RecordingEngine* recorder = GuiTest::Environment::current()->recorder();
    recorder->clear();
    ReportNotifications notes;
    QString offered;
    saveThroughNextFileDialog(stick.path(), &offered);
    QTest::mouseClick(button(screen.widget, "exportTaskReportButton"), Qt::LeftButton);
    // The name under which the export would have been saved; the warning in the log has to give
    // this full path.
    const QString target = QDir(stick.path()).filePath(QStringLiteral("Report.pdf"));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(
        recorder->texts(QxtLogger::WarningLevel)
            .contains(QStringLiteral("[CableDetailsWidget]: Can't export report to ") + target));
    // The operator gets a single short message without the path; the log has the details.
    QCOMPARE(notes.seen, (QList<QPair<int, QString>>{{StatusWarning, "Failed to export report!"}}));
}

void TestCableDetailsWidget::longStationWordKeepsTheWidth()
{
    Cable* cable = GuiTest::buildCable(uniqueSpec());
    QVERIFY(cable);
    // One word without a space cannot be wrapped at a word boundary, so it would push the layout
    // wider if its label demanded the full width.
    const QString word = QStringLiteral("Hochspannungsschaltanlagenbaugesellschaft");
    cable->stationA()->setDescription(word);
    cable->stationB()->setCity(QStringLiteral("Riverside substation"));
    CableDetailsWidget widget;
    CableDetailViewModel model;
    model.setCable(cable, false);
    widget.setViewModel(&model);
    widget.resize(1073, 578);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The word does not widen the details beyond their screen; the city still wraps whole.
    QVERIFY2(widget.minimumSizeHint().width() <= 1073,
             qPrintable(QString::number(widget.minimumSizeHint().width())));
    auto* stationB = widget.findChild<QWidget*>(QStringLiteral("stationBWidget"));
    auto* city = stationB->findChild<Label*>(QStringLiteral("cityLabel"));
    QCOMPARE(city->text(), QStringLiteral("Riverside substation"));
    // Wide enough for the longer of the two words, so the city breaks at its space and not inside
    // a word.
    QVERIFY(city->width() >= city->fontMetrics().horizontalAdvance(QStringLiteral("substation")));
}

int main(int argc, char* argv[])
{
    // Selects the software renderer of Qt Quick; it is set before QApplication exists, ahead of
    // anything that could draw.
    qputenv("QT_QUICK_BACKEND", "software");
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd"))}))
        return 1;
    int result = 0;
    {
        TestCableDetailsWidget test;
        result = QTest::qExec(&test, argc, argv);
    }
    // A stop that fails turns a passed run into a failed one. The test object was destroyed with
    // its block, ahead of the stop.
    return environment.stop() ? result : 1;
}
#include "tst_cabledetailswidget.moc"
