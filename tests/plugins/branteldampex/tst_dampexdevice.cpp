// The damped-AC device object with a fake controller in the controller's thread: its parameters,
// channels, settings and answers after initialize, the controller's process flow turned into
// open states, flags and reports, the parameter reactions, the channel samples, the control
// panel with its routine, and a shutdown that never hangs.

#include "fakecontroller.h"

#include "dampexparameters.h"
#include "dampexwrapper.h"

#include "common/hvsource/unplannedstop.h"

#include "common/hvsource/controlwidget.h"
#include "common/hvsource/hvtestroutine.h"
#include "data/channelinfo.h"
#include "data/parameterinfo.h"
#include "logcapture.h"

#include <QApplication>
#include <QSignalSpy>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Runs the device against a controller that records the calls it gets and sends reports on demand.
// Requests such as open, start or a parameter value go to the controller's thread, and its reports
// come back through the event loop, so tests poll for the last expected effect and then check the
// earlier ones directly. Reports are often sent twice to show that a repeated one changes no
// state. Tests bring the device up with initialize, and those that count signals or write
// parameters also let it settle, so that answers to the default values do not mix with their own.
constexpr int Timeout = 10000;
using Device = DeviceWithFakeController;

// Fetches the info anew at each call, so a polling macro can watch the semantic change after a new
// operation mode.
int semanticOf(const AbstractDevice& device, int id)
{
    ParameterInfo info;
    device.parameterInfo(id, info);
    return info.semantic;
}

} // namespace

class TestDampexDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void parametersAndDefaults();
    void channelsSettingsAndAnswers();
    void openStates();
    void startStopAndReady_data();
    void startStopAndReady();
    void startability();
    void parameterReactions();
    void operationModeRequests();
    void channelSamples();
    void panelAndRoutine();
    void shutdownNeverHangs();
};

void TestDampexDevice::initTestCase()
{
    // These types cross from the controller's thread in queued signals or are stored by signal
    // spies, both of which need them known to the meta-type system.
    registerDampexMetaTypes();
    qRegisterMetaType<StatusChangeEventData>();
    qRegisterMetaType<SafetyCircuitEventData>();
}

