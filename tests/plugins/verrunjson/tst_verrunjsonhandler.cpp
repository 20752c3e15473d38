// Tests through the van, from preparation to discharge, on the device object with its protocol
// thread against the van peer: the commands on the wire (from the peer's record), the limits of
// the van's modes, the damped-AC shot cycle and its pause, timed tests, reports during a test,
// and the ways a test ends: stopped only when the high voltage is off, once per attempt, and as
// failed when it was cut off.

#include "vandevice.h"
#include "verrunjsonprotocolhandler.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace VanDevice;

// The tests share one path: build a Test, open it with a set voltage, start the device, wait on
// the peer's record or on a signal spy, then read the list of stop codes. In that list 0 stands
// for a test that ended in order and -1 for one that failed or was cut off; comparing the whole
// list also catches a stop told twice.
class TestVerrunJsonHandler : public QObject
{
    Q_OBJECT

private slots:
    // The spies keep signal arguments as QVariants, and queued signals between threads need their
    // types registered, so this has to run before the first device is built.
    void initTestCase()
    {
        CoreContext::registerMetaTypes();
        // Numbers formatted through the default locale then look the same on machines with other
        // regional settings.
        QLocale::setDefault(QLocale::c());
    }

    // The property sits on the application object and would outlive the test that set it. An
    // invalid QVariant removes a dynamic property, and cleanup also runs after a data row whose
    // check returned early.
    void cleanup() { qApp->setProperty("SelectedPhase", QVariant()); }

    void sineWithstandCourse_data()
    {
        QTest::addColumn<QVariant>("phase");
        QTest::addColumn<int>("sentPhase");
        // An invalid QVariant leaves the application without the property, and the start is then
        // expected to carry phase 0.
        QTest::newRow("no selected phase") << QVariant() << 0;
        QTest::newRow("phase 2") << QVariant(2) << 2;
    }

