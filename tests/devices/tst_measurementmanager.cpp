// Runs of the measurement manager against the fake PD device and the fake HV source: start,
// stop and cancel, the refusals, the start time-out, and that no path leaves a device measuring.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"
#include "cabletestsupport.h"
#include "devicetestsupport.h"
#include "workerjobs.h"

#include "cables/cablemanager.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/bytearrayptr.h"
#include "data/channels/abstractchannel.h"
#include "data/data.h"
#include "data/jobs/datacontainercontroller.h"
#include "db/cableentity.h"
#include "db/taskentity.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/task.h"
#include "processing/vwd/vwddataintervalfilter.h"
#include "viewmodels/channelview.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include <QElapsedTimer>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>

namespace {

const ManagedDeviceUuid pdUuid(QUuid("{11111111-1111-4111-8111-111111111111}"));
const ManagedDeviceUuid hvUuid(QUuid("{33333333-3333-4333-8333-333333333333}"));

QUuid cableId;

std::unique_ptr<Task> makeTask(const QString& path, const QUuid& cable = cableId)
{
    const QString data = GlobalConfiguration::instance()->dataPath();
    QDir().mkpath(data + QLatin1Char('/') + path);
    Db::TaskEntity entity(QUuid::createUuid());
    entity.setCableId(cable);
    entity.setTaskPath(path);
    entity.setCreationDate(QDateTime::currentDateTime());
    return std::make_unique<Task>(entity, nullptr);
}

// A cable or filter value of the measurement, read through a parameter view.
double cableValue(Measurement* measurement, int semantic, int phase, bool* ok)
{
    return measurement->parameterValue(ManagedDeviceUuid(), semantic, -1, phase, ok).toDouble();
}

bool measuring(ManagedDevice* device)
{
    return device && device->testState(ManagedDevice::State(2));
}

} // namespace

class TestMeasurementManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void runStartsAndFinishes();
    void devicesGetTheChunkLengthsOfTheKindOfMeasurement_data();
    void devicesGetTheChunkLengthsOfTheKindOfMeasurement();
    void mixedRelaxFinishesWithoutRelax();
    void partnersAreNotReadyOnceTheRunHasEnded();
    void deviceStoppingDuringTheStartIsStoppedOnceRunning();
    void startIsRefusedUnlessStopped();
    void closedAndStartedDevicesAreNamed();
    void startWithoutAcceptedDeviceIsRefused();
    void startTimeoutStopsEverything();
    void cancelDuringTheStartStopsTheDevices();
    void aStartDescribesTheRecordingInPassesBeforeTheDevicesStart();
    void aStartWithdrawnWhileDescribingStartsNoDevice_data();
    void aStartWithdrawnWhileDescribingStartsNoDevice();
    void resetWhileRunningStopsBeforeUnbinding();
    void removedDeviceLeavesTheRun();
    void chunksAreQueuedOrTakenAndDropped();
    void parameterChangesAreBatched();
    void bindingSetsDisturbanceLevelFirstAndSkipsUnmappedPhases();
    void anUndefinedModeIsTheSourcesOrASine_data();
    void anUndefinedModeIsTheSourcesOrASine();
    void phaseMappingFollowsTheRoutes();
    void filteredVwdPointsGoToTheirOwnInterval();
    void chunksAreDroppedWhileTheWorkerIsStuck();
    void aDevicesFailureKeepsWhatWasRecorded();
    void aFaultEndIsToldApartFromTheOperatorsEnd_data();
    void aFaultEndIsToldApartFromTheOperatorsEnd();
    void bindingDoesNotWaitForABusyWorker();
    void startHandsOverTheEnvironmentAtOnce();
    void nominalChargeChangeReachesTheDevicesAfterTheWorker();
    void hvSourceTypeChangeRefreshesTheEnvironment();
    void aLaterHandOverKeepsWhatADeviceReported();
    void cableParametersComeFromTheTaskCable();
    void highFrequencyFollowsTheCableLength_data();
    void highFrequencyFollowsTheCableLength();
    void bindingWithoutCableBindsNoDevice();

private:
    void bind(const QSet<ManagedDeviceUuid>& devices, int kind = 1);
    void run();
    FakeDeviceControl* fake(const QString& plugin, const QString& serial) const;

    QScopedPointer<FakePluginFolder> m_folder;
    QScopedPointer<DeviceManager> m_devices;
    QScopedPointer<MeasurementManager> m_manager;
    std::unique_ptr<Task> m_task;
    Measurement* m_measurement = nullptr;
    FakeDeviceControl* m_pd = nullptr;
    FakeDeviceControl* m_hv = nullptr;
    RecordingEngine* m_recorder = nullptr;
    int m_taskNumber = 0;
};

void TestMeasurementManager::initTestCase()
{
    CoreContext::registerMetaTypes();
    // Short enough for the busy test, long enough that no ordinary job ever reaches it.
    GlobalConfiguration::instance()->setWorkerThreadBusyTimeout(300);
    worker()->start();
    cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
}

void TestMeasurementManager::init()
{
    m_recorder = installRecordingEngine();
    m_folder.reset(new FakePluginFolder);
    QVERIFY(m_folder->isValid());
    m_devices.reset(
        new DeviceManager(m_folder->path(), m_folder->settingsFile(QStringLiteral("pdandhv.cfg"))));
    QVERIFY(m_devices->initialize());
    m_devices->managedDevice(pdUuid)->open();
    m_devices->managedDevice(hvUuid)->open();
    m_pd = fake(QStringLiteral("fakepd"), QStringLiteral("1"));
    m_hv = fake(QStringLiteral("fakehv"), QStringLiteral("3"));
    QVERIFY(m_pd && m_hv);
    QTRY_VERIFY(!m_devices->managedDevice(pdUuid)->testState(ManagedDevice::State(0)));
    QTRY_VERIFY(!m_devices->managedDevice(hvUuid)->testState(ManagedDevice::State(0)));
    m_manager.reset(new MeasurementManager(nullptr, m_devices.data()));
}

void TestMeasurementManager::cleanup()
{
    m_manager.reset();
    m_measurement = nullptr;
    m_task.reset();
    m_devices.reset();
    waitForWorker();
}

FakeDeviceControl* TestMeasurementManager::fake(const QString& plugin, const QString& serial) const
{
    return fakeControl(liveFakeDevice(m_folder->pluginFile(plugin), serial));
}