void TestDampexDevice::parametersAndDefaults()
{
    Device device;
    // Attached before initialize, because the defaults are requested while it runs and their order
    // is checked below.
    QSignalSpy status(&device, &AbstractDevice::parameterStatusChanged);
    QVERIFY(device.initialize());
    // One expected registration. The fields not listed here, channel, read-only and transient,
    // have the same value for every parameter and are checked in the loop.
    struct Row
    {
        int id;
        const char* name;
        int semantic;
        const char* unit;
        int phase;
        int unitSemantic;
        int decimals;
        bool hidden;
    };
    // The order of the rows counts as well: their ids are compared with the sequence in which the
    // device registered its parameters. A new parameter has to be entered at its place, not at the
    // end.
    const QList<Row> rows = {
        {1000, "Operation Mode", 3, "", -1, 0, 6, false},
        {1109, "Device Serial Number", 1, "", -1, 0, 6, false},
        {1111, "Measured Test Voltage", 6, "V", -1, 0, 6, false},
        {1112, "Measured Test Current", 49, "A", -1, 0, 6, false},
        {1116, "Current Test Voltage", 5, "V", 0, 0, 6, false},
        {1108, "Remaining time", 0, "s", -1, 2, 6, false},
        {1107, "Remaining shots", 0, "", -1, 0, 6, false},
        {1113, "HV Source Capacity", 22, "C", 0, 0, 6, false},
        {1114, "HV Source Inductance", 21, "H", 0, 0, 6, false},
        {1115, "HV Source Resistance", 20, "Ohm", 0, 0, 6, false},
        {1012, "HV source type", 25, "", -1, 0, 6, false},
        {1015, "Routine", 35, "", -1, 0, 6, false},
        {1016, "Routinecount", 36, "", -1, 0, 6, false},
        {1119, "Cable capacitance", 0, "F", -1, 0, 1, true},
        {1011, "Nominal voltage", 0, "V", -1, 0, 6, true},
        {1101, "Test voltage", 0, "V", 0, 0, 6, true},
        {1102, "Maximal supported voltage", 0, "V", -1, 0, 6, true},
        {1103, "Minimal supported voltage", 0, "V", -1, 0, 6, true},
        {1110, "Maximal current", 0, "C", -1, 0, 6, true},
        {1104, "Period duration", 0, "s", -1, 2, 6, true},
        {1105, "Test duration", 0, "s", -1, 2, 6, true},
        {1118, "Maximal test duration", 0, "s", -1, 2, 6, true},
        {1106, "Count of periods", 0, "", -1, 0, 6, true},
        {1117, "HV On status", 0, "", -1, 0, 6, true},
        {1100, "List of supported operation modes", 0, "", -1, 0, 6, true},
        {1120, "alive message timeout", 0, "", -1, 0, 6, true},
        {1121, "LON module type", 0, "", -1, 0, 6, true},
        {1122, "IP address", 0, "", -1, 0, 6, true},
        {1123, "Safety circuit state", 0, "", -1, 0, 6, true},
        {1124, "Firmware version", 0, "", -1, 0, 6, true},
        {1126, "Device variant", 0, "", -1, 0, 6, true},
        {1125, "Default log path", 0, "", -1, 0, 6, true},
        {1013, "Test routine", 0, "", -1, 0, 6, true},
        {1014, "Test routine state", 0, "", -1, 0, 6, true},
        {1017, "Maximal user defined Voltage", 0, "V", -1, 0, 6, true},
    };
    QList<int> ids;
    for (const Row& row : rows)
        ids << row.id;
    // Compared as a list, so a missing, additional, doubled or moved parameter fails here before
    // the details are looked at.
    QCOMPARE(device.registered, ids);
    for (const Row& row : rows) {
        ParameterInfo info;
        QVERIFY2(device.parameterInfo(row.id, info), qPrintable(QString::number(row.id)));
        QCOMPARE(info.name, QString::fromLatin1(row.name));
        QCOMPARE(info.semantic, row.semantic);
        QCOMPARE(info.baseunit, QString::fromLatin1(row.unit));
        QCOMPARE(info.phaseId, row.phase);
        QCOMPARE(info.unitSemantic, row.unitSemantic);
        QCOMPARE(info.decimalPlaces, row.decimals);
        QCOMPARE(info.isHidden, row.hidden);
        QCOMPARE(info.channelId, -1);
        QVERIFY(!info.isReadOnly);
        QVERIFY(!info.isTransient);
    }
    // The defaults, requested in this order.
    QList<int> requested;
    // A status call carries the parameter id and then its status. Status 1 marks a request, so the
    // confirmations that follow are left out.
    for (const QList<QVariant>& call : status) {
        if (call.at(1).toInt() == 1)
            requested << call.at(0).toInt();
    }
    QCOMPARE(requested, (QList<int>{1104, 1000, 1011, 1101, 1102, 1103, 1105, 1118, 1106, 1109,
                                    1122, 1121, 1120, 1124, 1126}));
    ParameterHandler* store = device.parameterHandler();
    // 1126 is the last default requested, so once it is answered the others can be looked at. An
    // unset parameter would also convert to 0, which is why a valid value is demanded before the
    // comparison with 0.
    QTRY_VERIFY_WITH_TIMEOUT(!store->isPending(1126) && device.parameterValue(1126).isValid(),
                             Timeout);
    QCOMPARE(device.parameterValue(1126).toUInt(), 0u);
    QCOMPARE(device.parameterValue(1104).toInt(), 30);
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1000).value<OperationMode>(),
                              OperationModeDacNeg, Timeout);
    // Both are in seconds: one hour for the test and three hours as its upper limit.
    QCOMPARE(device.parameterValue(1105).toFloat(), 3600.0f);
    QCOMPARE(device.parameterValue(1118).toFloat(), 10800.0f);
    QCOMPARE(device.parameterValue(1106).toInt(), 1);
    QCOMPARE(device.parameterValue(1109).toString(), QStringLiteral("undefined"));
    QCOMPARE(device.parameterValue(1122).toString(), QStringLiteral("192.168.220.99"));
    QCOMPARE(device.parameterValue(1121).toInt(), 2);
    QCOMPARE(device.parameterValue(1120).toInt(), 5000);
    QCOMPARE(device.parameterValue(1124).toString(), QStringLiteral("undefined"));
    // The call is recorded in the controller's own thread, so its arrival is polled.
    QTRY_VERIFY_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onInitialize")),
                             Timeout);
}

