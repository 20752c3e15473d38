/*
 * Checks how the base manager routes acknowledgements and fills its notification signal, when the
 * disk-space checker reports, and what the null device answers. RecordingManager keeps the tokens
 * it is handed and FedChecker supplies the byte count, so these checks need neither hardware nor a
 * full disk. Each test builds its own objects, so none depends on another having run. Most checker
 * tests call checkSpace() themselves and read the signal spies at once; the last one goes through
 * start() and the event loop.
 */
#include "core/abstractmanager.h"
#include "core/diskspacechecker.h"
#include "core/nulldevice.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
class RecordingManager : public AbstractManager
{
public:
    using AbstractManager::AbstractManager;
    bool initialize() override { return true; }
    void shutdown() override {}
    void notificationAcknowledged(int token) override { tokens.append(token); }
    QList<int> tokens;
};

// Feeds the checker exact byte counts in place of a real volume.
class FedChecker : public DiskSpaceChecker
{
public:
    // No test calls start() on this class: each check is a direct checkSpace() call, which keeps
    // the expected signal counts exact.
    FedChecker()
        : DiskSpaceChecker(QStringLiteral("."), 1000)
    {}
    qint64 bytes = 0;

protected:
    // A negative count stands for a volume that cannot be read, see
    // checkerOnUnreadableVolumeReportsItOnce().
    qint64 availableBytes() override { return bytes; }
};
} // namespace

class TestManagers : public QObject
{
    Q_OBJECT
private slots:
    void ackReachesOnlyTheManagerWithThatNumber();
    void notificationWithoutTokenDeliversMinusOne();
    void checkerReportsWholeMegabytesOnlyOnChange();
    void checkerOnUnreadableVolumeReportsItOnce();
    void checkerFindsFolderMadeAfterIt();
    void checkerOnRealFolder();
    void nullDeviceAnswersEmpty();
};

void TestManagers::ackReachesOnlyTheManagerWithThatNumber()
{
    RecordingManager device(3);
    RecordingManager cable(1);
    for (AbstractManager* manager :
         {static_cast<AbstractManager*>(&device), static_cast<AbstractManager*>(&cable)})
        manager->ackNotification(3, 7);
    // Both managers got the same call for number 3 with token 7, and only the one built with 3 may
    // pass the token on to its handler.
    QCOMPARE(device.tokens, QList<int>{7});
    QVERIFY(cable.tokens.isEmpty());
}

void TestManagers::notificationWithoutTokenDeliversMinusOne()
{
    RecordingManager manager(5);
    QSignalSpy spy(&manager, &AbstractManager::notification);
    // The token is left out here, so the signal's default fills the fourth argument that the spy
    // reads as -1.
    emit manager.notification(StatusWarning, QStringLiteral("x"), manager.managerId());
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<StatusType>(), StatusWarning);
    QCOMPARE(spy.at(0).at(2).toInt(), 5);
    QCOMPARE(spy.at(0).at(3).toInt(), -1);
}

void TestManagers::checkerReportsWholeMegabytesOnlyOnChange()
{
    FedChecker checker;
    QSignalSpy spy(&checker, &DiskSpaceChecker::availableDiskSpaceRetrieved);
    // 2147483648 / 1048576 is exactly 2048. One byte less is rounded down to 2047, which counts as
    // a change, while the third check finds 2047 again and stays silent.
    checker.bytes = 2147483648LL;
    checker.checkSpace();
    checker.bytes = 2147483647LL;
    checker.checkSpace();
    checker.checkSpace();
    QCOMPARE(spy.size(), 2);
    QCOMPARE(spy.at(0).at(0).toLongLong(), 2048);
    QCOMPARE(spy.at(1).at(0).toLongLong(), 2047);
}