void TestMeasurementManager::bind(const QSet<ManagedDeviceUuid>& devices, int kind)
{
    m_task = makeTask(QStringLiteral("Task_%1").arg(++m_taskNumber));
    m_task->setDeviceUuidList(devices);
    m_measurement = m_task->addNewMeasurement();
    QVERIFY(m_measurement);
    m_measurement->setSemantic(kind);
    m_manager->reset();
    m_manager->setTaskAndMeasurement(m_task.get(), m_measurement);
}

void TestMeasurementManager::run()
{
    bind({pdUuid, hvUuid});
    QSignalSpy started(m_manager.data(), &MeasurementManager::started);
    m_manager->start(0, 60000);
    QTRY_COMPARE(started.count(), 1);
    QTRY_VERIFY(m_manager->state().isRunning());
}

void TestMeasurementManager::runStartsAndFinishes()
{
    bind({pdUuid, hvUuid});
    QSignalSpy started(m_manager.data(), &MeasurementManager::started);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->start(0, 60000);
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(started.first().first().value<MeasurementUuid>(), m_measurement->uuid());
    QTRY_VERIFY(m_manager->state().isRunning());
    QCOMPARE(m_manager->startTimeout(), 60000);
    // A second report of one device changes nothing.
    m_manager->onDeviceStarted(hvUuid);
    QVERIFY(m_manager->state().isRunning());

    // The HV source stops by itself without relax: the PD device follows with the same.
    m_hv->reportStopped(-1);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).value<MeasurementUuid>(), m_measurement->uuid());
    QVERIFY(m_pd->calls().contains(QStringLiteral("stop(false)")));
    QVERIFY(m_manager->state().isStopped());
}

// A PD device that still believed its partners ready after the run would fetch the blocks it
// holds and hand them on between runs, where a snapshot of the next start could count them.
void TestMeasurementManager::partnersAreNotReadyOnceTheRunHasEnded()
{
    const auto lastPartnerCall = [](FakeDeviceControl* device) {
        const QStringList calls = device->calls().filter(QStringLiteral("setPartnerReady("));
        return calls.isEmpty() ? QString() : calls.last();
    };
    m_pd->setReportsReady(true);
    m_hv->setReportsReady(true);
    run();
    QTRY_COMPARE(lastPartnerCall(m_pd), QStringLiteral("setPartnerReady(true)"));
    QTRY_COMPARE(lastPartnerCall(m_hv), QStringLiteral("setPartnerReady(true)"));

    // Stopped from the screen: the devices' "not ready" arrives while the run is stopping.
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->cancel();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(lastPartnerCall(m_pd), QStringLiteral("setPartnerReady(false)"));
    QCOMPARE(lastPartnerCall(m_hv), QStringLiteral("setPartnerReady(false)"));

    // The next run starts with nobody ready until the reports of that run come.
    m_pd->setReportsReady(false);
    m_hv->setReportsReady(false);
    m_manager->start(0, 60000);
    QTRY_VERIFY(m_manager->state().isRunning());
    QCOMPARE(lastPartnerCall(m_pd), QStringLiteral("setPartnerReady(false)"));
}

void TestMeasurementManager::mixedRelaxFinishesWithoutRelax()
{
    run();
    m_hv->setStopBehaviour(FakeDeviceControl::Never);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_devices->managedDevice(pdUuid)->stop(true);
    QTRY_VERIFY(m_hv->calls().contains(QStringLiteral("stop(true)")));
    QCOMPARE(finished.count(), 0);
    m_manager->onDeviceStopped(false, hvUuid);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
}

void TestMeasurementManager::deviceStoppingDuringTheStartIsStoppedOnceRunning()
{
    bind({pdUuid, hvUuid});
    m_hv->setStartBehaviour(FakeDeviceControl::Never);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->start(0, 60000);
    QTRY_VERIFY(!m_manager->isPreparing());
    QVERIFY(m_manager->state().isStarting());
    m_manager->onDeviceStopped(true, pdUuid);
    QVERIFY(m_manager->state().isStarting());
    m_manager->onDeviceStarted(hvUuid);
    // Running was reached, and the run is stopped at once.
    QVERIFY(!m_manager->state().isStarting());
    QVERIFY(m_hv->calls().contains(QStringLiteral("stop(true)")));
    QTRY_COMPARE(finished.count(), 1);
}

void TestMeasurementManager::startIsRefusedUnlessStopped()
{
    run();
    m_recorder->clear();
    QSignalSpy started(m_manager.data(), &MeasurementManager::started);
    m_manager->start(0, 60000);
    QCOMPARE(started.count(), 0);
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel,
                      QStringLiteral("Measurement must be stopped before start!"))
                 .size(),
             1);
    m_manager->cancel();
    QTRY_VERIFY(m_manager->state().isStopped());
}

void TestMeasurementManager::closedAndStartedDevicesAreNamed()
{
    bind({pdUuid, hvUuid});
    m_devices->managedDevice(pdUuid)->close();
    QTRY_VERIFY(m_devices->managedDevice(pdUuid)->testState(ManagedDevice::State(0)));
    m_devices->managedDevice(hvUuid)->start();
    QTRY_VERIFY(measuring(m_devices->managedDevice(hvUuid)));
    m_recorder->clear();
    QSignalSpy started(m_manager.data(), &MeasurementManager::started);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    m_manager->start(7, 60000);
    QCOMPARE(started.count(), 0);
    QVERIFY(m_manager->state().isStopped());
    const QStringList refused = logTexts(
        m_recorder, QxtLogger::WarningLevel,
        QStringLiteral("Can't start measurement because device not connected or already started:"));
    QCOMPARE(refused.size(), 1);
    QVERIFY(refused.first().endsWith(QStringLiteral("PD1, HV1")) ||
            refused.first().endsWith(QStringLiteral("HV1, PD1")));
    QCOMPARE(m_measurement->semantic(), 7);
    QVERIFY(m_measurement->createdAt() >= before);
    m_devices->managedDevice(hvUuid)->stop(false);
}

void TestMeasurementManager::startWithoutAcceptedDeviceIsRefused()
{
    // A calibration runs without the HV source, and the task has no other device.
    bind({hvUuid}, 3);
    QVERIFY(m_manager->deviceUuids().isEmpty());
    QSignalSpy started(m_manager.data(), &MeasurementManager::started);
    QSignalSpy notified(m_manager.data(), &AbstractManager::notification);
    m_manager->start(0, 60000);
    QCOMPARE(started.count(), 0);
    QVERIFY(m_manager->state().isStopped());
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.first().at(0).value<StatusType>(), StatusType(2));
    QCOMPARE(notified.first().at(1).toString(),
             QStringLiteral("No device available for this measurement!"));
    QCOMPARE(notified.first().at(2).toInt(), 4);
    QCOMPARE(notified.first().at(3).toInt(), -1);
    QVERIFY(!measuring(m_devices->managedDevice(hvUuid)));
}

