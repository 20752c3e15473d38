/*
 * Checks the combined answers and change signals that a DeviceObserver derives from the
 * ManagedDevice objects it watches. Tests obtain their devices from wrap(), which needs the plugin
 * folder made by init() and records each device for cleanup() to delete. An observer is a local of
 * its test, so it is gone before cleanup() runs; a device dying under a live observer is tested on
 * its own. Answers are compared as one snapshot, while signal spies count how often the observer
 * reports a change.
 */
#include "devicetestsupport.h"

#include "core/corecontext.h"
#include "devices/deviceobserver.h"
#include "devices/manageddevice.h"

#include <QApplication>
#include <QScopedPointer>
#include <QSignalSpy>

namespace {

// Tests fill this by position, so the field order is part of their meaning: {false, true, false,
// false, true, false} reads as offline, not measuring, idle and not startable.
struct Answers
{
    bool allOnline;
    bool anyOffline;
    bool allMeasuring;
    bool anyMeasuring;
    bool anyIdle;
    bool allOpenAndStartable;
};

// Returns a copy that does not follow later changes. The calls must stay in field order; since
// every field is a bool, a swapped pair would still compile.
Answers answersOf(const DeviceObserver& observer)
{
    return {observer.allOnline(),    observer.anyOffline(), observer.allMeasuring(),
            observer.anyMeasuring(), observer.anyIdle(),    observer.allOpenAndStartable()};
}

// QCOMPARE needs this operator. A new field has to be added here too, or a difference in it would
// go unnoticed.
bool operator==(const Answers& a, const Answers& b)
{
    return a.allOnline == b.allOnline && a.anyOffline == b.anyOffline &&
           a.allMeasuring == b.allMeasuring && a.anyMeasuring == b.anyMeasuring &&
           a.anyIdle == b.anyIdle && a.allOpenAndStartable == b.allOpenAndStartable;
}

// QCOMPARE picks this up through argument-dependent lookup to print both sides of a mismatch. Qt
// Test releases the text with delete[], and the Latin-1 temporary dies with the statement, hence
// the qstrdup copy.
char* toString(const Answers& a)
{
    return qstrdup(QStringLiteral("allOnline %1 anyOffline %2 allMeasuring %3 anyMeasuring %4 "
                                  "anyIdle %5 allOpenAndStartable %6")
                       .arg(a.allOnline)
                       .arg(a.anyOffline)
                       .arg(a.allMeasuring)
                       .arg(a.anyMeasuring)
                       .arg(a.anyIdle)
                       .arg(a.allOpenAndStartable)
                       .toLatin1()
                       .constData());
}

// With no device, each "all" question is true because nothing contradicts it, and each "any"
// question is false because nothing confirms it.
const Answers nothingObserved{true, false, true, false, false, true};

} // namespace

class TestDeviceObserver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newObserverAnswersForNoDevice();
    void observingTwiceEmitsOnce();
    void neverOpenedDeviceStaysOffline();
    void openingDeviceComesOnline();
    void deviceStoppingAfterMeasuring();
    void openAndStartableFollowsTheDevice();
    void phaseMappingChangesArePassedOn();
    void deletedDeviceDropsOut();

private:
    ManagedDevice* wrap(const QString& plugin, FakeDeviceControl** control = nullptr);

    QScopedPointer<FakePluginFolder> m_folder;
    // Owns the devices. A test that deletes one itself must take it out first, or cleanup() would
    // delete it twice.
    QList<ManagedDevice*> m_devices;
};

void TestDeviceObserver::initTestCase()
{
    // QSignalSpy can only record argument types known to the meta-object system, so this runs
    // before the first test.
    CoreContext::registerMetaTypes();
}

void TestDeviceObserver::init()
{
    // The folder of the previous test goes away here, after cleanup() has already deleted the
    // devices made from it.
    m_folder.reset(new FakePluginFolder);
    QVERIFY(m_folder->isValid());
}

void TestDeviceObserver::cleanup()
{
    // Also runs after a failed check, which leaves the test function early. qDeleteAll keeps the
    // dangling pointers in the list, so it must be cleared as well.
    qDeleteAll(m_devices);
    m_devices.clear();
}

// Returns null if the fake cannot be created, leaving *control untouched, so callers verify the
// pointer before using either.
ManagedDevice* TestDeviceObserver::wrap(const QString& plugin, FakeDeviceControl** control)
{
    AbstractDevice* device = createFakeDevice(m_folder->pluginFile(plugin));
    if (!device)
        return nullptr;
    if (control)
        *control = fakeControl(device);
    // A random uuid keeps devices distinct when one test wraps several.
    auto* managed =
        new ManagedDevice(ManagedDeviceUuid(QUuid::createUuid()), device, DevicePluginInfo());
    m_devices.append(managed);
    return managed;
}

void TestDeviceObserver::newObserverAnswersForNoDevice()
{
    DeviceObserver observer;
    QCOMPARE(answersOf(observer), nothingObserved);
    // A null device is ignored instead of being counted as an offline one.
    observer.observe(nullptr);
    QCOMPARE(answersOf(observer), nothingObserved);
}

void TestDeviceObserver::observingTwiceEmitsOnce()
{
    ManagedDevice* device = wrap(QStringLiteral("fakehv"));
    QVERIFY(device);
    DeviceObserver observer;
    QSignalSpy connection(&observer, &DeviceObserver::connectionChanged);
    QSignalSpy measurement(&observer, &DeviceObserver::measurementChanged);
    QSignalSpy startable(&observer, &DeviceObserver::openAndStartableChanged);
    observer.observe(device);
    // The second call must neither count the device again nor emit. The first turns {true, false,
    // true, false, false, true} into {false, true, false, false, true, false}, which touches all
    // three groups of answers and so emits each signal once.
    observer.observe(device);
    QCOMPARE(connection.count(), 1);
    QCOMPARE(measurement.count(), 1);
    QCOMPARE(startable.count(), 1);
    QCOMPARE(answersOf(observer), (Answers{false, true, false, false, true, false}));
}