void TestDampexDevice::channelsSettingsAndAnswers()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    QCOMPARE(device.channels().size(), 2);
    // Nested as id, then name, then semantic and unit. What the channels have in common is checked
    // directly in the loop.
    const QList<QPair<int, QPair<QString, QPair<int, QString>>>> channels = {
        {1000, {QStringLiteral("Voltage"), {0, QStringLiteral("V")}}},
        {1001, {QStringLiteral("Current"), {1000, QStringLiteral("A")}}}};
    for (const auto& channel : channels) {
        ChannelInfo info;
        QVERIFY(device.channelInfo(channel.first, info));
        QCOMPARE(info.name, channel.second.first);
        QCOMPARE(info.semantic, channel.second.second.first);
        QCOMPARE(info.unit, channel.second.second.second);
        QCOMPARE(info.type, 2);
        QCOMPARE(info.sampleRate, 10.0);
        QCOMPARE(info.phaseId, 0);
        QVERIFY(info.desc.isEmpty());
        QVERIFY(info.isTransient);
    }
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1120).toInt(), 5000, Timeout);
    const QVariantHash settings = device.settings();
    // A hash has no fixed order, so the keys are compared as a set. The set is exact: an
    // additional key would fail too.
    QCOMPARE(QSet<QString>(settings.keyBegin(), settings.keyEnd()),
             (QSet<QString>{"LonNetworkAddress", "LonModule", "AliveTimeout"}));
    // The keys that can be set are not the ones reported: LogDir ends up in parameter 1125, yet
    // settings() does not return it afterwards.
    device.setSettings({{QStringLiteral("ServiceMode"), false},
                        {QStringLiteral("DevelopMode"), true},
                        {QStringLiteral("LogDir"), QStringLiteral("/tmp/logs")}});
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1125).toString(), QStringLiteral("/tmp/logs"),
                              Timeout);
    QVERIFY(!device.settings().contains(QStringLiteral("LogDir")));
    for (int kind = 1; kind <= 7; ++kind)
        QVERIFY2(device.hasWidget(kind), qPrintable(QString::number(kind)));
    // The neighbours of the range 1 to 7 and a larger number: a kind outside the range has to be
    // denied, not answered by a default.
    for (int kind : {0, 8, 9, 16})
        QVERIFY2(!device.hasWidget(kind), qPrintable(QString::number(kind)));
    QCOMPARE(device.phaseName(0), QStringLiteral("L1"));
    QCOMPARE(device.phaseName(1), QStringLiteral("L2"));
    QCOMPARE(device.statusMessage(0), qMakePair(0, QStringLiteral("Success")));
    // A status without a text of its own gives 0 and an empty string.
    QCOMPARE(device.statusMessage(3), qMakePair(0, QString()));
    QCOMPARE(device.maximumVoltage(), 300000);
    QCOMPARE(device.deviceSemantic(), 0);
    QVERIFY(!device.icon().isNull());
    // The test voltage range comes with the routine, which comes with the panel.
    device.parameterHandler()->update(1103, 2000.0f, 0);
    device.parameterHandler()->update(1102, 25000.0f, 0);
    // Still zero although both limits are in the store, since these getters depend on the routine
    // that createWidget brings along.
    QCOMPARE(device.minimumTestVoltage(), 0.0);
    QCOMPARE(device.maximumTestVoltage(), 0.0);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Kind 2 is the control panel. The host widget owns the layout and whatever is put into it,
    // and goes at the end of the test.
    device.createWidget(2, layout);
    QCOMPARE(device.minimumTestVoltage(), 2000.0);
    QCOMPARE(device.maximumTestVoltage(), 25000.0);
}

