// The damped-AC controller object end to end against the controller peer behind the LON
// interface peer: connecting and binding, the registers and device data, the alive packets, a
// damped-AC test shot by shot with its discharge, safety reports, refusals, the log download, an
// alive time-out, a lost link and a reconnect.

#include "dampexpeerlink.h"

#include "branteldampexcontext.h"

#include "common/hvsource/hveventdata.h"

#include <QDir>
#include <QTemporaryDir>

using namespace DampexTest;

namespace {

QJsonObject firstPcPacket(const PeerProcess& peer, int code)
{
    for (const QJsonObject& record : recordsOf(peer, QStringLiteral("pc-packet"))) {
        if (record.value(QStringLiteral("code")).toInt() == code)
            return record;
    }
    return {};
}

QList<QJsonObject> pcPackets(const PeerProcess& peer, int code)
{
    QList<QJsonObject> result;
    for (const QJsonObject& record : recordsOf(peer, QStringLiteral("pc-packet"))) {
        if (record.value(QStringLiteral("code")).toInt() == code)
            result.append(record);
    }
    return result;
}

// The remaining-shots values as the store reported them, one per change.
class ShotCount : public QObject
{
public:
    explicit ShotCount(ParameterHandler& parameters)
    {
        connect(&parameters, &AbstractParameterContainer::parameterUpdated, this,
                [this, &parameters](const QList<int>& ids) {
                    if (ids.contains(1107)) {
                        const int value = parameters.value(1107).toInt();
                        if (values.isEmpty() || values.last() != value)
                            values.append(value);
                    }
                });
    }
    QList<int> values;
};

} // namespace

class TestDampexController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsBindsAndReadsTheRegisters();
    void aliveTimeoutDuringATestDischarges();
    void aDampedAcTestFiresShotByShot();
    void safetyCircuitDuringATest();
    void refusedModeConfigurationEndsTheStart();
    void logDownloadIntoAFile();
    void lostLinkDuringATestEndsClosedAndReopens();
    void reopenWhileALostLinkUnwindsConnects_data();
    void reopenWhileALostLinkUnwindsConnects();
    void dischargeIsTakenAsConfirmedOnlyWhenConfirmed();
    void failedLonStartupIsNamed();
    void shutdownDuringATestSwitchesHvOffFirst();
};

void TestDampexController::initTestCase()
{
    registerDampexMetaTypes();
}

void TestDampexController::connectsBindsAndReadsTheRegisters()
{
    PeerLink link;
    QVERIFY(link.open());
    const PeerProcess& peer = link.peer;
    QVERIFY2(layoutErrors(peer).isEmpty(), qPrintable(layoutErrors(peer).join(QLatin1Char('\n'))));

    // The connect request: a state request of group 0x12 in SYSST_UNCONNECTED, the first packet.
    const QJsonObject connect = firstPcPacket(peer, 12);
    QCOMPARE(connect.value(QStringLiteral("type")).toInt(), 2);
    QCOMPARE(connect.value(QStringLiteral("ctrl_state")).toInt(), 3);
    QCOMPARE(connect.value(QStringLiteral("flags")).toInt(), 17);
    QCOMPARE(connect.value(QStringLiteral("class")).toInt(), 2);
    QCOMPARE(connect.value(QStringLiteral("seq")).toInt(), 1);
    const quint32 seconds =
        connect.value(QStringLiteral("data")).toString().left(8).toUInt(nullptr, 16);
    QVERIFY(qAbs(qint64(seconds) - QDateTime::currentSecsSinceEpoch()) < 120);
    // The system configuration with the variant of the alive packets (3).
    const QJsonObject system = firstPcPacket(peer, 13);
    QCOMPARE(system.value(QStringLiteral("ctrl_state")).toInt(), 4);
    QVERIFY(system.value(QStringLiteral("data")).toString().startsWith(QLatin1String("03")));
    // One register read per return to SYSST_MODECONFIG, in order.
    QStringList registers;
    for (const QJsonObject& read : pcPackets(peer, 8)) {
        QCOMPARE(read.value(QStringLiteral("ctrl_state")).toInt(), 6);
        registers << read.value(QStringLiteral("data")).toString().left(4);
    }
    QCOMPARE(registers, (QStringList{"2000", "2001", "0090", "2010", "0050", "0051"}));
    QCOMPARE(link.reports->flow.mid(0, 1), QList<InfoProcessFlow>{InfoConnecting});
    QCOMPARE(link.reports->count(InfoConnected), 1);
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("DeviceReady::Idle"));

    // The device data of the peer's registers.
    const ParameterHandler& p = link.parameters;
    QCOMPARE(p.value(1109).toString(), QStringLiteral("AB12345678"));
    QCOMPARE(p.value(1113).toDouble(), 1e-9);
    QCOMPARE(p.value(1114).toDouble(), 0.5);
    QCOMPARE(p.value(1115).toDouble(), 10.0);
    QCOMPARE(p.value(1100).value<OpModeList>(),
             (OpModeList{OperationModeNoise, OperationModeDacNeg, OperationModeDacNegTest}));
    QCOMPARE(p.value(1103).toDouble(), 5000.0);
    QCOMPARE(p.value(1102).toDouble(), 30000.0);
    QCOMPARE(p.value(1012).toInt(), 1);
    // What every alive packet tells, and every alive packet answered.
    QCOMPARE(p.value(1124).toString(), QStringLiteral("2.7 build 11"));
    QCOMPARE(p.value(1126).toUInt(), 3u);
    QTRY_VERIFY_WITH_TIMEOUT(recordsOf(peer, QStringLiteral("alive-reply")).size() >= 2, Timeout);

    // Closed on request: the disconnect goes out while the controller reports its state, and
    // the link ends.
    link.controller->onClose();
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoDisconnected) == 1, Timeout);
    QVERIFY(pcCodes(peer).contains(14));
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("NwConnection::NotConnected"));
    QVERIFY(layoutErrors(peer).isEmpty());
}

