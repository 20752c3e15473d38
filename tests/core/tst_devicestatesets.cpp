/*
 * Checks the sets that record which devices are ready, started and stopped. The questions about
 * all devices take the list of managed devices from the caller and compare it with the recorded
 * set, so the answer changes with either of them.
 */
#include "core/devicestatesets.h"

#include <QtTest>

class TestDeviceStateSets : public QObject
{
    Q_OBJECT
private slots:
    void allReadyComparesWithTheManagedDevices();
    void startAndStop();
};

void TestDeviceStateSets::allReadyComparesWithTheManagedDevices()
{
    const ManagedDeviceUuid a(QUuid::createUuid());
    const ManagedDeviceUuid b(QUuid::createUuid());
    const ManagedDeviceUuid stranger(QUuid::createUuid());
    DeviceStateSets sets;
    sets.setReady(a, true);
    QVERIFY(!sets.allReady({a, b}));
    sets.setReady(b, true);
    QVERIFY(sets.allReady({a, b}));
    QVERIFY(sets.allReady({b, a, b})); // members count, not order or repetition
    sets.setReady(a, false);
    QVERIFY(!sets.allReady({a, b}));
    sets.setReady(a, true);
    // The ready set is now {a, b, stranger}. Both managed devices are ready, but the sets must be
    // equal, so a ready device that is not managed turns the answer to false.
    sets.setReady(stranger, true);
    QVERIFY(!sets.allReady({a, b}));
}

void TestDeviceStateSets::startAndStop()
{
    const ManagedDeviceUuid a(QUuid::createUuid());
    const ManagedDeviceUuid b(QUuid::createUuid());
    DeviceStateSets sets;
    sets.markStarted(a);
    QVERIFY(sets.isStarted(a) && !sets.isStarted(b));
    QCOMPARE(sets.notStarted({a, b}), DeviceStateSets::DeviceSet{b});
    QVERIFY(!sets.allStarted({a, b}));
    sets.markStarted(b);
    QVERIFY(sets.allStarted({a, b}));
    QVERIFY(!sets.anyStopped());
    // One stopped device satisfies anyStopped(), while allStopped() needs both a and b.
    sets.markStopped(b);
    QVERIFY(sets.anyStopped() && !sets.allStopped({a, b}));
    sets.markStopped(a);
    QVERIFY(sets.allStopped({a, b}));
    sets.setReady(a, true);
    // Empties the started set alone: b and a stay stopped until clearAll().
    sets.clearStarted();
    QVERIFY(sets.started.isEmpty() && sets.anyStopped());
    sets.clearAll();
    QVERIFY(sets.ready.isEmpty() && sets.stopped.isEmpty() && !sets.anyStopped());
}

QTEST_APPLESS_MAIN(TestDeviceStateSets)
#include "tst_devicestatesets.moc"