void TestDampexDevice::openStates()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    // Five spies on one run: the state changes, the opened and closed signals, the operator's
    // notices and the text written for each report.
    QSignalSpy states(&device, &AbstractDevice::openStateChanged);
    QSignalSpy opened(&device, &AbstractDevice::opened);
    QSignalSpy closed(&device, &AbstractDevice::closed);
    QSignalSpy notices(&device, &AbstractDevice::notification);
    QSignalSpy texts(&device, &DampexWrapper::debugSignalText);
    device.open();
    // Opening is a request. The device does not count as open until the controller reports the
    // connection.
    QTRY_VERIFY_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onOpen")), Timeout);
    device.report(InfoConnecting);
    device.report(InfoConnecting);
    device.report(InfoConnected);
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, Timeout);
    // Three reports but two changes: the second "connecting" finds the device in state 1 already
    // and is dropped, then "connected" leads to state 2.
    QCOMPARE(states.size(), 2);
    QCOMPARE(states.at(0).at(0).toInt(), 1);
    QCOMPARE(states.at(1).at(0).toInt(), 2);
    QVERIFY(device.isOpen());
    QCOMPARE(notices.last().at(0).value<StatusType>(), StatusType(4));
    QCOMPARE(notices.last().at(1).toString(), QStringLiteral("Connected."));
    device.close();
    device.report(InfoDisconnecting);
    device.report(InfoDisconnected);
    // The closed signal is the last effect of the two reports, so the state and the notice can be
    // read directly after it.
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, Timeout);
    QCOMPARE(closed.first().first().toInt(), 0);
    QCOMPARE(device.openState(), 0);
    QCOMPARE(notices.last().at(1).toString(), QStringLiteral("Disconnected."));
    // Reports without a name of their own.
    for (int value : {11, 12, 13})
        device.report(InfoProcessFlow(value));
    // Repeated reports are written out too, so the count is 3 while opening, 2 while closing and 3
    // unnamed ones, 8 in all. The unnamed ones therefore have the indices 5 to 7.
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 8, Timeout);
    QCOMPARE(texts.at(0).at(0).toString(), QStringLiteral("InfoConnecting"));
    // Index 1 is the repeated "connecting", which is why "connected" is found at 2.
    QCOMPARE(texts.at(2).at(0).toString(), QStringLiteral("InfoConnected"));
    for (int i = 5; i < 8; ++i)
        QCOMPARE(texts.at(i).at(0).toString(), QStringLiteral("Unknown signal"));
    QTRY_VERIFY_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onClose")), Timeout);
}

void TestDampexDevice::startStopAndReady_data()
{
    // The controller's stop report, the stop status and, for a failure, the operator's error.
    QTest::addColumn<QVariantHash>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("error");
    // The framework's text, with the source's name or leaving that to the program's device.
    const auto told = [](UnplannedStopCause cause, const QString& detail, bool switchedOff) {
        // Both wordings are kept because the test accepts either of them: the error has to equal
        // one entry of this list. An empty list means that no error may be shown.
        const UnplannedStop stop{cause, detail, switchedOff};
        return QStringList{unplannedStopText(QStringLiteral("Brantel Dampex"), stop),
                           unplannedStopText(QString(), stop)};
    };
    QTest::newRow("no reason") << QVariantHash() << 0 << QStringList();
    // Reasons 0, 1 and 4 are ordinary ends with status 0, the same as a report without a reason.
    // Reasons 2, 3, 5 and 6 are failures with status -1.
    QTest::newRow("test ended") << QVariantHash{{"reason", 0}} << 0 << QStringList();
    QTest::newRow("stopped on request") << QVariantHash{{"reason", 4}} << 0 << QStringList();
    QTest::newRow("HV off by the operator") << QVariantHash{{"reason", 1}} << 0 << QStringList();
    QTest::newRow("fatal error") << QVariantHash{{"reason", 2}} << -1
                                 << told(UnplannedStopCause::SourceError, {}, true);
    QTest::newRow("controller lost")
        << QVariantHash{{"reason", 3}} << -1 << told(UnplannedStopCause::NoAnswer, {}, true);
    QTest::newRow("safety circuit") << QVariantHash{{"reason", 5}} << -1
                                    << told(UnplannedStopCause::SafetyCircuitOpen, {}, true);
    // Ends in the same text as the fatal error: reasons 2 and 6 both map to a source error.
    QTest::newRow("HV ready time-out")
        << QVariantHash{{"reason", 6}} << -1 << told(UnplannedStopCause::SourceError, {}, true);
    // The controller names the cause it saw: that is the failure, whatever the reason says.
    QTest::newRow("link lost, named")
        << QVariantHash{{"reason", 3},
                        {"cause", int(UnplannedStopCause::LinkLost)},
                        {"detail", QStringLiteral("Connection reset")},
                        {"switchedOff", false}}
        << -1 << told(UnplannedStopCause::LinkLost, QStringLiteral("Connection reset"), false);
    // Reason 0 by itself is a normal end, as in the row "test ended". Here the named cause alone
    // turns the same reason into status -1 with an error.
    QTest::newRow("HV dropped by the source, named")
        << QVariantHash{{"reason", 0},
                        {"cause", int(UnplannedStopCause::HvDroppedBySource)},
                        {"detail", QString()},
                        {"switchedOff", true}}
        << -1 << told(UnplannedStopCause::HvDroppedBySource, {}, true);
}

