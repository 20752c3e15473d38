// The damped-AC device object with its controller in the controller's own thread, against the
// controller peer behind the LON interface peer: opening, a damped-AC test started through the
// device, and a shutdown during it that switches HV off before the connection ends and returns
// within its bound.

#include "dampexpeerlink.h"

#include "dampexwrapper.h"

#include <QThread>

using namespace DampexTest;

namespace {

// A device at the controller peer: settings for remote RNI on the loopback, the peer's port on
// the controller's LON socket once the controller made it in its thread.
bool openAtPeer(DampexWrapper& device, const PeerProcess& peer)
{
    device.setSettings({{QStringLiteral("LonModule"), 3},
                        {QStringLiteral("LonNetworkAddress"), QStringLiteral("127.0.0.1")}});
    if (!QTest::qWaitFor(
            [&] {
                return LonSocketProbe::setPortInOwnerThread(*device.controller(), peer.port()) !=
                       nullptr;
            },
            Timeout))
        return false;
    device.open();
    return QTest::qWaitFor([&] { return device.isOpen(); }, ConnectTimeout);
}

} // namespace

class TestDampexWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerDampexMetaTypes(); }
    void shutdownDuringATestSwitchesHvOffBeforeTheConnectionEnds();
};

void TestDampexWrapper::shutdownDuringATestSwitchesHvOffBeforeTheConnectionEnds()
{
    PeerProcess peer(ControllerPeerScript,
                     QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                                 {QStringLiteral("controller"),
                                  QJsonObject{{QStringLiteral("charge_ms"), 60000}}}},
                     120);
    QVERIFY(peer.start());
    DampexWrapper device;
    QSignalSpy opened(&device, &AbstractDevice::opened);
    QSignalSpy started(&device, &AbstractDevice::started);
    QVERIFY(device.initialize());
    QVERIFY(openAtPeer(device, peer));
    QCOMPARE(opened.size(), 1);
    QCOMPARE(device.openState(), 2);

    device.setParameterValue(1106, 3);
    device.setParameterValue(1101, 10000.0f);
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1101).toDouble(), 10000.0, Timeout);
    device.start();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Timeout);
    // Charging: HV is on at the source.
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(peer).contains(17), Timeout);
    QVERIFY(device.parameterValue(1117).toBool());

    QElapsedTimer clock;
    clock.start();
    QVERIFY(device.shutdown());
    QVERIFY2(clock.elapsed() < DampexWrapper::ShutdownBoundMs + 1000,
             qPrintable(QString::number(clock.elapsed())));
    QVERIFY(device.workerThread()->isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!recordsOf(peer, QStringLiteral("disconnected")).isEmpty(), Timeout);
    int hvOff = -1;
    int closed = -1;
    const QList<QJsonObject> records = peer.records();
    for (int i = 0; i < records.size(); ++i) {
        const QString kind = records.at(i).value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("pc-packet") && hvOff < 0 &&
            records.at(i).value(QStringLiteral("code")).toInt() == 16)
            hvOff = i;
        if (kind == QLatin1String("disconnected") && closed < 0)
            closed = i;
    }
    QVERIFY(hvOff >= 0);
    QVERIFY(hvOff < closed);
}

QTEST_GUILESS_MAIN(TestDampexWrapper)
#include "tst_dampexwrapper.moc"
