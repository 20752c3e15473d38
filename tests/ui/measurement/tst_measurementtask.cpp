// The measurement task screen driven through its widgets: the tester field, a click on a cable
// row, the station buttons, the device combos, Apply and Exit; with a database that refuses the
// task or report row for the failure paths.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "sidedatabase.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "cables/viewmodels/cablelistfilterviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/taskmanager.h"
#include "data/uuidtext.h"
#include "devices/manageddevice.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "recordstore/databaseconfig.h"
#include "ui/cables/cablelistwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/tableview.h"
#include "ui/measurement/measurementtask.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {
TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Runs one statement on the database in the test environment's data folder and reports success.
// The refusal tests check the result, because without their trigger they would be testing an
// ordinary save; init() ignores it.
bool sql(const QString& statement)
{
    return runSideStatement(GuiTest::Environment::current()->dataFolder(), statement);
}

// What the configuration file holds under the key, as another reader of the file sees it.
QVariant stored(const QString& key)
{
    // The QSettings below reads the file and not the configuration object, so whatever that object
    // still holds in memory has to be written out first.
    GlobalConfiguration::instance()->flush();
    const QSettings file(GuiTest::Environment::current()->configurationFile(),
                         QSettings::IniFormat);
    return file.value(key);
}

// The screen in a host with the three side-bar layouts, as the main window gives them.
struct Host
{
    // The three layouts become children of the side bar's layout, so widgets the screen puts into
    // them end up inside the window. They are created before the screen because its constructor
    // takes them.
    Host()
    {
        top = new QVBoxLayout;
        scroll = new QVBoxLayout;
        bottom = new QVBoxLayout;
        auto* sidebar = new QWidget(&window);
        auto* sidebarLayout = new QVBoxLayout(sidebar);
        sidebarLayout->addLayout(top);
        sidebarLayout->addLayout(scroll);
        sidebarLayout->addLayout(bottom);
        auto* layout = new QHBoxLayout(&window);
        screen = new MeasurementTask(top, scroll, bottom, &window);
        layout->addWidget(screen);
        layout->addWidget(sidebar);
        window.resize(1280, 800);
        // The tests send real key and mouse events and ask for row rectangles, which needs a
        // window that is shown and laid out at a known size.
        window.show();
    }
    template <class T> T* find(const char* name) const
    {
        // The search starts at the window and not at the screen, so widgets placed in the side bar
        // are found too. Type and object name must both match, otherwise the result is null.
        return window.findChild<T*>(QLatin1String(name));
    }
    // Clicks the row of the cable in the list as the operator does.
    bool clickCable(const QUuid& cableId)
    {
        // Looks through the filter model, so a row that the list's filter hides counts as missing.
        // The result is true only when the row was found and the list made that cable current
        // after the click.
        auto* list = find<CableListWidget>("cableWidget");
        QSortFilterProxyModel* model = list->filterModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 1);
            if (index.data(Qt::UserRole).toUuid() != cableId)
                continue;
            TableView* view = list->cableView();
            // visualRect() below gives viewport coordinates, and a row scrolled out of sight would
            // put the click outside the viewport.
            view->scrollTo(index);
            // Item views take mouse events on their viewport, so the click goes there and not to
            // the view itself.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(index).center());
            return list->currentCableId() == cableId;
        }
        return false;
    }

    // Held by value and parent of everything built in the constructor: the screen and side bar go
    // when the Host leaves scope, so the pointers below need no delete.
    QWidget window;
    QVBoxLayout* top;
    QVBoxLayout* scroll;
    QVBoxLayout* bottom;
    MeasurementTask* screen;
};
} // namespace

// Qt Test runs the slots in declaration order with init() before each test. Devices, cables, the
// database and the configuration file are shared by all of them, so what one test stores is still
// there for the next unless init() resets it.
class TestMeasurementTask : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void deviceCombos();
    void applyFollowsValidity();
    void blankTesterIsRefused();
    void applySavesTaskAndRemembers();
    void noneAsHvSource();
    void stationBOnly();
    void foreignStationIsRefused();
    void refusedTaskSave();
    void refusedReportSave();
    void exitDropsNewTask();
    void databaseReloadKeepsStation();
    void testerCompletion();

