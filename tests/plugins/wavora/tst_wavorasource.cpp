// The device object with its protocol handler in the protocol thread against the source peer:
// a VLF sine withstand test to its end, the 5 % reached test, refused preparations, damped-AC
// shots with their pause and the discharge after the last, the safety stop at start, the
// connection's losses, and one table of the ends of a test at its voltage: those the operator did
// not ask for (a safety trip, an error of the source, silence, a dropped link, the source's own
// end, also between two polls) and those asked for or planned, each with what the source received,
// the stop reported and what the operator was told.
#include "wavorapeerfixture.h"

#include "wavora.h"
#include "wavoraprotocolhandler.h"

#include "core/corecontext.h"

#include <QtEndian>

#include <algorithm>

using namespace WavoraTest;

namespace {

constexpr int Step = 50;

QJsonObject dampedAc(QJsonObject scenario = {})
{
    scenario.insert(QStringLiteral("booster"), true);
    scenario.insert(QStringLiteral("limits"),
                    QJsonObject{{QStringLiteral("mode_flags"), 0x0481},
                                {QStringLiteral("min_voltage_mv"), 1000000},
                                {QStringLiteral("max_voltage_mv"), 28000000}});
    if (!scenario.contains(QStringLiteral("step_ms")))
        scenario.insert(QStringLiteral("step_ms"), Step);
    return scenario;
}

// Seconds of the peer's clock at which it received the n-th frame (from 0) of that command.
QList<double> receivedAt(const PeerProcess& peer, int command)
{
    QList<double> times;
    for (const QJsonObject& line : peer.records()) {
        if (line.value(QStringLiteral("cmd")).toInt(-1) == command)
            times.append(line.value(QStringLiteral("t")).toDouble());
    }
    return times;
}

quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 u16At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Where the source receives the stop of a test that ends: on the test's connection, before it
// closes; on the next connection, where the link is gone; nowhere, where it ended by itself.
enum StopGoes
{
    StopOnLink,
    StopAtReconnect,
    NoStopNeeded,
};

// The source with its open throttle's clock shifted: a test opens again at once instead of
// waiting out the throttle's interval.
class ShiftedClockWavora : public Wavora
{
public:
    qint64 shiftMs = 0;

protected:
    QDateTime currentDateTime() const override
    {
        return Wavora::currentDateTime().addMSecs(shiftMs);
    }
};

struct Source
{
    explicit Source(const QJsonObject& scenario, double lifetime = 90)
        : peer(peerScript(), scenario, lifetime)
        , device(std::make_unique<ShiftedClockWavora>())
        , started(device.get(), &AbstractDevice::started)
        , stopped(device.get(), &AbstractDevice::stopped)
        , notices(device.get(), &AbstractDevice::notification)
        , circuit(device.get(), &Wavora::safetyCircuitEvent)
        , parametersRead(device.get(), &Wavora::deviceParametersChanged)
    {
        QObject::connect(device.get(), &AbstractDevice::parameterChanged, device.get(),
                         [this](const QList<int>& ids) {
                             for (int id : ids)
                                 values[id].append(device->parameterValue(id));
                         });
        QObject::connect(device.get(), &AbstractDevice::channelDataAvailable, device.get(),
                         [this](int channel, int token) {
                             tokens.append({channel, token});
                         });
    }

    ~Source()
    {
        if (device) {
            device->shutdown();
            device.reset();
        }
    }

    bool start(int delayedHvOffMs = 600000)
    {
        if (!peer.start())
            return false;
        device->setTestTimings(250, 5000, delayedHvOffMs, 1000);
        device->initialize();
        device->setSettings({{QStringLiteral("ConnectionString"), peer.address()}});
        return true;
    }

    bool open()
    {
        static_cast<ShiftedClockWavora*>(device.get())->shiftMs +=
            2 * Wavora::minimumOpenIntervalMs;
        device->open();
        return QTest::qWaitFor([&] { return device->openState() == 2; }, Timeout);
    }

    bool choose(OperationMode mode)
    {
        if (!QTest::qWaitFor(
                [&] {
                    for (const OperationModeInfo& m : device->operationModeList()) {
                        if (m.operationMode() == mode)
                            return true;
                    }
                    return false;
                },
                Timeout))
            return false;
        const int parametersBefore = parametersRead.size();
        for (const OperationModeInfo& m : device->operationModeList()) {
            if (m.operationMode() != mode)
                continue;
            if (device->setParameterValue(HvSourcesBase::ParamOperationModeInfo,
                                          QVariant::fromValue(m)) != 0)
                return false;
            // The mode's preparation is a set-up the source answers in idle, after which the
            // handler stops it and reads the limits again, which sets the nominal voltage anew.
            return QTest::qWaitFor([&] { return parametersRead.size() > parametersBefore; },
                                   Timeout);
        }
        return false;
    }