void TestDeviceObserver::neverOpenedDeviceStaysOffline()
{
    // The PD fake answers the stop of its first phase mapping at once; that answer must not
    // make a device that was never opened look connected.
    ManagedDevice* device = wrap(QStringLiteral("fakepd"));
    QVERIFY(device);
    QVERIFY(device->testState(ManagedDevice::Closed));
    DeviceObserver observer;
    observer.observe(device);
    QVERIFY(!observer.allOnline());
    QVERIFY(observer.anyOffline());
}

void TestDeviceObserver::openingDeviceComesOnline()
{
    ManagedDevice* offline = wrap(QStringLiteral("fakehv"));
    ManagedDevice* online = wrap(QStringLiteral("fakepd"));
    QVERIFY(offline && online);
    // Opened before it is observed, so the observer has to read the current state and cannot rely
    // on signals alone.
    online->open();
    QVERIFY(online->testState(ManagedDevice::Opened));
    DeviceObserver observer;
    observer.observe(online);
    observer.observe(offline);
    QVERIFY(observer.anyOffline());
    // Created after both observe() calls, so it counts only what opening the second device causes.
    QSignalSpy connection(&observer, &DeviceObserver::connectionChanged);

    offline->open();
    QCOMPARE(connection.count(), 1);
    QVERIFY(!observer.anyOffline());
    QVERIFY(observer.allOnline());
    // Another open signal of the same device changes nothing.
    online->open();
    QCOMPARE(connection.count(), 1);
}

void TestDeviceObserver::deviceStoppingAfterMeasuring()
{
    FakeDeviceControl* fake = nullptr;
    ManagedDevice* device = wrap(QStringLiteral("fakehv"), &fake);
    QVERIFY(device);
    DeviceObserver observer;
    observer.observe(device);
    device->open();
    device->start();
    QCOMPARE(answersOf(observer), (Answers{true, false, true, true, false, true}));

    QSignalSpy measurement(&observer, &DeviceObserver::measurementChanged);
    QSignalSpy connection(&observer, &DeviceObserver::connectionChanged);
    // The device reports the stop by itself, without a stop() call. It stays connected, so only
    // the measurement signal may fire.
    fake->reportStopped(0);
    QCOMPARE(measurement.count(), 1);
    QCOMPARE(connection.count(), 0);
    QVERIFY(!observer.allMeasuring());
    QVERIFY(observer.anyIdle());
    QVERIFY(!observer.anyMeasuring());
    QVERIFY(observer.allOnline());
}

void TestDeviceObserver::openAndStartableFollowsTheDevice()
{
    ManagedDevice* device = wrap(QStringLiteral("fakehv"));
    QVERIFY(device);
    DeviceObserver observer;
    observer.observe(device);
    QVERIFY(!observer.allOpenAndStartable());
    QSignalSpy startable(&observer, &DeviceObserver::openAndStartableChanged);
    device->open();
    QCOMPARE(startable.count(), 1);
    QVERIFY(observer.allOpenAndStartable());
}

void TestDeviceObserver::phaseMappingChangesArePassedOn()
{
    ManagedDevice* device = wrap(QStringLiteral("fakepd"));
    QVERIFY(device);
    DeviceObserver observer;
    observer.observe(device);
    QSignalSpy mapping(&observer, &DeviceObserver::phaseMappingChanged);
    // Differs from the initial mapping of channel to equal phase, so it counts as a change. The
    // observer adds the uuid as second argument to tell which device it was.
    device->setPhaseMapping({{0, 2}});
    QCOMPARE(mapping.count(), 1);
    QCOMPARE(mapping.first().at(1).value<ManagedDeviceUuid>(), device->uuid());
}

void TestDeviceObserver::deletedDeviceDropsOut()
{
    ManagedDevice* offline = wrap(QStringLiteral("fakehv"));
    QVERIFY(offline);
    DeviceObserver observer;
    observer.observe(offline);
    QVERIFY(observer.anyOffline());
    QSignalSpy connection(&observer, &DeviceObserver::connectionChanged);
    QSignalSpy measurement(&observer, &DeviceObserver::measurementChanged);
    QSignalSpy startable(&observer, &DeviceObserver::openAndStartableChanged);

    // Taken out of the owning list first, because cleanup() would otherwise delete it again.
    m_devices.removeOne(offline);
    delete offline;
    QCOMPARE(connection.count(), 1);
    QCOMPARE(measurement.count(), 1);
    QCOMPARE(startable.count(), 1);
    // Without its only device the observer is back at the answers for an empty set, not at the
    // last state of the deleted one.
    QCOMPARE(answersOf(observer), nothingObserved);

    // A later device is observed and counted, even where it takes the freed place.
    ManagedDevice* next = wrap(QStringLiteral("fakehv"));
    QVERIFY(next);
    observer.observe(next);
    // The spy still holds the signal from the deletion, so the new device brings the count from 1
    // to 2.
    QCOMPARE(connection.count(), 2);
    QVERIFY(observer.anyOffline());
    next->open();
    QVERIFY(observer.allOnline());
}

CORVANE_TEST_MAIN_WITH(QApplication, TestDeviceObserver)
#include "tst_deviceobserver.moc"