void TestDampexDevice::startStopAndReady()
{
    QFETCH(QVariantHash, data);
    QFETCH(int, status);
    QFETCH(QStringList, error);
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    QSignalSpy started(&device, &AbstractDevice::started);
    QSignalSpy stopped(&device, &AbstractDevice::stopped);
    QSignalSpy ready(&device, &AbstractDevice::ready);
    QSignalSpy flags(&device, &DampexWrapper::statusChangeEvent);
    QSignalSpy notices(&device, &AbstractDevice::notification);
    // Not started: a stop report changes nothing.
    device.report(InfoStopped, data);
    // The request reaches the controller, but the device counts as started only after the report
    // that follows.
    device.start();
    QTRY_VERIFY_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onStart")), Timeout);
    QCOMPARE(stopped.size(), 0);
    // Started, ready and not ready are each reported twice, and the counts below allow one signal
    // per change.
    device.report(InfoStarted);
    device.report(InfoStarted);
    device.report(InfoReady);
    device.report(InfoReady);
    device.report(InfoHvRequested);
    device.report(InfoStopped, data);
    device.report(InfoNotReady);
    device.report(InfoNotReady);
    // The second ready signal comes from the "not ready" reports at the very end, so by then the
    // earlier reports have been handled.
    QTRY_COMPARE_WITH_TIMEOUT(ready.size(), 2, Timeout);
    QCOMPARE(started.size(), 1);
    // One and not two: the stop report sent before the start must not have been counted.
    QCOMPARE(stopped.size(), 1);
    QCOMPARE(stopped.first().first().toInt(), status);
    QCOMPARE(ready.at(0).at(0).toBool(), true);
    QCOMPARE(ready.at(1).at(0).toBool(), false);
    // The note of the stop status, and for a failure one error that tells the operator.
    QStringList notes;
    // The notes collect every notice, the errors just those of the error type, so a failure has to
    // leave its status note and its error side by side.
    QStringList errors;
    for (const QList<QVariant>& notice : notices) {
        notes << notice.at(1).toString();
        if (notice.at(0).value<StatusType>() == StatusError)
            errors << notice.at(1).toString();
    }
    // The number in the note is the stop status and not the controller's reason: reason 5 gives
    // "Stop reason -1".
    QVERIFY(notes.contains(QStringLiteral("Stop reason %1").arg(status)));
    if (error.isEmpty()) {
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    } else {
        // Exactly one, so that the operator is not told twice about the same failure.
        QCOMPARE(errors.size(), 1);
        QVERIFY2(error.contains(errors.first()), qPrintable(errors.first()));
    }
    // ParamsLocked, then Started; at the end HvRequested, Started and ParamsLocked are cleared.
    QList<int> words;
    for (const QList<QVariant>& call : flags)
        words << int(call.at(0).value<StatusChangeEventData>().flags());
    // Just the first two words and the last one are fixed; how many steps lie between them is left
    // open. The parameters have to be locked before the source counts as started.
    QCOMPARE(words.mid(0, 2), (QList<int>{StatusParamsLocked, StatusParamsLocked | StatusStarted}));
    QCOMPARE(words.last(), 0);
    QVERIFY(!device.isStarted());
    QVERIFY(!device.isReady());
}

void TestDampexDevice::startability()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    // The signal under test combines open and startable, so the device is opened before the spy is
    // attached.
    device.report(InfoConnected);
    QTRY_VERIFY_WITH_TIMEOUT(device.isOpen(), Timeout);
    QSignalSpy startable(&device, &AbstractDevice::openAndStartableChanged);
    device.report(InfoNotStartable);
    device.report(InfoNotStartable);
    device.report(InfoStartable);
    device.report(InfoStartable);
    // Four reports, two changes: the repeated "not startable" and "startable" add nothing. The
    // first report already counts as a change, so the open device was startable before it.
    QTRY_COMPARE_WITH_TIMEOUT(startable.size(), 2, Timeout);
    QCOMPARE(startable.at(0).at(0).toBool(), false);
    QCOMPARE(startable.at(1).at(0).toBool(), true);
    // The operator's refusal of the discharge confirmation is an error.
    QSignalSpy notices(&device, &AbstractDevice::notification);
    // The slot is called directly with the dialog's result, so no dialog has to appear. Zero
    // stands for the refusal.
    device.onDischargeDialogDestroyed(0);
    QCOMPARE(notices.last().at(0).value<StatusType>(), StatusError);
    QCOMPARE(notices.last().at(1).toString(), QStringLiteral("System discharge NOT acknowledged."));
    // The refusal is also passed on to the controller, with the same 0, in addition to the notice.
    QTRY_VERIFY_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onDischargedByUser 0")),
                             Timeout);
}