    // Open, in the VLF sine withstand mode, at that nominal voltage.
    bool readyForSine(double volts = 20000.0)
    {
        return open() && choose(OperationModeSinusTest) &&
               set(HvSourcesBase::ParamNominalVoltageSet, volts);
    }

    // What the source received after the connection, with its state then, and the remaining
    // shots the device was told: the course of a test, for a failure message.
    QString course() const
    {
        QStringList frames;
        for (const QJsonObject& line : peer.records()) {
            if (!line.contains(QStringLiteral("cmd")))
                continue;
            const int command = line.value(QStringLiteral("cmd")).toInt();
            if (command == 0x0103)
                continue;
            frames << QStringLiteral("%1@%2:%3")
                          .arg(command, 4, 16, QLatin1Char('0'))
                          .arg(line.value(QStringLiteral("t")).toDouble(), 0, 'f', 2)
                          .arg(line.value(QStringLiteral("state")).toInt() & 0x3FFF);
        }
        QStringList shots;
        for (const QVariant& v : values.value(HvSourcesBase::ParamRemainingShots))
            shots << v.toString();
        return frames.join(QLatin1Char(' ')) + QStringLiteral(" | remaining shots ") +
               shots.join(QLatin1Char(','));
    }

    // The frames of that command received from now on are counted from here.
    int count(int command) const { return receivedCommands(peer).count(command); }

    bool set(int id, const QVariant& value) { return device->setParameterValue(id, value) == 0; }

    // The source has reported its safety circuit closed on this connection.
    bool waitForClosedCircuit()
    {
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& args : circuit) {
                    if (args.at(0).value<SafetyCircuitEventData>().isClosed())
                        return true;
                }
                return false;
            },
            Timeout);
    }

    bool waitForCommand(int command, int count = 1, int bound = Timeout)
    {
        return QTest::qWaitFor([&] { return receivedCommands(peer).count(command) >= count; },
                               bound);
    }

    QStringList noticeTexts() const
    {
        QStringList texts;
        for (const QList<QVariant>& args : notices)
            texts.append(args.at(1).toString());
        return texts;
    }

    // The texts of the notices of that type, as the main window shows them.
    QStringList noticeTexts(StatusType type) const
    {
        QStringList texts;
        for (const QList<QVariant>& args : notices) {
            if (args.at(0).value<StatusType>() == type)
                texts.append(args.at(1).toString());
        }
        return texts;
    }

    // The n (from 1) of the peer's record of the first frame of that command on that connection
    // after the record's line afterN, and of the connection's close; 0 for none.
    int firstAfter(int command, int connection, int afterN) const
    {
        for (const QJsonObject& line : peer.records()) {
            if (line.value(QStringLiteral("conn")).toInt() == connection &&
                line.value(QStringLiteral("cmd")).toInt(-1) == command &&
                line.value(QStringLiteral("n")).toInt() > afterN)
                return line.value(QStringLiteral("n")).toInt();
        }
        return 0;
    }
    int closedAt(int connection) const
    {
        for (const QJsonObject& line : peer.records()) {
            if (line.value(QStringLiteral("conn")).toInt() == connection &&
                line.value(QStringLiteral("event")).toString() == QLatin1String("closed"))
                return line.value(QStringLiteral("n")).toInt();
        }
        return 0;
    }
    int lastRecord() const
    {
        const QList<QJsonObject> lines = peer.records();
        return lines.isEmpty() ? 0 : lines.last().value(QStringLiteral("n")).toInt();
    }

    PeerProcess peer;
    std::unique_ptr<Wavora> device;
    QSignalSpy started;
    QSignalSpy stopped;
    QSignalSpy notices;
    QSignalSpy circuit;
    QSignalSpy parametersRead;
    QHash<int, QVariantList> values;
    QList<QPair<int, int>> tokens;
};

} // namespace

class TestWavoraSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        qRegisterMetaType<SafetyCircuitEventData>();
    }
    void sineWithstandRunsItsTimeFromTheVoltageReached();
    void reachedWithinFivePercent_data();
    void reachedWithinFivePercent();
    void refusedPreparations_data();
    void refusedPreparations();
    void dampedAcShotsArePacedAndEndDischarged();
    void sourceStuckInAShotPauseIsSwitchedOff();
    void safetyStopAtStart_data();
    void safetyStopAtStart();
    void fallBackBeforeHvIsOneUnexpectedStop();
    void droppedConnectionDuringATest();
    void sourceFoundActiveIsSwitchedOff();
    void stopsDuringATest_data();
    void stopsDuringATest();
};