void TestDampexController::aliveTimeoutDuringATestDischarges()
{
    PeerLink link({{QStringLiteral("hv_on_ms"), QJsonValue()}});
    link.parameters.update(1120, 1500, 0);
    QVERIFY(link.open());
    link.parameters.update(1106, 3, 0);
    link.parameters.setValue(1101, 10000.0f);
    link.controller->onStart();
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoHvRequested) == 1, Timeout);
    QVERIFY(link.peer.control(QStringLiteral("ctl hv-on")));
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("HvEnabled::DacMeasurement"), Timeout);
    QVERIFY(link.peer.control(QStringLiteral("ctl alive off")));
    // Silent for the alive time-out: HV off, the operator asked to confirm the discharge.
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(link.peer).contains(16), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoRequestDischarge) >= 1, Timeout);
    QCOMPARE(link.controller->stopReason(), 3);
    // The controller discharged by itself: the test ends with the time-out's reason and the
    // connection with it.
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoStopped) == 1, Timeout);
    QCOMPARE(link.reports->lastData(InfoStopped).value(QStringLiteral("reason")).toInt(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoConnectionLost) == 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoDisconnected) == 1, Timeout);
}

void TestDampexController::aDampedAcTestFiresShotByShot()
{
    PeerLink link;
    QVERIFY(link.open());
    ShotCount shots(link.parameters);
    QSignalSpy samples(link.controller.get(), &BrantelDampex::channelData);
    link.parameters.update(1106, 3, 0);
    link.parameters.setValue(1101, 10000.0f);
    QCOMPARE(link.parameters.value(1101).toDouble(), 10000.0);
    link.controller->onStart();

    // Mode configuration with the controller's mode number of DAC negative, the measurement's
    // count of periods and voltage code, then the controller is ready for HV on.
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoHvRequested) == 1, Timeout);
    QVERIFY(firstPcPacket(link.peer, 15).value(QStringLiteral("data")).toString().startsWith("01"));
    QVERIFY(firstPcPacket(link.peer, 21)
                .value(QStringLiteral("data"))
                .toString()
                .startsWith(QLatin1String("0000030280")));
    QCOMPARE(link.reports->noticeLevel(QStringLiteral("Ready for switching HV On.")),
             int(StatusInformation));
    QCOMPARE(link.reports->count(InfoStarted), 1);

    // HV switched on at the source: the charge to 10 kV (code 0x0280).
    QTRY_VERIFY_WITH_TIMEOUT(link.parameters.value(1117).toBool(), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!pcPackets(link.peer, 17).isEmpty(), Timeout);
    QVERIFY(
        firstPcPacket(link.peer, 17).value(QStringLiteral("data")).toString().startsWith("0280"));
    QCOMPARE(link.parameters.value(1116).toDouble(), 10000.0);

    // Three shots, then HV off and the discharge request.
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(link.peer).contains(16), 4 * Timeout);
    QCOMPARE(pcPackets(link.peer, 18).size(), 3);
    for (const QJsonObject& dac : pcPackets(link.peer, 18))
        QCOMPARE(dac.value(QStringLiteral("ctrl_state")).toInt(), 14);
    QCOMPARE(shots.values, (QList<int>{3, 2, 1, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoRequestDischarge) == 1, Timeout);
    // Each charge after a shot waits the shot pause from the controller's return.
    const QList<QJsonObject> returns = recordsOf(link.peer, QStringLiteral("shot-return"));
    const QList<QJsonObject> charges = pcPackets(link.peer, 17);
    QCOMPARE(charges.size(), 3);
    for (int i = 1; i < charges.size(); ++i) {
        const double gap = charges.at(i).value(QStringLiteral("t")).toDouble() -
                           returns.at(i - 1).value(QStringLiteral("t")).toDouble();
        QVERIFY2(gap >= BrantelDampex::ShotPauseMs / 1000.0 - 0.02,
                 qPrintable(QStringLiteral("shot %1 after %2 s").arg(i + 1).arg(gap)));
    }
    // Charge progress: measured voltage and current as parameters and samples.
    QVERIFY(link.parameters.value(1111).toDouble() > 0.0);
    QVERIFY(link.parameters.value(1112).toDouble() > 0.0);
    bool voltage = false;
    bool current = false;
    for (const QList<QVariant>& sample : samples) {
        voltage = voltage || sample.at(0).toInt() == 1000;
        current = current || sample.at(0).toInt() == 1001;
    }
    QVERIFY(voltage && current);

    // The test counts as ended only once the source is discharged, 100 ms after.
    QVERIFY(link.reports->count(InfoStopped) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoStopped) == 1, Timeout);
    QCOMPARE(link.reports->lastData(InfoStopped).value(QStringLiteral("reason")).toInt(), 0);
    QVERIFY(!link.parameters.value(1117).toBool());
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("DeviceReady::Idle"));
    QVERIFY2(layoutErrors(link.peer).isEmpty(),
             qPrintable(layoutErrors(link.peer).join(QLatin1Char('\n'))));
}