void TestMeasurementManager::startTimeoutStopsEverything()
{
    bind({pdUuid, hvUuid});
    m_hv->setStartBehaviour(FakeDeviceControl::Never);
    QSignalSpy notified(m_manager.data(), &AbstractManager::notification);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->start(0, -5);
    QCOMPARE(m_manager->startTimeout(), 0);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(notified.count(), 1);
    QCOMPARE(notified.first().at(0).value<StatusType>(), StatusType(2));
    QCOMPARE(notified.first().at(1).toString(),
             QStringLiteral("Timeout while starting measurement because of: HV1"));
    QCOMPARE(notified.first().at(2).toInt(), 4);
    QCOMPARE(notified.first().at(3).toInt(), -1);
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel,
                      QStringLiteral("Couldn't start devices before timeout:"))
                 .size(),
             1);
    QVERIFY(m_pd->calls().contains(QStringLiteral("stop(false)")));
    QVERIFY(!measuring(m_devices->managedDevice(pdUuid)));
    QVERIFY(!measuring(m_devices->managedDevice(hvUuid)));
}

void TestMeasurementManager::cancelDuringTheStartStopsTheDevices()
{
    bind({pdUuid, hvUuid});
    m_hv->setStartBehaviour(FakeDeviceControl::Never);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->start(0, 60000);
    QTRY_VERIFY(!m_manager->isPreparing());
    QVERIFY(m_manager->state().isStarting());
    m_manager->cancel();
    QVERIFY(m_pd->calls().contains(QStringLiteral("stop(false)")));
    QVERIFY(m_hv->calls().contains(QStringLiteral("stop(false)")));
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!measuring(m_devices->managedDevice(pdUuid)));
    QVERIFY(!measuring(m_devices->managedDevice(hvUuid)));
}

namespace {

// Each channel by its device, name, semantic and phase (derived channels get a new automatic id
// every time they are made).
QStringList describedChannels(const Data& data)
{
    QStringList channels;
    for (const ChannelKey& key : data.channelKeys()) {
        const AbstractChannel* channel = data.findChannel(key);
        if (!channel) {
            channels << QStringLiteral("missing channel %1").arg(key.id);
            continue;
        }
        const ChannelInfo& info = channel->channelInfo();
        channels << QStringLiteral("%1 %2 %3 %4")
                        .arg(key.deviceUuid.toString(), info.name)
                        .arg(info.semantic)
                        .arg(info.phaseId);
    }
    channels.sort();
    return channels;
}

int parameterCount(const Data& data)
{
    return data.parameterKeysOfDevice(pdUuid).size() + data.parameterKeysOfDevice(hvUuid).size();
}

ChannelData someChunk(int channel)
{
    ChannelData data;
    data.channel = channel;
    data.time = 1.0;
    data.data = ByteArrayPtr(new QByteArray(16, '\0'));
    return data;
}

} // namespace

// The Start call only checks and sets the run starting. The recording is emptied and described
// afresh in the passes of the event loop after it, a part in each, and the devices are started
// once it is whole, so their first records find every channel. A record that a device hands on
// meanwhile belongs to no run yet and is dropped, as one before the start.
void TestMeasurementManager::aStartDescribesTheRecordingInPassesBeforeTheDevicesStart()
{
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}});
    run();
    const int mapped = FakePlugins::pdChannelId(0, 2);
    m_pd->announceChannelData(mapped, 1, someChunk(mapped));
    QTRY_COMPARE(m_manager->chunkJobs().size(), 1);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->cancel();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(waitForWorker());
    const QStringList described = describedChannels(*m_measurement->data());
    const int parameters = parameterCount(*m_measurement->data());
    QVERIFY(described.size() > 4);

    // Every change of the recording with the pass of the event loop it came in (-1: inside the
    // start call), and the pass the run started in.
    int pass = 0;
    bool inCall = false;
    QTimer ticker;
    ticker.setInterval(0);
    connect(&ticker, &QTimer::timeout, this, [&pass] { ++pass; });
    ticker.start();
    QList<int> removedIn;
    QList<int> addedIn;
    int startedIn = -2;
    connect(m_measurement, &DataContainer::channelRemoving, this,
            [&](const ChannelKey&) { removedIn.append(inCall ? -1 : pass); });
    connect(m_measurement, &DataContainer::channelAdded, this,
            [&](const ChannelKey&) { addedIn.append(inCall ? -1 : pass); });
    connect(m_manager.data(), &MeasurementManager::started, this,
            [&](MeasurementUuid) { startedIn = inCall ? -1 : pass; });
    const int pdStarts = m_pd->calls().count(QStringLiteral("start"));
    const int hvStarts = m_hv->calls().count(QStringLiteral("start"));

    inCall = true;
    m_manager->start(0, 60000);
    inCall = false;
    QVERIFY(m_manager->state().isStarting());
    QVERIFY(m_manager->isPreparing());
    QVERIFY(removedIn.isEmpty() && addedIn.isEmpty());
    m_pd->announceChannelData(mapped, 2, someChunk(mapped));
    QCOMPARE(m_pd->pendingChannelData(), 0);
    QVERIFY(m_manager->chunkJobs().isEmpty());
    // A second start meanwhile is refused like one while starting.
    m_manager->start(0, 60000);
    QTRY_VERIFY(m_manager->state().isRunning());

    // Emptied first, then described, then started; in more than one pass, each channel once.
    QCOMPARE(removedIn.size(), described.size());
    QCOMPARE(addedIn.size(), described.size());
    QVERIFY2(*std::max_element(removedIn.cbegin(), removedIn.cend()) <=
                 *std::min_element(addedIn.cbegin(), addedIn.cend()),
             "channels were added before every old one had gone");
    QVERIFY(*std::min_element(removedIn.cbegin(), removedIn.cend()) >= 0);
    QVERIFY2(*std::max_element(addedIn.cbegin(), addedIn.cend()) >
                 *std::min_element(removedIn.cbegin(), removedIn.cend()),
             "the recording was described in one pass");
    QVERIFY(startedIn > *std::max_element(addedIn.cbegin(), addedIn.cend()));
    QCOMPARE(m_pd->calls().count(QStringLiteral("start")), pdStarts + 1);
    QCOMPARE(m_hv->calls().count(QStringLiteral("start")), hvStarts + 1);
    // The recording is as the binding described it, and empty.
    QCOMPARE(describedChannels(*m_measurement->data()), described);
    QCOMPARE(parameterCount(*m_measurement->data()), parameters);
    QVERIFY(m_manager->chunkJobs().isEmpty());
    // Records of the run are taken in.
    m_pd->announceChannelData(mapped, 3, someChunk(mapped));
    QTRY_COMPARE(m_manager->chunkJobs().size(), 1);
    m_manager->cancel();
    QTRY_VERIFY(m_manager->state().isStopped());
    QVERIFY(waitForWorker());
}