void TestWavoraSource::sineWithstandRunsItsTimeFromTheVoltageReached()
{
    // Three minutes to the voltage, ten at it; the source's time runs 60 times faster.
    Source source(QJsonObject{{QStringLiteral("step_ms"), Step},
                              {QStringLiteral("ramp_s"), 180},
                              {QStringLiteral("time_factor"), 60},
                              {QStringLiteral("reason"), 1}});
    QVERIFY(source.start());
    QVERIFY(source.readyForSine());
    QVERIFY(source.set(HvSourcesBase::ParamTestDuration,
                       QVariant::fromValue(TestDuration(QTime(0, 10)))));
    QVERIFY(source.waitForClosedCircuit());
    const int setupsBefore = source.count(0x0300);
    const int stopsBefore = source.count(0x0105);
    source.device->start();

    QVERIFY(source.waitForCommand(0x0300, setupsBefore + 2));
    const QList<QByteArray> setups = receivedPayloads(source.peer, 0x0300).mid(setupsBefore);
    QCOMPARE(u32At(setups.at(0), 0), 20000000u);
    QCOMPARE(u16At(setups.at(0), 10), quint16(0));
    QCOMPARE(u32At(setups.at(1), 0), 20000000u);
    // The second set-up confirms the voltage while the source waits for it.
    int confirmState = -1;
    double confirmedAt = 0.0;
    int seen = 0;
    for (const QJsonObject& line : source.peer.records()) {
        if (line.value(QStringLiteral("cmd")).toInt() == 0x0300 && seen++ == setupsBefore + 1) {
            confirmState = line.value(QStringLiteral("state")).toInt() & 0x3FFF;
            confirmedAt = line.value(QStringLiteral("t")).toDouble();
        }
    }
    QCOMPARE(confirmState, 7);

    QVERIFY(source.waitForCommand(0x0105, stopsBefore + 1, 40000));
    const double stopAt = receivedAt(source.peer, 0x0105).at(stopsBefore);
    // Running time at the stop: 171 s to 95 % of the voltage, then 600 s.
    const double running = (stopAt - confirmedAt - Step / 1000.0) * 60.0;
    QVERIFY2(running >= 768.0 && running <= 900.0, qPrintable(QString::number(running)));

    // Measurement requests every 250 ms while the source runs.
    QList<double> polls;
    for (double t : receivedAt(source.peer, 0x0303)) {
        if (t > confirmedAt && t < stopAt)
            polls.append(t);
    }
    QVERIFY(polls.size() > 20);
    const double period = (polls.last() - polls.first()) / (polls.size() - 1);
    QVERIFY2(period >= 0.2 && period <= 0.4, qPrintable(QString::number(period)));

    // The voltage parameter followed the source up to the target.
    double highest = 0.0;
    for (const QVariant& v : source.values.value(HvSourcesBase::ParamVoltage))
        highest = std::max(highest, v.toDouble());
    QVERIFY2(highest >= 19000.0 && highest <= 20000.0, qPrintable(QString::number(highest)));
    // No remaining time before the voltage was reached: every time reported below the planned
    // ten minutes came with the test period running.
    const QVariantList remaining = source.values.value(HvSourcesBase::ParamRemainingTime);
    QVERIFY(!remaining.isEmpty());
    for (const QVariant& v : remaining) {
        if (v.userType() == QMetaType::QTime && v.toTime().isValid())
            QVERIFY2(v.toTime() <= QTime(0, 10), qPrintable(v.toTime().toString()));
    }

    // Each announced sample is there once.
    QVERIFY(!source.tokens.isEmpty());
    const QPair<int, int> sample = source.tokens.first();
    bool ok = false;
    const ChannelData data = source.device->takeChannelData(sample.first, sample.second, &ok);
    QVERIFY(ok);
    QCOMPARE(data.data->size(), 4);
    source.device->takeChannelData(sample.first, sample.second, &ok);
    QVERIFY(!ok);

    // The test ends normally, with the source's reason.
    QTRY_VERIFY_WITH_TIMEOUT(
        source.noticeTexts().contains(QStringLiteral("Test successfully finished.")), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(source.stopped.size(), 1, Timeout);
    QCOMPARE(source.stopped.first().at(0).toInt(), 0);
    QCOMPARE(source.started.size(), 1);
}

void TestWavoraSource::reachedWithinFivePercent_data()
{
    QTest::addColumn<int>("limitMv");
    QTest::addColumn<bool>("reached");

    QTest::newRow("19000 V") << 19000000 << true;
    QTest::newRow("18999 V") << 18999000 << false;
}

void TestWavoraSource::reachedWithinFivePercent()
{
    QFETCH(int, limitMv);
    QFETCH(bool, reached);

    Source source(QJsonObject{{QStringLiteral("step_ms"), Step},
                              {QStringLiteral("output_limit_mv"), limitMv}});
    QVERIFY(source.start());
    QVERIFY(source.readyForSine());
    QVERIFY(source.set(HvSourcesBase::ParamTestDuration,
                       QVariant::fromValue(TestDuration(QTime(0, 10)))));
    QVERIFY(source.waitForClosedCircuit());
    source.device->start();
    QTRY_VERIFY_WITH_TIMEOUT(
        source.device->parameterValue(HvSourcesBase::ParamVoltage).toDouble() >=
            limitMv / 1000.0 - 0.5,
        Timeout);
    // Several more measurements at that voltage.
    const int polls = receivedCommands(source.peer).count(0x0303);
    QVERIFY(source.waitForCommand(0x0303, polls + 6));
    if (reached)
        QTRY_VERIFY_WITH_TIMEOUT(source.device->isReady(), Timeout);
    else
        QVERIFY(!source.device->isReady());
    const int stopsBefore = source.count(0x0105);
    source.device->stop(true);
    QVERIFY(source.waitForCommand(0x0105, stopsBefore + 1));
}

void TestWavoraSource::refusedPreparations_data()
{
    QTest::addColumn<bool>("dac");
    QTest::addColumn<double>("highest");
    QTest::addColumn<QVariant>("duration");
    QTest::addColumn<QString>("warning");

    QTest::newRow("shot mode with a time")
        << true << 0.0 << QVariant::fromValue(TestDuration(QTime(0, 5)))
        << QStringLiteral("Can't prepare test. Test duration requires a shotcount for mode");
    // Below the 1 kV the source gives at least: whatever it were sent, it would refuse it or
    // exceed the highest voltage allowed.
    QTest::newRow("highest voltage allowed below the source's minimum")
        << false << 500.0 << QVariant::fromValue(TestDuration(QTime(0, 10)))
        << QStringLiteral("Can't prepare test. The highest test voltage allowed (%1 kV) is below "
                          "the VLF source's minimum of %2 kV!")
               .arg(QLocale().toString(0.5, 'f', 1), QLocale().toString(1.0, 'f', 1));
}

void TestWavoraSource::refusedPreparations()
{
    QFETCH(bool, dac);
    QFETCH(double, highest);
    QFETCH(QVariant, duration);
    QFETCH(QString, warning);

    Source source(dac ? dampedAc() : QJsonObject{{QStringLiteral("step_ms"), Step}});
    QVERIFY(source.start());
    QVERIFY(source.open());
    QVERIFY(source.choose(dac ? OperationModeDacPos : OperationModeSinusTest));
    QVERIFY(source.set(HvSourcesBase::ParamNominalVoltageSet, dac ? 8000.0 : 20000.0));
    QVERIFY(source.set(HvSourcesBase::ParamMaximalNominalTestVoltage, highest));
    QVERIFY(source.set(HvSourcesBase::ParamTestDuration, duration));
    // The mode's own preparation is a set-up of its own; the start adds none.
    QVERIFY(source.waitForCommand(0x0300));
    const int setups = receivedCommands(source.peer).count(0x0300);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    QVERIFY(source.waitForClosedCircuit());
    source.notices.clear();
    source.device->start();
    QTRY_VERIFY_WITH_TIMEOUT(!source.noticeTexts(StatusWarning).filter(warning).isEmpty(), Timeout);
    // A refused start is a start that failed at once: the program does not wait for it.
    QTRY_COMPARE_WITH_TIMEOUT(source.stopped.size(), 1, Timeout);
    QCOMPARE(source.stopped.first().at(0).toInt(), -1);
    QCOMPARE(source.started.size(), 1);
    QCOMPARE(receivedCommands(source.peer).count(0x0300), setups);
    QVERIFY(!receivedCommands(source.peer).contains(0x0104));
}

void TestWavoraSource::dampedAcShotsArePacedAndEndDischarged()
{
    // Busy periods with the booster bit fall between the shots.
    QJsonObject scenario = dampedAc(QJsonObject{
        {QStringLiteral("busy"),
         QJsonArray{
             QJsonObject{{QStringLiteral("after_ms"), 3000}, {QStringLiteral("for_ms"), 400}},
             QJsonObject{{QStringLiteral("after_ms"), 9000}, {QStringLiteral("for_ms"), 400}}}}});
    Source source(scenario);
    QVERIFY(source.start());
    QVERIFY(source.open());
    QVERIFY(source.choose(OperationModeDacPos));
    QVERIFY(source.set(HvSourcesBase::ParamNominalVoltageSet, 8000.0));
    QVERIFY(source.set(HvSourcesBase::ParamTestDuration, QVariant::fromValue(TestDuration(3))));
    const int stopsBefore = source.count(0x0105);
    StatusFlags flagsAtStop;
    connect(source.device.get(), &AbstractDevice::stopped, this,
            [&] { flagsAtStop = source.device->lastStatus().flags(); });
    QVERIFY(source.waitForClosedCircuit());
    source.device->start();

    QVERIFY(source.waitForCommand(0x0105, stopsBefore + 1, 60000));
    const QList<double> shots = receivedAt(source.peer, 0x0315);
    QVERIFY2(shots.size() == 3, qPrintable(source.course()));
    for (int i = 1; i < shots.size(); ++i)
        QVERIFY2(shots.at(i) - shots.at(i - 1) >= 4.95,
                 qPrintable(QString::number(shots.at(i) - shots.at(i - 1))));
    QVERIFY(receivedAt(source.peer, 0x0105).at(stopsBefore) > shots.last());

    QList<int> remaining;
    for (const QVariant& v : source.values.value(HvSourcesBase::ParamRemainingShots)) {
        if (remaining.isEmpty() || remaining.last() != v.toInt())
            remaining.append(v.toInt());
    }
    remaining.removeAll(0);
    QCOMPARE(remaining, (QList<int>{3, 2, 1}));
    QCOMPARE(source.device->parameterValue(HvSourcesBase::ParamRemainingShots).toInt(), 0);

    // The test ends once the source has discharged, not when the last pause ends.
    QTRY_COMPARE_WITH_TIMEOUT(source.stopped.size(), 1, Timeout);
    QCOMPARE(source.stopped.first().at(0).toInt(), 0);
    QVERIFY(!flagsAtStop.testFlag(StatusHv));
    QCOMPARE(source.started.size(), 1);
}

void TestWavoraSource::sourceStuckInAShotPauseIsSwitchedOff()
{
    Source source(dampedAc(QJsonObject{{QStringLiteral("stay_in_pause"), true}}));
    QVERIFY(source.start(7000));
    QVERIFY(source.open());
    QVERIFY(source.choose(OperationModeDacPos));
    QVERIFY(source.set(HvSourcesBase::ParamNominalVoltageSet, 8000.0));
    QVERIFY(source.set(HvSourcesBase::ParamTestDuration, QVariant::fromValue(TestDuration(3))));
    QVERIFY(source.waitForClosedCircuit());
    const int stopsBefore = source.count(0x0105);
    source.device->start();
    QVERIFY(source.waitForCommand(0x0315));
    QVERIFY(source.waitForCommand(0x0105, stopsBefore + 1, 30000));
    QCOMPARE(receivedCommands(source.peer).count(0x0315), 1);
    // From the moment the source became active (after its set-up was confirmed) until the stop.
    const QList<double> setups = receivedAt(source.peer, 0x0300);
    const double stopAt = receivedAt(source.peer, 0x0105).at(stopsBefore);
    QVERIFY2(stopAt - setups.last() >= 6.9, qPrintable(QString::number(stopAt - setups.last())));
}

void TestWavoraSource::safetyStopAtStart_data()
{
    QTest::addColumn<QJsonObject>("scenario");
    // The circuit's reason, as the operator is told it.
    QTest::addColumn<QString>("reason");

    QTest::newRow("emergency switch open")
        << QJsonObject{{QStringLiteral("safety"), QStringLiteral("0001c2c3c4c5c6c7")}}
        << QStringLiteral("Safety circuit interrupted via emergency button or HV off button");
    QTest::newRow("no safety report yet")
        << QJsonObject{{QStringLiteral("lengths"), QJsonObject{{QStringLiteral("0x0103"), 0}}}}
        << QStringLiteral("not reported closed");
}

void TestWavoraSource::safetyStopAtStart()
{
    QFETCH(QJsonObject, scenario);
    QFETCH(QString, reason);

    scenario.insert(QStringLiteral("step_ms"), 600);
    Source source(scenario);
    QVERIFY(source.start());
    QVERIFY(source.readyForSine());
    // The safety circuit has been asked for.
    QVERIFY(source.waitForCommand(0x0103, 2));
    QStringList order;
    connect(source.device.get(), &AbstractDevice::started, this, [&] { order << "started"; });
    connect(source.device.get(), &AbstractDevice::stopped, this,
            [&](int status) { order << QStringLiteral("stopped(%1)").arg(status); });
    const int stopsBefore = source.count(0x0105);
    QElapsedTimer clock;
    clock.start();
    source.device->start();
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("stopped(-1)")), Timeout);
    QVERIFY2(clock.elapsed() >= 950, qPrintable(QString::number(clock.elapsed())));
    // The first end reported is the safety stop, after a start.
    const QStringList ends = order.filter(QStringLiteral("stopped"));
    QCOMPARE(ends.first(), QStringLiteral("stopped(-1)"));
    QVERIFY(order.indexOf(QStringLiteral("started")) >= 0);
    QVERIFY(order.indexOf(QStringLiteral("started")) <
            order.indexOf(QStringLiteral("stopped(-1)")));
    // stop(true) switches the source off.
    QVERIFY(source.waitForCommand(0x0105, stopsBefore + 1));
    // The operator is told that the circuit stopped the test and why, once; not that the
    // operator cancelled it, which the source says of every stop it is sent.
    const int polls = source.count(0x0301);
    QVERIFY(source.waitForCommand(0x0301, polls + 4));
    const QStringList errors = source.noticeTexts(StatusError);
    QVERIFY2(errors.size() == 1, qPrintable(source.noticeTexts().join(QLatin1String(" | "))));
    QVERIFY2(errors.first().startsWith(
                 QStringLiteral("Test stopped, safety circuit open: %1. High voltage switched off.")
                     .arg(reason)),
             qPrintable(errors.first()));
    QVERIFY(!source.noticeTexts().contains(QStringLiteral("Test cancelled by operator.")));
}

