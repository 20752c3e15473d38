// The Ostra device object with a recording protocol handler: registration, the noise mode it
// runs alone, the discharge and the deferred start, what it hands the handler, the parameter
// handlers and their refusals, the settings, the channel samples and the bounded shutdown.

#include "logcapture.h"
#include "recordinghandler.h"

#include "brantelostra.h"
#include "fakequery.h"

#include "core/corecontext.h"
#include "data/channelinfo.h"
#include "data/parameterinfo.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// A device on a recording handler, initialised.
class Fixture
{
public:
    // The factory has to be set before initialize(), which creates the handler. Only because this
    // factory makes a RecordingHandler is the static_cast below valid.
    Fixture()
    {
        device = std::make_unique<BrantelOstra>();
        device->setHandlerFactory([] { return new RecordingHandler; });
        device->initialize();
        handler = static_cast<RecordingHandler*>(device->protocolHandler());
    }

    // Opens the device as the handler reports a source with the modes and ranges.
    void openWith(const QList<int>& modes, QPair<double, double> voltages = {3000.0, 40000.0})
    {
        // Brings the device through a whole open: the request first, then the handler's answer,
        // emitted by the test itself. Callers check the result right after the call, without
        // running an event loop.
        device->open();
        QList<OperationModeInfo> infos;
        for (int mode : modes)
            infos << OperationModeInfo(OperationMode(mode));
        OstraOpenedEventData data;
        data.setOperationModes(infos);
        // The device takes its limits from this data. The default voltages, the current and the
        // times are those of a 40 kV source.
        data.setVoltageRange(voltages);
        data.setCurrentRange({0.0, 0.007});
        data.setTimeRange({QTime(0, 1), QTime(1, 30)});
        emit handler->opened(data);
    }
    // Stands in for a status report of the source. The word replaces the whole state, so a flag
    // left out counts as cleared.
    void status(int word) { emit handler->statusChange(StatusChangeEventData(StatusFlags(word))); }
    // Forgets what the handler was asked so far.
    void clearCalls()
    {
        // Waiting first lets calls that are still queued arrive and be forgotten too. Cleared at
        // once, a late one would turn up in the next check.
        calls();
        handler->clearCalls();
    }
    // What the handler was asked, once it has handled what was invoked so far.
    QStringList calls()
    {
        // The handler lives in the device's worker thread. An empty function queued there and
        // waited for returns only after the calls queued before it have run. It needs that
        // thread's event loop, so it can't be used after a shutdown, and called from the handler's
        // own thread it would deadlock.
        QMetaObject::invokeMethod(
            handler, [] {}, Qt::BlockingQueuedConnection);
        return handler->calls();
    }

    std::unique_ptr<BrantelOstra> device;
    // Not owned: the device ends the handler in shutdown() or in its destructor, and the pointer
    // must not be used after that.
    RecordingHandler* handler = nullptr;
};

// The device's signals as short texts, in the order emitted.
class SignalLog
{
public:
    // Records from its construction on, so a test creates it after the steps whose signals it
    // doesn't want to see.
    explicit SignalLog(BrantelOstra& device)
    {
        // The flags are written as two hexadecimal digits, padded with zero, so a cleared state
        // reads "status 0x00".
        QObject::connect(&device, &BrantelOstra::statusChangeEvent,
                         [this](StatusChangeEventData data) {
                             names << QStringLiteral("status 0x%1")
                                          .arg(int(data.flags()), 2, 16, QLatin1Char('0'));
                         });
        QObject::connect(&device, &AbstractDevice::started, [this] { names << "started"; });
        QObject::connect(&device, &AbstractDevice::stopped,
                         [this](int status) { names << QStringLiteral("stopped %1").arg(status); });
        QObject::connect(&device, &AbstractDevice::ready, [this](bool ready) {
            names << QStringLiteral("ready %1").arg(ready ? "true" : "false");
        });
        QObject::connect(&device, &AbstractDevice::closed,
                         [this](int status) { names << QStringLiteral("closed %1").arg(status); });
    }
    QStringList names;
};

// Counts the threads of this process, the main thread included, by their directories under /proc,
// which exists on Linux. Only the difference between two counts says something.
int pendingThreads()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

} // namespace

