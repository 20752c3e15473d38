/*
 * Feeds cables, devices and measurement tasks from the ShellTest helpers into a dashboard by task
 * id and reads back the child widgets it fills. A test registers a cable first, adds a task that
 * refers to it, and hands the task's id to setMeasurementTask(); the labels and visibility are
 * then read at once. The cable plan rebuilds a moment later, so its first phases are polled for.
 * Child widgets are looked up by object name, which makes those names part of what is tested. Unit
 * system, task controller and default locale are process-wide, so their state outlives a single
 * dashboard.
 */
#include "../../core/coretestsupport.h"
#include "shelltestsupport.h"
#include "uitestsupport.h"

#include "cables/viewmodels/cabledetailviewmodel.h"
#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "plots/cableplanwidget.h"
#include "plots/phaseviewmodel.h"
#include "plots/stationviewmodel.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/label.h"
#include "ui/shell/dashboardwidget.h"

#include <QApplication>
#include <QLayout>
#include <QLocale>

namespace {

// Gives the text of a named child label, or a marker such as "<missing label_2>" when no QLabel
// has that name. A renamed label thus shows up in the failed comparison by name instead of
// crashing on a null pointer.
QString textOf(const QWidget& parent, const char* name)
{
    const auto* label = parent.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// Reads the widget's own hidden flag through isHidden(), so the answer doesn't depend on whether
// its parents are on screen. A name that isn't found also gives false, which is why the devices
// test checks the same names in both directions.
bool isShown(const QWidget& parent, const char* name)
{
    const auto* widget = parent.findChild<QWidget*>(QString::fromLatin1(name));
    return widget && !widget->isHidden();
}

} // namespace

class TestDashboard : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void formLayout();
    void values_data();
    void values();
    void devices();
    void hiddenWithoutTaskOrCable();
    void markupShowsAsTyped();
    void planFollowsTheTaskCable();
    void unloadResetsAndCaptionsRetranslate();
};

void TestDashboard::initTestCase()
{
    CoreContext::registerMetaTypes();
    // Decimal points and short date formats follow the default locale; pinning it keeps texts such
    // as "812.3 m" the same on a machine set to another language.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Qt Test runs this after each test function and after each data row, so the imperial row can't
// pass its unit system on to the next one, even when a check fails halfway.
void TestDashboard::cleanup()
{
    GlobalConfiguration::instance()->setUnitSystem(false);
}

void TestDashboard::formLayout()
{
    DashboardWidget dashboard;
    QCOMPARE(dashboard.objectName(), QStringLiteral("DashboardWidget"));
    // Without a task there is nothing to show, so a new dashboard starts hidden; the later tests
    // rely on this when they take !isHidden() as proof that a task was loaded.
    QVERIFY(dashboard.isHidden());
    const QStringList captions{textOf(dashboard, "label"), textOf(dashboard, "label_2"),
                               textOf(dashboard, "label_3"), textOf(dashboard, "label_4"),
                               textOf(dashboard, "devicesHeaderLabel")};
    QCOMPARE(captions, QStringList({QStringLiteral("Uo:"), QStringLiteral("Length:"),
                                    QStringLiteral("Tester:"), QStringLiteral("Date:"),
                                    QStringLiteral("Devices:")}));
    for (const char* name :
         {"operationVoltageLabel", "lengthLabel", "testerLabel", "dateLabel", "devicesLabel"}) {
        const auto* label = dashboard.findChild<Label*>(QString::fromLatin1(name));
        QVERIFY2(label, name);
        // In Qt 5's weight scale 75 is QFont::Bold, so the values stand out from their captions.
        QCOMPARE(label->font().weight(), 75);
    }
    const auto* details = dashboard.findChild<QWidget*>(QStringLiteral("detailsWidget"));
    QVERIFY(details && details->layout());
    QCOMPARE(details->layout()->contentsMargins(), QMargins(18, 0, 0, 0));
    const auto* plan = dashboard.findChild<CablePlan*>(QStringLiteral("cablePlan"));
    QVERIFY(plan);
    // The dashboard is hidden here, so isVisible() would be false for every child.
    // isVisibleTo(plan) asks instead whether the label would appear if the plan itself were shown.
    QVERIFY(!plan->findChild<QLabel*>(QStringLiteral("cableLengthLabel"))->isVisibleTo(plan));
}

// Voltages go in as peak volts and come out as rms kilovolts, so each is divided by the square
// root of two: 28284.27 V gives 20 kV and 20000 V gives 14.14 kV. Lengths are metres and lose
// trailing zeros: 812.34 reads "812.3 m", 250.0 reads "250 m", and 50 m in the imperial row is
// 164.04 feet, shown as "164 ft". The last row has both cities set, and station A's wins over the
// cable's own in the header.
void TestDashboard::values_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QString>("stationACity");
    QTest::addColumn<double>("length");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<bool>("imperial");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("lengthText");
    QTest::addColumn<QString>("voltageText");

    QTest::newRow("metric, one decimal") << "C-17"
                                         << "Harbour"
                                         << "" << 812.34 << 28284.27 << false << "C-17 - Harbour"
                                         << "812.3 m"
                                         << "20 kV rms";
    QTest::newRow("whole metres") << "K1"
                                  << "Town"
                                  << "" << 250.0 << 14142.136 << false << "K1 - Town"
                                  << "250 m"
                                  << "10 kV rms";
    QTest::newRow("imperial") << "K2"
                              << "Town"
                              << "" << 50.0 << 0.0 << true << "K2 - Town"
                              << "164 ft"
                              << "0 kV rms";
    QTest::newRow("station A's city first")
        << "K3"
        << "Own City"
        << "Harbour" << 100.0 << 20000.0 << false << "K3 - Harbour"
        << "100 m"
        << "14.14 kV rms";
}