void TestDampexController::safetyCircuitDuringATest()
{
    PeerLink link({{QStringLiteral("charge_ms"), 60000}});
    QVERIFY(link.open());
    link.parameters.setValue(1101, 10000.0f);
    link.controller->onStart();
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("HvEnabled::DacMeasurement"), Timeout);
    QVERIFY(link.peer.control(QStringLiteral("ctl safety 4 0")));
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(link.peer).contains(16), Timeout);
    QCOMPARE(link.reports->noticeLevel(QStringLiteral("Safety circuit interrupted via interlock.")),
             int(StatusWarning));
    QCOMPARE(link.parameters.value(1123).value<SafetyCircuitEventData>().state(), 4);
    QCOMPARE(link.reports->count(InfoNotStartable), 1);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoStopped) == 1, Timeout);
    QCOMPARE(link.reports->lastData(InfoStopped).value(QStringLiteral("reason")).toInt(), 5);

    // A code the controller does not name keeps the device unstartable.
    QVERIFY(link.peer.control(QStringLiteral("ctl safety 9 0")));
    QTRY_VERIFY_WITH_TIMEOUT(
        link.parameters.value(1123).value<SafetyCircuitEventData>().state() == 1, Timeout);
    QCOMPARE(link.reports->count(InfoStartable), 0);
    QVERIFY(link.reports->hasNotice(QStringLiteral("Unknown safety message 9")));
    QVERIFY(link.peer.control(QStringLiteral("ctl safety 7 0")));
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoStartable) == 1, Timeout);
}

void TestDampexController::refusedModeConfigurationEndsTheStart()
{
    PeerLink link({{QStringLiteral("refuse"), QJsonArray{15}}});
    QVERIFY(link.open());
    link.controller->onStart();
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoStopped) == 1, Timeout);
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("DeviceReady::Idle"));
    QCOMPARE(link.reports->count(InfoHvRequested), 0);
}

