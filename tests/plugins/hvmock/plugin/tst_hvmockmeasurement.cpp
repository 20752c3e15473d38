// What the plugin is for: a measurement without a controllable HV source. The manually operated
// source of the built plugin and the fake PD device on one task, started through the task
// controller; in single-shot mode the run ends by itself after 5 s.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "../../../devices/fakeplugins/fakedevicecontrol.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/radiobutton.h"
#include "workerjobs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QUuid hvmockUuid(QStringLiteral("721b3ae0-7f4e-11e2-9e96-0800200c9a66"));
constexpr int Timeout = 20000;

} // namespace

class TestHvMockMeasurement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void singleShotRunEndsByItself();
    void theNominalVoltageIsTheMeasurementsSetTestVoltage();

private:
    GuiTest::FakeDevice m_pd;
    ManagedDevice* m_hv = nullptr;
};

void TestHvMockMeasurement::initTestCase()
{
    m_pd = GuiTest::addFakeDevice(QStringLiteral("fakepd"), QStringLiteral("PD One"),
                                  QStringLiteral("M-PD-1"));
    QVERIFY(m_pd.managed && m_pd.control);
    // Ready once started, as a PD device reports it.
    m_pd.control->setReportsReady(true);
    DeviceManager* devices = CoreContext::instance()->deviceManager();
    QVERIFY(devices->pluginUuids(false).contains(hvmockUuid));
    const ManagedDeviceUuid hvUuid(QUuid::createUuid());
    devices->saveDeviceSettings(hvUuid, {{QStringLiteral("SerialNumber"), QStringLiteral("17")}});
    devices->createManagedDevice(hvmockUuid, hvUuid, QStringLiteral("Manual HV"));
    devices->refreshManagedDeviceSettings();
    m_hv = devices->managedDevice(hvUuid);
    QVERIFY(m_hv);
    QCOMPARE(m_hv->deviceSemantic(), 0);

    Cable* cable = GuiTest::buildCable();
    QVERIFY(cable);
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.devices = {m_pd.uuid, hvUuid};
    QVERIFY(GuiTest::buildTask(spec));
}