void TestDashboard::values()
{
    QFETCH(QString, number);
    QFETCH(QString, city);
    QFETCH(QString, stationACity);
    QFETCH(double, length);
    QFETCH(double, voltage);
    QFETCH(bool, imperial);

    // Set before the dashboard exists, so the length text is formed in the row's unit from the
    // start.
    GlobalConfiguration::instance()->setUnitSystem(imperial);
    ShellTest::CableSpec spec;
    spec.number = number;
    spec.city = city;
    spec.stationACity = stationACity;
    spec.phaseLengths = {length};
    spec.voltage = voltage;
    const ShellTest::RegisteredCable cable = ShellTest::registerCable(spec);
    // The task below refers to the cable by this id, so a failed registration stops the row here
    // and not at a confusing label comparison.
    QVERIFY(!cable.id.isNull());
    const QDateTime created(QDate(2026, 5, 4), QTime(9, 30));
    const QUuid task =
        ShellTest::addTask(cable.id, QStringLiteral("R. Field"), {}, cable.stationA, created);

    DashboardWidget dashboard;
    dashboard.setMeasurementTask(task);
    QVERIFY(!dashboard.isHidden());
    // QTEST compares with the current row's column of the given name, which is why the three
    // expected texts aren't fetched above.
    QTEST(textOf(dashboard, "headerLabel"), "header");
    QTEST(textOf(dashboard, "lengthLabel"), "lengthText");
    QTEST(textOf(dashboard, "operationVoltageLabel"), "voltageText");
    QCOMPARE(textOf(dashboard, "testerLabel"), QStringLiteral("R. Field"));
    // A default-constructed QLocale takes the locale set in initTestCase(), so the expected date
    // and time use the same short formats as the dashboard.
    const QLocale locale;
    QCOMPARE(textOf(dashboard, "dateLabel"),
             created.toString(locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                              locale.timeFormat(QLocale::ShortFormat)));
}