private:
    GuiTest::FakeDevice m_pd;
    GuiTest::FakeDevice m_hv;
    // Has both stations and passes isValid(); the tests that save a task use it.
    Cable* m_cable = nullptr;
    // Has no station A, and its station B also serves as the station foreign to m_cable.
    Cable* m_onlyB = nullptr;
};

void TestMeasurementTask::initTestCase()
{
    m_pd = GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD One"),
                                  QStringLiteral("PD-1"));
    m_hv = GuiTest::addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV One"),
                                  QStringLiteral("HV-1"));
    QVERIFY(m_pd.managed && m_hv.managed);
    m_cable = GuiTest::buildCable();
    QVERIFY(m_cable);
    // A cable fit for PD work needs its type besides what the fixture gives it.
    m_cable->setCableType(3);
    QVERIFY(m_cable->save());
    // Checked once here, so an incomplete fixture fails at the start and not as a puzzling
    // disabled Apply button later.
    QVERIFY(m_cable->isValid());
    GuiTest::CableSpec onlyB;
    onlyB.number = QStringLiteral("B-only");
    onlyB.withStationA = false;
    m_onlyB = GuiTest::buildCable(onlyB);
    QVERIFY(m_onlyB);
}

void TestMeasurementTask::init()
{
    // A test that fails stops before its own cleanup, and refusedReportSave() leaves its trigger
    // in place even when it passes. Without this drop the following tests could not insert their
    // rows; IF EXISTS covers the usual case of no trigger.
    sql(QStringLiteral("DROP TRIGGER IF EXISTS refuse"));
    // An applied task stores its tester in the configuration. Tests such as applyFollowsValidity()
    // need to start without a name.
    GlobalConfiguration::instance()->setTester(QString());
    // Several tests take a null current task as proof that nothing was saved, which holds only if
    // the task of the previous test is cleared here.
    controller()->setCurrentMeasurementTask(QUuid());
}

void TestMeasurementTask::deviceCombos()
{
    Host host;
    auto* pd = host.find<ComboBox>("corvaneComboBox");
    auto* hv = host.find<ComboBox>("hvSourceComboBox");
    // With a single PD device there is nothing to choose, so combo and label are hidden while the
    // combo still holds and selects that device. The HV combo stays in view, as "None" makes it
    // two entries for one device.
    QVERIFY(pd->isHidden());
    QVERIFY(host.find<QWidget>("corvaneLabel")->isHidden());
    QCOMPARE(pd->count(), 1);
    QCOMPARE(pd->currentText(), QStringLiteral("PD One"));
    QVERIFY(!hv->isHidden());
    QCOMPARE(hv->count(), 2);
    QCOMPARE(hv->itemText(0), QStringLiteral("None"));
    QCOMPARE(hv->itemText(1), QStringLiteral("HV One"));
}

void TestMeasurementTask::applyFollowsValidity()
{
    Host host;
    auto* apply = host.find<PushButton>("applyButton");
    auto* tester = host.find<LineEdit>("testerEdit");
    // Neither cable nor tester is set yet. The steps below add the cable first, which alone is not
    // enough, and then the tester.
    QVERIFY(!apply->isEnabled());

    QVERIFY(host.clickCable(m_cable->id()));
    auto* a = host.find<RadioButton>("stationARadioButton");
    QVERIFY(a->isChecked());
    QCOMPARE(a->text(), QStringLiteral("North Yard"));
    QVERIFY(!apply->isEnabled()); // no tester yet

    // One letter is enough to enable Apply and deleting it disables it again, so validity follows
    // each edit and not just the end of editing.
    QTest::keyClick(tester, Qt::Key_R);
    QVERIFY(apply->isEnabled());
    QTest::keyClick(tester, Qt::Key_Backspace);
    QVERIFY(!apply->isEnabled());
    QTest::keyClicks(tester, QStringLiteral("Rita"));
    QVERIFY(apply->isEnabled());
}

