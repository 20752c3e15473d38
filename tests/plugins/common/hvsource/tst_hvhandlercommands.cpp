// The commands of the protocol handler: a test is prepared within the limits of its mode, the
// target voltage set and the source discharged only while connected; the inspection requests
// of a debug page; what new device parameters show. Against the generic HV source peer.

#include "hvhandlerharness.h"
#include "logcapture.h"
#include "peerhvdeviceadapter.h"

#include "core/corecontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

namespace {

using Handler = AbstractHvDeviceProtocolHandler;

// The arguments are the operation mode, the mode name and the HV source type. Vlf and VlfWithstand
// share name and source type and differ only in the operation mode, yet the peer gives them
// different limits: 40000 V for Vlf, 30000 V for the withstand mode.
const OperationModeInfo Vlf(OperationModeSinus, QStringLiteral("VLF"), 1);
const OperationModeInfo VlfWithstand(OperationModeSinusTest, QStringLiteral("VLF"), 1);

// Compact JSON holds no line breaks, so the whole object fits into one control command. The peer
// passes it on to the handler, which lets a test present records the peer would not send by
// itself.
QString sendLine(const QJsonObject& line)
{
    return QStringLiteral("send ") +
           QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
}

// Lets a data row write a request as a braced list. A key given twice keeps its last value,
// because insert replaces the earlier one.
QVariantHash hash(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantHash result;
    for (const auto& entry : entries)
        result.insert(entry.first, entry.second);
    return result;
}

} // namespace

// Each test function builds a harness of its own, so handler, peer and recorded calls start empty
// and the expected counts hold for that function or data row alone.
class TestHvHandlerCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test function. Queued calls and signals that carry custom
    // types need those types registered first, or Qt cannot copy the arguments for delivery.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void commandsOnlyWhileConnected();
    // Qt Test pairs a slot with its _data slot by name, calls the _data slot once and then runs
    // the test once for each row. Renaming one without the other breaks the pair.
    void prepareWithinTheModesLimits_data();
    void prepareWithinTheModesLimits();
    void prepareForgetsTheSafetyCircuit();
    void targetVoltageAndDischarge();
    void inspectPrepare_data();
    void inspectPrepare();
    void newDeviceParametersAreShown();
};

// Not connected (never opened, or closing): commands are logged and dropped; no request reaches
// the source.
void TestHvHandlerCommands::commandsOnlyWhileConnected()
{
    // Declared before the harness and therefore destroyed after it, so the capture covers the
    // handler's whole life.
    LogCapture log;
    HvHandlerHarness harness;
    QVERIFY(harness.start());
    // Issues six commands: prepareMode, prepare, setTargetVoltage, discharge and two inspections,
    // which is the 6 expected in the log. A failing QVERIFY in here leaves only the lambda, not
    // the test function.
    const auto issueAll = [&] {
        QVERIFY(harness.invoke("prepareMode", Q_ARG(OperationModeInfo, Vlf)));
        QVERIFY(harness.invoke(
            "prepare", Q_ARG(PrepareCmdData, PrepareCmdData(Vlf, 9000.0, 0.0, TestDuration()))));
        QVERIFY(harness.invoke("setTargetVoltage",
                               Q_ARG(SetTargetVoltageCmdData, SetTargetVoltageCmdData(9000.0))));
        QVERIFY(harness.invoke("discharge"));
        QVERIFY(harness.invoke("inspectRequest", Q_ARG(InspectRequest, InspectRequestDischarge),
                               Q_ARG(QVariantHash, QVariantHash())));
        QVERIFY(
            harness.invoke("inspectRequest", Q_ARG(InspectRequest, InspectRequestSetTargetVoltage),
                           Q_ARG(QVariantHash, hash({{QStringLiteral("targetVoltage"), 9000.0}}))));
    };
    issueAll();
    // The inspection hook runs even when the request itself is dropped. The two inspections are
    // issued last, so the second hook call shows that the four commands before them have been
    // handled too.
    QVERIFY(harness.waitForCall(QStringLiteral("onInspectRequestIntern"), 2));
    QCOMPARE(log.count(QStringLiteral("invalid connection state ConnectionStateDisconnected")), 6);
    // Commands do not create the adapter on demand; without an open there is none.
    QVERIFY(harness.handler()->calls(QStringLiteral("createAdapter")).isEmpty());

    // While disconnecting after the operator's close, the same.
    QVERIFY(harness.openAndWait());
    QVERIFY(harness.invoke("close"));
    // The stopTest comes from the close itself and shows that the handler is now disconnecting.
    // The idle source reports no discharge, so the handler stays in that state until its close
    // timer ends, which leaves time for the second round.
    QVERIFY(QTest::qWaitFor([&] { return !harness.requests("stopTest").isEmpty(); }, 10000));
    issueAll();
    // Hook calls add up over the test: two from the first round and two from this one. The log
    // count that follows names another state, so it is 6 again and not 12.
    QVERIFY(harness.waitForCall(QStringLiteral("onInspectRequestIntern"), 4));
    QCOMPARE(log.count(QStringLiteral("invalid connection state ConnectionStateDisconnecting")), 6);
    QVERIFY(harness.waitForCount(QStringLiteral("closed"), 1, 10000));
    QVERIFY(harness.handler()->calls(QStringLiteral("prepareIntern")).isEmpty());
    QVERIFY(harness.handler()->calls(QStringLiteral("setTargetVoltageIntern")).isEmpty());
    const QStringList ops = harness.operations();
    QVERIFY(!ops.contains(QStringLiteral("setupTest")));
    QVERIFY(!ops.contains(QStringLiteral("prepareMode")));
    QVERIFY(!ops.contains(QStringLiteral("modifyVoltage")));
    // The one stopTest is the close's own. A discharge command or discharge inspection that
    // slipped through while disconnecting would make it two or more.
    QCOMPARE(ops.count(QStringLiteral("stopTest")), 1);
}