void TestMeasurementManager::aStartWithdrawnWhileDescribingStartsNoDevice_data()
{
    QTest::addColumn<QString>("withdrawal");
    QTest::addColumn<bool>("relax");
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("stop") << QStringLiteral("stop") << true;
    QTest::newRow("stop, then cancel") << QStringLiteral("stop cancel") << false;
    QTest::newRow("reset") << QStringLiteral("reset") << false;
}

// Cancelled, stopped or unbound before the devices were started: none of them is started, the
// recording is still described whole (nothing half-removed is left to be saved), and the run
// ends once with the relax of the withdrawal; a reset ends nothing, as between runs.
void TestMeasurementManager::aStartWithdrawnWhileDescribingStartsNoDevice()
{
    QFETCH(QString, withdrawal);
    QFETCH(bool, relax);
    bind({pdUuid, hvUuid});
    const QStringList described = describedChannels(*m_measurement->data());
    const int parameters = parameterCount(*m_measurement->data());
    QSignalSpy started(m_manager.data(), &MeasurementManager::started);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->start(0, 60000);
    QVERIFY(m_manager->isPreparing());
    // Let a part of the description happen first.
    QCoreApplication::processEvents();
    for (const QString& call : withdrawal.split(QLatin1Char(' '))) {
        if (call == QLatin1String("cancel"))
            m_manager->cancel();
        else if (call == QLatin1String("stop"))
            m_manager->stop();
        else
            m_manager->reset();
    }
    if (withdrawal == QLatin1String("reset")) {
        QVERIFY(!m_manager->isPreparing());
        QVERIFY(m_manager->state().isStopped());
        QVERIFY(m_manager->deviceUuids().isEmpty());
    } else {
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), relax);
        QVERIFY(m_manager->state().isStopped());
    }
    // Whatever the preparation still had queued has run: it starts nothing.
    QTRY_VERIFY(!m_manager->isPreparing());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(started.count(), 0);
    QCOMPARE(finished.count(), withdrawal == QLatin1String("reset") ? 0 : 1);
    QVERIFY(!m_pd->calls().contains(QStringLiteral("start")));
    QVERIFY(!m_hv->calls().contains(QStringLiteral("start")));
    // Told to stop all the same, as by any cancel or stop: nothing is left to chance.
    const QString stopCall = relax ? QStringLiteral("stop(true)") : QStringLiteral("stop(false)");
    QVERIFY(m_pd->calls().contains(stopCall));
    QVERIFY(m_hv->calls().contains(stopCall));
    QCOMPARE(describedChannels(*m_measurement->data()), described);
    QCOMPARE(parameterCount(*m_measurement->data()), parameters);
    if (withdrawal == QLatin1String("reset"))
        return;
    // The next start runs.
    run();
    m_manager->cancel();
    QTRY_VERIFY(m_manager->state().isStopped());
}

void TestMeasurementManager::resetWhileRunningStopsBeforeUnbinding()
{
    run();
    m_manager->reset();
    QCOMPARE(
        logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("Measurement is running!"))
            .size(),
        1);
    QVERIFY(m_pd->calls().contains(QStringLiteral("stop(false)")));
    QVERIFY(m_hv->calls().contains(QStringLiteral("stop(false)")));
    QVERIFY(m_manager->deviceUuids().isEmpty());
    QVERIFY(!m_manager->task() && !m_manager->measurement());
    QTRY_VERIFY(!measuring(m_devices->managedDevice(pdUuid)));
    QTRY_VERIFY(!measuring(m_devices->managedDevice(hvUuid)));
}

void TestMeasurementManager::removedDeviceLeavesTheRun()
{
    run();
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_devices->removeManagedDevice(hvUuid);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(m_manager->deviceUuids(), QList<ManagedDeviceUuid>({pdUuid}));
    QVERIFY(!measuring(m_devices->managedDevice(pdUuid)));
    m_manager->reset();
}

void TestMeasurementManager::chunksAreQueuedOrTakenAndDropped()
{
    // Only device phase 0 is wired to a cable phase.
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}});
    run();
    auto chunk = [](int channel) {
        ChannelData data;
        data.channel = channel;
        data.time = 1.0;
        data.data = ByteArrayPtr(new QByteArray(16, '\0'));
        return data;
    };
    const int mapped = FakePlugins::pdChannelId(0, 2);
    const int unmapped = FakePlugins::pdChannelId(1, 2);
    m_pd->announceChannelData(mapped, 1, chunk(mapped));
    QTRY_COMPARE(m_manager->chunkJobs().size(), 1);
    m_pd->announceChannelData(unmapped, 2, chunk(unmapped));
    QTRY_COMPARE(m_pd->pendingChannelData(), 0);
    QCOMPARE(m_manager->chunkJobs().size(), 1);

    m_recorder->clear();
    m_manager->onDeviceChannelDataAvailable(mapped, 77, pdUuid);
    const QStringList missing = logTexts(m_recorder, QxtLogger::WarningLevel,
                                         QStringLiteral("No channel data found in device"));
    QCOMPARE(missing.size(), 1);
    QVERIFY(
        missing.first().contains(QStringLiteral("PD1 for channel %1 and token 77").arg(mapped)));

    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_manager->cancel();
    QTRY_COMPARE(finished.count(), 1);
    QVERIFY(m_manager->chunkJobs().isEmpty());
    m_pd->announceChannelData(mapped, 3, chunk(mapped));
    QTRY_COMPARE(m_pd->pendingChannelData(), 0);
    QVERIFY(m_manager->chunkJobs().isEmpty());
}