void TestMeasurementTask::applySavesTaskAndRemembers()
{
    Host host;
    // The spy has to exist before the click on Apply, or a signal sent during the click would be
    // missed.
    QSignalSpy closed(host.screen, &BaseForm::closed);
    QVERIFY(host.clickCable(m_cable->id()));
    QTest::keyClicks(host.find<LineEdit>("testerEdit"), QStringLiteral("Rita Field"));
    auto* hv = host.find<ComboBox>("hvSourceComboBox");
    // Index 0 is "None" and index 1 the fake HV device, so the stored list holds two ids: the PD
    // device and this one.
    hv->setCurrentIndex(1);
    // Read before Apply to show that the task begun with the screen is the one that becomes
    // current, not a second one made on saving.
    const QUuid newTask = controller()->newTaskUuid();
    QVERIFY(!newTask.isNull());
    // Remembered as soon as the combo changes.
    QCOMPARE(stored(QStringLiteral("MeasurementDevices")).toStringList().size(), 2);

    QTest::keyClicks(host.find<QPlainTextEdit>("commentEdit"), QStringLiteral("dry day"));
    QTest::mouseClick(host.find<PushButton>("applyButton"), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    QCOMPARE(controller()->currentTaskUuid(), newTask);
    Task* task = controller()->currentTask();
    QCOMPARE(task->tester(), QStringLiteral("Rita Field"));
    QCOMPARE(task->comment(), QStringLiteral("dry day"));
    // No station button was clicked: choosing a cable that has both ends selects station A.
    QCOMPARE(task->stationId(), m_cable->stationA()->id());
    QCOMPARE(task->cableId(), m_cable->id());

    QCOMPARE(stored(QStringLiteral("Tester")).toString(), QStringLiteral("Rita Field"));
    QStringList expected{uuidToText(m_pd.uuid), uuidToText(m_hv.uuid)};
    QStringList devices = stored(QStringLiteral("MeasurementDevices")).toStringList();
    // Both lists are sorted because the order of the stored ids is not part of what is tested.
    expected.sort();
    devices.sort();
    QCOMPARE(devices, expected);
}

void TestMeasurementTask::noneAsHvSource()
{
    Host host;
    // The device choice is not reset by init(), so the combo may already stand on "None", and
    // setting an unchanged index sends no change signal. Going to 1 and back to 0 makes sure the
    // choice of "None" is a change and gets stored.
    host.find<ComboBox>("hvSourceComboBox")->setCurrentIndex(1);
    host.find<ComboBox>("hvSourceComboBox")->setCurrentIndex(0);
    // "None" adds no entry of its own, neither an empty one nor a null id: the list is just the PD
    // device.
    QCOMPARE(stored(QStringLiteral("MeasurementDevices")).toStringList(),
             QStringList{uuidToText(m_pd.uuid)});
    QVERIFY(host.clickCable(m_cable->id()));
    QTest::keyClicks(host.find<LineEdit>("testerEdit"), QStringLiteral("Rita"));
    QTest::mouseClick(host.find<PushButton>("applyButton"), Qt::LeftButton);
    // init() cleared the current task, so a task appearing here can only come from this Apply.
    QTRY_VERIFY(controller()->currentTask());
    QCOMPARE(controller()->currentTask()->deviceUuidList(), QSet<ManagedDeviceUuid>{m_pd.uuid});
}

void TestMeasurementTask::stationBOnly()
{
    Host host;
    QVERIFY(host.clickCable(m_onlyB->id()));
    auto* a = host.find<RadioButton>("stationARadioButton");
    auto* b = host.find<RadioButton>("stationBRadioButton");
    // With no station A the button cannot be chosen and shows its general label in place of a
    // station name, and station B is checked without a click.
    QVERIFY(!a->isEnabled());
    QCOMPARE(a->text(), QStringLiteral("Station A"));
    QVERIFY(b->isChecked());
    QCOMPARE(host.screen->stationId(), m_onlyB->stationB()->id());
}

void TestMeasurementTask::foreignStationIsRefused()
{
    Host host;
    // Cable and station are set through the screen's own setters here, since the list and the
    // buttons offer no way to pick another cable's station.
    host.screen->setCableId(m_cable->id());
    QCOMPARE(host.screen->cableId(), m_cable->id());
    host.screen->setStationId(m_cable->stationB()->id());
    QVERIFY(host.find<RadioButton>("stationBRadioButton")->isChecked());
    // Another cable's station: the task keeps the checked button's station.
    host.screen->setStationId(m_onlyB->stationB()->id());
    QCOMPARE(host.screen->stationId(), m_cable->stationB()->id());
    QVERIFY(host.find<RadioButton>("stationBRadioButton")->isChecked());

    // The operator's click on station A changes it.
    QTest::mouseClick(host.find<RadioButton>("stationARadioButton"), Qt::LeftButton);
    QCOMPARE(host.screen->stationId(), m_cable->stationA()->id());
}

// A tester of blanks only names nobody: the field says so and Apply stays off; blanks around a
// name are not stored.
void TestMeasurementTask::blankTesterIsRefused()
{
    Host host;
    auto* apply = host.find<PushButton>("applyButton");
    auto* tester = host.find<LineEdit>("testerEdit");
    QSignalSpy closed(host.screen, &BaseForm::closed);
    QVERIFY(host.clickCable(m_cable->id()));
    tester->setFocus();
    QTest::keyClicks(tester, QStringLiteral("   "));
    // Three blanks make the field's text non-empty, yet they count as no tester. The state shows
    // in four places: the button, the validInput property, the input message and the tool tip.
    QVERIFY(!apply->isEnabled());
    QCOMPARE(tester->property("validInput").toBool(), false);
    QCOMPARE(InputMessage::textOf(tester), QStringLiteral("Tester is not set"));
    QCOMPARE(tester->toolTip(), QStringLiteral("Tester is not set"));
    QVERIFY(controller()->currentTaskUuid().isNull());

    // The blanks typed before stay, so the field now holds three blanks, "Rita" and two more.
    // These nine characters are valid and are saved as the four of "Rita".
    QTest::keyClicks(tester, QStringLiteral("Rita  "));
    QVERIFY(apply->isEnabled());
    QVERIFY(InputMessage::textOf(tester).isEmpty());
    QTest::mouseClick(apply, Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    Task* saved = controller()->currentTask();
    QVERIFY(saved);
    QCOMPARE(saved->tester(), QStringLiteral("Rita"));
}

void TestMeasurementTask::refusedTaskSave()
{
    // RAISE(ABORT) makes SQLite fail the insert and undo that statement. Only inserts into tasks
    // are refused, so cables can still be read and the rest of the screen works as usual.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tasks BEGIN "
                               "SELECT RAISE(ABORT, 'refused'); END")));
    auto* recorder = GuiTest::Environment::current()->recorder();
    Host host;
    QSignalSpy closed(host.screen, &BaseForm::closed);
    QVERIFY(host.clickCable(m_cable->id()));
    QTest::keyClicks(host.find<LineEdit>("testerEdit"), QStringLiteral("Rita"));
    QTest::keyClicks(host.find<QPlainTextEdit>("commentEdit"), QStringLiteral("kept"));
    QTest::mouseClick(host.find<PushButton>("applyButton"), Qt::LeftButton);

    // Looked up straight after the click, without waiting: the failed save has to be reported by
    // the time Apply has been handled.
    QVERIFY(GuiTest::operatorNotifications(recorder, QxtLogger::ErrorLevel)
                .contains(QStringLiteral("The measurement task could not be saved!")));
    QCOMPARE(closed.count(), 0);
    // A task that was not stored must not become current, unlike in refusedReportSave(), where the
    // task row itself goes in.
    QVERIFY(controller()->currentTaskUuid().isNull());
    QCOMPARE(host.find<LineEdit>("testerEdit")->text(), QStringLiteral("Rita"));
    QCOMPARE(host.find<QPlainTextEdit>("commentEdit")->toPlainText(), QStringLiteral("kept"));
    QCOMPARE(host.screen->cableId(), m_cable->id());

    // Once the database takes it again, the same screen saves.
    QVERIFY(sql(QStringLiteral("DROP TRIGGER refuse")));
    // Nothing is typed or selected again, so this also proves that the refused attempt left the
    // input and the new task usable.
    QTest::mouseClick(host.find<PushButton>("applyButton"), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!controller()->currentTaskUuid().isNull());
}