    // Mode 2 on the Wavora device: set Mode, the start, the voltage again at high voltage,
    // Ready within 5 %, HV off, and one stop once the van is ready for start again.
    void sineWithstandCourse()
    {
        QFETCH(QVariant, phase);
        QFETCH(int, sentPhase);
        qApp->setProperty("SelectedPhase", phase);
        Test test(scenario("Wavora", "CosRect"), mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test.open(30000));
        // No wait is needed here, since open() returns true only after a "set Mode" is in the
        // peer's record.
        QCOMPARE(last(test.van.peer, QStringLiteral("set Mode")),
                 json(R"({"set Mode":{"HvDevice":"Wavora","Mode":"CosRect"}})"));
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("do Start")) == 1; }));
        // The expected value repeats the 30000 given to open(), while 36000 is the limit of the
        // mode. Phase is a placeholder that the next lines replace with the one of the data row,
        // because insert() overwrites an existing key.
        QJsonObject expected = json(
            R"({"do Start":{"HvDevice":"Wavora","Mode":"CosRect","Phase":0,"Voltage":{"Max":36000,"Value":30000}}})");
        QJsonObject start = expected.value("do Start").toObject();
        start.insert(QStringLiteral("Phase"), sentPhase);
        expected.insert(QStringLiteral("do Start"), start);
        QCOMPARE(last(test.van.peer, QStringLiteral("do Start")), expected);

        // The start already carried 30000, so this waits for the separate voltage document that
        // follows it, compared as a whole and not just by its key.
        QVERIFY(waitFor([&] {
            return receivedDocument(test.van.peer, json(R"({"set Voltage":{"Value":30000}})"));
        }));
        // The last signal is read and not the first, because ready also carries false; the test
        // counts as ready only if its newest word is true.
        QTRY_VERIFY_WITH_TIMEOUT(!test.ready.isEmpty() && test.ready.last().first().toBool(),
                                 Timeout);
        QCOMPARE(test.started.size(), 1);

        test.van.device.stop(false);
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("do HvOff")) == 1; }));
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        QCOMPARE(test.stops(), QList<int>{0});
        // The stop came once the van was ready for start again.
        QCOMPARE(test.van.device.currentStatusFlags().testFlag(StatusHv), false);
        // A second stop or start would arrive late, so the event loop gets 300 ms more before the
        // same lists are compared again.
        QTest::qWait(300);
        QCOMPARE(test.stops(), QList<int>{0});
        QCOMPARE(test.started.size(), 1);
    }

    // DAC+ on the Wavora device with two shots and the real 5000 ms pause.
    void dampedAcShotsOnWavora()
    {
        // The van's own times are cut to 100 ms, which leaves the device's pause as the main part
        // of the run.
        Test test(
            scenario("Wavora", "DAC+",
                     {{QStringLiteral("charge_ms"), 100}, {QStringLiteral("shot_pause_ms"), 100}}),
            mode(OperationModeDacPos, "Wavora"));
        QVERIFY(test.open(20000));
        // A TestDuration built from an integer is a number of shots; one built from a QTime, as in
        // timedStart, is a time.
        test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                          QVariant::fromValue(TestDuration(2)));
        test.van.device.start();
        // Both voltages have to wait at least 5 s, so the run takes more than 10 s and gets a
        // bound of 40 s in place of the usual 15 s.
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }, 40000));
        QCOMPARE(test.stops(), QList<int>{0});
        QCOMPARE(count(test.van.peer, QStringLiteral("do Shot")), 2);
        QCOMPARE(count(test.van.peer, QStringLiteral("set Voltage")), 2);
        QCOMPARE(count(test.van.peer, QStringLiteral("do HvOff")), 1);

        // Every voltage left no earlier than the pause after the van reported charging, and the
        // HV off came after the second shot; the stop only after the discharge.
        double charging = -1.0;
        QString substate;
        bool hvOff = false;
        bool dischargedAfterOff = false;
        // An entry holds what the peer sent, what it received, or an event. A missing key reads as
        // an empty object, so entries of another kind fall through the checks below without
        // effect.
        for (const QJsonObject& line : test.van.peer.records()) {
            const QJsonObject sent = line.value("sent").toObject().value("DeviceState").toObject();
            const QJsonObject doc = line.value("doc").toObject();
            const double t = line.value("t").toDouble();
            // The van charging again (the state polls repeat it while it charges).
            if (!sent.isEmpty()) {
                const QString now = sent.value("Substate").toString();
                // Only the change into Charging sets the time. With Charging sent at 2.0, 2.5 and
                // 3.0 s the mark stays at 2.0, and a voltage at 7.1 s gives 5.1, which passes;
                // taking the newest poll would give 4.1 and fail wrongly.
                if (now == QLatin1String("Charging") && substate != now)
                    charging = t;
                // A state without a substate stores an empty string here, so the next Charging
                // counts as a new one.
                substate = now;
            }
            if (doc.contains(QStringLiteral("set Voltage"))) {
                // The mark starts at -1, so a voltage sent before the van reported charging at all
                // fails here and is not measured against a meaningless time.
                QVERIFY(charging >= 0.0);
                QVERIFY2(t - charging >= 5.0, qPrintable(QString::number(t - charging)));
            }
            if (doc.contains(QStringLiteral("do HvOff")))
                hvOff = true;
            // The order of the record matters: a ReadyForStart from before the HV off, such as the
            // one at the beginning, must not count as the discharge.
            if (hvOff && sent.value("State").toString() == QLatin1String("ReadyForStart"))
                dischargedAfterOff = true;
        }
        QVERIFY(dischargedAfterOff);
    }

    // On the Ostra device the next voltage goes out at once, the start carries the mode's
    // highest current, and a prepare while the test runs continues it with a voltage only.
    void dampedAcOnOstra()
    {
        // Charging for 60 s outlasts the 15 s waits, so the test is still running when the second
        // start below comes.
        Test test(scenario("Ostra", "DAC+", {{QStringLiteral("charge_ms"), 60000}}),
                  mode(OperationModeDacPos, "Ostra"));
        QVERIFY(test.open(20000));
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("set Voltage")) == 1; }));
        const QJsonObject start =
            last(test.van.peer, QStringLiteral("do Start")).value("do Start").toObject();
        // Value and Max are equal because the current is not set by the test: the device fills in
        // the highest one allowed.
        QCOMPARE(start.value("Current").toObject(), json(R"({"Value":0.02,"Max":0.02})"));
        QCOMPARE(start.value("Voltage").toObject(), json(R"({"Max":36000,"Value":20000})"));

        test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                          QVariant::fromValue(TestDuration(3)));
        // This is a second start() with no stop between. The count of voltages has to rise to 2
        // while "do Start" stays at 1, which tells a continued test from a new one.
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("set Voltage")) == 2; }));
        QCOMPARE(count(test.van.peer, QStringLiteral("do Start")), 1);
        test.van.device.stop(false);
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        QCOMPARE(test.stops(), QList<int>{0});
    }

    void timedStart_data()
    {
        QTest::addColumn<QTime>("duration");
        QTest::addColumn<int>("time");
        QTest::newRow("00:20:00") << QTime(0, 20) << 1200;
        // Two hours are 7200 s, but the start may carry at most 5400 s, which is 90 minutes; the
        // row above passes its 20 minutes on unchanged as 1200 s.
        QTest::newRow("beyond the range is clamped") << QTime(2, 0) << 5400;
    }

    void timedStart()
    {
        QFETCH(QTime, duration);
        QFETCH(int, time);
        Test test(scenario("Wavora", "CosRectTest"), mode(OperationModeCosRectTest, "Wavora"));
        QVERIFY(test.open(25000));
        test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                          QVariant::fromValue(TestDuration(duration)));
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("do Start")) == 1; }));
        QJsonObject expected = json(
            R"({"HvDevice":"Wavora","Mode":"CosRectTest","Phase":0,"Voltage":{"Max":25000,"Value":25000}})");
        // The time goes over the wire in whole seconds. The order of insertion has no effect on
        // the comparison of two JSON objects.
        expected.insert(QStringLiteral("Time"), time);
        QCOMPARE(last(test.van.peer, QStringLiteral("do Start")).value("do Start").toObject(),
                 expected);
        // The first remaining time the van sends makes the test ready.
        QTRY_VERIFY_WITH_TIMEOUT(!test.ready.isEmpty() && test.ready.last().first().toBool(),
                                 Timeout);
        // The parameter gives an invalid QTime until a remaining time has been stored, so validity
        // is enough to show that one arrived, whatever its value.
        QTRY_VERIFY_WITH_TIMEOUT(
            test.van.device.parameterValue(HvSourcesBase::ParamRemainingTime).toTime().isValid(),
            Timeout);
        // The stop comes long before the time is up, and a test ended early on request still
        // counts as ended in order, with code 0.
        test.van.device.stop(false);
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        QCOMPARE(test.stops(), QList<int>{0});
    }

    // DAC+Test: shots go on until the time is up, then HV off, and the stop after the discharge.
    void timedShots_data()
    {
        QTest::addColumn<bool>("vanEnds");
        QTest::addColumn<int>("hvOffMs");
        QTest::newRow("the program ends it") << false << 0;
        QTest::newRow("the van ends it") << true << 0;
        // Its shots go on until it follows the HV off: the end of the time is still told once.
        QTest::newRow("the program ends it, the van is slow to follow") << false << 600;
    }

    void timedShots()
    {
        QFETCH(bool, vanEnds);
        QFETCH(int, hvOffMs);
        Test test(scenario("Wavora", "DAC+Test",
                           {{QStringLiteral("charge_ms"), 50},
                            {QStringLiteral("shot_pause_ms"), 50},
                            {QStringLiteral("time_factor"), 30},
                            {QStringLiteral("hv_off_ms"), hvOffMs},
                            {QStringLiteral("auto_end"), vanEnds}}),
                  mode(OperationModeDacPosTest, "Wavora"));
        // The second value is put out of reach: hvOffGuard passes 1500 there and expects an HV off
        // nobody asked for, while ten minutes lie far beyond the 30 s wait below.
        test.van.device.setTestTimings(100, 600000);
        QVERIFY(test.open(20000));
        // Two minutes are longer than the 30 s this test waits, so it relies on the time_factor of
        // the scenario to finish within the bound.
        test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                          QVariant::fromValue(TestDuration(QTime(0, 2))));
        test.van.device.start();
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }, 30000));
        QCOMPARE(test.stops(), QList<int>{0});
        // The number of shots depends on how fast the machine runs, so only a lower bound is
        // checked; two are enough to show that the shots repeat.
        QVERIFY(count(test.van.peer, QStringLiteral("do Shot")) >= 2);
        // A van that ends the test itself may still be told to switch off at 00:00:00.
        QVERIFY(count(test.van.peer, QStringLiteral("do HvOff")) <= 1);
        // When the program ends the test, exactly one HV off is required. This covers the row with
        // 600 ms of delay, where further shots before the van follows must not cause a second one.
        if (!vanEnds)
            QCOMPARE(count(test.van.peer, QStringLiteral("do HvOff")), 1);
        QCOMPARE(test.started.size(), 1);
    }

    // No stop() is called and charging takes 60 s, so the HV off within the 15 s wait can only
    // come from the device itself, after the 1500 ms set here. Such an end still gives stop code
    // 0.
    void hvOffGuard()
    {
        Test test(scenario("Wavora", "DAC+", {{QStringLiteral("charge_ms"), 60000}}),
                  mode(OperationModeDacPos, "Wavora"));
        test.van.device.setTestTimings(100, 1500);
        QVERIFY(test.open(20000));
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("do HvOff")) == 1; }));
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        QCOMPARE(test.stops(), QList<int>{0});
    }

    void maximumInForce_data()
    {
        QTest::addColumn<double>("maximal");
        QTest::addColumn<QString>("voltage");
        // The lowest limit wins: min(42000, 36000) is 36000 and leaves the set 30000 as it is. In
        // the next row 22000 is below both, so it becomes the maximum and also pulls the value
        // down from 30000.
        QTest::newRow("above the mode's limit") << 42000.0 << R"({"Max":36000,"Value":30000})";
        QTest::newRow("below the set voltage") << 22000.0 << R"({"Max":22000,"Value":22000})";
    }

    void maximumInForce()
    {
        QFETCH(double, maximal);
        QFETCH(QString, voltage);
        Test test(scenario("Wavora", "CosRect"), mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test.open(30000));
        // The maximum is changed after open() has already given the set voltage, so a value
        // accepted earlier has to be limited again at the start.
        test.van.device.setParameterValue(HvSourcesBase::ParamMaximalNominalTestVoltage, maximal);
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("do Start")) == 1; }));
        QCOMPARE(last(test.van.peer, QStringLiteral("do Start"))
                     .value("do Start")
                     .toObject()
                     .value("Voltage")
                     .toObject(),
                 json(voltage.toUtf8()));
        // A debug request asking for more never goes out above the maximum in force.
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("set Voltage")) >= 1; }));
        test.van.device.inspectRequest(InspectRequestSetTargetVoltage,
                                       {{QStringLiteral("targetVoltage"), 50000.0}});
        // The first voltage was awaited before the request, so reaching two shows that another one
        // went out after it and the loop below has something to judge.
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("set Voltage")) >= 2; }));
        const double cap = std::min(36000.0, maximal);
        // All voltages of the run are checked and not just the last, since a single one above the
        // cap would already be wrong. For the two rows the cap is 36000 and 22000.
        for (const QJsonObject& doc : documents(test.van.peer)) {
            if (doc.contains(QStringLiteral("set Voltage")))
                QVERIFY(doc.value("set Voltage").toObject().value("Value").toDouble() <= cap);
        }
        test.van.device.stop(false);
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
    }

    // Reports of the van during a running test never reset the set voltage.
    void reportsDuringATest()
    {
        // Without measurements, which make the program send its target again in this mode.
        Test test(scenario("Wavora", "CosRect", {{QStringLiteral("measuring_ms"), 0}}),
                  mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test.open(30000));
        test.van.device.start();
        QVERIFY(waitFor([&] { return count(test.van.peer, QStringLiteral("set Voltage")) == 1; }));
        QTRY_VERIFY_WITH_TIMEOUT(test.van.device.currentStatusFlags().testFlag(StatusHv), Timeout);
        // The number of documents so far serves as an index: mid(sent) later gives just those that
        // arrived after the reports. It is taken once high voltage is on, so the voltage of the
        // start itself is not among them.
        const int sent = documents(test.van.peer).size();
        const int modes = count(test.van.peer, QStringLiteral("set Mode"));
        // This repeats limits already in force, and the DeviceInfo after it lists the mode already
        // selected. Neither changes anything for the running test, so neither may lead to a new
        // mode or voltage.
        QVERIFY(test.van.control(QStringLiteral(
            R"(send {"ModeInfo":{"HvDevice":"Wavora","Mode":"CosRect","TimeControlled":false,"Voltage":{"Min":1000,"Max":36000,"Stepsize":1}}})")));
        QVERIFY(test.van.control(QStringLiteral(
            R"(send {"DeviceInfo":{"Name":"Verrun","SerialNumber":"VR-3-0042","Versions":{"Software":"v6.4.0","Protocol":"0.1.0"},"HvDevices":[{"Name":"Wavora","Modes":["CosRect"]}]}})")));
        // Nothing is expected to happen, so there is no condition to wait for; the fixed time
        // gives a wrong reaction the chance to show up in the record.
        QTest::qWait(1500);
        QCOMPARE(test.van.device.parameterValue(HvSourcesBase::ParamNominalVoltageSet).toDouble(),
                 30000.0);
        QCOMPARE(count(test.van.peer, QStringLiteral("set Mode")), modes);
        // Other documents, such as state polls, may go out in this time, so the check names the
        // two forbidden commands and prints the document that breaks the rule.
        for (const QJsonObject& doc : documents(test.van.peer).mid(sent))
            QVERIFY2(!doc.contains(QStringLiteral("set Voltage")) &&
                         !doc.contains(QStringLiteral("set Mode")),
                     QJsonDocument(doc).toJson(QJsonDocument::Compact).constData());

        // Now the limit falls to 25000, below the 30000 in force. The device has to follow with a
        // voltage of 25000, but without selecting the mode again.
        QVERIFY(test.van.control(QStringLiteral(
            R"(send {"ModeInfo":{"HvDevice":"Wavora","Mode":"CosRect","TimeControlled":false,"Voltage":{"Min":1000,"Max":25000,"Stepsize":1}}})")));
        QVERIFY(waitFor([&] {
            return receivedDocument(test.van.peer, json(R"({"set Voltage":{"Value":25000}})"));
        }));
        QCOMPARE(count(test.van.peer, QStringLiteral("set Mode")), modes);
        test.van.device.stop(false);
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
    }

    void targetRefusedInWithstandMode()
    {
        // The engine is installed before the device exists, so the warnings of the whole run can
        // be found in it.
        RecordingEngine* log = installRecordingEngine();
        Test test(scenario("Wavora", "CosRectTest"), mode(OperationModeCosRectTest, "Wavora"));
        QVERIFY(test.open(25000));
        test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                          QVariant::fromValue(TestDuration(QTime(0, 20))));
        test.van.device.start();
        QTRY_VERIFY_WITH_TIMEOUT(test.van.device.currentStatusFlags().testFlag(StatusHv), Timeout);
        // The count is taken with high voltage on and compared again at the end, so voltages sent
        // before this point do not matter.
        const int voltages = count(test.van.peer, QStringLiteral("set Voltage"));
        test.van.device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 20000.0);
        // The warning is the sign that the device has handled the new target. Checking the count
        // without it could pass merely because the request was still waiting.
        QVERIFY(waitFor([&] {
            return log->texts(QxtLogger::WarningLevel)
                .join('\n')
                .contains("Target voltage can't be set in current mode!");
        }));
        QTest::qWait(300);
        QCOMPARE(count(test.van.peer, QStringLiteral("set Voltage")), voltages);
        test.van.device.stop(false);
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
    }

    // Nobody calls stop() here: once the van no longer answers, the device has to give up within
    // 15 s and tell one stop with code -1, as it can't know that the test ended in order.
    void silentVanDuringATest()
    {
        Test test(scenario("Wavora", "CosRect"), mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test.open(30000));
        test.van.device.start();
        QTRY_VERIFY_WITH_TIMEOUT(test.van.device.currentStatusFlags().testFlag(StatusHv), Timeout);
        QVERIFY(test.van.control(QStringLiteral("silent on")));
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        QTest::qWait(300);
        QCOMPARE(test.stops(), QList<int>{-1});
    }

    // The start is told once although the test fails, and it is followed by a single -1. The 500
    // ms leave time for a repeated start or stop to show.
    void fallBackBeforeHv()
    {
        Test test(scenario("Wavora", "CosRect", {{QStringLiteral("fall_back"), true}}),
                  mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test.open(30000));
        test.van.device.start();
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        QTest::qWait(500);
        QCOMPARE(test.started.size(), 1);
        QCOMPARE(test.stops(), QList<int>{-1});
    }

    void vanRefusesTheStart()
    {
        // The errors entry maps a command to the error the peer answers it with, here "do Start".
        Test test(
            scenario(
                "Wavora", "CosRect",
                {{QStringLiteral("errors"),
                  json(
                      R"({"do Start":{"Identifier":"E7","Message":"HV connector not plugged"}})")}}),
            mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test.open(30000));
        test.van.device.start();
        QVERIFY(waitFor([&] { return !test.stopped.isEmpty(); }));
        // The van's own text is the cause of the failed start, told once.
        QTRY_VERIFY_WITH_TIMEOUT(texts(test.van.notices, StatusError) ==
                                     QStringList{"Test stopped, error of the source: HV connector "
                                                 "not plugged. High voltage switched off."},
                                 Timeout);
        QTest::qWait(500);
        QCOMPARE(test.stops(), QList<int>{-1});
        // Whether the start is told before the refusal arrives is left open; what must not happen
        // is a second start.
        QVERIFY(test.started.size() <= 1);
    }

    // This mode counts shots, so a duration given as a time can't be used. The refusal has to come
    // before anything goes to the van, hence no "do Start" in the record, and the warning shows
    // that start() was really handled.
    void prepareRefused()
    {
        RecordingEngine* log = installRecordingEngine();
        Test test(scenario("Wavora", "DAC+"), mode(OperationModeDacPos, "Wavora"));
        QVERIFY(test.open(20000));
        test.van.device.setParameterValue(HvSourcesBase::ParamTestDuration,
                                          QVariant::fromValue(TestDuration(QTime(0, 5))));
        test.van.device.start();
        QVERIFY(waitFor([&] {
            return log->texts(QxtLogger::WarningLevel)
                .join('\n')
                .contains("Can't prepare test. Test duration requires a shotcount for mode");
        }));
        QTest::qWait(300);
        QCOMPARE(count(test.van.peer, QStringLiteral("do Start")), 0);
    }

    void shutdownDuringATest()
    {
        auto test = std::make_unique<Test>(scenario("Wavora", "CosRect"),
                                           mode(OperationModeCosRect, "Wavora"));
        QVERIFY(test->open(30000));
        test->van.device.start();
        QTRY_VERIFY_WITH_TIMEOUT(test->van.device.currentStatusFlags().testFlag(StatusHv), Timeout);
        QElapsedTimer clock;
        clock.start();
        // Shutdown is called with high voltage on and no stop() before it, so it has to switch off
        // by itself, and within 5 s.
        QVERIFY(test->van.device.shutdown());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The peer runs apart from the device and may write its "closed" entry a little after
        // shutdown() has returned.
        QVERIFY(waitFor([&] {
            for (const QJsonObject& line : test->van.peer.records()) {
                if (line.value("event").toString() == QLatin1String("closed"))
                    return true;
            }
            return false;
        }));
        int hvOff = -1;
        int closed = -1;
        // One copy of the record is used for both positions, so the indexes can be compared. The
        // first HV off and the last closing are kept, and -1 means not found.
        const QList<QJsonObject> lines = test->van.peer.records();
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).value("doc").toObject().contains("do HvOff") && hvOff < 0)
                hvOff = i;
            if (lines.at(i).value("event").toString() == QLatin1String("closed"))
                closed = i;
        }
        QVERIFY(hvOff >= 0 && closed > hvOff);
    }
};

// The macro creates the application object that cleanup() uses through qApp. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestVerrunJsonHandler)
#include "tst_verrunjsonhandler.moc"