void TestDashboard::devices()
{
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    const ManagedDeviceUuid pd = ShellTest::registerDevice(QStringLiteral("PD Unit 7"));
    const ManagedDeviceUuid hv = ShellTest::registerDevice(QStringLiteral("Sine 60"));
    // An id that no device was registered under. It must be left out of the list, and a task with
    // nothing but such ids must hide caption and value together.
    const ManagedDeviceUuid unknown(QUuid::createUuid());

    DashboardWidget dashboard;
    dashboard.setMeasurementTask(ShellTest::addTask(cable.id, QStringLiteral("A"), {unknown}));
    QVERIFY(!dashboard.isHidden());
    QVERIFY(!isShown(dashboard, "devicesHeaderLabel"));
    QVERIFY(!isShown(dashboard, "devicesLabel"));

    dashboard.setMeasurementTask(
        ShellTest::addTask(cable.id, QStringLiteral("B"), {pd, hv, unknown}));
    QVERIFY(isShown(dashboard, "devicesHeaderLabel"));
    QVERIFY(isShown(dashboard, "devicesLabel"));
    // The order of the names isn't part of the check, so they are split and sorted first. The
    // comparison also proves that the unknown id left no empty entry behind.
    QStringList names = textOf(dashboard, "devicesLabel").split(QStringLiteral(", "));
    names.sort();
    QCOMPARE(names, QStringList({QStringLiteral("PD Unit 7"), QStringLiteral("Sine 60")}));
}

void TestDashboard::hiddenWithoutTaskOrCable()
{
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    DashboardWidget dashboard;
    const QUuid good = ShellTest::addTask(cable.id);
    dashboard.setMeasurementTask(good);
    QVERIFY(!dashboard.isHidden());
    // Kept as a pointer so that the check after the failed load can tell the very same Cable
    // object from an equal one that was loaded again.
    Cable* shown = dashboard.findChild<CableDetailViewModel*>()->cable();
    QCOMPARE(shown->id(), cable.id);

    // A task whose cable is not registered hides the dashboard and leaves the plan as it was.
    dashboard.setMeasurementTask(ShellTest::addTask(QUuid::createUuid()));
    QVERIFY(dashboard.isHidden());
    QCOMPARE(dashboard.findChild<CableDetailViewModel*>()->cable(), shown);
    QCOMPARE(textOf(dashboard, "headerLabel"), QStringLiteral("C-17 - Harbour"));

    // A null id and an id without a task must both hide the dashboard. The good task is loaded
    // again before each, so that the hiding is a real change and not left over from the previous
    // round.
    for (const QUuid& uuid : {QUuid(), QUuid::createUuid()}) {
        dashboard.setMeasurementTask(good);
        QVERIFY(!dashboard.isHidden());
        dashboard.setMeasurementTask(uuid);
        QVERIFY(dashboard.isHidden());
    }
}

void TestDashboard::markupShowsAsTyped()
{
    ShellTest::CableSpec spec;
    spec.number = QStringLiteral("<b>C-1</b><img src=x>");
    spec.city = QStringLiteral("<i>Harbour</i>");
    DashboardWidget dashboard;
    dashboard.setMeasurementTask(ShellTest::addTask(ShellTest::registerCable(spec).id,
                                                    QStringLiteral("<a href=\"x\">me</a>")));
    // With Qt's default AutoText, a name that looks like HTML would be rendered as rich text;
    // PlainText is what keeps typed tags visible. The devices label is covered too, though this
    // task has no devices.
    for (const char* name : {"headerLabel", "testerLabel", "devicesLabel"})
        QCOMPARE(dashboard.findChild<QLabel*>(QString::fromLatin1(name))->textFormat(),
                 Qt::PlainText);
    QCOMPARE(textOf(dashboard, "headerLabel"),
             QStringLiteral("<b>C-1</b><img src=x> - <i>Harbour</i>"));

    // Shown as typed: the rendered header is as wide as the literal text, tags included.
    auto* header = dashboard.findChild<QLabel*>(QStringLiteral("headerLabel"));
    // If the tags were interpreted they would take no room, and the size hint would fall below the
    // width of the raw string.
    QVERIFY(header->sizeHint().width() >= header->fontMetrics().horizontalAdvance(header->text()));
}