void TestMeasurementTask::refusedReportSave()
{
    // Apply stores the task and then its report. Refusing just the report row stops it between the
    // two, with the task saved and the screen still open.
    QVERIFY(sql(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON reports BEGIN "
                               "SELECT RAISE(ABORT, 'refused'); END")));
    auto* recorder = GuiTest::Environment::current()->recorder();
    Host host;
    QSignalSpy closed(host.screen, &BaseForm::closed);
    // Noted before Apply, to compare with the current task and to look the task up after Exit.
    const QUuid newTask = controller()->newTaskUuid();
    QVERIFY(host.clickCable(m_cable->id()));
    QTest::keyClicks(host.find<LineEdit>("testerEdit"), QStringLiteral("Rita"));
    QTest::mouseClick(host.find<PushButton>("applyButton"), Qt::LeftButton);

    QVERIFY(
        GuiTest::operatorNotifications(recorder, QxtLogger::ErrorLevel)
            .contains(QStringLiteral("The report of the measurement task could not be saved!")));
    QCOMPARE(closed.count(), 0);
    // The task itself is stored and current.
    QCOMPARE(controller()->currentTaskUuid(), newTask);
    QVERIFY(controller()->currentTask()->taskEntity().isStored());

    // Exit keeps the saved task.
    QTest::mouseClick(host.find<PushButton>("exitButton"), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    // Exit drops a task only while it is unsaved; exitDropsNewTask() shows the other case.
    QVERIFY(CoreContext::instance()->taskManager()->task(newTask));
}