class OstraDeviceTest : public QObject
{
    Q_OBJECT

private slots:
    // The device's own types travel in signals and in the variants of QSignalSpy, so they have to
    // be registered before the first test runs.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void registration();
    void widgets();
    void noiseModeRunsWithoutTheSource();
    void closeDuringANoiseRunStopsIt();
    void dischargeAndDeferredStart();
    void requestsOnlyInTheirOpenStates();
    void openResultIsInPlaceBeforeOpened();
    void messagesBecomeNotifications();
    void setVoltage_data();
    void setVoltage();
    void setVoltageWhileStarted();
    void operationModes();
    void environment();
    void settings();
    void samplesAreTakenOnce();
    void samplesAreBounded();
    void shutdownEndsTheHandlerInItsThread();
    void shutdownIsBounded();
    void manyRoundsLeaveNoThread();
    void controlPagesShareOneViewModel();
};

void OstraDeviceTest::registration()
{
    Fixture f;
    const QList<int> channels = f.device->channels();
    // Compared as sets, because the order of the channels is no part of the contract.
    QCOMPARE(QSet<int>(channels.cbegin(), channels.cend()), (QSet<int>{1000, 1001, 1002, 1003}));
    for (int id = 1000; id <= 1003; ++id) {
        ChannelInfo info;
        QVERIFY(f.device->channelInfo(id, info));
        // Channels 1000 to 1003 have the consecutive semantics 10012 to 10015.
        QCOMPARE(info.semantic, 10012 + id - 1000);
        QCOMPARE(info.type, 2);
        QCOMPARE(info.sampleRate, 10.0);
        QCOMPARE(info.phaseId, 0);
    }
    QList<int> visible = f.device->parameters();
    std::sort(visible.begin(), visible.end());
    QCOMPARE(visible, (QList<int>{1000, 1001, 1002, 1003, 1005, 1006, 1008, 1011, 1012, 1013}));
    // These four are missing from parameters() but can still be asked for by id, as later tests do
    // with 1004, 1007 and 1010.
    for (int hidden : {1004, 1007, 1009, 1010})
        QVERIFY(f.device->hasParameter(hidden));
    ParameterInfo info;
    // A listed parameter may have an empty name: 1013 is visible and has none.
    QVERIFY(f.device->parameterInfo(1013, info));
    QVERIFY(info.name.isEmpty());
    QCOMPARE(info.phaseId, 0);
    QVERIFY(f.device->parameterInfo(1003, info));
    QCOMPARE(info.name, QStringLiteral("Set Voltage"));
    QCOMPARE(info.semantic, 5);
    // Before any open the device stands in noise mode, has an empty test duration and reports a
    // maximum voltage of 0.
    QCOMPARE(f.device->parameterValue(1000).value<OperationMode>(), OperationModeNoise);
    QCOMPARE(f.device->parameterValue(1004).value<TestDuration>(), TestDuration());
    QCOMPARE(f.device->phaseName(0), QStringLiteral("L1"));
    QCOMPARE(f.device->deviceSemantic(), 0);
    QCOMPARE(f.device->maximumVoltage(), 0);
    QVERIFY(!f.device->icon().isNull());
}

void OstraDeviceTest::widgets()
{
    Fixture f;
    QVERIFY(f.device->hasWidget(1));
    QVERIFY(f.device->hasWidget(2));
    QVERIFY(!f.device->hasWidget(4));
    QVERIFY(!f.device->hasWidget(8));
    // Declared after the fixture, so the pages are destroyed before the device they were made by.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    // Kinds 8 and 0 add nothing to the layout, which is why five calls leave three pages, in the
    // order of the calls.
    for (int kind : {4, 1, 2, 8, 0})
        f.device->createWidget(kind, layout);
    QCOMPARE(layout->count(), 3); // the debug page is made although hasWidget(4) is false
    QCOMPARE(layout->itemAt(0)->widget()->metaObject()->className(), "Ostra::DebugWidget");
    QCOMPARE(layout->itemAt(1)->widget()->metaObject()->className(), "ConfigWidget");
    QCOMPARE(layout->itemAt(2)->widget()->metaObject()->className(), "ControlWidget");
}