void TestDampexDevice::parameterReactions()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    ParameterHandler* store = device.parameterHandler();
    // Writes the mode as if it had been confirmed, then delivers the events queued for the device
    // so that its reaction has run before the checks.
    const auto mode = [&](OperationMode value) {
        store->update(1000, QVariant::fromValue(value), 0);
        QCoreApplication::sendPostedEvents(&device);
    };
    mode(OperationModeDacNegTest);
    // A timed mode gives the remaining time its semantic 13, a mode counted in shots gives the
    // remaining shots 12, and the other parameter falls back to 0. The wait is on the one that
    // changes, and the other is then read directly.
    QTRY_COMPARE_WITH_TIMEOUT(semanticOf(device, 1108), 13, Timeout);
    QCOMPARE(semanticOf(device, 1107), 0);
    mode(OperationModeDacPos);
    QTRY_COMPARE_WITH_TIMEOUT(semanticOf(device, 1107), 12, Timeout);
    QCOMPARE(semanticOf(device, 1108), 0);
    mode(OperationModeSinus);
    // The sine mode has neither, so the 12 left by the previous mode has to be taken away again.
    QTRY_COMPARE_WITH_TIMEOUT(semanticOf(device, 1107), 0, Timeout);
    QCOMPARE(semanticOf(device, 1108), 0);

    // A new lowest voltage raises the test voltage, a new highest lowers it.
    QTRY_VERIFY_WITH_TIMEOUT(!store->isPending(1101), Timeout);
    // 1500 lies below the new minimum of 2000 and is raised to it. The wait before this line keeps
    // a late answer for the default voltage from overwriting the 1500.
    store->update(1101, 1500.0f, 0);
    store->update(1103, 2000.0f, 0);
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1101).toDouble(), 2000.0, Timeout);
    // The opposite case: 28000 lies above the new maximum of 25000 and is lowered to it. A voltage
    // inside the limits would show no reaction.
    store->update(1101, 28000.0f, 0);
    store->update(1102, 25000.0f, 0);
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1101).toDouble(), 25000.0, Timeout);

    QSignalSpy flags(&device, &DampexWrapper::statusChangeEvent);
    device.report(InfoHvRequested);
    QTRY_VERIFY_WITH_TIMEOUT(device.statusFlags().flags().testFlag(StatusHvRequested), Timeout);
    store->update(1117, true, 0);
    QTRY_VERIFY_WITH_TIMEOUT(device.statusFlags().flags().testFlag(StatusHv), Timeout);
    // HV coming on fulfils the request, so its flag is cleared by the same change and the two
    // flags are not set together.
    QVERIFY(!device.statusFlags().flags().testFlag(StatusHvRequested));
    store->update(1117, false, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!device.statusFlags().flags().testFlag(StatusHv), Timeout);

    // What only the device answers is confirmed at once.
    for (int id : {1109, 1121, 1122, 1124, 1125})
        device.setParameterValue(id, QStringLiteral("7"));
    // The end of the request is what is checked here, not the value stored by it.
    for (int id : {1109, 1121, 1122, 1124, 1125})
        QTRY_VERIFY_WITH_TIMEOUT(!store->isPending(id), Timeout);
}