void TestWavoraSource::fallBackBeforeHvIsOneUnexpectedStop()
{
    // Each state lasts longer than the state polls' interval, so that every one is seen.
    Source source(
        QJsonObject{{QStringLiteral("step_ms"), 600}, {QStringLiteral("abort_in_state"), 5}});
    QVERIFY(source.start());
    QVERIFY(source.readyForSine());
    QVERIFY(source.waitForCommand(0x0103, 2));
    QStringList order;
    connect(source.device.get(), &AbstractDevice::started, this, [&] { order << "started"; });
    connect(source.device.get(), &AbstractDevice::stopped, this,
            [&](int status) { order << QStringLiteral("stopped(%1)").arg(status); });
    QVERIFY(source.waitForClosedCircuit());
    source.device->start();
    QTRY_VERIFY_WITH_TIMEOUT(order.contains(QStringLiteral("stopped(-1)")), Timeout);
    // Until the source is back in idle and polled a few times more.
    const int polls = receivedCommands(source.peer).count(0x0301);
    QVERIFY(source.waitForCommand(0x0301, polls + 4));
    QCOMPARE(order, (QStringList{"started", "stopped(-1)"}));
}

void TestWavoraSource::droppedConnectionDuringATest()
{
    Source source(QJsonObject{{QStringLiteral("step_ms"), Step}});
    QVERIFY(source.start());
    QVERIFY(source.readyForSine());
    QVERIFY(source.waitForClosedCircuit());
    source.device->start();
    QTRY_VERIFY_WITH_TIMEOUT(source.device->lastStatus().flags().testFlag(StatusHv), Timeout);
    QVERIFY(source.peer.control(QStringLiteral("drop")));
    QTRY_VERIFY_WITH_TIMEOUT(source.device->openState() == 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(source.stopped.size(), 1, Timeout);
    QCOMPARE(source.stopped.first().at(0).toInt(), -1);
}

void TestWavoraSource::sourceFoundActiveIsSwitchedOff()
{
    Source source(QJsonObject{
        {QStringLiteral("step_ms"), Step},
        {QStringLiteral("start_state"), 8},
        {QStringLiteral("start_setup"), QJsonObject{{QStringLiteral("voltage_mv"), 20000000}}}});
    QVERIFY(source.start());
    QSignalSpy closed(source.device.get(), &AbstractDevice::closed);
    source.device->open();
    QVERIFY(source.waitForCommand(0x0105));
    QTRY_VERIFY_WITH_TIMEOUT(!source.noticeTexts().filter(QStringLiteral("still active")).isEmpty(),
                             Timeout);
    QCOMPARE(receivedPayloads(source.peer, 0x0105).first(), QByteArray(1, '\0'));
    // Once switched off the source is ready for start, and this same connection completes its
    // open instead of running into the open time-out.
    QTRY_VERIFY_WITH_TIMEOUT(source.device->openState() == 2, Timeout);
    QVERIFY(closed.isEmpty());
    QCOMPARE(source.count(0x0107), 1);
    QVERIFY(!source.device->operationModeList().isEmpty());
}

void TestWavoraSource::stopsDuringATest_data()
{
    // What happens to a VLF sine withstand test at its voltage: a control line to the peer, or
    // "stop" for the operator's own stop.
    QTest::addColumn<QString>("event");
    // The nominal voltage set before the start, and the warning that setting it gives.
    QTest::addColumn<double>("volts");
    QTest::addColumn<QString>("voltageWarning");
    // Where the source receives its stop (a StopGoes).
    QTest::addColumn<int>("stopGoes");
    QTest::addColumn<int>("status");
    // The one notice of the stop: its type and the parts of its text.
    QTest::addColumn<int>("noticeType");
    QTest::addColumn<QStringList>("noticeParts");

    const QString stopped = QStringLiteral("Test stopped, ");
    const QString off = QStringLiteral(". High voltage switched off.");
    const QString unknown =
        QStringLiteral(". The high voltage state is unknown: check the source.");
    const QString overcurrent = QStringLiteral("Overcurrent reported by the HV unit. A possible "
                                               "cause can be a short circuit at the HV output");

    QTest::newRow("safety circuit opens")
        << QStringLiteral("safety 0001c2c3c4c5c6c7") << 20000.0 << QString() << int(StopOnLink)
        << -1 << int(StatusError)
        << QStringList{stopped +
                       QStringLiteral("safety circuit open: Safety circuit interrupted "
                                      "via emergency button or HV off button") +
                       off};
    QTest::newRow("source error: function error")
        << QStringLiteral("fault 0x0301 6 1") << 20000.0 << QString() << int(StopOnLink) << -1
        << int(StatusError)
        << QStringList{
               stopped +
               QStringLiteral("error of the source: Failure while remote control. Aborting") + off};
    QTest::newRow("source error: illegal command")
        << QStringLiteral("fault 0x0103 4 1") << 20000.0 << QString() << int(StopOnLink) << -1
        << int(StatusError)
        << QStringList{stopped +
                       QStringLiteral("error of the source: Failure while remote "
                                      "control. Aborting. Command ZEP_GRP_MINIMAL "
                                      "ZEP_CMD_SAFETYCIRCUIT_STATE") +
                       off};
    QTest::newRow("source silent")
        << QStringLiteral("silent on") << 20000.0 << QString() << int(StopOnLink) << -1
        << int(StatusError)
        << QStringList{stopped + QStringLiteral("no answer for %1 s").arg(QLocale().toString(3.0)) +
                       off};
    QTest::newRow("link dropped") << QStringLiteral("drop") << 20000.0 << QString()
                                  << int(StopAtReconnect) << -1 << int(StatusError)
                                  << QStringList{stopped +
                                                 QStringLiteral(
                                                     "connection lost (The remote host closed the "
                                                     "connection)") +
                                                 unknown};
    QTest::newRow("source switches the high voltage off by itself")
        << QStringLiteral("end 6 1000") << 20000.0 << QString() << int(StopOnLink) << -1
        << int(StatusError)
        << QStringList{stopped +
                       QStringLiteral("the source switched the high voltage off by itself: ") +
                       overcurrent + off};
    QTest::newRow("safety trip the source ends itself")
        << QStringLiteral("end 20 1000") << 20000.0 << QString() << int(StopOnLink) << -1
        << int(StatusError)
        << QStringList{stopped +
                       QStringLiteral("safety circuit open: Test cancelled. Safety "
                                      "circuit not closed. EMERGENCY OFF switch") +
                       off};
    QTest::newRow("fault end shorter than a poll")
        << QStringLiteral("end 6 0") << 20000.0 << QString() << int(StopOnLink) << -1
        << int(StatusError)
        << QStringList{stopped +
                       QStringLiteral("the source switched the high voltage off by itself: ") +
                       overcurrent + off};
    QTest::newRow("operator's own stop")
        << QStringLiteral("stop") << 20000.0 << QString() << int(StopOnLink) << 0
        << int(StatusInformation) << QStringList{QStringLiteral("Test cancelled by operator.")};
    QTest::newRow("set voltage below the minimum")
        << QStringLiteral("stop") << 700.0
        << QStringLiteral("The test voltage of %1 kV is below the VLF source's minimum of "
                          "%2 kV. The test runs at %2 kV.")
               .arg(QLocale().toString(0.7, 'f', 1), QLocale().toString(1.0, 'f', 1))
        << int(StopOnLink) << 0 << int(StatusInformation)
        << QStringList{QStringLiteral("Test cancelled by operator.")};
    // Its reason comes after the source is back in idle: the end waits for it, and is normal.
    QTest::newRow("source ends its test normally between polls")
        << QStringLiteral("end 1 0") << 20000.0 << QString() << int(NoStopNeeded) << 0
        << int(StatusInformation) << QStringList{QStringLiteral("Test successfully finished.")};
}

void TestWavoraSource::stopsDuringATest()
{
    QFETCH(QString, event);
    QFETCH(double, volts);
    QFETCH(QString, voltageWarning);
    QFETCH(int, stopGoes);
    QFETCH(int, status);
    QFETCH(int, noticeType);
    QFETCH(QStringList, noticeParts);

    Source source(QJsonObject{{QStringLiteral("step_ms"), Step}});
    QVERIFY(source.start());
    QVERIFY(source.readyForSine());
    QVERIFY(source.set(HvSourcesBase::ParamTestDuration,
                       QVariant::fromValue(TestDuration(QTime(0, 10)))));
    QVERIFY(source.set(HvSourcesBase::ParamNominalVoltageSet, volts));
    const double lowest =
        source.device
            ->voltageRange(source.device->parameterValue(HvSourcesBase::ParamOperationModeInfo)
                               .value<OperationModeInfo>())
            .first;
    const double expected = std::max(volts, lowest);
    QCOMPARE(source.device->parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(),
             expected);
    if (voltageWarning.isEmpty())
        QVERIFY(source.noticeTexts(StatusWarning).isEmpty());
    else
        QCOMPARE(source.noticeTexts(StatusWarning), QStringList{voltageWarning});
    QVERIFY(source.waitForClosedCircuit());
    const int setupsBefore = source.count(0x0300);
    source.device->start();

    // At the voltage asked for, which the source confirmed: the measurement takes its data.
    QTRY_VERIFY_WITH_TIMEOUT(source.device->isReady(), Timeout);
    const QList<QByteArray> setups = receivedPayloads(source.peer, 0x0300).mid(setupsBefore);
    QVERIFY(setups.size() >= 2);
    QCOMPARE(u32At(setups.at(1), 0), quint32(expected * 1000.0));
    QCOMPARE(source.stopped.size(), 0);
    QCOMPARE(source.noticeTexts(StatusError), QStringList());

    const int before = source.lastRecord();
    source.notices.clear();
    if (event == QLatin1String("stop"))
        source.device->stop(false);
    else
        QVERIFY(source.peer.control(event));

    // The end is reported at once, once, with its status.
    QTRY_COMPARE_WITH_TIMEOUT(source.stopped.size(), 1, Timeout);
    QCOMPARE(source.stopped.first().at(0).toInt(), status);
    QCOMPARE(source.started.size(), 1);

    if (stopGoes == StopAtReconnect) {
        // No stop reaches a source whose link is gone; it is stopped when the link is back.
        QTRY_VERIFY_WITH_TIMEOUT(source.device->openState() == 0, Timeout);
        QCOMPARE(source.firstAfter(0x0105, 1, before), 0);
        QVERIFY(source.open());
        QVERIFY(source.firstAfter(0x0105, 2, 0) > 0);
    } else {
        if (stopGoes == StopOnLink) {
            // The stop went out while the link still took it.
            QTRY_VERIFY_WITH_TIMEOUT(source.firstAfter(0x0105, 1, before) > 0, Timeout);
            const int closed = source.closedAt(1);
            QVERIFY2(closed == 0 || closed > source.firstAfter(0x0105, 1, before),
                     qPrintable(source.course()));
        }
        // Until the source has left the high voltage (or the link has gone) and a while after,
        // so that what the source says of the end has come.
        QTRY_VERIFY_WITH_TIMEOUT(source.device->openState() == 0 ||
                                     !source.device->lastStatus().flags().testFlag(StatusHv),
                                 Timeout);
        if (source.device->openState() == 2) {
            const int polls = source.count(0x0301);
            QVERIFY(source.waitForCommand(0x0301, polls + 4));
        }
        if (stopGoes == NoStopNeeded)
            QCOMPARE(source.firstAfter(0x0105, 1, before), 0);
    }
    QCOMPARE(source.stopped.size(), 1);

    // The operator is told once, with the type the main window shows.
    const QStringList told = source.noticeTexts(StatusType(noticeType));
    QVERIFY2(told.size() == 1, qPrintable(source.noticeTexts().join(QLatin1String(" | "))));
    for (const QString& part : noticeParts)
        QVERIFY2(told.first().contains(part), qPrintable(told.first()));
    if (noticeType == StatusError) {
        QVERIFY2(!source.noticeTexts().contains(QStringLiteral("Test cancelled by operator.")),
                 qPrintable(source.noticeTexts().join(QLatin1String(" | "))));
    } else {
        QCOMPARE(source.noticeTexts(StatusError), QStringList());
    }
}

QTEST_MAIN(TestWavoraSource)
#include "tst_wavorasource.moc"