void OstraDeviceTest::noiseModeRunsWithoutTheSource()
{
    Fixture f;
    // The source reports no mode at all. Noise is offered by the device itself, so it can be
    // started all the same.
    f.openWith({});
    QVERIFY(f.device->isOpen());
    // Forgets the open request, so that the empty list at the end proves that neither the start
    // nor the disengage asked the handler for anything.
    f.clearCalls();
    SignalLog log(*f.device);
    f.device->start();
    // The state builds up in steps, 0x10, 0x18, 0x19, with "started" and "ready true" before the
    // last one. A listener that gets the final status has already seen both.
    QCOMPARE(log.names,
             (QStringList{"status 0x10", "status 0x18", "started", "ready true", "status 0x19"}));
    QVERIFY(f.device->isReady() && f.device->isStarted());
    log.names.clear();
    f.device->disengage();
    // The way back runs in reverse: ready is withdrawn first, and "stopped 0" comes before the
    // status is cleared.
    QCOMPARE(log.names, (QStringList{"ready false", "status 0x18", "status 0x10", "stopped 0",
                                     "status 0x00"}));
    QVERIFY(f.calls().isEmpty());
}

void OstraDeviceTest::closeDuringANoiseRunStopsIt()
{
    Fixture f;
    f.openWith({});
    f.device->start();
    SignalLog log(*f.device);
    // True marks a close nobody asked for. The status drops to 0 in a single step, and both the
    // stop and the close report -1.
    emit f.handler->closed(true);
    QCOMPARE(log.names, (QStringList{"ready false", "status 0x00", "stopped -1", "closed -1"}));
    QVERIFY(!f.device->isReady());
    QVERIFY(!f.device->isStarted());
    QCOMPARE(f.device->openState(), 0);

    // An expected close after a noise run that was stopped reports no second stop.
    f.openWith({});
    // Drops what the second open logged, so that only the signals of the close are compared.
    log.names.clear();
    emit f.handler->closed(false);
    QCOMPARE(log.names, QStringList{"closed 0"});
}

void OstraDeviceTest::dischargeAndDeferredStart()
{
    Fixture f;
    f.openWith({OperationModeDacNeg, OperationModeDacNegTest});
    // Needed before the start, because the device would otherwise be in noise mode, which runs
    // without the handler.
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacNeg)), 0);
    f.status(StatusHv | StatusStarted | StatusParamsLocked);
    f.clearCalls();
    // The order matters: the discharge request makes the following start wait until HV is off.
    // Without it the start would go out at once, as the end of this test shows.
    f.device->disengage();
    f.device->start(); // HV still on: only remembered
    QCOMPARE(f.calls(), QStringList{"discharge"});
    f.status(StatusParamsLocked); // HV off: the start runs now, once
    // A second report without HV must not run the remembered start again, so the list still holds
    // one "prepare".
    f.status(0);
    // The call carries mode 1, the set voltage of 3000 V, which is the range's minimum after the
    // open, and the default of one shot.
    QCOMPARE(f.calls(), (QStringList{"discharge", "prepare 1 3000 TestDuration [shotcount = 1]"}));
    // A start while HV is on without a discharge asked prepares at once.
    f.clearCalls();
    // HV is on, but the earlier discharge is done with and no new one was asked for, so nothing
    // holds the start back.
    f.status(StatusHv);
    f.device->start();
    QCOMPARE(f.calls(), QStringList{"prepare 1 3000 TestDuration [shotcount = 1]"});
}

void OstraDeviceTest::requestsOnlyInTheirOpenStates()
{
    Fixture f;
    // While the device is closed, none of these five requests reaches the handler.
    f.device->start();
    f.device->disengage();
    f.device->stop(true);
    f.device->acknowledge(3);
    f.device->close();
    QVERIFY(f.calls().isEmpty());
    f.device->setSettings({}); // the program hands the device its settings
    f.device->open();
    // The second open finds the device already opening (state 1) and is dropped, so the handler is
    // asked once.
    f.device->open();
    QCOMPARE(f.device->openState(), 1);
    QCOMPARE(f.calls(), QStringList{"open 192.168.5.1 2"});
    // The open request inside openWith() is ignored as well. Only the handler's answer counts and
    // completes the open that is under way.
    f.openWith({OperationModeDacNeg});
    f.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacNeg));
    f.clearCalls();
    // Both values of the argument lead to a discharge here, which is why the list below has two.
    f.device->stop(false);
    f.device->stop(true);
    f.device->acknowledge(-1);
    f.device->close();
    // After the first close the state is 3, closing. Neither a second close nor a start gets
    // through.
    f.device->close();
    QCOMPARE(f.device->openState(), 3);
    f.device->start(); // closing: nothing
    QCOMPARE(f.calls(), (QStringList{"discharge", "discharge", "clearError", "close"}));
}