void TestMeasurementManager::parameterChangesAreBatched()
{
    m_manager->setParameterUpdateInterval(60000);
    bind({pdUuid, hvUuid});
    const int nominalCharge = 14;
    m_pd->changeParameter(nominalCharge, 1e-9);
    m_pd->changeParameter(nominalCharge, 2e-9);
    m_pd->changeParameter(nominalCharge, 3e-9);
    QTest::qWait(20);
    m_manager->onDeviceParameterUpdateTimer();
    QVERIFY(waitForWorker());
    bool ok = false;
    const QVariant value = m_measurement->parameterValue(pdUuid, nominalCharge, -1, -1, &ok);
    QVERIFY(ok);
    QCOMPARE(value.toDouble(), 3e-9);
}

void TestMeasurementManager::devicesGetTheChunkLengthsOfTheKindOfMeasurement_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("length calibration") << 2 << 1 << QStringLiteral("calibration");
    QTest::newRow("velocity calibration") << 3 << 1 << QStringLiteral("calibration");
    QTest::newRow("measurement") << 7 << 0 << QString();
}

void TestMeasurementManager::devicesGetTheChunkLengthsOfTheKindOfMeasurement()
{
    QFETCH(int, kind);
    QFETCH(int, mode);
    QFETCH(QString, prefix);
    // Recording factors apart from the default 1, so that a factor taken from the wrong kind
    // of measurement shows; 0 records without limit.
    GlobalConfiguration* settings = GlobalConfiguration::instance();
    const QList<QPair<QString, QVariant>> factors{
        {QStringLiteral("Processing/PdRecordingFactor"), 3},
        {QStringLiteral("Processing/ChargeRecordingFactor"), 4},
        {QStringLiteral("Processing/VoltageRecordingFactor"), 0},
        {QStringLiteral("Processing/CalibrationPdRecordingFactor"), 5},
        {QStringLiteral("Processing/CalibrationChargeRecordingFactor"), 0},
        {QStringLiteral("Processing/CalibrationVoltageRecordingFactor"), 6}};
    // Restored afterwards; a factor not in the file is 1, its built-in default.
    QList<QVariant> previous;
    for (const auto& factor : factors) {
        const QVariant old = settings->value(factor.first);
        previous.append(old.isValid() ? old : QVariant(1));
        settings->setValue(factor.first, factor.second);
    }
    const auto restore = qScopeGuard([&] {
        for (int i = 0; i < factors.size(); ++i)
            settings->setValue(factors.at(i).first, previous.at(i));
    });

    bind({pdUuid}, kind);
    // The environment follows once the worker has run what the binding queued.
    QTRY_VERIFY(m_pd->calls().contains(QStringLiteral("setEnvironment")));
    const QVariantMap environment = m_pd->environment();
    QCOMPARE(environment.value(QStringLiteral("mode")).toInt(), mode);
    const bool calibration = !prefix.isEmpty();
    // PD, charge and voltage (semantics 1, 2 and 3).
    const double chunks[3] = {calibration ? settings->calibrationPdRawChunkLength()
                                          : settings->pdRawChunkLength(),
                              calibration ? settings->calibrationChargeRawChunkLength()
                                          : settings->chargeRawChunkLength(),
                              calibration ? settings->calibrationVoltageRawChunkLength()
                                          : settings->voltageRawChunkLength()};
    const int expectedFactors[3] = {calibration ? 5 : 3, calibration ? 0 : 4, calibration ? 6 : 0};
    for (int semantic = 1; semantic <= 3; ++semantic) {
        const double chunk = chunks[semantic - 1];
        const int factor = expectedFactors[semantic - 1];
        QVERIFY(chunk > 0.0);
        QCOMPARE(environment.value(QStringLiteral("chunk%1").arg(semantic)).toDouble(), chunk);
        QCOMPARE(environment.value(QStringLiteral("recording%1").arg(semantic)).toDouble(),
                 factor == 0 ? DBL_MAX : factor * chunk);
    }
    m_manager->reset();
}

void TestMeasurementManager::bindingSetsDisturbanceLevelFirstAndSkipsUnmappedPhases()
{
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}});
    QList<int> devicesAtModeChange;
    connect(m_manager.data(), &MeasurementManager::operationModeChanged, this,
            [&](OperationMode mode) {
                QCOMPARE(int(mode), 4);
                devicesAtModeChange.append(m_manager->deviceUuids().size());
            });
    bind({pdUuid, hvUuid});
    QCOMPARE(devicesAtModeChange, QList<int>({0}));
    QCOMPARE(m_manager->operationMode(), 4);
    QSet<int> phases;
    for (const AbstractChannel* channel : m_measurement->data()->channelsOfDevice(pdUuid))
        phases.insert(channel->channelInfo().phaseId);
    QCOMPARE(phases, QSet<int>({1}));
    bool ok = false;
    QCOMPARE(m_measurement->parameterValue(pdUuid, 10025, -1, -1, &ok).toString(),
             QStringLiteral("PD1"));
    QVERIFY(ok);
    QCOMPARE(m_measurement->parameterValue(pdUuid, 10024, -1, -1, &ok).toString(),
             QStringLiteral("1"));
    QCOMPARE(m_measurement->parameterValue(hvUuid, 10021, -1, -1, &ok).toString(),
             QString::fromLatin1(FakePlugins::fakeHvName));
    // Every device received the environment of the bound measurement.
    QTRY_VERIFY(m_pd->calls().contains(QStringLiteral("setEnvironment")));
    QTRY_VERIFY(m_hv->calls().contains(QStringLiteral("setEnvironment")));
    // An unchanged mode does nothing.
    QSignalSpy changed(m_manager.data(), &MeasurementManager::operationModeChanged);
    m_manager->setOperationMode(4);
    QCOMPARE(changed.count(), 0);
}

void TestMeasurementManager::anUndefinedModeIsTheSourcesOrASine_data()
{
    QTest::addColumn<bool>("withSource");
    QTest::addColumn<int>("mode");
    // The HV source reports the mode it runs in; nobody would on a task without one.
    QTest::newRow("with HV source") << true << int(OperationModeUndefined);
    QTest::newRow("PD device alone") << false << int(OperationModeSinusAc);
}

void TestMeasurementManager::anUndefinedModeIsTheSourcesOrASine()
{
    QFETCH(bool, withSource);
    QFETCH(int, mode);
    bind(withSource ? QSet<ManagedDeviceUuid>{pdUuid, hvUuid} : QSet<ManagedDeviceUuid>{pdUuid});
    QSignalSpy changed(m_manager.data(), &MeasurementManager::operationModeChanged);
    m_manager->setOperationMode(OperationModeUndefined);
    QCOMPARE(m_manager->operationMode(), mode);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(int(changed.first().first().value<OperationMode>()), mode);
    // A mode asked for stays as asked.
    m_manager->setOperationMode(OperationModeDacPos);
    QCOMPARE(m_manager->operationMode(), int(OperationModeDacPos));
}