// The peer's VLF mode allows 1000 to 40000 V and 1 to 120 minutes. A requested range lowers
// the maximum, never raises it; a mode the source did not report has no room at all.
void TestHvHandlerCommands::prepareWithinTheModesLimits_data()
{
    // Mode, voltage and range go into the command, limits is the text expected in the recorded
    // hook call, and the last two columns are what the peer receives. For "lower range", 25000 V
    // with range 20000 gives the limits [1000,20000], so 20000 V is sent.
    QTest::addColumn<OperationModeInfo>("mode");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<double>("range");
    QTest::addColumn<QString>("limits");
    QTest::addColumn<double>("sentMaximum");
    QTest::addColumn<double>("sentVoltage");
    QTest::newRow("mode's own limit")
        << Vlf << 12000.0 << 0.0 << "[1000,40000]" << 40000.0 << 12000.0;
    // So small a range counts as none given, like 0. Taken literally it would pull the maximum
    // down to almost nothing instead of leaving 40000.
    QTest::newRow("range below 1e-12")
        << Vlf << 12000.0 << 1e-13 << "[1000,40000]" << 40000.0 << 12000.0;
    QTest::newRow("lower range") << Vlf << 25000.0 << 20000.0 << "[1000,20000]" << 20000.0
                                 << 20000.0;
    // Only the size of the range matters: -20000 limits the test just as 20000 does.
    QTest::newRow("negative range")
        << Vlf << 25000.0 << -20000.0 << "[1000,20000]" << 20000.0 << 20000.0;
    QTest::newRow("range above the mode's")
        << Vlf << 45000.0 << 50000.0 << "[1000,40000]" << 40000.0 << 40000.0;
    QTest::newRow("unreported mode")
        << OperationModeInfo(OperationModeSinusAc, QStringLiteral("AC"), 4) << 12000.0 << 0.0
        << "[0,0]" << 0.0 << 0.0;
    // The range can only lower the maximum, so 20000 against a maximum of 0 leaves 0, and the
    // 12000 V asked for becomes 0.
    QTest::newRow("unreported mode, with a range")
        << OperationModeInfo(OperationModeSinusAc, QStringLiteral("AC"), 4) << 12000.0 << 20000.0
        << "[0,0]" << 0.0 << 0.0;
    QTest::newRow("invalid mode") << OperationModeInfo() << 12000.0 << 0.0 << "[0,0]" << 0.0 << 0.0;
}