void OstraDeviceTest::openResultIsInPlaceBeforeOpened()
{
    Fixture f;
    int maximumAtOpened = -1;
    QVariant setVoltageAtOpened;
    // Reads the values inside the slot, the moment a listener would. They are right only if the
    // device has stored the limits before it emits opened().
    connect(f.device.get(), &AbstractDevice::opened, this, [&] {
        maximumAtOpened = f.device->maximumVoltage();
        setVoltageAtOpened = f.device->parameterValue(1003);
    });
    f.openWith({OperationModeCosRectTest}, {3000.0, 35000.7});
    QCOMPARE(maximumAtOpened, 35000); // the fraction dropped
    // Opening also puts the set voltage at the lower limit of the new range.
    QCOMPARE(setVoltageAtOpened.toDouble(), 3000.0);
    // The maximum is published for the whole program too, in an application property that maps
    // device ids to voltages.
    QCOMPARE(qApp->property("MaxVoltages").toMap().value(f.device->deviceId()).toInt(), 35000);
    // One mode came from the source and one is the device's own noise mode.
    QCOMPARE(f.device->operationModeInfos().size(), 2); // the noise mode stays
    QCOMPARE(f.device->timeRange().second, QTime(1, 30));
    QCOMPARE(f.device->currentRange().second, 0.007);
    // A close clears the ranges and the modes back to noise.
    emit f.handler->closed(false);
    // The limits belong to the source, so without one the maximum is back at 0 and only the noise
    // mode is left.
    QCOMPARE(f.device->maximumVoltage(), 0);
    QCOMPARE(f.device->operationModeInfos().size(), 1);
}

void OstraDeviceTest::messagesBecomeNotifications()
{
    Fixture f;
    QSignalSpy spy(f.device.get(), &AbstractDevice::notification);
    emit f.handler->message(MessageEventData(StatusError, QStringLiteral("Connection problem")));
    emit f.handler->message(MessageEventData(StatusWarning, QStringLiteral("Test finished")));
    emit f.handler->message(MessageEventData(StatusInformation, QStringLiteral("um_isfull")));
    QCOMPARE(spy.size(), 3);
    QCOMPARE(spy.at(0).at(0).value<StatusType>(), StatusError);
    QCOMPARE(spy.at(0).at(1).toString(), QStringLiteral("Connection problem"));
    // The third argument is 1 for an error and -1 for a warning and an information.
    QCOMPARE(spy.at(0).at(2).toInt(), 1);
    QCOMPARE(spy.at(1).at(0).value<StatusType>(), StatusWarning);
    QCOMPARE(spy.at(1).at(2).toInt(), -1);
    QCOMPARE(spy.at(2).at(2).toInt(), -1);
}

void OstraDeviceTest::setVoltage_data()
{
    // Each row opens a source with the given range, writes one value, and names the status the
    // write must return and the value that must be stored afterwards.
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("written");
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("stored");
    // A value outside the range is not refused but moved to the nearer limit, and the write counts
    // as a success: 50000 becomes 40000 with status 0.
    QTest::newRow("above the range") << 1000.0 << 40000.0 << 50000.0 << 0 << 40000.0;
    QTest::newRow("below the range") << 1000.0 << 40000.0 << 500.0 << 0 << 1000.0;
    QTest::newRow("inside") << 1000.0 << 40000.0 << 17500.0 << 0 << 17500.0;
    // NaN compares with neither limit, so it can't be moved into the range and is refused. What
    // stays is the 1000 that the open had written.
    QTest::newRow("not a number") << 1000.0 << 40000.0 << std::numeric_limits<double>::quiet_NaN()
                                  << -1 << 1000.0;
    // A source limit below the variant's minimum: the open's own write is refused too.
    QTest::newRow("inverted range") << 3000.0 << 2000.0 << 2500.0 << -1 << 0.0;
}