void TestDashboard::planFollowsTheTaskCable()
{
    ShellTest::CableSpec spec;
    // A phase of length 0 doesn't count as present, so three lengths give two phases in the plan.
    spec.phaseLengths = {300.0, 310.0, 0.0};
    const ShellTest::RegisteredCable cable = ShellTest::registerCable(spec);
    DashboardWidget dashboard;
    CablePlan* plan = dashboard.cablePlan();

    dashboard.setMeasurementTask(
        ShellTest::addTask(cable.id, QStringLiteral("A"), {}, cable.stationA));
    QVERIFY(!plan->isReverted());
    // The plan gathers the cable's change notices into one rebuild a moment later.
    QTRY_COMPARE(plan->planWidget()->phases().size(), 2);
    QCOMPARE(plan->planWidget()->stationA()->name(), QStringLiteral("North Yard"));

    // Measured from station B: the plan starts at B.
    dashboard.setMeasurementTask(
        ShellTest::addTask(cable.id, QStringLiteral("B"), {}, cable.stationB));
    // The same cable stays bound and only the measuring station changes. The turn is checked
    // without waiting: the plan's first station, and the label showing it, must already be the
    // other end.
    QVERIFY(plan->isReverted());
    QCOMPARE(plan->planWidget()->phases().size(), 2);
    QCOMPARE(plan->planWidget()->stationA()->name(), QStringLiteral("Quay Street"));
    QCOMPARE(plan->findChild<QLabel*>(QStringLiteral("stationALabel"))->text(),
             QStringLiteral("Quay Street"));
}

void TestDashboard::unloadResetsAndCaptionsRetranslate()
{
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    TaskController* controller = CoreContext::instance()->taskController();
    const QUuid task = ShellTest::addTask(cable.id);
    DashboardWidget dashboard;
    dashboard.setMeasurementTask(task);
    // Makes the task current in the controller as well, so that unloadTask() below has something
    // to unload. The dashboard isn't told directly; it has to react to the controller by itself.
    controller->setCurrentMeasurementTask(task);
    QVERIFY(!dashboard.isHidden());
    QTRY_VERIFY(!dashboard.cablePlan()->planWidget()->phases().isEmpty());

    controller->unloadTask();
    QVERIFY(dashboard.isHidden());
    QVERIFY(!dashboard.findChild<CableDetailViewModel*>()->cable());
    QTRY_VERIFY(dashboard.cablePlan()->planWidget()->phases().isEmpty());

    // The captions are translated in the DashboardWidget context but the voltage unit in
    // QObject's, so both contexts are marked.
    MarkingTranslator translator({QStringLiteral("DashboardWidget"), QStringLiteral("QObject")});
    switchLanguage(&translator, true);
    // A language change rewrites the captions even while no task is loaded, and must not bring the
    // dashboard back on screen.
    QVERIFY(dashboard.isHidden());
    QCOMPARE(textOf(dashboard, "label"),
             MarkingTranslator::marked(QStringLiteral("DashboardWidget"), QStringLiteral("Uo:")));
    QCOMPARE(
        textOf(dashboard, "devicesHeaderLabel"),
        MarkingTranslator::marked(QStringLiteral("DashboardWidget"), QStringLiteral("Devices:")));
    // The voltage text is put together when a task is loaded, so loading one under the marking
    // translator shows that its unit is translated too.
    dashboard.setMeasurementTask(task);
    QVERIFY(textOf(dashboard, "operationVoltageLabel")
                .endsWith(MarkingTranslator::marked(QStringLiteral("QObject"),
                                                    QStringLiteral("kV rms"))));
    switchLanguage(&translator, false);
    QCOMPARE(textOf(dashboard, "label_4"), QStringLiteral("Date:"));
}

CORVANE_SHELL_TEST_MAIN(TestDashboard, QStringList())
#include "tst_dashboard.moc"