void TestDampexController::logDownloadIntoAFile()
{
    PeerLink link({{QStringLiteral("log_records"), 100}});
    QVERIFY(link.open());
    QTemporaryDir dir;
    QSignalSpy status(link.controller.get(), qOverload<int, double>(&BrantelDampex::readLogStatus));
    link.controller->onReadLogs(dir.path());
    QCOMPARE(status.first().at(0).toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->hasNotice(QStringLiteral("Log data written to")),
                             Timeout);
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("log_*.bin")});
    QCOMPARE(files.size(), 1);
    QFile file(dir.filePath(files.first()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.size(), 65536);
    // The peer's records: byte k of record i is (i * 24 + k) & 0xFF.
    QByteArray expected;
    for (int i = 0; i < 2400; ++i)
        expected.append(char(i & 0xFF));
    QCOMPARE(content.left(2400), expected);
    QCOMPARE(content.mid(2400), QByteArray(65536 - 2400, '\0'));
    QTRY_COMPARE_WITH_TIMEOUT(status.last().at(0).toInt(), 3, Timeout);

    // Out of order: aborted, the operator told to retry.
    PeerLink broken(
        {{QStringLiteral("log_records"), 20}, {QStringLiteral("log_out_of_order_at"), 5}});
    QVERIFY(broken.open());
    QSignalSpy failed(broken.controller.get(),
                      qOverload<int, double>(&BrantelDampex::readLogStatus));
    broken.controller->onReadLogs(dir.path());
    QTRY_VERIFY_WITH_TIMEOUT(
        broken.reports->hasNotice(QStringLiteral("Failure reading log, please retry.")), Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(broken.peer).contains(23), Timeout);
    bool four = false;
    for (const QList<QVariant>& call : failed)
        four = four || call.at(0).toInt() == 4;
    QVERIFY(four);
}

void TestDampexController::lostLinkDuringATestEndsClosedAndReopens()
{
    PeerLink link({{QStringLiteral("charge_ms"), 60000}});
    QVERIFY(link.open());
    link.parameters.setValue(1101, 10000.0f);
    link.controller->onStart();
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("HvEnabled::DacMeasurement"), Timeout);
    QVERIFY(link.peer.control(QStringLiteral("close")));
    // The failure named, the operator asked to confirm the discharge, the test ended with the
    // lost controller's reason, and the device closed without an operator action.
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoDisconnected) == 1, Timeout);
    QVERIFY(link.reports->hasNotice(QStringLiteral("Connection failure (")));
    QCOMPARE(link.reports->noticeLevel(QStringLiteral("Connection failure (")), int(StatusWarning));
    QVERIFY(link.reports->count(InfoRequestDischarge) >= 1);
    QTRY_COMPARE_WITH_TIMEOUT(link.reports->count(InfoStopped), 1, Timeout);
    QCOMPARE(link.reports->lastData(InfoStopped).value(QStringLiteral("reason")).toInt(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("NwConnection::NotConnected"), Timeout);

    // A new open connects again.
    const int connected = link.reports->count(InfoConnected);
    link.controller->onOpen();
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoConnected) == connected + 1, ConnectTimeout);
}

void TestDampexController::reopenWhileALostLinkUnwindsConnects_data()
{
    // The report of the lost link on which the device asks to open again: the request comes
    // from another thread and lands in the controller's queue among the steps the lost link
    // left there for itself.
    QTest::addColumn<int>("reopenOn");
    QTest::newRow("closing reported") << int(InfoDisconnecting);
    QTest::newRow("closed reported") << int(InfoDisconnected);
}

void TestDampexController::reopenWhileALostLinkUnwindsConnects()
{
    QFETCH(int, reopenOn);
    PeerLink link({{QStringLiteral("charge_ms"), 60000}});
    QVERIFY(link.open());
    link.parameters.setValue(1101, 10000.0f);
    link.controller->onStart();
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("HvEnabled::DacMeasurement"), Timeout);
    const int connected = link.reports->count(InfoConnected);
    BrantelDampex* controller = link.controller.get();
    bool asked = false;
    connect(controller,
            qOverload<InfoProcessFlow, const QVariantHash&>(&BrantelDampex::signalProcessFlow),
            this, [&](InfoProcessFlow info, const QVariantHash&) {
                if (asked || int(info) != reopenOn)
                    return;
                asked = true;
                QMetaObject::invokeMethod(controller, &BrantelDampex::onOpen, Qt::QueuedConnection);
            });
    QVERIFY(link.peer.control(QStringLiteral("close")));
    QTRY_VERIFY_WITH_TIMEOUT(asked, Timeout);

    // The new link is neither ended by what the lost one left behind nor given up as lost.
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoConnected) == connected + 1, ConnectTimeout);
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("DeviceReady::Idle"));
    const int alive = recordsOf(link.peer, QStringLiteral("alive-reply")).size();
    QTRY_VERIFY_WITH_TIMEOUT(
        recordsOf(link.peer, QStringLiteral("alive-reply")).size() >= alive + 2, Timeout);
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("DeviceReady::Idle"));
    QCOMPARE(link.reports->count(InfoDisconnected), 1);
}