void OstraDeviceTest::setVoltage()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, written);
    QFETCH(int, status);
    QFETCH(double, stored);
    Fixture f;
    f.openWith({OperationModeDacNeg}, {minimum, maximum});
    // Both spies start after the open, whose own write of the set voltage would otherwise be
    // counted too.
    QSignalSpy changed(f.device.get(), &AbstractDevice::parameterChanged);
    QSignalSpy statuses(f.device.get(), &AbstractDevice::parameterStatusChanged);
    QCOMPARE(f.device->setParameterValue(1003, written), status);
    QCOMPARE(f.device->parameterValue(1003).toDouble(), stored);
    // The status is also announced by signal, for refused writes as well, and matches the return
    // value.
    QCOMPARE(statuses.last().at(1).toInt(), status);
    // When the result equals the minimum, the open has already stored that value and the write
    // changes nothing. In the row "below the range" 500 becomes 1000, which is what was there, so
    // no change may be expected.
    if (status == 0 && !qFuzzyCompare(stored, minimum)) {
        QCOMPARE(changed.size(), 1);
        // The same value again: accepted, no change.
        changed.clear();
        QCOMPARE(f.device->setParameterValue(1003, stored), 0);
        QVERIFY(changed.isEmpty());
    }
}

void OstraDeviceTest::setVoltageWhileStarted()
{
    Fixture f;
    // Before any open the range is (0, 0): every request becomes 0.0, a non-change.
    QSignalSpy changed(f.device.get(), &AbstractDevice::parameterChanged);
    // Status 0 although 20000 was not taken: with the range (0, 0) the nearest permitted value is
    // 0.0.
    QCOMPARE(f.device->setParameterValue(1003, 20000.0), 0);
    QCOMPARE(f.device->parameterValue(1003).toDouble(), 0.0);
    QVERIFY(changed.isEmpty());

    f.openWith({OperationModeDacPos, OperationModeDacPosTest});
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacPosTest)), 0);
    QCOMPARE(f.device->setParameterValue(1003, 10000.0), 0);
    f.status(StatusStarted | StatusParamsLocked | StatusHv);
    f.clearCalls();
    // Has to stand before the call that logs it. If the message never comes, the test fails, so
    // the warning itself is checked as well.
    QTest::ignoreMessage(QtWarningMsg,
                         "[BrantelOstra]: Target voltage can't be set in current mode!");
    // Refused in the device: the old voltage stays and the handler is not asked.
    QCOMPARE(f.device->setParameterValue(1003, 12000.0), -1);
    QCOMPARE(f.device->parameterValue(1003).toDouble(), 10000.0);
    QVERIFY(f.calls().isEmpty());

    // In a shot mode the target goes to the handler; its refusal restores the old value.
    f.status(0);
    // The status was cleared first, because a change of mode with HV on would ask for a discharge.
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacPos)), 0);
    f.status(StatusStarted | StatusParamsLocked | StatusHv);
    f.clearCalls();
    // The new value is stored at once, before the handler has answered. That is why a later
    // refusal has to be able to undo it.
    QCOMPARE(f.device->setParameterValue(1003, 15000.0), 0);
    QCOMPARE(f.calls(), QStringList{"setTargetVoltage 15000"});
    QCOMPARE(f.device->parameterValue(1003).toDouble(), 15000.0);
    QSignalSpy statuses(f.device.get(), &AbstractDevice::parameterStatusChanged);
    changed.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not take the target voltage"));
    // The refusal goes back to 10000, the value from before the request. Listeners get both a
    // status of -1 and a change of parameter 1003, so a page showing 15000 can correct itself.
    emit f.handler->targetVoltageRefused(SetTargetVoltageCmdData(15000.0));
    QCOMPARE(f.device->parameterValue(1003).toDouble(), 10000.0);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.at(0).at(0).toInt(), 1003);
    QCOMPARE(statuses.at(0).at(1).toInt(), -1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).value<QList<int>>(), QList<int>{1003});
}

