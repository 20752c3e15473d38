// The test-van device object with its protocol thread against the van peer: opening over either
// link with the version check, the van's modes, safety reports, measured values as parameters,
// notices and channel samples, settings, link loss and errors, and a shutdown that switches the
// high voltage off before the link ends.

#include "vandevice.h"
#include "verrunjson.h"
#include "verrunjsonprotocolhandler.h"

#include "../../core/coretestsupport.h"
#include "core/corecontext.h"
#include "devices/manageddevice.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace VanPeer;

using namespace VanDevice;

// Drives the device object against a scripted van peer and compares what both sides saw: the
// device through its getters and signal spies, the peer through the documents and link events it
// recorded. In most tests a Van is opened, control lines make the peer report something, and the
// test then waits, because answers cross from the protocol thread to this one. Qt Test runs
// initTestCase first and calls a test once per row of the slot of the same name ending in _data.
// Tests of the version rule, the sample store and the settings need no peer.
class TestVerrunJsonDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Has to come before any device exists: queued signals between threads and signal spies
        // can only carry argument types that Qt's meta-type system knows.
        CoreContext::registerMetaTypes();
        // Expected notices contain formatted numbers such as "47.0nF", which must not pick up a
        // decimal comma from the host's locale.
        QLocale::setDefault(QLocale::c());
    }

    void opens_data()
    {
        // The same expectations hold for both links, so a difference between framed and plain
        // transport shows up as one failing row.
        QTest::addColumn<bool>("raw");
        QTest::newRow("framed") << false;
        QTest::newRow("plain") << true;
    }

    void opens()
    {
        QFETCH(bool, raw);
        Van van({{QStringLiteral("software"), "v6.4.0"}}, raw);
        QVERIFY(van.open());
        QCOMPARE(
            texts(van.notices, StatusInformation).first(),
            QStringLiteral("Please activate operation mode \"Diagnosis\" or \"PD on\" at Verrun."));
        // Compares the first document only: the van must be asked what it is before anything else
        // is sent to it.
        QCOMPARE(documents(van.peer).first(), json(R"({"get DeviceInfo":null})"));
        QVERIFY(van.device.startable());
        // The peer's van: Wavora with 2, 3, 5, 7, 0, 8 and Ostra with 0, 1; and mode 4.
        QCOMPARE(modeValues(van.device.operationModeList()),
                 (QList<int>{0, 0, 1, 2, 3, 4, 5, 7, 8}));
        QVERIFY(texts(van.notices, StatusWarning).isEmpty());
    }

    void versions_data()
    {
        // The rows close in on the limit from both sides: within 6.2.0, build B2 is still refused
        // and B3 is the first one accepted.
        QTest::addColumn<QString>("software");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("6.1.4") << "6.1.4" << false;
        QTest::newRow("6.2.0.1") << "6.2.0.1" << true;
        QTest::newRow("6.2.0 B2") << "6.2.0 B2" << false;
        QTest::newRow("6.2.0 B3") << "6.2.0 B3" << true;
    }

    // A refused version does not refuse the link. The open succeeds for each row, and the verdict
    // shows only in startable(), the mode list and the warning.
    void versions()
    {
        QFETCH(QString, software);
        QFETCH(bool, accepted);
        Van van({{QStringLiteral("software"), software}});
        QVERIFY(van.open());
        QCOMPARE(van.device.startable(), accepted);
        if (accepted) {
            QVERIFY(texts(van.notices, StatusWarning).isEmpty());
            QVERIFY(van.device.operationModeList().size() > 1);
            return;
        }
        // Comparing the whole list also proves that the warning is given once, with the software
        // text quoted unchanged, for example "Invalid version SV=[6.1.4].".
        QCOMPARE(texts(van.notices, StatusWarning),
                 QStringList{QStringLiteral("Invalid version SV=[%1].").arg(software)});
        // Mode 4 alone is left; the modes of both source types, which an accepted van offers, are
        // withheld.
        QCOMPARE(modeValues(van.device.operationModeList()), QList<int>{4});
        QCOMPARE(van.device.openState(), 2);
        // A later report of the van's state does not make a refused van startable.
        QSignalSpy status(&van.device, &VerrunJson::statusChangeEvent);
        // Going through Configure makes the ReadyForStart that follows a real change of state
        // instead of a repeat of the one the van already had.
        QVERIFY(van.control(QStringLiteral("state Configure")));
        QVERIFY(van.control(QStringLiteral("state ReadyForStart")));
        QVERIFY(status.wait(Timeout));
        // The wait above may have ended with the first of the two reports, so this pause lets
        // ReadyForStart arrive as well before checking that nothing changed.
        QTest::qWait(300);
        QVERIFY(!van.device.startable());
    }

    void versionRules_data()
    {
        // Pins the order behind the check: a plain 6.2.0 ranks above its builds, the build letter
        // counts before its number (A9 is below B3), and fields compare one by one, so the 12 in
        // 6.1.12 does not make up for the lower 1 before it. Unreadable or undefined versions are
        // refused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("release after builds") << "SV=[6.2.0]" << true;
        QTest::newRow("build B4") << "SV=[v6.2.0 B4]" << true;
        QTest::newRow("build A9") << "SV=[6.2.0 A9]" << false;
        QTest::newRow("6.1.12") << "SV=[6.1.12]" << false;
        QTest::newRow("key in small letters, capital V") << "sv=[V7.0]" << true;
        QTest::newRow("no software version") << "SV=[undefined]" << false;
        QTest::newRow("a field that is no number") << "SV=[6.2.x]" << false;
    }

    void versionRules()
    {
        QFETCH(QString, text);
        // Called on the class, so neither a device nor a peer is needed; QTEST compares the result
        // with the row's "accepted" column.
        QTEST(VerrunJson::isVersionAccepted(text), "accepted");
    }

    void safetyReports_data()
    {
        // "bits" are the two lowest bits of the reported state: 2 for the emergency switch, 1 for
        // a door. The malformed report is expected as 1 too.
        QTest::addColumn<QString>("elements");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("text");
        QTest::newRow("emergency switch first")
            << R"([{"ID":"EmergencySwitch","Message":"Emergency stop pressed"},{"ID":"Door","Message":"Door open"}])"
            << 2 << "Emergency stop pressed";
        // A "Code" is added to the message in brackets, so "Door open" with "D3" becomes "Door
        // open (code D3)"; without one the message stands alone.
        QTest::newRow("door first")
            << R"([{"ID":"Door","Message":"Door open","Code":"D3"},{"ID":"EmergencySwitch","Message":"Emergency stop pressed"}])"
            << 1 << "Door open (code D3)";
        QTest::newRow("malformed")
            << R"([{"Message":"no ID"}])" << 1 << "Invalid safety circuit report.";
    }

    // The first open element decides; a report that cannot be read counts as open.
    void safetyReports()
    {
        QFETCH(QString, elements);
        QFETCH(int, bits);
        QFETCH(QString, text);
        Van van;
        QVERIFY(van.open());
        QVERIFY(van.control(QStringLiteral("safety ") + elements));
        QVERIFY(van.safety.wait(Timeout));
        // Reads the latest report, so that one recorded earlier, for instance during the opening,
        // is not judged by mistake.
        const SafetyCircuitEventData event =
            van.safety.last().first().value<SafetyCircuitEventData>();
        QCOMPARE(event.state() & 0x3, bits);
        QTRY_VERIFY_WITH_TIMEOUT(texts(van.notices, StatusWarning).join('\n').contains(text),
                                 Timeout);
    }

    void measuredValues()
    {
        Van van;
        QVERIFY(van.open());
        // Nothing is taken in while the van is ready for start.
        QVERIFY(van.control(QStringLiteral(
            R"(send {"Measuring":{"Voltage":1500,"Current":0.004,"Capacitance":4.7e-8}})")));
        // The absence of a sample cannot be waited for, so the test gives the report time to
        // arrive and then checks that it left nothing.
        QTest::qWait(300);
        QVERIFY(van.samples.isEmpty());

        QVERIFY(van.control(QStringLiteral("state ModeActive")));
        // The new state must have reached the device before values are sent again, or they would
        // be dropped like the first ones. Either the high voltage flag or a valid parameter 1012
        // shows that it has.
        QTRY_VERIFY_WITH_TIMEOUT(van.device.currentStatusFlags().testFlag(StatusHv) ||
                                     van.device.parameterValue(1012).isValid(),
                                 Timeout);
        QVERIFY(van.control(QStringLiteral(
            R"(send {"Measuring":{"Voltage":1500,"Current":0.004,"Capacitance":4.7e-8}})")));
        // One report yields two samples, current before voltage although the document names
        // voltage first. The capacitance gives no sample and appears as a notice further down.
        QTRY_COMPARE_WITH_TIMEOUT(van.samples.size(), 2, Timeout);
        QCOMPARE(van.samples.at(0).at(0).toInt(), int(VerrunJson::ChannelCurrent));
        QCOMPARE(van.samples.at(1).at(0).toInt(), int(VerrunJson::ChannelVoltage));
        // The signal carries only channel and token; the sample itself is fetched with them. A
        // token of 0 would mean that nothing was stored.
        const int token = van.samples.at(1).at(1).toInt();
        QVERIFY(token != 0 && van.samples.at(0).at(1).toInt() != 0);
        bool ok = false;
        const ChannelData data = van.device.takeChannelData(VerrunJson::ChannelVoltage, token, &ok);
        QVERIFY(ok);
        QCOMPARE(data.data->size(), 4);
        float value = 0;
        // The sample is the four raw bytes of one float; copying them avoids relying on the byte
        // array's alignment.
        std::memcpy(&value, data.data->constData(), 4);
        QCOMPARE(value, 1500.0f);
        // The upper bound rules out an absolute time stamp: the time has to count from a recent
        // start.
        QVERIFY(data.time > 0.0 && data.time < 120.0);
        // Taking a sample removes it from the store, so a second take with the same token must
        // fail.
        van.device.takeChannelData(VerrunJson::ChannelVoltage, token, &ok);
        QVERIFY(!ok);
        QCOMPARE(van.device.parameterValue(1005).toDouble(), 1500.0);
        QTRY_VERIFY_WITH_TIMEOUT(
            texts(van.notices, StatusInformation).contains("Load capacitance: 47.0nF"), Timeout);

        // Each notice names the value before the change: 0.02 is reported as 100 to 20 mHz and
        // 0.01 as 20 to 10 mHz. The second text therefore proves that the first report was stored.
        QVERIFY(van.control(QStringLiteral(R"(send {"Measuring":{"Frequency":0.02}})")));
        QVERIFY(van.control(QStringLiteral(R"(send {"Measuring":{"Frequency":0.01}})")));
        QTRY_VERIFY_WITH_TIMEOUT(
            texts(van.notices, StatusInformation)
                .contains("Frequency has been changed from 20 mHz to 10.0 mHz"),
            Timeout);
        QVERIFY(texts(van.notices, StatusInformation)
                    .contains("Frequency has been changed from 100 mHz to 20.0 mHz"));
    }

    // Twice as many samples are appended as the store keeps. Each append still returns a token
    // above 0, yet only 100000 stay pending; an unknown channel gets token 0.
    void sampleStoreIsBounded()
    {
        Device device;
        // Qt Test fails the test if this warning never appears, so it is an expectation as well as
        // a filter.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not taken")));
        for (int i = 0; i < 200000; ++i)
            QVERIFY(device.appendSample(VerrunJson::ChannelVoltageMean, quint64(i), float(i)) > 0);
        QCOMPARE(device.pendingSamples(VerrunJson::ChannelVoltageMean), 100000);
        QCOMPARE(device.appendSample(4711, 0, 1.0f), 0);
    }

    // Settings are merged, not replaced: an empty map gives the defaults, and a map with only a
    // serial number leaves address and language alone. Writing back what settings() returned must
    // keep the newer VR-2 instead of restoring VR-1.
    void settingsKeepWhatWasSet()
    {
        Device device;
        device.setSettings({});
        QCOMPARE(device.settings().keys().size(), 2);
        QCOMPARE(device.settings().value("ConnectionString").toString(),
                 QStringLiteral("192.168.150.1"));
        device.setSettings(
            {{QStringLiteral("ConnectionString"), QStringLiteral("raw:127.0.0.1:1622")},
             {QStringLiteral("Language"), QStringLiteral("de")}});
        device.setSettings({{QStringLiteral("SerialNumber"), QStringLiteral("VR-1")}});
        QCOMPARE(device.settings().value("ConnectionString").toString(),
                 QStringLiteral("raw:127.0.0.1:1622"));
        device.onSerialNumberChanged(QStringLiteral("VR-2"));
        device.setSettings(device.settings());
        QCOMPARE(device.language(), QStringLiteral("de"));
        QCOMPARE(device.serialNumber(), QStringLiteral("VR-2"));
    }

    void translatedVanErrors()
    {
        Van van({{QStringLiteral("serial"), "VR-9"}});
        // Only starts the peer, so that the language can be set before the device opens.
        QVERIFY(van.start());
        van.device.setSettings({{QStringLiteral("Language"), QStringLiteral("de")}});
        van.device.open();
        QVERIFY(waitFor([&] { return van.device.openState() == 2; }));
        QTRY_COMPARE_WITH_TIMEOUT(van.device.serialNumber(), QStringLiteral("VR-9"), Timeout);
        van.device.setSettings(van.device.settings());
        // "DE" from the van has to match the setting "de" regardless of case; the translation is
        // then shown as the error text.
        QVERIFY(van.control(QStringLiteral(
            R"(error {"Identifier":"E9","Message":"Earth clamp missing","Translation":{"Language":"DE","Message":"Erdklemme fehlt"}})")));
        QTRY_VERIFY_WITH_TIMEOUT(texts(van.notices, StatusError).contains("Erdklemme fehlt"),
                                 Timeout);
    }

    void silentVanIsClosed()
    {
        Van van;
        QVERIFY(van.open());
        van.notices.clear();
        QVERIFY(van.control(QStringLiteral("silent on")));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
        // A close before this would come from something other than the silence. The bound is below
        // the 3 s of the message because the last answer may be older than the clock's start.
        QVERIFY2(clock.elapsed() > 2000, qPrintable(QString::number(clock.elapsed())));
        // The cause is named: the program closed the link of a van that no longer answered.
        QCOMPARE(texts(van.notices, StatusError),
                 QStringList{"Connection to Verrun closed: no answer for 3 s."});
    }

    void closeOnRequestShowsNothing()
    {
        Van van;
        QVERIFY(van.open());
        van.notices.clear();
        van.device.close();
        QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
        // Leaves time for a late error from the ending link to show up before the list is checked.
        QTest::qWait(200);
        QVERIFY(texts(van.notices, StatusError).isEmpty());
    }

    void refusedLinks_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("framed registration refused")
            << false << "Network socket error (4 Other Full Client Active)";
        QTest::newRow("plain connection refused")
            << true << "Network socket error (0 Connection refused)";
    }

    // A refused link is reported at once, not at the open time-out.
    void refusedLinks()
    {
        QFETCH(bool, raw);
        QFETCH(QString, text);
        Van van({{QStringLiteral("handshake"), "refuse:6"}}, raw);
        QVERIFY(van.start());
        // The peer's refusal belongs to the framed registration. For the plain link the system
        // picks a free port, which is closed again at once, so that connecting to it is refused by
        // TCP.
        if (raw) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const quint16 closedPort = probe.serverPort();
            probe.close();
            van.device.setSettings({{QStringLiteral("ConnectionString"),
                                     QStringLiteral("raw:127.0.0.1:%1").arg(closedPort)}});
        }
        QElapsedTimer clock;
        clock.start();
        van.device.open();
        QTRY_VERIFY2_WITH_TIMEOUT(texts(van.notices, StatusError).contains(text),
                                  qPrintable(texts(van.notices).join('|')), Timeout);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
    }

    void reopenAndRemoteClose()
    {
        Van van;
        QVERIFY(van.open());
        for (int round = 0; round < 3; ++round) {
            van.openStates.clear();
            van.device.close();
            QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
            QTest::qWait(100);
            // Exactly one change to closed is allowed per close; the short wait before gives a
            // second one the chance to appear.
            QCOMPARE(std::count_if(van.openStates.cbegin(), van.openStates.cend(),
                                   [](const QList<QVariant>& c) { return c.at(0).toInt() == 0; }),
                     1l);
            // Moves the device's own clock past the open throttle instead of waiting; without it
            // the next open would be ignored.
            van.device.advanceClock(8000);
            van.device.open();
            QVERIFY(waitFor([&] { return van.device.openState() == 2; }));
        }
        van.openStates.clear();
        QVERIFY(van.control(QStringLiteral("drop")));
        QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
        QTest::qWait(200);
        QCOMPARE(std::count_if(van.openStates.cbegin(), van.openStates.cend(),
                               [](const QList<QVariant>& c) { return c.at(0).toInt() == 0; }),
                 1l);
        // Four connections, the first and one per round, each leave an opening and a closing
        // event: 4 x 2 = 8. More would mean a hidden extra connection.
        QCOMPARE(entries(van.peer, QStringLiteral("event")).size(), 8);
    }

    // Within the open throttle an open reaches nothing.
    void throttledOpen()
    {
        RecordingEngine* log = installRecordingEngine();
        Van van;
        QVERIFY(van.open());
        van.device.close();
        QVERIFY(waitFor([&] { return van.device.openState() == 0; }));
        van.device.advanceClock(2000);
        log->clear();
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("Too fast open request")));
        van.device.open();
        QTest::qWait(500);
        QCOMPARE(van.device.openState(), 0);
        // Two events are the first connection's opening and closing; a third would show that the
        // throttled open reached the van.
        QCOMPARE(entries(van.peer, QStringLiteral("event")).size(), 2);
    }

    // The managed device's watchdog opens the van again once the throttle lets it.
    void watchdogReopens()
    {
        PeerProcess peer(script(), {{QStringLiteral("transport"), QStringLiteral("raw")}});
        QVERIFY(peer.start());
        auto* device = new Device(false);
        ManagedDevice managed(ManagedDeviceUuid(QUuid::createUuid()), device, DevicePluginInfo());
        device->setSettings({{QStringLiteral("ConnectionString"), "raw:" + peer.address()}});
        managed.setOnlineInterval(300);
        managed.open();
        QVERIFY(waitFor([&] { return device->openState() == 2; }));
        QVERIFY(peer.control(QStringLiteral("drop")));
        QVERIFY(waitFor([&] { return device->openState() == 0; }));
        // Gives the watchdog time to try while the throttle still holds; the event count must stay
        // at two.
        QTest::qWait(1000);
        QCOMPARE(entries(peer, QStringLiteral("event")).size(), 2);
        // The test itself does not call open() again, so the third event can only come from the
        // managed device.
        device->advanceClock(8000);
        QVERIFY(waitFor([&] { return device->openState() == 2; }));
        QCOMPARE(entries(peer, QStringLiteral("event")).size(), 3);
    }

    // The high voltage goes off before the link ends, and the GUI thread never waits long.
    void shutdownSwitchesOff()
    {
        auto van = std::make_unique<Van>();
        QVERIFY(van->open());
        QElapsedTimer clock;
        clock.start();
        QVERIFY(van->device.shutdown());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // The peer writes its records in its own process, so the test waits for both link events
        // before reading them.
        QVERIFY(waitFor([&] {
            return !entries(*(&van->peer), QStringLiteral("event")).isEmpty() &&
                   entries(van->peer, QStringLiteral("event")).size() >= 2;
        }));
        const QList<QJsonObject> lines = van->peer.records();
        // Keeps the first HV off but the last close; -1 stands for not found, so the comparison at
        // the end also fails when no close was recorded.
        int hvOff = -1;
        int closed = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines.at(i).value("doc").toObject() == json(R"({"do HvOff":null})") && hvOff < 0)
                hvOff = i;
            if (lines.at(i).value("event").toString() == QLatin1String("closed"))
                closed = i;
        }
        QVERIFY(hvOff >= 0);
        QVERIFY(closed > hvOff);
        // Ending the device and its peer after the shutdown must not hang; on a busy machine
        // stopping the peer program alone can take over a second.
        clock.restart();
        van.reset();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // A listener of the van's inspect events goes (a debug page closing) while the van lives. Qt
    // tells the van of the disconnection while it holds the listener's connection lock, and Qt
    // shares its 131 connection locks among all objects by address: the listener here is one
    // that shares the van's lock, so counting the van's listeners right then waited for ever. The
    // listener goes on a thread of its own so that a hang ends the test instead of stalling it.
    void aClosingListenerNeverHangsOnTheVansConnectionLock()
    {
        VerrunJson device;
        std::atomic_bool gone{false};
        std::unique_ptr<QThread> closing(QThread::create([&device, &gone] {
            // Candidates that do not match are kept alive, since a freed one could hand its
            // address to the next and the search would never move on.
            std::vector<std::unique_ptr<QObject>> others;
            std::unique_ptr<QObject> listener;
            while (!listener && others.size() < 100000) {
                auto candidate = std::make_unique<QObject>();
                // Same calculation as Qt's choice of lock: two objects share one when their
                // addresses leave the same remainder by 131. About one candidate in 131 fits, so
                // the limit above is ample.
                if (uint(quintptr(candidate.get())) % 131 == uint(quintptr(&device)) % 131)
                    listener = std::move(candidate);
                else
                    others.push_back(std::move(candidate));
            }
            // Leaves "gone" false, so the test fails instead of passing without having tried the
            // shared lock.
            if (!listener)
                return;
            QObject::connect(&device, &VerrunJson::inspectEvent, listener.get(), [] {});
            // Destroying the listener breaks its connection, and this is what notifies the van
            // while the lock is held.
            listener.reset();
            gone = true;
        }));
        closing->start();
        if (!closing->wait(20000)) {
            qCritical("The listener's disconnection waits for the van's connection lock");
            // Ends the process without running destructors: destroying a QThread that still runs
            // is fatal, and the van's destructor could wait for the same lock.
            std::_Exit(EXIT_FAILURE);
        }
        QVERIFY(gone);
        // The van still learns of its listeners, once its own thread comes round to it.
        QCoreApplication::processEvents();
    }
};

QTEST_MAIN(TestVerrunJsonDevice)
#include "tst_verrunjsondevice.moc"