void TestMeasurementManager::phaseMappingFollowsTheRoutes()
{
    // The HV source's phase 0 feeds the PD device's phase 2; routes with 1000 are ignored.
    m_devices->addPhaseRoute(hvUuid, pdUuid, 0, 2);
    m_devices->addPhaseRoute(hvUuid, pdUuid, 1000, 1);
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}, {1, 3}});
    bind({pdUuid, hvUuid});
    m_manager->onDevicePhaseMappingChanged({{0, 2}, {1000, 3}}, hvUuid);
    const QHash<int, int> mapping = m_devices->managedDevice(pdUuid)->phaseMapping();
    QCOMPARE(mapping.value(2), 2);
    QCOMPARE(mapping.value(0), 1);
    QCOMPARE(mapping.value(1), 3);
    // A source key mapped to -1 keeps the partner's old value.
    m_manager->onDevicePhaseMappingChanged({{0, -1}}, hvUuid);
    QCOMPARE(m_devices->managedDevice(pdUuid)->phaseMapping().value(2), 2);
    // The measurement is described again with the new phases, cable values included.
    QVERIFY(waitForWorker());
    bool ok = false;
    QCOMPARE(cableValue(m_measurement, 9, 2, &ok), CableTest::Phase1Length);
    QVERIFY(ok);

    m_recorder->clear();
    m_manager->onDevicePhaseMappingChanged({}, ManagedDeviceUuid(QUuid::createUuid()));
    QCOMPARE(
        logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("not registered!")).size(), 1);
}

void TestMeasurementManager::filteredVwdPointsGoToTheirOwnInterval()
{
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}});
    m_manager->setOperationMode(7); // VLF sine withstand: periods from zero crossings
    bind({pdUuid, hvUuid});
    VwdDataIntervalFilter* filter = m_manager->vwdFilter();
    QVERIFY(filter);
    const auto charge = m_manager->vwdView(10009);
    const auto voltage = m_manager->vwdView(10010);
    QVERIFY(charge && voltage && m_manager->vwdView(10004));
    QVERIFY(m_manager->vwdView(10016) && m_manager->vwdView(10017));
    QCOMPARE(filter->testVoltagePhaseId(), 1);

    // Five periods; the second holds no sample.
    for (double t : {10.0, 20.0, 30.0, 40.0, 50.0})
        filter->handleZeroCrossingTime(t);
    // Each new span refills the views from their (empty) channels on the worker: those fills
    // must not land over the points fed below.
    QVERIFY(waitForWorker());
    const int before = m_manager->chunkJobs().size();
    for (double t : {15.0, 35.0, 45.0}) {
        charge->setData({QPointF(t, t)}, CurveStatistics());
        voltage->setData({QPointF(t, 1000.0)}, CurveStatistics());
    }
    // The maxima are written as the points are paired: one charge and one voltage chunk for each
    // period that holds a sample, none for the rest.
    const auto beginsOf = [](const QSharedPointer<ChannelView>& view) {
        QList<double> begins;
        for (const Timespan& span : view->chunkTimeSpans())
            begins << span.begin();
        return begins;
    };
    const auto chargeFiltered = m_manager->vwdView(10016);
    const auto voltageFiltered = m_manager->vwdView(10017);
    QTRY_COMPARE(beginsOf(chargeFiltered), (QList<double>{15.0, 35.0, 45.0}));
    QTRY_COMPARE(beginsOf(voltageFiltered), (QList<double>{15.0, 35.0, 45.0}));
    QVERIFY(waitForWorker());
    QVERIFY(m_manager->chunkJobs().size() - before >= 6);
    // Once stored, a period's maximum is not written again.
    const int written = m_manager->chunkJobs().size();
    m_manager->writeVwdFilteredDataToChannels(-1);
    m_manager->writeVwdFilteredDataToChannels(5);
    QCOMPARE(m_manager->chunkJobs().size(), written);
    QVERIFY(waitForWorker());
}

void TestMeasurementManager::chunksAreDroppedWhileTheWorkerIsStuck()
{
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}});
    run();
    GuiTest::WorkerHold hold(10000);
    QVERIFY(hold.started());
    QTRY_VERIFY(CoreContext::instance()->isWorkerThreadBusy());
    m_recorder->clear();
    const int before = m_manager->chunkJobs().size();
    const int channel = FakePlugins::pdChannelId(0, 2);
    for (int token : {11, 12}) {
        ChannelData data;
        data.channel = channel;
        data.data = ByteArrayPtr(new QByteArray(16, '\0'));
        m_pd->announceChannelData(channel, token, data);
    }
    QTRY_COMPARE(m_pd->pendingChannelData(), 0);
    hold.release();
    QCOMPARE(m_manager->chunkJobs().size(), before);
    // The operator line carries the same "[UI]" tag as every other.
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel,
                      QStringLiteral("Processing pipeline limit reached!")),
             QStringList({QStringLiteral("[UI] Processing pipeline limit reached!"),
                          QStringLiteral("[UI] Processing pipeline limit reached!")}));
    QVERIFY(waitForWorker());
    m_manager->cancel();
}

// The HV source fails while the worker is still behind with the run's chunks: the run ends
// without relax, and the chunks already handed on are stored all the same (a cancel throws them
// away, the failure of a device does not).
void TestMeasurementManager::aDevicesFailureKeepsWhatWasRecorded()
{
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}});
    run();
    // Queued behind the hold, however long the test thread takes to hand them on.
    GlobalConfiguration::instance()->setWorkerThreadBusyTimeout(0);
    GuiTest::WorkerHold hold(20000);
    QVERIFY(hold.started());
    const int channel = FakePlugins::pdChannelId(0, 2);
    for (int token : {21, 22}) {
        ChannelData data;
        data.channel = channel;
        data.time = double(token);
        data.data = ByteArrayPtr(new QByteArray(16, '\0'));
        m_pd->announceChannelData(channel, token, data);
    }
    QTRY_COMPARE(m_manager->chunkJobs().size(), 2);
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    m_hv->reportStopped(-1);
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    hold.release();
    GlobalConfiguration::instance()->setWorkerThreadBusyTimeout(300);
    QVERIFY(waitForWorker());
    const QSharedPointer<Data> data = m_measurement->data();
    QVERIFY(data);
    const ChannelKey key(m_measurement->dataContainerUuid(), pdUuid, channel);
    int chunks = -1;
    inWorker([&] {
        if (const AbstractChannel* stored = data->findChannel(key))
            chunks = stored->chunkCount();
    });
    QCOMPARE(chunks, 2);
}