void OstraDeviceTest::operationModes()
{
    Fixture f;
    // Only noise offered: -1 becomes 4.
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeUndefined)), 0);
    QCOMPARE(f.device->parameterValue(1000).value<OperationMode>(), OperationModeNoise);

    f.openWith({OperationModeCosRect, OperationModeCosRectTest, OperationModeDacNeg,
                OperationModeDacNegTest});
    // With more modes on offer, an undefined mode falls back to OperationModeDacNeg, not to the
    // first of the list, which is OperationModeCosRect.
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeUndefined)), 0);
    QCOMPARE(f.device->parameterValue(1000).value<OperationMode>(), OperationModeDacNeg);
    ParameterInfo shots;
    ParameterInfo time;
    QVERIFY(f.device->parameterInfo(1006, shots) && f.device->parameterInfo(1005, time));
    // Of shots (1006) and time (1005) only the one the mode uses has a semantic, 12 or 13. The
    // other one has 0, and the test duration takes the matching form, here one shot.
    QCOMPARE(shots.semantic, 12);
    QCOMPARE(time.semantic, 0);
    QCOMPARE(f.device->parameterValue(1004).value<TestDuration>(), TestDuration(1));

    // The switch to a timed mode swaps the two semantics and replaces the single shot with one
    // minute, the lower end of the time range.
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeCosRectTest)), 0);
    QVERIFY(f.device->parameterInfo(1006, shots) && f.device->parameterInfo(1005, time));
    QCOMPARE(shots.semantic, 0);
    QCOMPARE(time.semantic, 13);
    QCOMPARE(f.device->parameterValue(1004).value<TestDuration>(), TestDuration(QTime(1, 0)));

    // A mode the source does not offer, and a value of no mode, are refused.
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacPos)), -1);
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(QTime(1, 0))), -1);
    QCOMPARE(f.device->parameterValue(1000).value<OperationMode>(), OperationModeCosRectTest);

    // With HV on the source is disengaged first.
    f.status(StatusHv);
    f.clearCalls();
    // The plain number 1 is accepted as well as the enum value.
    QCOMPARE(f.device->setParameterValue(1000, 1), 0);
    QCOMPARE(f.calls(), QStringList{"discharge"});
    QCOMPARE(f.device->parameterValue(1000).value<OperationMode>(), OperationModeDacNeg);
}

void OstraDeviceTest::environment()
{
    Fixture f;
    // The mode in the environment must be one the source offers, so a source that has it is opened
    // first.
    f.openWith({OperationModeDacNeg});
    FakeQuery query;
    query.values.insert(11, 12700.0);
    query.values.insert(3, QVariant::fromValue(OperationModeDacNeg));
    // A step number comes as the x of a point and loses its fraction without rounding: 3.9 becomes
    // step 3. The y keeps its decimals.
    query.values.insert(33, QVariantList{QPointF(2, 1.5), QPointF(3.9, 2.0)});
    query.values.insert(34, 2);
    f.device->setEnvironment(query);
    QCOMPARE(f.device->parameterValue(1007).toDouble(), 12700.0);
    QCOMPARE(f.device->parameterValue(1000).value<OperationMode>(), OperationModeDacNeg);
    QCOMPARE(f.device->testRoutineSteps(), (QList<QPair<int, double>>{{2, 1.5}, {3, 2.0}}));
    QCOMPARE(f.device->parameterValue(1010).toInt(), 2);
    // Values the environment does not have leave the parameters alone.
    f.device->setEnvironment(FakeQuery());
    QCOMPARE(f.device->parameterValue(1007).toDouble(), 12700.0);
}

void OstraDeviceTest::settings()
{
    Fixture f;
    QTest::ignoreMessage(QtWarningMsg,
                         "[BrantelOstra]: LonInterface 7 unknown. Fallback to undefined!");
    // An interface number the device doesn't know is stored as 0, while the connection string
    // beside it is kept. The open below passes on both.
    f.device->setSettings({{"LonInterface", 7}, {"LonConnectionString", "10.0.0.5"}});
    QCOMPARE(f.device->settings().value("LonInterface").toInt(), 0);
    f.device->open();
    QCOMPARE(f.calls(), QStringList{"open 10.0.0.5 0"});

    // An empty hash doesn't leave the old settings in place: both keys return to their defaults.
    f.device->setSettings({});
    QCOMPARE(f.device->settings(),
             (QVariantHash{{"LonConnectionString", "192.168.5.1"}, {"LonInterface", 2}}));
    const QVariantHash withShortcuts{{"LonInterface", 3}, {"ShortcutHvOff", "Ctrl+H"}};
    f.device->setSettings(withShortcuts);
    QCOMPARE(f.device->settings().value("ShortcutHvOff").toString(), QStringLiteral("Ctrl+H"));
    QCOMPARE(f.device->settings().value("LonInterface").toInt(), 3);
    // A key the device has no use for is kept, and the missing connection string is filled with
    // its default, which makes three entries from two.
    QCOMPARE(f.device->settings().size(), 3);

    // resetSettings puts the set voltage at the range's minimum.
    emit f.handler->opened([] {
        OstraOpenedEventData data;
        data.setVoltageRange({1000.0, 40000.0});
        return data;
    }());
    // Moves the voltage away from the minimum first, since the open had put it there and the reset
    // would otherwise show nothing.
    f.device->setParameterValue(1003, 20000.0);
    f.device->resetSettings();
    QCOMPARE(f.device->parameterValue(1003).toDouble(), 1000.0);
}

