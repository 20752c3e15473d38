// The shared GUI fixtures: the test environment, the operator notifications of the recording
// engine and the builders of cables, tasks and measurements through the program's own model and
// jobs.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"

#include "data/channelinfo.h"
#include "devices/manageddevice.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QtTest>

using namespace GuiTest;

// Qt Test runs the slots in the order they are declared here. The class has no init or cleanup
// slot, so it does not itself undo anything between them: cables, tasks, devices and recorded log
// entries belong to process-wide objects, and a slot that needs a clean start has to arrange it
// itself.
class TestGuiFixtures : public QObject
{
    Q_OBJECT
private slots:
    void environment();
    void configurationKeysAsSpelledKeepLoading();
    void operatorNotificationsAreExact();
    void cables_data();
    void cables();
    void taskBecomesCurrent();
    void measurementReadsBackFromItsFiles();
    void fakeDevicesThroughTheirControl();
};

// Checks the state the other slots rely on: a started environment, a configuration inside the
// run's folder, fixed language and units, and a core context that already has its task controller.
void TestGuiFixtures::environment()
{
    Environment* environment = Environment::current();
    QVERIFY(environment);
    QVERIFY(environment->isStarted());
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Everything lies in the run's own temporary folder.
    QCOMPARE(QFileInfo(configuration->dataPath()).canonicalFilePath(),
             QFileInfo(environment->dataFolder()).canonicalFilePath());
    // Canonical paths are compared because the temporary folder may be reached through a symbolic
    // link. For a path that does not exist the canonical form is empty, so a missing file does not
    // match an existing one.
    QCOMPARE(QFileInfo(configuration->fileName()).canonicalFilePath(),
             QFileInfo(environment->configurationFile()).canonicalFilePath());
    // This is a plain text prefix check, so the configuration has to spell its path just as the
    // environment spells its folder.
    QVERIFY(configuration->fileName().startsWith(environment->folder()));
    QVERIFY(QFileInfo(environment->logFolder()).isDir());
    QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
    QCOMPARE(configuration->locale(), QStringLiteral("en_US"));
    QCOMPARE(configuration->unitSystem(), 0);
    QVERIFY(!qApp->styleSheet().isEmpty());
    // The embedded database is a file of the data folder.
    QVERIFY(!QDir(environment->dataFolder())
                 .entryList({QStringLiteral("*.db"), QStringLiteral("*.sqlite")}, QDir::Files)
                 .isEmpty());
    QVERIFY(CoreContext::instance()->taskController());
    QVERIFY(environment->recorder());
}

// Expects the fixture constants instead of literal numbers, so changing a constant needs no change
// here. Each getter has to deliver the value of its own constant.
void TestGuiFixtures::configurationKeysAsSpelledKeepLoading()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    QCOMPARE(configuration->initialNominalCharge(), FixtureInitialNominalCharge);
    QCOMPARE(configuration->preMeasuringCableLength(), FixturePreMeasuringCableLength);
    QCOMPARE(configuration->showPdDeleteButton(), FixtureShowPdDeleteButton);
}

// Feeds the recorder entries that differ in tag, level and number of parts, then compares whole
// lists, so a surplus, missing or reordered text fails as well.
void TestGuiFixtures::operatorNotificationsAreExact()
{
    RecordingEngine* recorder = Environment::current()->recorder();
    // The recorder is shared by the whole run. Without clearing it, entries logged earlier could
    // appear in the lists compared below.
    recorder->clear();
    qxtLog->warning("[UI]:", "Cable too short");
    // The tag counts with or without its colon, and only the part right after it is kept: the
    // expected text is "Second warning", without "extra part".
    qxtLog->warning("[UI]", "Second warning", "extra part");
    qxtLog->warning("[TaskController]:", "not for the operator");
    qxtLog->error("[UI]:", "Disk full");
    QCOMPARE(operatorNotifications(recorder, QxtLogger::WarningLevel),
             QStringList({"Cable too short", "Second warning"}));
    QCOMPARE(operatorNotifications(recorder, QxtLogger::ErrorLevel), QStringList{"Disk full"});
    QVERIFY(operatorNotifications(recorder, QxtLogger::InfoLevel).isEmpty());
}

