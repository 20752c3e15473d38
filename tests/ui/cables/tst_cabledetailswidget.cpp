// The cable's details and its task table on a stored cable with stored tasks: the labels, the
// task buttons of a task without measurement data, the switch to the report view that follows
// only a successful load of its own task, and the delete question.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cabledetailswidget.h"
#include "ui/kit/basetabwidget.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/tableview.h"

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

GuiTest::CableSpec uniqueSpec()
{
    static int count = 0;
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("D-%1").arg(++count);
    return spec;
}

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
    QTimer::singleShot(0, [answer, text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(answer, text);
            return;
        }
        if (text)
            *text = box->text();
        box->button(answer)->click();
    });
}

} // namespace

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
};

void TestCableDetailsWidget::showsTheCable_data()
{
    QTest::addColumn<double>("voltage");
    QTest::addColumn<QString>("shown");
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
    const QList<QPair<const char*, bool>> expected{
        {"loadTaskButton", false},        {"cloneTaskButton", false},
        {"cleanupTaskButton", false},     {"resumeTaskButton", false},
        {"deleteTaskButton", true},       {"showTaskReportButton", false},
        {"exportTaskReportButton", false}};
    for (const auto& entry : expected)
        QVERIFY2(button(widget, entry.first)->isEnabled() == entry.second, entry.first);

    // Activating the row while Load is disabled loads nothing.
    QSignalSpy loads(controller(), &TaskController::startLoadingTask);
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

    GlobalConfiguration::instance()->setAlwaysSwitchToReport(true);
    // The task is already current but its measurements are not loaded: the switch waits.
    controller()->setCurrentMeasurementTask(id);
    QVERIFY(!task->isLoaded());
    QSignalSpy requests(controller(), &TaskController::modeChangedRequested);
    widget.on_loadTaskButton_clicked();
    QCOMPARE(requests.count(), 0);

    // Another task's load neither switches nor ends the wait; a failed load of this task ends it.
    emit controller()->finishedLoadingTask(QUuid::createUuid(), true);
    QCOMPARE(requests.count(), 0);
    emit controller()->finishedLoadingTask(id, false);
    QCOMPARE(requests.count(), 0);
    emit controller()->finishedLoadingTask(id, true);
    QCOMPARE(requests.count(), 0);

    // Asked again, a successful load of this task switches once.
    widget.on_loadTaskButton_clicked();
    emit controller()->finishedLoadingTask(id, true);
    QCOMPARE(requests.count(), 1);
    QCOMPARE(requests.first().at(0).toInt(), int(TaskController::Reporting));
    emit controller()->finishedLoadingTask(id, true);
    QCOMPARE(requests.count(), 1);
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
    static int serial = 0;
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

int main(int argc, char* argv[])
{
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
    return environment.stop() ? result : 1;
}
#include "tst_cabledetailswidget.moc"