void OstraDeviceTest::samplesAreTakenOnce()
{
    Fixture f;
    // An announcement carries only a channel and a token. The token is what fetches the sample
    // later.
    QList<QPair<int, int>> announced;
    connect(f.device.get(), &AbstractDevice::channelDataAvailable, this,
            [&](int channel, int token) { announced << qMakePair(channel, token); });
    QSignalSpy changed(f.device.get(), &AbstractDevice::parameterChanged);
    // Each value in the event has its own channel. The mean current belongs to channel 1003 and to
    // no parameter, so nothing changes there.
    MeasurementEventData meanOnly;
    meanOnly.setCurrentMean(0.004);
    emit f.handler->measurement(meanOnly);
    QCOMPARE(announced.size(), 1);
    QCOMPARE(announced.at(0).first, 1003);
    QVERIFY(changed.isEmpty());

    MeasurementEventData all;
    all.setCurrent(0.002);
    all.setVoltage(-17500.0);
    all.setVoltageMean(17000.0);
    all.setRemaining(TestDuration(QTime(0, 9, 30)));
    emit f.handler->measurement(all);
    // Parameter and channel ids don't run in parallel: the voltage is parameter 1002 but channel
    // 1000, while the current has 1001 for both.
    QCOMPARE(f.device->parameterValue(1001).toDouble(), 0.002);
    QCOMPARE(f.device->parameterValue(1002).toDouble(), -17500.0);
    QCOMPARE(f.device->parameterValue(1005).toTime(), QTime(0, 9, 30));
    // One from the first event and three from the second. The remaining time changes a parameter
    // but makes no sample.
    QCOMPARE(announced.size(), 4);
    QCOMPARE(announced.at(1).first, 1001);
    QCOMPARE(announced.at(2).first, 1000);
    QCOMPARE(announced.at(3).first, 1002);

    // Still there after a close; each taken once.
    emit f.handler->closed(false);
    // Samples survive the close, so a reader that is slower than the device still gets them.
    for (const auto& sample : announced) {
        bool ok = false;
        const ChannelData data = f.device->takeChannelData(sample.first, sample.second, &ok);
        QVERIFY(ok);
        QCOMPARE(data.channel, sample.first);
        QCOMPARE(data.data->size(), 4);
        QVERIFY(data.time >= 0.0);
        // Set to true beforehand, so that the false below must come from the second, failed take.
        ok = true;
        const ChannelData again = f.device->takeChannelData(sample.first, sample.second, &ok);
        QVERIFY(!ok);
        QVERIFY(!again.data);
    }
    MeasurementEventData one;
    one.setVoltage(-17500.0);
    emit f.handler->measurement(one);
    bool ok = false;
    const ChannelData voltage = f.device->takeChannelData(1000, announced.last().second, &ok);
    QVERIFY(ok);
    // A sample is a 32-bit float with the low byte first: -17500 is c688b800, stored as 00 b8 88
    // c6.
    QCOMPARE(*voltage.data, QByteArray::fromHex("00b888c6"));
}

void OstraDeviceTest::samplesAreBounded()
{
    Fixture f;
    LogCapture log;
    MeasurementEventData voltage;
    voltage.setVoltage(1.0);
    // Nobody takes the samples in this loop, so they pile up until the limit stops them.
    for (int i = 0; i < BrantelOstra::maxSamplesPerChannel + 10; ++i)
        emit f.handler->measurement(voltage);
    QCOMPARE(f.device->pendingSamples(1000), BrantelOstra::maxSamplesPerChannel);
    // Ten samples went over the limit but the warning is written once, so a reader that has
    // stopped doesn't flood the log.
    QCOMPARE(log.count(QStringLiteral("samples of channel 1000 are not taken")), 1);
}