// Both end without relax, but only a device that stops by itself ends the run by a fault; the
// operator's Stop (a cancel) and a stop do not.
void TestMeasurementManager::aFaultEndIsToldApartFromTheOperatorsEnd_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("relax");
    QTest::addColumn<bool>("fault");
    QTest::newRow("the HV source fails") << "fail" << false << true;
    QTest::newRow("the HV source ends normally") << "end" << true << false;
    QTest::newRow("cancel") << "cancel" << false << false;
    QTest::newRow("stop") << "stop" << true << false;
}

void TestMeasurementManager::aFaultEndIsToldApartFromTheOperatorsEnd()
{
    QFETCH(QString, end);
    QFETCH(bool, relax);
    QFETCH(bool, fault);
    run();
    QSignalSpy finished(m_manager.data(), &MeasurementManager::finished);
    if (end == QLatin1String("fail"))
        m_hv->reportStopped(-1);
    else if (end == QLatin1String("end"))
        m_hv->reportStopped(0);
    else if (end == QLatin1String("cancel"))
        m_manager->cancel();
    else
        m_manager->stop();
    QTRY_COMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), relax);
    QCOMPARE(m_manager->endedByFault(), fault);
    // The next start begins without it.
    if (fault) {
        run();
        QVERIFY(!m_manager->endedByFault());
        m_manager->cancel();
    }
}

void TestMeasurementManager::bindingDoesNotWaitForABusyWorker()
{
    // The worker is still busy with the end of the last recording (its last chunks, the save)
    // when the next measurement is bound.
    GuiTest::WorkerHold hold(20000);
    QVERIFY(hold.started());
    const int before = m_pd->calls().count(QStringLiteral("setEnvironment"));
    QElapsedTimer took;
    took.start();
    bind({pdUuid}, 2);
    // Building the environment reads through the worker: done at once, the binding would have
    // waited for the busy job up to the reads' bound (5 s each).
    QVERIFY2(took.elapsed() < DataContainerController::ParameterViewWaitMs,
             qPrintable(QStringLiteral("binding took %1 ms").arg(took.elapsed())));
    QVERIFY(m_manager->isDeviceEnvironmentDue());
    QCOMPARE(m_pd->calls().count(QStringLiteral("setEnvironment")), before);
    hold.release();
    QTRY_VERIFY(!m_manager->isDeviceEnvironmentDue());
    QVERIFY(m_pd->calls().count(QStringLiteral("setEnvironment")) > before);
    // A length calibration's mode.
    QCOMPARE(m_pd->environment().value(QStringLiteral("mode")).toInt(), 1);
    QVERIFY(waitForWorker());
}

void TestMeasurementManager::startHandsOverTheEnvironmentAtOnce()
{
    // A start before the worker got round to the binding's hand-over does not run with the
    // environment of the measurement before.
    bind({pdUuid, hvUuid}, 3);
    QVERIFY(m_manager->isDeviceEnvironmentDue());
    const int before = m_pd->calls().count(QStringLiteral("setEnvironment"));
    m_manager->start(0, 60000);
    QVERIFY(!m_manager->isDeviceEnvironmentDue());
    QTRY_VERIFY(!m_manager->isPreparing());
    QVERIFY(m_pd->calls().count(QStringLiteral("setEnvironment")) > before);
    QCOMPARE(m_pd->environment().value(QStringLiteral("mode")).toInt(), 1);
    QTRY_VERIFY(m_manager->state().isRunning());
    m_manager->cancel();
    QTRY_VERIFY(m_manager->state().isStopped());
}

void TestMeasurementManager::nominalChargeChangeReachesTheDevicesAfterTheWorker()
{
    // The new nominal charge comes back from the worker; the devices get their environment
    // once the worker has run what was queued with it.
    m_manager->setParameterUpdateInterval(60000);
    bind({pdUuid, hvUuid});
    QTRY_VERIFY(!m_manager->isDeviceEnvironmentDue());
    QVERIFY(waitForWorker());
    QCoreApplication::processEvents();
    const int before = m_pd->calls().count(QStringLiteral("setEnvironment"));
    const int nominalCharge = 14;
    // The manager is connected before the spy, so it has the change once the spy has it.
    QSignalSpy changed(m_devices->managedDevice(pdUuid), &ManagedDevice::parameterChanged);
    m_pd->changeParameter(nominalCharge, 4e-9);
    QTRY_VERIFY(changed.count() >= 1);
    m_manager->onDeviceParameterUpdateTimer();
    QTRY_VERIFY(m_pd->calls().count(QStringLiteral("setEnvironment")) > before);
    QTRY_VERIFY(!m_manager->isDeviceEnvironmentDue());
    bool ok = false;
    QCOMPARE(m_measurement->parameterValue(pdUuid, nominalCharge, -1, -1, &ok).toDouble(), 4e-9);
    QVERIFY(ok);
    QVERIFY(waitForWorker());
}

void TestMeasurementManager::hvSourceTypeChangeRefreshesTheEnvironment()
{
    m_manager->setParameterUpdateInterval(60000);
    bind({pdUuid, hvUuid});
    QSignalSpy modeChanged(m_manager.data(), &MeasurementManager::operationModeChanged);
    ManagedDevice* hv = m_devices->managedDevice(hvUuid);
    QVERIFY(hv);
    // The environments the PD device gets for the batch's parameter changes of the HV source;
    // -1 when a wait ran out.
    auto environmentsAfter = [this, hv](int changes, const std::function<void()>& batch) -> int {
        // The binding hands its environment over once the worker got round to it: that
        // hand-over is done before counting, or a loaded machine would count it for the batch.
        if (!QTest::qWaitFor([this] { return !m_manager->isDeviceEnvironmentDue(); }, 10000) ||
            !waitForWorker())
            return -1;
        const int before = m_pd->calls().count(QStringLiteral("setEnvironment"));
        QSignalSpy reported(hv, &ManagedDevice::parameterChanged);
        batch();
        // Every change has reached the manager before its update tick runs.
        if (!QTest::qWaitFor([&reported, changes] { return reported.count() >= changes; }, 10000))
            return -1;
        m_manager->onDeviceParameterUpdateTimer();
        if (!QTest::qWaitFor([this] { return !m_manager->isDeviceEnvironmentDue(); }, 10000))
            return -1;
        return m_pd->calls().count(QStringLiteral("setEnvironment")) - before;
    };
    // Only the unchanged operation mode: nothing to refresh.
    QCOMPARE(environmentsAfter(1, [this] { m_hv->changeParameter(3, 4); }), 0);
    // The same operation mode again and a new HV source type.
    QVERIFY(environmentsAfter(2, [this] {
                m_hv->changeParameter(3, 4);
                m_hv->changeParameter(25, 2);
            }) > 0);
    QCOMPARE(modeChanged.count(), 0);
    // A new operation mode from the HV source is taken over.
    QVERIFY(environmentsAfter(1, [this] { m_hv->changeParameter(3, 3); }) > 0);
    QCOMPARE(modeChanged.count(), 1);
    QCOMPARE(m_manager->operationMode(), 3);
    QVERIFY(waitForWorker());
}