void TestMeasurementTask::exitDropsNewTask()
{
    Host host;
    QSignalSpy closed(host.screen, &BaseForm::closed);
    const QUuid newTask = controller()->newTaskUuid();
    // The new task is known to the task manager as soon as the screen opens, before any input.
    // Without this check the later absence would prove nothing.
    QVERIFY(CoreContext::instance()->taskManager()->task(newTask));
    QTest::mouseClick(host.find<PushButton>("exitButton"), Qt::LeftButton);
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!CoreContext::instance()->taskManager()->task(newTask));
    QVERIFY(controller()->currentTaskUuid().isNull());
}

void TestMeasurementTask::databaseReloadKeepsStation()
{
    Host host;
    QVERIFY(host.clickCable(m_cable->id()));
    auto* b = host.find<RadioButton>("stationBRadioButton");
    // Station A is what a cable click selects by itself, so only station B can show that the
    // choice is restored and not merely defaulted again.
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(host.screen->stationId(), m_cable->stationB()->id());

    // The reload replaces the list's rows; the cable and the chosen end come back.
    CoreContext* core = CoreContext::instance();
    // The two signals are sent by hand in the order of a reload, start before end, so the screen
    // goes through both steps although the test itself replaces no data.
    emit core->startDatabaseReload();
    emit core->databaseReloaded(true);
    QTRY_COMPARE(host.screen->cableId(), m_cable->id());
    QCOMPARE(host.screen->stationId(), m_cable->stationB()->id());
    QVERIFY(b->isChecked());
}

void TestMeasurementTask::testerCompletion()
{
    GuiTest::TaskSpec spec;
    spec.cableId = m_cable->id();
    // The task must not become the current one; it is there just to supply a tester name.
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    QVERIFY(task);
    task->setTester(QStringLiteral("Quentin Miles"));
    // The name is set on the task without a save here, and the manager has to list it already.
    // Checking that first separates a missing name from a fault in the completer. The task also
    // exists before the screen is built.
    QVERIFY(CoreContext::instance()->taskManager()->testerNames().contains(
        QStringLiteral("Quentin Miles")));
    Host host;
    auto* tester = host.find<LineEdit>("testerEdit");
    QVERIFY(tester->completer());
    tester->setFocus();
    QTest::keyClicks(tester, QStringLiteral("Quen"));
    // The popup is given time to open. "Quen" is the beginning of "Quentin Miles" but not of the
    // "Rita" names from the other tests, so the current completion is unambiguous.
    QTRY_VERIFY(tester->completer()->popup()->isVisible());
    QCOMPARE(tester->completer()->currentCompletion(), QStringLiteral("Quentin Miles"));
}

CORVANE_GUI_TEST_MAIN(TestMeasurementTask)
#include "tst_measurementtask.moc"