void OstraDeviceTest::shutdownEndsTheHandlerInItsThread()
{
    Fixture f;
    // Turns null when the handler is deleted, which a plain pointer couldn't show.
    QPointer<AbstractProtocolHandler> handler = f.device->protocolHandler();
    QThread* thread = f.device->workerThread();
    QVERIFY(thread->isRunning());
    QVERIFY(f.device->shutdown());
    // The thread object still exists after the shutdown, so it can be asked whether it has ended.
    QVERIFY(thread->isFinished());
    // Handles events still waiting in the test's thread before the handler is expected to be gone.
    QCoreApplication::processEvents();
    QVERIFY(handler.isNull());
    QVERIFY(!f.device->protocolHandler());
    // After a shutdown there is no handler left, so an open only warns.
    QTest::ignoreMessage(QtWarningMsg, "[BrantelOstra]: Can't invoke method open()!");
    f.device->open();
}

void OstraDeviceTest::shutdownIsBounded()
{
    auto device = std::make_unique<BrantelOstra>();
    device->setHandlerFactory([] {
        auto* handler = new RecordingHandler;
        // The handler needs 1500 ms to end, far more than the 200 ms the device is allowed to wait
        // for it below.
        handler->shutdownDelayMs = 1500;
        return handler;
    });
    device->initialize();
    device->setShutdownBoundMs(200);
    auto* handler = static_cast<RecordingHandler*>(device->protocolHandler());
    QPointer<QThread> thread = device->workerThread();
    LogCapture log;
    QElapsedTimer clock;
    clock.start();
    // Running into the time limit still returns true. Only the log tells that the thread did not
    // end in time.
    QVERIFY(device->shutdown());
    // 1200 ms leaves room for a slow machine above the 200 ms bound but stays below the 1500 ms
    // that a full wait would take.
    QVERIFY2(clock.elapsed() < 1200, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(handler->waitForCall(QStringLiteral("shutdown")));
    QCOMPARE(log.count(QStringLiteral("did not end within 200 ms")), 1);
    device.reset(); // the running thread is not deleted with the device
    // The thread goes away by itself once the handler is through. The macro keeps the event loop
    // running meanwhile, so a deletion posted to this thread can happen.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    QCOMPARE(log.count(QStringLiteral("Destroyed while thread")), 0);
}

void OstraDeviceTest::manyRoundsLeaveNoThread()
{
    LogCapture log;
    // Taken before the first round, because the test program itself may have more than one thread.
    const int before = pendingThreads();
    for (int round = 0; round < 50; ++round) {
        auto device = std::make_unique<BrantelOstra>();
        device->setHandlerFactory([] { return new RecordingHandler; });
        QVERIFY(device->initialize());
        // Even rounds shut down explicitly and are destroyed afterwards, odd ones leave all of it
        // to the destructor. Neither way may leave a thread behind.
        if (round % 2 == 0)
            QVERIFY(device->shutdown()); // every other round only the destructor
    }
    // A finished thread can stay in the count for a moment, so the number is polled for up to five
    // seconds.
    QTRY_COMPARE_WITH_TIMEOUT(pendingThreads(), before, 5000);
    QCOMPARE(log.count(QStringLiteral("Destroyed while thread")), 0);
}

void OstraDeviceTest::controlPagesShareOneViewModel()
{
    Fixture f;
    f.openWith({OperationModeDacNeg});
    // Held by pointer, so this page can be destroyed while the second one and the device live on.
    auto first = std::make_unique<QWidget>();
    auto* firstLayout = new QVBoxLayout(first.get());
    f.device->createWidget(2, firstLayout);
    QWidget second;
    auto* secondLayout = new QVBoxLayout(&second);
    f.device->createWidget(2, secondLayout);
    first.reset();
    // The second page and the device keep working on the one view model, which answers the
    // range of the opened source.
    QCOMPARE(f.device->minimumTestVoltage(), 3000.0);
    QCOMPARE(f.device->maximumTestVoltage(), 40000.0);
    QCOMPARE(f.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacNeg)), 0);
    f.device->start();
    // The start still goes through with the mode set after the first page was gone: 1 is
    // OperationModeDacNeg.
    QVERIFY(f.calls().last().startsWith(QStringLiteral("prepare 1 ")));
    // A page that outlives its device does nothing.
    f.device.reset();
    second.show();
    QCoreApplication::processEvents();
}

// The pages are widgets, so this test needs a full QApplication.
QTEST_MAIN(OstraDeviceTest)
#include "tst_ostradevice.moc"