void TestMeasurementManager::aLaterHandOverKeepsWhatADeviceReported()
{
    // The operator chooses an operation mode on the HV source's own panel while a hand-over
    // still waits for the worker, before the update tick has taken the report up.
    m_manager->setParameterUpdateInterval(60000);
    bind({pdUuid, hvUuid});
    QTRY_VERIFY(!m_manager->isDeviceEnvironmentDue());
    QVERIFY(waitForWorker());
    QCOMPARE(m_manager->operationMode(), 4);
    ManagedDevice* hv = m_devices->managedDevice(hvUuid);
    QVERIFY(hv);
    QSignalSpy reported(hv, &ManagedDevice::parameterChanged);
    {
        GuiTest::WorkerHold hold(20000);
        QVERIFY(hold.started());
        m_manager->updateDeviceEnvironmentLater();
        m_hv->changeParameter(3, 3);
        QTRY_VERIFY(reported.count() >= 1);
        QVERIFY(m_manager->isDeviceEnvironmentDue());
    }
    QTRY_VERIFY(!m_manager->isDeviceEnvironmentDue());
    // Both devices are handed the mode the source reported, not the one the measurement held.
    QCOMPARE(m_hv->environment().value(QStringLiteral("operationMode")).toInt(), 3);
    QCOMPARE(m_pd->environment().value(QStringLiteral("operationMode")).toInt(), 3);
    QCOMPARE(m_manager->operationMode(), 3);
    QVERIFY(waitForWorker());
}

void TestMeasurementManager::cableParametersComeFromTheTaskCable()
{
    GlobalConfiguration::instance()->setPreMeasuringCableLength(12.5);
    m_devices->managedDevice(pdUuid)->setPhaseMapping({{0, 1}, {1, 2}});
    bind({pdUuid, hvUuid});
    QVERIFY(waitForWorker());
    const QSet<int> phases = m_measurement->data()->phaseIds();
    QVERIFY(phases.contains(1) && phases.contains(2));
    for (int phase : {1, 2}) {
        bool ok = false;
        QCOMPARE(cableValue(m_measurement, 8, phase, &ok), 12.5);
        QVERIFY(ok);
        // Phase 2 has no segments and reads the cable as a whole.
        QCOMPARE(cableValue(m_measurement, 9, phase, &ok), CableTest::Phase1Length);
        QVERIFY(ok);
        // The full velocity, neither halved nor doubled.
        QCOMPARE(cableValue(m_measurement, 10, phase, &ok), CableTest::Phase1Velocity);
        QVERIFY(ok);
    }
    bool ok = false;
    QCOMPARE(cableValue(m_measurement, 10006, -1, &ok), 100000.0);
    QVERIFY(ok);
    // Writing again replaces the values rather than adding a second set.
    m_manager->applyCableParameters(m_measurement,
                                    CoreContext::instance()->cableManager()->cable(cableId));
    QVERIFY(waitForWorker());
    QCOMPARE(m_measurement->data()->findParameters(3, 9, 1).size(), 1);
    GlobalConfiguration::instance()->setPreMeasuringCableLength(0);
}

void TestMeasurementManager::highFrequencyFollowsTheCableLength_data()
{
    QTest::addColumn<double>("length");
    QTest::addColumn<bool>("dynamic");
    QTest::addColumn<double>("frequency");
    QTest::newRow("100 m, upper bound") << 100.0 << true << 2.5e7;
    QTest::newRow("1000 m") << 1000.0 << true << 1.6e11 * std::pow(1000.0, -1.5);
    QTest::newRow("10000 m, lower bound") << 10000.0 << true << 1e6;
    QTest::newRow("1 m") << 1.0 << true << 2.5e7;
    QTest::newRow("fixed band") << 10000.0 << false << 2.5e7;
}

void TestMeasurementManager::highFrequencyFollowsTheCableLength()
{
    QFETCH(double, length);
    QFETCH(bool, dynamic);
    QFETCH(double, frequency);
    GlobalConfiguration::instance()->setDynamicBandwidth(dynamic);
    Db::CableEntity entity;
    entity.setId(QUuid::createUuid());
    Db::SegmentEntity& segment = entity.createSegment(0, QUuid::createUuid());
    segment.setLength(length);
    Cable* cable = CoreContext::instance()->cableManager()->registerCable(entity);
    QVERIFY(cable);
    bind({pdUuid});
    m_manager->applyCableParameters(m_measurement, cable);
    QVERIFY(waitForWorker());
    bool ok = false;
    QVERIFY(qAbs(cableValue(m_measurement, 10007, -1, &ok) - frequency) < 1e-6 * frequency);
    QVERIFY(ok);
    GlobalConfiguration::instance()->setDynamicBandwidth(true);
}

void TestMeasurementManager::bindingWithoutCableBindsNoDevice()
{
    m_task = makeTask(QStringLiteral("Task_nocable"), QUuid::createUuid());
    m_task->setDeviceUuidList({pdUuid, hvUuid});
    m_measurement = m_task->addNewMeasurement();
    QVERIFY(m_measurement);
    m_manager->reset();
    m_recorder->clear();
    m_manager->setTaskAndMeasurement(m_task.get(), m_measurement);
    QCOMPARE(logTexts(m_recorder, QxtLogger::WarningLevel, QStringLiteral("Cable does not exist!"))
                 .size(),
             1);
    QVERIFY(m_manager->deviceUuids().isEmpty());
    QCOMPARE(m_manager->task(), m_task.get());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestMeasurementManager)
#include "tst_measurementmanager.moc"