void TestDampexDevice::operationModeRequests()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    ParameterHandler* store = device.parameterHandler();
    // The default mode must be in force first, or the requests below would be compared with no
    // mode.
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1000).value<OperationMode>(),
                              OperationModeDacNeg, Timeout);
    QSignalSpy status(&device, &AbstractDevice::parameterStatusChanged);
    // No mode at all: refused, the mode stays.
    device.setParameterValue(1000, QStringLiteral("abc"));
    // A spy is a list of argument lists, so a refusal can be searched for as id 1000 with status
    // -1, wherever it stands among the other status calls.
    QTRY_VERIFY_WITH_TIMEOUT(status.contains(QList<QVariant>{1000, -1}), Timeout);
    QCOMPARE(device.parameterValue(1000).value<OperationMode>(), OperationModeDacNeg);
    // The mode in force again: refused.
    status.clear();
    device.setParameterValue(1000, QVariant::fromValue(OperationModeDacNeg));
    // A refused request must not stay open either, or the parameter would remain pending for good.
    // The mode is the same before and after, so the end of the pending state is the event to wait
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(!store->isPending(1000), Timeout);
    QCOMPARE(device.parameterValue(1000).value<OperationMode>(), OperationModeDacNeg);
    // The undefined mode returns to the last remembered one: DAC negative after connecting.
    device.report(InfoConnected);
    QTRY_VERIFY_WITH_TIMEOUT(device.isOpen(), Timeout);
    device.setParameterValue(1000, QVariant::fromValue(OperationModeNoise));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1000).value<OperationMode>(),
                              OperationModeNoise, Timeout);
    // Noise was in force just before, yet the device goes back to DAC negative: requesting a mode
    // does not replace the remembered one.
    device.setParameterValue(1000, QVariant::fromValue(OperationModeUndefined));
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1000).value<OperationMode>(),
                              OperationModeDacNeg, Timeout);
}

void TestDampexDevice::channelSamples()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    QSignalSpy available(&device, &AbstractDevice::channelDataAvailable);
    // Emitted in the controller's name, so the samples take the usual way into the device. Channel
    // 7 is not one of its two channels and must be dropped, hence two announcements for three
    // samples.
    emit device.fake->channelData(1000, 1234, 9800.0f);
    emit device.fake->channelData(1000, 1334, 9900.0f);
    emit device.fake->channelData(7, 1400, 1.0f);
    QTRY_COMPARE_WITH_TIMEOUT(available.size(), 2, Timeout);
    // The second argument is the key under which the sample is kept until somebody takes it.
    const int first = available.at(0).at(1).toInt();
    const int second = available.at(1).at(1).toInt();
    // Zero is not used as a key, and two samples of one channel must not share one.
    QVERIFY(first != 0 && second != 0 && first != second);
    bool ok = false;
    ChannelData data = device.takeChannelData(1000, first, &ok);
    QVERIFY(ok);
    QCOMPARE(data.channel, 1000);
    QCOMPARE(data.time, 1234.0); // the controller's milliseconds
    // The payload is the bare float, four bytes without a header. It is copied out because a byte
    // array promises no alignment for a float.
    QCOMPARE(data.data->size(), 4);
    float value = 0.0f;
    std::memcpy(&value, data.data->constData(), sizeof(value));
    QCOMPARE(value, 9800.0f);
    // Taking removes the sample, so the same key works just once.
    device.takeChannelData(1000, first, &ok);
    QVERIFY(!ok);
    // The key belongs to a sample of channel 1000 and must not open anything under another
    // channel.
    device.takeChannelData(7, second, &ok);
    QVERIFY(!ok);

    // Never taken: the store keeps the newest 100 000.
    for (int i = 0; i < 200000; ++i)
        device.onChannelData(1001, quint64(i), float(i));
    // Twice the limit is pushed in by direct calls, so nobody takes a sample in between. The check
    // sets an upper bound and not an exact count, which leaves room for discarding old samples in
    // blocks.
    QVERIFY(device.pendingSamples(1001) <= 100000);
    QVERIFY(device.pendingSamples(1001) > 0);
}