// jointPhases is what the builder is given; jointsPerPhase is what must come out, indexed by phase
// 0 to 2. For example {0, 2} gives {1, 0, 1}.
void TestGuiFixtures::cables_data()
{
    QTest::addColumn<bool>("stationA");
    QTest::addColumn<QString>("nameB");
    QTest::addColumn<QList<int>>("jointPhases");
    QTest::addColumn<bool>("insulated");
    QTest::addColumn<QList<int>>("jointsPerPhase");
    QTest::newRow("both stations, no joint")
        << true << "Quay Street" << QList<int>{} << true << QList<int>{0, 0, 0};
    // A missing station and an unnamed one are different cases: station A must come back as null,
    // while station B must exist with an empty name.
    QTest::newRow("station A missing, B unnamed, joint on phase 1")
        << false << "" << QList<int>{1} << false << QList<int>{0, 1, 0};
    QTest::newRow("joints on 0 and 2")
        << true << "B" << QList<int>{0, 2} << true << QList<int>{1, 0, 1};
    // The phase value 1000 puts a joint on every phase, hence one joint expected on each of the
    // three.
    QTest::newRow("joint on all phases")
        << true << "B" << QList<int>{1000} << false << QList<int>{1, 1, 1};
}

// Builds one cable per data row, reloads it through the cable manager, and then counts joints and
// cable sections on each phase.
void TestGuiFixtures::cables()
{
    QFETCH(bool, stationA);
    QFETCH(QString, nameB);
    QFETCH(QList<int>, jointPhases);
    QFETCH(bool, insulated);
    QFETCH(QList<int>, jointsPerPhase);
    CableSpec spec;
    // The row's tag goes into the number, so each row stores its cable under a number of its own.
    spec.number = QStringLiteral("C-%1").arg(QTest::currentDataTag());
    spec.withStationA = stationA;
    spec.stationBName = nameB;
    spec.jointPhases = jointPhases;
    spec.insulated = insulated;
    Cable* cable = buildCable(spec);
    QVERIFY(cable);
    // Stored: what the database gives back is what was built.
    QVERIFY(CoreContext::instance()->cableManager()->reloadCable(cable));
    QCOMPARE(cable->cableNumber(), spec.number);
    QCOMPARE(cable->stationA() != nullptr, stationA);
    QVERIFY(cable->stationB());
    QCOMPARE(cable->stationB()->name(), nameB);
    QVERIFY(cable->terminationA() && cable->terminationB());
    for (int phase = 0; phase < 3; ++phase) {
        int joints = 0;
        int sections = 0;
        for (const Segment* segment : cable->segments(phase)) {
            // Joints are only counted; the insulation check below applies to the sections between
            // them.
            if (segment->isJoint()) {
                ++joints;
                continue;
            }
            ++sections;
            QCOMPARE(segment->segmentDescription()->segmentIsolation() != nullptr, insulated);
        }
        QCOMPARE(joints, jointsPerPhase.at(phase));
        // Each joint splits a phase once more, so there is always one section more than joints: no
        // joint leaves one section, one joint leaves two.
        QCOMPARE(sections, 1 + joints);
    }
}

// The controller must hold the very Task object that buildTask returned, since pointers are
// compared, and that task must refer to the cable by its id.
void TestGuiFixtures::taskBecomesCurrent()
{
    Cable* cable = buildCable();
    QVERIFY(cable);
    Task* task = buildTask({cable->id(), {}, true});
    QVERIFY(task);
    QCOMPARE(CoreContext::instance()->taskController()->currentTask(), task);
    QCOMPARE(task->taskEntity().cableId(), cable->id());
}