void TestHvMockMeasurement::singleShotRunEndsByItself()
{
    // The operator chooses single-shot operation on the source's expert panel.
    QWidget expert;
    auto* layout = new QVBoxLayout(&expert);
    m_hv->createWidget(8, layout);
    expert.show();
    QVERIFY(QTest::qWaitForWindowExposed(&expert));
    auto* single = expert.findChild<RadioButton*>(QStringLiteral("singleShotRadioButton"));
    QVERIFY(single);
    QTest::mouseClick(single, Qt::LeftButton);
    QVERIFY(single->isChecked());

    TaskController* controller = CoreContext::instance()->taskController();
    MeasurementManager* manager = CoreContext::instance()->measurementManager();
    controller->setMode(TaskController::Measurement);
    QTRY_VERIFY_WITH_TIMEOUT(!m_pd.managed->testState(ManagedDevice::Closed), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hv->testState(ManagedDevice::Closed), Timeout);

    QSignalSpy hvStarted(m_hv, &ManagedDevice::started);
    QSignalSpy hvStopped(m_hv, &ManagedDevice::stopped);
    QSignalSpy finished(manager, &MeasurementManager::finished);
    QElapsedTimer clock;
    clock.start();
    controller->startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(manager->state().isRunning(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(hvStarted.count() == 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_pd.control->calls().contains(QStringLiteral("start")), Timeout);
    // Both ready: the PD device is told its partner is.
    QTRY_VERIFY_WITH_TIMEOUT(
        m_pd.control->calls().contains(QStringLiteral("setPartnerReady(true)")), Timeout);

    QVERIFY(finished.wait(Timeout));
    // The source's stop comes 5 s after its start, by a coarse timer (up to 5 % early).
    QVERIFY2(clock.elapsed() >= 4750, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!manager->state().isRunning());
    QCOMPARE(hvStopped.count(), 1);
    // The source's own stop ends the run: the PD device is stopped, relaxed.
    QVERIFY(m_pd.control->calls().contains(QStringLiteral("stop(true)")));
    QVERIFY(!m_pd.managed->testState(ManagedDevice::Measuring));
    controller->setMode(TaskController::Main);
}

// The source has no voltage of its own to report: what the operator sets is the set test
// voltage, the measurement stores it as such, and the panel says so.
void TestHvMockMeasurement::theNominalVoltageIsTheMeasurementsSetTestVoltage()
{
    QWidget expert;
    auto* layout = new QVBoxLayout(&expert);
    m_hv->createWidget(8, layout);
    // As wide as a side bar of the 1280 px window may be.
    expert.resize(384, 480);
    expert.show();
    QVERIFY(QTest::qWaitForWindowExposed(&expert));
    auto* box = expert.findChild<DoubleSpinBox*>(QStringLiteral("voltageControlWidget"));
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("12"));
    QTest::keyClick(box, Qt::Key_Enter);
    QTRY_COMPARE(m_hv->parameterValue(1001).toDouble(), 12000.0);
    auto* note = expert.findChild<Label*>(QStringLiteral("voltageNoteLabel"));
    QVERIFY(note);
    QVERIFY(note->isVisible());
    QVERIFY2(note->text().contains(QStringLiteral("Set point only")) &&
                 note->text().contains(QStringLiteral("stored with the measurement")),
             qPrintable(note->text()));
    // The whole of it shows; the tool tip says which voltage the measuring screen shows.
    QVERIFY2(note->width() >= note->sizeHint().width(),
             qPrintable(
                 QStringLiteral("%1 px for %2").arg(note->width()).arg(note->sizeHint().width())));
    QVERIFY2(note->toolTip().contains(QStringLiteral("set test voltage")) &&
                 note->toolTip().contains(QStringLiteral("PD device measures")),
             qPrintable(note->toolTip()));
    auto* single = expert.findChild<RadioButton*>(QStringLiteral("singleShotRadioButton"));
    QTest::mouseClick(single, Qt::LeftButton);

    TaskController* controller = CoreContext::instance()->taskController();
    MeasurementManager* manager = CoreContext::instance()->measurementManager();
    controller->setMode(TaskController::Measurement);
    QTRY_VERIFY_WITH_TIMEOUT(!m_hv->testState(ManagedDevice::Closed), Timeout);
    QSignalSpy finished(manager, &MeasurementManager::finished);
    controller->startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(manager->state().isRunning(), Timeout);
    QVERIFY(finished.wait(Timeout));
    Measurement* measurement = controller->currentMeasurement();
    QVERIFY(measurement);
    QList<double> setVoltages;
    const QSharedPointer<Data> data = measurement->data();
    const ManagedDeviceUuid hv = m_hv->uuid();
    QVERIFY(GuiTest::runOnWorker([&] {
        for (const Parameter* parameter : qAsConst(*data).findParameters(2, 5, -1)) {
            if (parameter->key().deviceUuid == hv)
                setVoltages << parameter->value().toDouble();
        }
    }));
    QCOMPARE(setVoltages, QList<double>{12000.0});
    controller->setMode(TaskController::Main);
}

int main(int argc, char* argv[])
{
    setUpProgramIdentity();
    GuiTest::Environment environment(argc, argv);
    QApplication app(environment.argc(), environment.argv());
    if (!environment.start({GuiTest::fakePluginFile(QStringLiteral("fakepd")),
                            GuiTest::programPluginFile(QStringLiteral("hvmock"))}))
        return 1;
    int result = 0;
    {
        TestHvMockMeasurement test;
        result = QTest::qExec(&test, argc, argv);
    }
    return environment.stop() ? result : 1;
}

#include "tst_hvmockmeasurement.moc"