void TestDampexDevice::panelAndRoutine()
{
    Device device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    ParameterHandler* store = device.parameterHandler();
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    device.createWidget(2, layout);
    QCOMPARE(layout->count(), 1);
    // A QPointer turns null when its object is destroyed, which makes it possible to ask later
    // whether the first panel and its routine still exist.
    QPointer<ControlWidget> first = qobject_cast<ControlWidget*>(layout->itemAt(0)->widget());
    QVERIFY(first);
    QPointer<HvTestRoutine> routine = device.testRoutine();
    QVERIFY(routine);
    // A second panel replaces the routine; the first is let go of its view model first.
    QWidget other;
    auto* second = new QVBoxLayout(&other);
    device.createWidget(2, second);
    // The old routine has to be gone and not just replaced, otherwise two routines would react to
    // the same device.
    QVERIFY(device.testRoutine() && !routine);
    // The first panel belongs to its own host and outlives its routine.
    QVERIFY(first);

    // A routine of one step in a mode counted neither in shots nor in time (VLF CR step is
    // timed; the disturbance mode is neither): its end stops the source a second after the
    // last step.
    store->update(1000, QVariant::fromValue(OperationModeSinus), 0);
    store->update(1011, 10000.0f, 0);
    // One step with the factor 1.0. With parameter 1011 at 10000 V the step's voltage is 1.0 *
    // 10000 = 10000 V, the value awaited in parameter 1101 below.
    store->update(1013, QVariantList{QPointF(1, 1.0)}, 0);
    device.start();
    QTRY_VERIFY_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onStart")), Timeout);
    // The routine set the first step's voltage, Uo, against which it recognises the periods.
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1101).toDouble(), 10000.0, Timeout);
    QElapsedTimer clock;
    // A sine period: up to the peak, down to the negative peak, back up (cut to whole volts).
    // Each value reaches the device, queued, before the next.
    for (double volts : {9990.7, -9990.2}) {
        // The peaks stay just under the 10000 V set, at 9990 and -9990 once cut, so the routine
        // has to accept a peak that does not quite reach the nominal value.
        store->update(1111, volts, 0);
        QCoreApplication::sendPostedEvents(&device);
    }
    // Started before the value that completes the period, so the measured time cannot come out
    // shorter than the real delay.
    clock.start();
    store->update(1111, 0.4, 0);
    // Polls for the stop in the controller. On failure the message lists the calls that did
    // arrive, which shows how far the routine got.
    QTRY_VERIFY2_WITH_TIMEOUT(device.fake->calls().contains(QStringLiteral("onStop 1")),
                              qPrintable(device.fake->calls().join(QStringLiteral(", "))), Timeout);
    // Not stopping too early is the point here. The bound is 50 ms under the second because timers
    // may fire slightly ahead of time.
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
}

void TestDampexDevice::shutdownNeverHangs()
{
    // The text must match the device's log message word for word, including the 3000 ms, since it
    // is counted in the captured log.
    const QString overrun = QStringLiteral("the controller's thread did not end within 3000 ms");
    {
        LogCapture log;
        // With true the controller keeps its thread busy until release() is called, so the
        // shutdown runs into its time limit. The device is on the heap so that it can be deleted
        // before the controller is let go.
        auto* device = new Device(true);
        QVERIFY(device->initialize());
        // Kept apart from the device, because the controller is still needed after the device has
        // been deleted.
        FakeController* fake = device->fake;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(device->shutdown());
        // One second on top of the bound allows for a slow machine; a shutdown that waited for the
        // controller without a limit would not come back at all.
        QVERIFY2(clock.elapsed() < DampexWrapper::ShutdownBoundMs + 1000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(fake->calls().contains(QStringLiteral("onShutdown")));
        // The overrun must be reported, and once only.
        QCOMPARE(log.count(overrun), 1);
        // Fetched before the delete, as the device cannot be asked afterwards. The thread object
        // must outlive the device, because its end is polled below.
        QThread* thread = device->workerThread();
        delete device;
        // The controller was left in its thread, which ends once the controller does.
        fake->release();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), Timeout);
    }
    {
        // The destructor without a shutdown takes the same path.
        LogCapture log;
        // A second capture and a second device, so the count of one below refers to this block
        // alone.
        auto* device = new Device(true);
        QVERIFY(device->initialize());
        FakeController* fake = device->fake;
        QThread* thread = device->workerThread();
        QElapsedTimer clock;
        clock.start();
        // The clock runs around the destructor alone, which has to ask the controller to shut
        // down, wait within the same bound and log the overrun itself.
        delete device;
        QVERIFY2(clock.elapsed() < DampexWrapper::ShutdownBoundMs + 1000,
                 qPrintable(QString::number(clock.elapsed())));
        QVERIFY(fake->calls().contains(QStringLiteral("onShutdown")));
        QCOMPARE(log.count(overrun), 1);
        // Without the release the thread would go on running after the test.
        fake->release();
        QTRY_VERIFY_WITH_TIMEOUT(thread->isFinished(), Timeout);
    }
}

// The panels are real widgets and need a QApplication, which this macro creates when the test is
// built with Qt Widgets.
QTEST_MAIN(TestDampexDevice)
#include "moc_fakecontroller.cpp"
#include "tst_dampexdevice.moc"