// Writes a measurement with two channels and two events, then reads it back by path, so the
// comparisons run against what was stored and not against the spec.
void TestGuiFixtures::measurementReadsBackFromItsFiles()
{
    Cable* cable = buildCable();
    QVERIFY(cable);
    Task* task = buildTask({cable->id(), {}, false});
    QVERIFY(task);
    MeasurementSpec spec;
    spec.semantic = 4;
    // Each entry is a chunk with its begin time and its samples. Chunks may differ in length, here
    // three samples and then two.
    spec.charge = {{0.0, {1e-12f, 2e-12f, 3e-12f}}, {1.0, {4e-12f, 5e-12f}}};
    spec.voltage = {{0.0, {1000.0f, 2000.0f}}};
    // The arguments are time, position, amplitude and class flags, as the checks on the events
    // read back at the end show.
    spec.events = {pdEvent(0.25, 120.0, 2e-10, 0x01), pdEvent(0.5, 480.5, 7e-11, 0x04)};
    const BuiltMeasurement built = buildMeasurement(task, spec);
    QVERIFY(built.measurement);
    QVERIFY(built.saved);
    QVERIFY(built.charge.isValid() && built.events.isValid());

    const StoredMeasurement stored = readBack(task, built.measurement->path());
    QVERIFY(stored.found);
    QVERIFY(!stored.incomplete);
    QCOMPARE(stored.semantic, 4);
    using namespace ChannelSemantic;
    // Reading back joins the chunks into one run of five samples, while chunkBegins keeps where
    // each one started. Vectors are compared element by element without tolerance, so the floats
    // must survive storage unchanged.
    QCOMPARE(stored.samples.value(Charge),
             QVector<float>({1e-12f, 2e-12f, 3e-12f, 4e-12f, 5e-12f}));
    QCOMPARE(stored.chunkBegins.value(Charge), QList<double>({0.0, 1.0}));
    QCOMPARE(stored.samples.value(Voltage), QVector<float>({1000.0f, 2000.0f}));
    QCOMPARE(stored.events.size(), 2);
    // For single doubles QCOMPARE allows a tiny relative difference, unlike for the sample vectors
    // above.
    QCOMPARE(stored.events.at(1).position(), 480.5);
    QCOMPARE(stored.events.at(1).amplitude(), 7e-11);
    QCOMPARE(stored.events.at(1).classFlags(), 0x04);
    QCOMPARE(stored.events.at(0).time(), 0.25);
}

// Each fake device is a pair: the test changes something through control and checks that the
// program sees it through managed.
void TestGuiFixtures::fakeDevicesThroughTheirControl()
{
    const GuiTest::FakeDevice pd =
        addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD"), QStringLiteral("PD-1"));
    const GuiTest::FakeDevice hv =
        addFakeDevice(QStringLiteral("fakehv"), QStringLiteral("HV"), QStringLiteral("HV-1"));
    QVERIFY(pd.managed && pd.control);
    QVERIFY(hv.managed && hv.control);

    pd.control->setPhaseNames({QStringLiteral("Red"), QStringLiteral("Yellow")});
    // Only two names were set, so the third phase keeps its "L3".
    QCOMPARE(pd.managed->phaseNames(), (QMap<int, QString>{{0, "Red"}, {1, "Yellow"}, {2, "L3"}}));
    pd.control->setTestVoltageRange(500.0, 36000.0);
    QCOMPARE(pd.managed->minimumTestVoltage(), 500.0);
    QCOMPARE(pd.managed->maximumTestVoltage(), 36000.0);

    // Checked before the kinds are set, so that the later success can only come from
    // setWidgetKinds.
    QVERIFY(!hv.managed->hasWidget(FakePlugins::controlPanelKind));
    hv.control->setWidgetKinds({FakePlugins::controlPanelKind, FakePlugins::expertPanelKind});
    QVERIFY(hv.managed->hasWidget(FakePlugins::controlPanelKind));
    QVERIFY(hv.managed->hasWidget(FakePlugins::expertPanelKind));
    QWidget panel;
    // The layout belongs to panel, so a widget added to it becomes a child of panel. That lets
    // findChild reach the label, and panel deletes it all when the slot ends.
    auto* layout = new QVBoxLayout(&panel);
    hv.managed->createWidget(FakePlugins::expertPanelKind, layout);
    auto* label = panel.findChild<QLabel*>(QStringLiteral("fakePanel8"));
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Expert panel of Fake HV source"));

    // The HV source's mean values reach the program as channel data.
    QSignalSpy delivered(hv.managed, &ManagedDevice::channelDataAvailable);
    hv.control->streamMeanValues(2.0, {10000.0f, 10100.0f}, {0.001f, 0.0012f}, 7);
    // One call gives two signals, one per channel with voltage first, not one per sample. The
    // count is read without running the event loop, so the signals must be emitted during the
    // call.
    QCOMPARE(delivered.count(), 2);
    QCOMPARE(delivered.at(0).at(0).toInt(), FakePlugins::hvVoltageChannel);
    QCOMPARE(delivered.at(1).at(0).toInt(), FakePlugins::hvCurrentChannel);
    ChannelInfo info;
    QVERIFY(hv.managed->channelInfo(FakePlugins::hvCurrentChannel, info));
    QCOMPARE(info.name, QStringLiteral("Current"));
}

// The test class is declared in a source file, so the moc output has to be included here, after
// the class.
CORVANE_GUI_TEST_MAIN(TestGuiFixtures)
#include "tst_guifixtures.moc"