void TestDampexController::dischargeIsTakenAsConfirmedOnlyWhenConfirmed()
{
    // The controller waits in its discharge for the PC's report of a confirmed discharge.
    PeerLink link(
        {{QStringLiteral("charge_ms"), 60000}, {QStringLiteral("discharge_ms"), QJsonValue()}});
    QVERIFY(link.open());
    link.parameters.setValue(1101, 10000.0f);
    link.controller->onStart();
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("HvEnabled::DacMeasurement"), Timeout);
    link.controller->onStop(true);
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoRequestDischarge) == 1, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->controllerState(), 17, Timeout);

    // Closed without Confirm: nothing goes to the controller and the operator is asked again.
    link.controller->onDischargedByUser(false);
    QCOMPARE(link.reports->count(InfoRequestDischarge), 2);
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("HvEnabled::Discharging"));
    QVERIFY(link.parameters.value(1117).toBool());
    QVERIFY(!pcCodes(link.peer).contains(19));
    QVERIFY(!pcCodes(link.peer).contains(20));
    QCOMPARE(link.reports->count(InfoStopped), 0);

    link.controller->onDischargedByUser(true);
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(link.peer).contains(19), Timeout);
    QCOMPARE(firstPcPacket(link.peer, 19).value(QStringLiteral("ctrl_state")).toInt(), 17);
    QCOMPARE(link.controller->currentStateName(), QStringLiteral("DeviceReady::Idle"));
    QTRY_VERIFY_WITH_TIMEOUT(link.reports->count(InfoStopped) == 1, Timeout);
    QVERIFY(!link.parameters.value(1117).toBool());
}

void TestDampexController::failedLonStartupIsNamed()
{
    // An interface without the controller behind it: the start-up finds no valid network.
    PeerProcess peer(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/lon/lon_interface_peer.py"),
        QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                    {QStringLiteral("interface"), QJsonObject{{QStringLiteral("state"), 4},
                                                              {QStringLiteral("subnet"), 8},
                                                              {QStringLiteral("node"), 18}}}},
        60);
    QVERIFY(peer.start());
    ParameterHandler parameters(nullptr, QStringLiteral("[Dampex.data]:"));
    addParameters(parameters);
    parameters.update(1121, 3, 0);
    BrantelDampex controller(&parameters);
    controller.onInitialize();
    Reports reports(&controller);
    auto* socket = controller.findChild<LonSocket*>();
    QVERIFY(socket);
    LonSocketProbe::setPort(*socket, peer.port());
    controller.onOpen();
    QTRY_VERIFY_WITH_TIMEOUT(reports.count(InfoDisconnected) == 1, ConnectTimeout);
    QVERIFY(reports.hasNotice(QStringLiteral("Connection failure (The LON start-up failed: ")));
    QCOMPARE(reports.noticeLevel(QStringLiteral("Connection failure (")), int(StatusWarning));
    QCOMPARE(reports.count(InfoConnected), 0);
    QCOMPARE(controller.currentStateName(), QStringLiteral("NwConnection::NotConnected"));
}

void TestDampexController::shutdownDuringATestSwitchesHvOffFirst()
{
    PeerLink link({{QStringLiteral("charge_ms"), 60000}});
    QVERIFY(link.open());
    link.parameters.setValue(1101, 10000.0f);
    link.controller->onStart();
    QTRY_COMPARE_WITH_TIMEOUT(link.controller->currentStateName(),
                              QStringLiteral("HvEnabled::DacMeasurement"), Timeout);
    // Shut down and gone at once, as the device does before its thread ends.
    link.controller->onShutdown();
    link.controller.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!recordsOf(link.peer, QStringLiteral("disconnected")).isEmpty(),
                             Timeout);
    int hvOff = -1;
    int closed = -1;
    const QList<QJsonObject> records = link.peer.records();
    for (int i = 0; i < records.size(); ++i) {
        const QJsonObject& record = records.at(i);
        const QString kind = record.value(QStringLiteral("kind")).toString();
        if (kind == QLatin1String("pc-packet") &&
            record.value(QStringLiteral("code")).toInt() == 16 && hvOff < 0)
            hvOff = i;
        if (kind == QLatin1String("disconnected") && closed < 0)
            closed = i;
    }
    QVERIFY(hvOff >= 0);
    QVERIFY(hvOff < closed);
}

QTEST_GUILESS_MAIN(TestDampexController)
#include "tst_dampexcontroller.moc"