void TestManagers::checkerOnUnreadableVolumeReportsItOnce()
{
    FedChecker checker;
    QSignalSpy sizes(&checker, &DiskSpaceChecker::availableDiskSpaceRetrieved);
    QSignalSpy unreadable(&checker, &DiskSpaceChecker::volumeUnreadable);
    checker.bytes = -1;
    checker.checkSpace();
    checker.checkSpace();
    // Never reported as a full disk.
    QCOMPARE(sizes.size(), 0);
    QCOMPARE(unreadable.size(), 1);
    QCOMPARE(unreadable.at(0).at(0).toString(), QStringLiteral("."));
    // Readable again: the size is reported, and a later loss of the volume is reported anew.
    checker.bytes = 1048576;
    checker.checkSpace();
    QCOMPARE(sizes.size(), 1);
    QCOMPARE(sizes.at(0).at(0).toLongLong(), 1);
    checker.bytes = -1;
    checker.checkSpace();
    QCOMPARE(unreadable.size(), 2);
}

void TestManagers::checkerFindsFolderMadeAfterIt()
{
    // The data folder of a first start is made after the checker.
    QTemporaryDir parent;
    const QString folder = parent.path() + QStringLiteral("/data");
    // The checker is built while its folder is still missing. Had it settled on that first
    // finding, the check below would report an unreadable volume.
    DiskSpaceChecker checker(folder, 1000);
    QSignalSpy sizes(&checker, &DiskSpaceChecker::availableDiskSpaceRetrieved);
    QSignalSpy unreadable(&checker, &DiskSpaceChecker::volumeUnreadable);
    QVERIFY(QDir().mkpath(folder));
    checker.checkSpace();
    QCOMPARE(unreadable.size(), 0);
    QCOMPARE(sizes.size(), 1);
    QVERIFY(sizes.at(0).at(0).toLongLong() > 0);
}

void TestManagers::checkerOnRealFolder()
{
    QTemporaryDir folder;
    DiskSpaceChecker checker(folder.path(), 10);
    QSignalSpy spy(&checker, &DiskSpaceChecker::availableDiskSpaceRetrieved);
    // qWait() runs the event loop, so a timer already running since construction would have its
    // chance to fire here.
    QTest::qWait(50);
    QCOMPARE(spy.size(), 0); // not started yet
    checker.start();
    QVERIFY(spy.wait(5000));
    QVERIFY(spy.at(0).at(0).toLongLong() > 0);
}

void TestManagers::nullDeviceAnswersEmpty()
{
    NullDevice device;
    QCOMPARE(device.serialNumber(), QStringLiteral("0123456789"));
    QCOMPARE(device.deviceId(), QStringLiteral("0123456789--1"));
    QCOMPARE(device.deviceSemantic(), -1);
    QVERIFY(!device.initialize());
    QVERIFY(!device.isOpen());
    QCOMPARE(device.openState(), 0);
    QVERIFY(device.channels().isEmpty());
    QVERIFY(device.parameters().isEmpty());

    // Starts as true, so that the check below passes only if the device itself clears it.
    bool ok = true;
    const ChannelData data = device.takeChannelData(1, 1, &ok);
    QVERIFY(!ok);
    QCOMPARE(data.channel, 0);
    QCOMPARE(data.time, 0.0);
    QVERIFY(data.data.isNull());
    QVERIFY(data.metadata.isEmpty());

    // Refused like an unknown id; 0 would claim the value was taken.
    QCOMPARE(device.setParameterValue(1, 5), -1);
    QVERIFY(!device.parameterValue(1).isValid());
    ChannelInfo info;
    // An arbitrary mark: a refused lookup must leave the caller's structure as it was.
    info.id = 42;
    QVERIFY(!device.channelInfo(1, info));
    QCOMPARE(info.id, 42);
    QCOMPARE(device.statusMessage(3), qMakePair(0, QString()));
    QVERIFY(device.icon().isNull());
    QVERIFY(!device.isOpenAndStartable());
    // qobject_cast asks at run time, as code that holds just a QObject pointer has to.
    QVERIFY(qobject_cast<DeviceInterface*>(&device));
}

QTEST_MAIN(TestManagers)
#include "tst_managers.moc"