void TestHvHandlerCommands::prepareWithinTheModesLimits()
{
    QFETCH(OperationModeInfo, mode);
    QFETCH(double, voltage);
    QFETCH(double, range);
    QFETCH(QString, limits);
    QFETCH(double, sentMaximum);
    QFETCH(double, sentVoltage);
    HvHandlerHarness harness(QJsonObject{{"jump", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    // QTime(0, 30) is 30 minutes, which must arrive at the peer as 30 * 60 = 1800 seconds.
    const TestDuration duration(QTime(0, 30));
    QVERIFY(harness.invoke("prepare",
                           Q_ARG(PrepareCmdData, PrepareCmdData(mode, voltage, range, duration))));
    QVERIFY(harness.waitForCall(QStringLiteral("prepareIntern")));
    // Calls are recorded as text, so the arguments are compared in their printed form. The row
    // "lower range" must show 25000 and 20000 as commanded next to [1000,20000]; the voltage is
    // reduced only later, on its way to the source.
    const QString call = harness.handler()->calls(QStringLiteral("prepareIntern")).first();
    // The command reaches the derived handler unchanged, with the limits in force.
    QVERIFY2(call.contains(QStringLiteral(", %1, %2, ").arg(voltage).arg(range)), qPrintable(call));
    QVERIFY2(call.contains(limits), qPrintable(call));
    QVERIFY(QTest::qWaitFor([&] { return !harness.requests("setupTest").isEmpty(); }, 10000));
    const QJsonObject setup = harness.requests("setupTest").first();
    QCOMPARE(setup.value("maximalVoltage").toDouble(), sentMaximum);
    QCOMPARE(setup.value("voltage").toDouble(), sentVoltage);
    // The mode is rebuilt from the JSON and compared as text, so operation mode, name and source
    // type must all survive the trip, for the invalid mode as well.
    QCOMPARE(PeerHvDeviceAdapter::modeFromObject(setup.value("mode").toObject()).toString(),
             mode.toString());
    QCOMPARE(setup.value("duration").toObject().value("seconds").toInt(), 1800);
    // Nothing above the maximum reached the source.
    QVERIFY2(harness.refusals().isEmpty(), qPrintable(harness.refusals().join("; ")));
}

// A prepared test forgets the last safety-circuit report, so the next one counts as new, even
// when the source refuses the test (its error ends the attempt as an unplanned stop).
void TestHvHandlerCommands::prepareForgetsTheSafetyCircuit()
{
    HvHandlerHarness harness(QJsonObject{{"jump", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QVERIFY(harness.control(QStringLiteral("safety 1 Interlock open")));
    // A repeat of the same report must raise no second event. A missing event cannot be waited
    // for, hence the barrier before the count.
    QVERIFY(harness.control(QStringLiteral("safety 1 Interlock open")));
    QVERIFY(harness.barrier());
    QCOMPARE(harness.recorder().count(QStringLiteral("safetyCircuitEvent")), 1);
    // The source is busy (intermediate): it refuses the set-up.
    QVERIFY(harness.control(QStringLiteral("state 12")));
    // 9000 V lies well within the mode's limits, so the refusal comes from the state of the source
    // and not from the voltage.
    QVERIFY(harness.invoke(
        "prepare", Q_ARG(PrepareCmdData, PrepareCmdData(Vlf, 9000.0, 0.0, TestDuration()))));
    QVERIFY(harness.waitForCall(QStringLiteral("prepareIntern")));
    // The third report may go out only after the failed attempt has ended; otherwise it could
    // overtake the prepare and be taken for a repeat.
    QVERIFY(harness.waitForCount(QStringLiteral("unplannedStop"), 1));
    QVERIFY(harness.control(QStringLiteral("safety 1 Interlock open")));
    QVERIFY(harness.barrier());
    // One event from before the prepare and one after it. The report has the same text each time,
    // so a handler that still remembered it would leave the count at 1.
    QCOMPARE(harness.recorder().count(QStringLiteral("safetyCircuitEvent")), 2);
}

// The base hands every target voltage on unchanged (the derived handler clamps it); discharges
// reach the source as stopTest.
void TestHvHandlerCommands::targetVoltageAndDischarge()
{
    HvHandlerHarness harness(QJsonObject{{"jump", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    // The range of 20000 sets the limits [1000,20000], on which the voltages expected further down
    // depend.
    QVERIFY(harness.invoke(
        "prepare", Q_ARG(PrepareCmdData, PrepareCmdData(Vlf, 9000.0, 20000.0, TestDuration()))));
    QVERIFY(harness.waitForCall(QStringLiteral("onHvEventIntern(6)")));
    QVERIFY(harness.invoke("setTargetVoltage",
                           Q_ARG(SetTargetVoltageCmdData, SetTargetVoltageCmdData(50000.0))));
    QVERIFY(harness.invoke("inspectRequest", Q_ARG(InspectRequest, InspectRequestSetTargetVoltage),
                           Q_ARG(QVariantHash, hash({{QStringLiteral("targetVoltage"), 7000.0}}))));
    // A hash without targetVoltage reads as 0 and is passed on as 0, not ignored. It reaches the
    // source as 1000, the lower limit.
    QVERIFY(harness.invoke("inspectRequest", Q_ARG(InspectRequest, InspectRequestSetTargetVoltage),
                           Q_ARG(QVariantHash, QVariantHash())));
    QVERIFY(harness.waitForCall(QStringLiteral("setTargetVoltageIntern"), 3));
    QCOMPARE(harness.handler()->calls(QStringLiteral("setTargetVoltageIntern")),
             (QStringList{"setTargetVoltageIntern(50000)", "setTargetVoltageIntern(7000)",
                          "setTargetVoltageIntern(0)"}));
    QVERIFY(QTest::qWaitFor([&] { return harness.requests("modifyVoltage").size() == 3; }, 10000));
    QList<double> sent;
    for (const QJsonObject& request : harness.requests("modifyVoltage"))
        sent << request.value("voltage").toDouble();
    // The test handler keeps them within the prepared test's limits.
    QCOMPARE(sent, (QList<double>{20000.0, 7000.0, 1000.0}));
    QCOMPARE(harness.requests("modifyVoltage").first().value("third").toDouble(), 0.0);

    QVERIFY(harness.invoke("discharge"));
    QVERIFY(QTest::qWaitFor([&] { return harness.requests("stopTest").size() == 1; }, 10000));
    QVERIFY(harness.waitForCall(QStringLiteral("onHvEventIntern(10)")));
    // The inspection takes the same way as the discharge command and adds a second stopTest.
    // Waiting for exactly one stopTest before it keeps the two requests apart.
    QVERIFY(harness.invoke("inspectRequest", Q_ARG(InspectRequest, InspectRequestDischarge),
                           Q_ARG(QVariantHash, QVariantHash())));
    QVERIFY(QTest::qWaitFor([&] { return harness.requests("stopTest").size() == 2; }, 10000));
    QVERIFY(harness.refusals().isEmpty());
}

// Inspect request 0 builds a prepare command from the debug page's hash.
void TestHvHandlerCommands::inspectPrepare_data()
{
    QTest::addColumn<QVariantHash>("request");
    QTest::addColumn<bool>("prepared");
    QTest::addColumn<QJsonObject>("duration");
    QTest::addColumn<double>("sentMaximum");
    // The mode must travel in the hash as an OperationModeInfo value. The withstand mode is used
    // here, so an unrestricted request shows a maximum of 30000.
    const QVariant mode = QVariant::fromValue(VlfWithstand);
    // The time is in minutes: 90 * 60 = 5400 seconds. In these rows duration type 1 goes with a
    // time, 2 with a shot count and 0 with neither.
    QTest::newRow("90 minutes") << hash({{"mode", mode}, {"targetVoltage", 12000.0}, {"time", 90}})
                                << true
                                << QJsonObject{{"type", 1}, {"seconds", 5400}, {"shotCount", 0}}
                                << 30000.0;
    // The 30 minutes are dropped altogether, not sent along: seconds is 0 beside the 5 shots.
    QTest::newRow("shots win over a time")
        << hash({{"mode", mode}, {"targetVoltage", 12000.0}, {"time", 30}, {"shotcount", 5}})
        << true << QJsonObject{{"type", 2}, {"seconds", 0}, {"shotCount", 5}} << 30000.0;
    QTest::newRow("no length") << hash({{"mode", mode}, {"targetVoltage", 12000.0}}) << true
                               << QJsonObject{{"type", 0}, {"seconds", 0}, {"shotCount", 0}}
                               << 30000.0;
    QTest::newRow("raw range lowers")
        << hash({{"mode", mode}, {"targetVoltage", 12000.0}, {"voltageRange", 15000.0}}) << true
        << QJsonObject{{"type", 0}, {"seconds", 0}, {"shotCount", 0}} << 15000.0;
    QTest::newRow("raw range never raises")
        << hash({{"mode", mode}, {"targetVoltage", 12000.0}, {"voltageRange", 90000.0}}) << true
        << QJsonObject{{"type", 0}, {"seconds", 0}, {"shotCount", 0}} << 30000.0;
    // A plain number does not convert to a mode, even though 7 is the withstand mode's number. The
    // prepare still goes out, but with an invalid mode and so with a maximum of 0.
    QTest::newRow("mode as a number is no mode")
        << hash({{"mode", 7}, {"targetVoltage", 12000.0}}) << true
        << QJsonObject{{"type", 0}, {"seconds", 0}, {"shotCount", 0}} << 0.0;
    // A time that a day's clock cannot hold is refused rather than run as another one.
    QTest::newRow("a day") << hash({{"mode", mode}, {"targetVoltage", 12000.0}, {"time", 1440}})
                           << false << QJsonObject() << 0.0;
    QTest::newRow("negative time")
        << hash({{"mode", mode}, {"targetVoltage", 12000.0}, {"time", -5}}) << false
        << QJsonObject() << 0.0;
}

void TestHvHandlerCommands::inspectPrepare()
{
    QFETCH(QVariantHash, request);
    QFETCH(bool, prepared);
    QFETCH(QJsonObject, duration);
    QFETCH(double, sentMaximum);
    LogCapture log;
    HvHandlerHarness harness(QJsonObject{{"jump", true}});
    QVERIFY(harness.start());
    QVERIFY(harness.openAndWait());
    QVERIFY(harness.invoke("inspectRequest", Q_ARG(InspectRequest, InspectRequestPrepare),
                           Q_ARG(QVariantHash, request)));
    QVERIFY(harness.waitForCall(QStringLiteral("onInspectRequestIntern(0)")));
    // Read without a further wait, so this relies on the handler running the prepare before it
    // calls the inspection hook.
    QCOMPARE(harness.handler()->calls(QStringLiteral("prepareIntern")).size(), prepared ? 1 : 0);
    if (!prepared) {
        QVERIFY(log.contains(QStringLiteral("test time refused")));
        // Gives a set-up request that was sent by mistake time to reach the peer before its
        // absence is checked.
        QVERIFY(harness.barrier());
        QVERIFY(harness.requests("setupTest").isEmpty());
        return;
    }
    QVERIFY(QTest::qWaitFor([&] { return !harness.requests("setupTest").isEmpty(); }, 10000));
    const QJsonObject setup = harness.requests("setupTest").first();
    QCOMPARE(setup.value("duration").toObject(), duration);
    QCOMPARE(setup.value("maximalVoltage").toDouble(), sentMaximum);
    QVERIFY(setup.value("voltage").toDouble() <= sentMaximum);
    QVERIFY(harness.refusals().isEmpty());
}

// New parameters of the source: the record, then the inspections of the mode list and of the
// current mode's time, voltage and current ranges, then one state request.
void TestHvHandlerCommands::newDeviceParametersAreShown()
{
    // With one hour for each of these periods, the only state requests are the one on the first
    // tick and those caused by new parameters, so they can be counted exactly.
    Handler::ProtocolTimings timings;
    // Requests once, on the first tick; no alive warnings in between.
    timings.stateRequestPeriodMs = 3600000;
    timings.aliveWarningMs = 3600000;
    timings.aliveTimeoutMs = 3600000;
    HvHandlerHarness harness;
    QVERIFY(harness.start(timings));
    QVERIFY(harness.openAndWait());
    // One request comes from the first tick and one from the parameters received on opening. Both
    // must be in before the baseline is taken, or a late one would be counted as the answer to the
    // mode change.
    QVERIFY(
        QTest::qWaitFor([&] { return harness.requests("requestDeviceState").size() >= 2; }, 10000));
    QVERIFY(harness.barrier());
    const int requestsBefore = harness.requests("requestDeviceState").size();
    // Drops the records of the opening, so that the wait, the order and each first() below see
    // only the second set of parameters.
    harness.recorder().clear();

    // The source switches to its withstand mode (the peer sends its parameters anew).
    QVERIFY(harness.invoke("prepareMode", Q_ARG(OperationModeInfo, VlfWithstand)));
    QVERIFY(harness.waitForCount(QStringLiteral("deviceParameters"), 1));
    QVERIFY(harness.barrier());
    const QJsonObject prepareMode = harness.requests("prepareMode").first();
    QCOMPARE(PeerHvDeviceAdapter::modeFromObject(prepareMode.value("mode").toObject()).toString(),
             VlfWithstand.toString());

    // Other signals may fall in between, so only the five of interest are kept. The exact
    // comparison then proves their order and that each came once.
    QStringList order = harness.recorder().names();
    order =
        order.filter(QRegularExpression(QStringLiteral("^(deviceParameters|inspectEvent [6-9])$")));
    QCOMPARE(order, (QStringList{"deviceParameters", "inspectEvent 9", "inspectEvent 8",
                                 "inspectEvent 6", "inspectEvent 7"}));
    const QVariantList modes =
        harness.recorder().inspections(InspectEventOperationModes).first().value("list").toList();
    QStringList names;
    for (const QVariant& mode : modes)
        names << mode.value<OperationModeInfo>().toString();
    // Sorted because the order in which the modes are listed is not part of what is tested.
    names.sort();
    QCOMPARE(names, (QStringList{"DAC - DAC positive (mode 0 hv source type 2)",
                                 "VLF - Wavora (mode 3 hv source type 1)",
                                 "VLF - Wavora Withstand (mode 7 hv source type 1)"}));
    const QVariantHash times = harness.recorder().inspections(InspectEventDurationRange).first();
    QCOMPARE(times.value("min").toTime(), QTime(0, 1));
    QCOMPARE(times.value("max").toTime(), QTime(2, 0));
    const QVariantHash volts = harness.recorder().inspections(InspectEventVoltageRange).first();
    // 30000 and not 40000: the ranges shown are those of the newly chosen withstand mode.
    QCOMPARE(volts.value("max").toDouble(), 30000.0);
    QCOMPARE(harness.recorder().inspections(InspectEventCurrentRange).first().value("max"),
             QVariant(0.05));
    QVERIFY(QTest::qWaitFor(
        [&] { return harness.requests("requestDeviceState").size() == requestsBefore + 1; },
        10000));

    // A current mode missing from the table shows zero ranges and null times.
    harness.recorder().clear();
    // This mode is named as the current one while the mode table sent with it is empty, so looking
    // up its ranges finds nothing.
    const QJsonObject unlisted{{"operationMode", 6}, {"deviceModeName", "AC"}, {"hvSourceType", 4}};
    QVERIFY(harness.control(
        sendLine(QJsonObject{{"parameters", QJsonObject{{"version", "HV peer 1.1"},
                                                        {"currentMode", unlisted},
                                                        {"modes", QJsonArray()}}}})));
    // first() needs a non-empty list, so the handler must have shown the new parameters before the
    // checks below.
    QVERIFY(harness.barrier());
    QVERIFY(harness.recorder()
                .inspections(InspectEventDurationRange)
                .first()
                .value("min")
                .toTime()
                .isNull());
    QCOMPARE(
        harness.recorder().inspections(InspectEventVoltageRange).first().value("max").toDouble(),
        0.0);
    QVERIFY(harness.recorder()
                .inspections(InspectEventOperationModes)
                .first()
                .value("list")
                .toList()
                .isEmpty());
}

// Runs the tests with a QCoreApplication: its event loop delivers the queued signals, and no
// display is needed.
QTEST_GUILESS_MAIN(TestHvHandlerCommands)

#include "tst_hvhandlercommands.moc"
