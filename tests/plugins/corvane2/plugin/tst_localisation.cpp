// PD localisation from end to end: the device peer streams pulse pairs of PD sites at known
// distances (each pulse followed by its reflection from the far end), the built plugin hands the
// records to a running measurement, and the program's localisation finds events at the sites.

#include "../../../core/coretestsupport.h"
#include "../../../data/containertestsupport.h"
#include "../../../devices/cabletestsupport.h"
#include "../devicepeer.h"
#include "livemeasurementfixture.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/pdeventchannel.h"
#include "data/data.h"
#include "db/databasemanager.h"
#include "db/taskentity.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

namespace {

constexpr int Timeout = 20000;
const QUuid corvaneUuid(QStringLiteral("462018FC-392C-4619-B9CE-D63DA9DC1625"));
const ManagedDeviceUuid pdUuid(QUuid("{22222222-2222-4222-8222-222222222222}"));
constexpr int PdChannel = 1001;

constexpr int Blocks = 3;
constexpr int PdPacketSamples = 16000;
// 0.64 ms at 125 MHz: the wrapper cuts off the first 0.5 ms after the trigger, so the pulses
// come after that.
constexpr int PdPackets = 5;
constexpr int FirstPulse = 66000;
constexpr int Spacing = 4000;
// The sites on the test cable (CableTest: 100 m at 1.6e8 m/s).
const QList<double> Sites{30.0, 70.0};
// One sample at 125 MHz is 0.64 m of distance at 1.6e8 m/s (d = dt v / 2).
constexpr double Tolerance = 1.0;

QJsonObject scenario()
{
    // Gaussian pulses over a small noise floor, as a real record has: the locator sets its peak
    // threshold from the record's noise level.
    const QJsonObject pairs{{"length_m", CableTest::Phase1Length},
                            {"velocity_m_s", CableTest::Phase1Velocity},
                            {"sample_rate_hz", 1.25e8},
                            {"sites_m", QJsonArray{Sites[0], Sites[1]}},
                            {"amplitude", 12000},
                            {"reflection", 0.8},
                            {"width", 3.0},
                            {"noise", 40},
                            {"first_sample", FirstPulse},
                            {"spacing", Spacing}};
    const QJsonObject pd{{"triggers", 1},
                         {"repeat", Blocks},
                         {"packets", PdPackets},
                         {"samples", PdPacketSamples},
                         {"pulse_pairs", pairs}};
    const QJsonObject voltage{{"triggers", 1},
                              {"repeat", Blocks},
                              {"packets", 3},
                              {"samples", 4096},
                              {"signal", dampedSineWords(200.0, 12288)}};
    const QJsonObject charge{{"triggers", 1},
                             {"repeat", Blocks},
                             {"packets", 1},
                             {"samples", 4096},
                             {"pulse_pairs", pairs}};
    return QJsonObject{
        {"identify", supportedIdentity()},
        {"blocks", QJsonObject{{"0f4a", "00000400"}}},
        {"measurement",
         QJsonObject{{"blocks", QJsonObject{{"0", pd}, {"1", voltage}, {"2", charge}}},
                     {"interval_ms", 100}}}};
}

} // namespace

class TestLocalisation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pulsePairsAreLocatedAtTheirSites();
};

void TestLocalisation::initTestCase()
{
    CoreContext::registerMetaTypes();
    worker()->start();
    QVERIFY(CoreContext::instance()->databaseManager()->init());
}

void TestLocalisation::pulsePairsAreLocatedAtTheirSites()
{
    const QUuid cableId = CableTest::registerCable();
    QVERIFY(!cableId.isNull());
    DevicePeer peer(scenario(), 30);
    QVERIFY(peer.start());

    LiveMeasurementFixture live(corvaneUuid, pdUuid);
    QVERIFY(live.open(peer.address(), cableId, Timeout));
    DeviceManager& devices = live.devices;
    MeasurementManager& manager = live.manager;
    TaskController& controller = live.controller;
    ManagedDevice* pd = live.pd;

    int pdRecords = 0;
    connect(pd, &ManagedDevice::channelDataAvailable, this,
            [&](int channel, int, const ManagedDeviceUuid&) {
                if (channel == PdChannel)
                    ++pdRecords;
            });
    controller.startCurrentMeasurement(0);
    QTRY_VERIFY_WITH_TIMEOUT(manager.state().isRunning(), Timeout);
    QTRY_VERIFY2_WITH_TIMEOUT(pdRecords >= Blocks, qPrintable(QString::number(pdRecords)), Timeout);
    QVERIFY(waitForWorker());

    // The located events of the phase the records went to.
    const QSharedPointer<Data> data = controller.currentMeasurement()->data();
    QVERIFY(data);
    QList<double> positions;
    for (AbstractChannel* channel : data->channelsOfDevice(pdUuid)) {
        auto* events = dynamic_cast<PdEventChannel*>(channel);
        if (!events)
            continue;
        // The channel lives on the worker, where the processing fills it.
        inWorker([&] {
            for (const PdEventWithId& event : events->events()) {
                positions.append(event.first->position());
            }
        });
    }
    QVERIFY2(!positions.isEmpty(), "no event was located");
    // Every record holds both sites once; every event lies at one of them.
    for (double site : Sites) {
        const int found = int(std::count_if(positions.cbegin(), positions.cend(), [site](double x) {
            return std::abs(x - site) <= Tolerance;
        }));
        QVERIFY2(found == Blocks,
                 qPrintable(QStringLiteral("site %1 m found %2 times").arg(site).arg(found)));
    }
    for (double x : positions) {
        QVERIFY2(std::any_of(Sites.cbegin(), Sites.cend(),
                             [x](double site) { return std::abs(x - site) <= Tolerance; }),
                 qPrintable(QStringLiteral("an event at %1 m matches no site").arg(x)));
    }
    controller.setMode(TaskController::Main);
    devices.shutdown();
}

CORVANE_TEST_MAIN_WITH(QApplication, TestLocalisation)
#include "tst_localisation.moc"
