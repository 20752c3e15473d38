// The device context: merging the van's messages and reading them as the HV source framework's
// records. Documents are written from the message shapes the van sends.

#include "jsonhvdevice.h"

#include "../../core/coretestsupport.h"

#include <QJsonDocument>
#include <QtTest>

#include <cmath>

namespace {

using Adapter = AbstractHvDeviceAdapter;

// A literal that does not parse gives an empty object without any notice, so a typing error in a
// test document shows up only as a failed comparison.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// HvDevices is a single object here, while other tests pass an array; the device context has to
// read both shapes.
const char* const ostraInfo =
    R"({"DeviceInfo":{"Name":"Verrun","SerialNumber":"VR-0417","Versions":{"Software":"v7.0.1","Protocol":"0.1.0"},"HvDevices":{"Name":"Ostra","Modes":["DAC+","DAC-"]}}})";

// Builds the record used as the key when looking up a mode of this device. The 2 is the source
// type that the context derives from the name "Ostra".
OperationModeInfo ostra(OperationMode mode)
{
    return OperationModeInfo(mode, QStringLiteral("Ostra"), 2);
}

} // namespace

class TestJsonHvDevice : public QObject
{
    Q_OBJECT

private slots:
    void deviceInfoGivesModesAndVersion()
    {
        JsonHvDevice device;
        Adapter::DeviceParameters parameters;
        parameters.version = QStringLiteral("kept");
        // Without a DeviceInfo the call reports false and must not touch the caller's record,
        // which the preset version text makes visible.
        QVERIFY(!device.deviceParameters(parameters));
        QCOMPARE(parameters.version, QStringLiteral("kept"));

        device.updateDeviceContext(QByteArray(ostraInfo));
        QVERIFY(device.deviceParameters(parameters));
        // The version is the Software entry wrapped in "SV=[...]"; the Protocol entry of the same
        // object does not appear in it.
        QCOMPARE(parameters.version, QStringLiteral("SV=[v7.0.1]"));
        QCOMPARE(parameters.modes.size(), 2);
        for (OperationMode mode : {OperationModeDacPos, OperationModeDacNeg}) {
            const auto it = parameters.modes.constFind(ostra(mode));
            QVERIFY(it != parameters.modes.constEnd());
            // Name and type are read from the stored key, not from the key used for the search, so
            // a difference that the key comparison might ignore would still be seen.
            QCOMPARE(it.key().deviceModeName(), QStringLiteral("Ostra"));
            QCOMPARE(it.key().hvSourceType(), 2);
            // DeviceInfo names the modes but carries no ranges. Until a ModeInfo arrives the
            // voltage range stays 0 to 0 and the times stay invalid.
            QCOMPARE(it.value().voltageRange, qMakePair(0.0, 0.0));
            QVERIFY(!it.value().timeRange.first.isValid());
        }
        // The current mode comes from DeviceState, which has not been received at this point.
        QVERIFY(!parameters.currentMode.isValid());
    }

    void modeInfoFillsOfferedModesOnly()
    {
        JsonHvDevice device;
        device.updateDeviceContext(QByteArray(ostraInfo));
        device.updateDeviceContext(QByteArray(
            R"({"ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+","TimeControlled":false,"Voltage":{"Min":2000,"Max":36000,"Stepsize":100},"Time":{"Min":300,"Max":5400,"Stepsize":60}}})"));
        // This description is for a mode that DeviceInfo did not offer. It must not add a mode to
        // the parameters, so the count below stays at two.
        device.updateDeviceContext(QByteArray(
            R"({"ModeInfo":{"HvDevice":"Wavora","Mode":"Sinus","TimeControlled":true,"Voltage":{"Min":1000,"Max":60000,"Stepsize":100}}})"));

        Adapter::DeviceParameters parameters;
        QVERIFY(device.deviceParameters(parameters));
        QCOMPARE(parameters.modes.size(), 2);
        const Adapter::OperationModeParameters dacPos = parameters.modes.value(ostra(OperationModeDacPos));
        QCOMPARE(dacPos.voltageRange, qMakePair(2000.0, 36000.0));
        // The van gives times in seconds: 300 becomes 0:05 and 5400 becomes 1:30 as hours and
        // minutes.
        QCOMPARE(dacPos.timeRange, qMakePair(QTime(0, 5), QTime(1, 30)));
        // The description of DAC+ must not leak into the other mode of the same device, which
        // still has its empty range.
        QCOMPARE(parameters.modes.value(ostra(OperationModeDacNeg)).voltageRange, qMakePair(0.0, 0.0));
        QVERIFY(!parameters.modes.contains(OperationModeInfo(OperationModeSinus, "Wavora", 5)));
    }

    void modeInfoEntriesAreReplacedInPlaceAndAppended()
    {
        JsonHvDevice device;
        // Mode descriptions are stored even though no DeviceInfo has come before them. The array
        // form carries several at once.
        device.updateDeviceContext(QByteArray(
            R"({"ModeInfo":[{"HvDevice":"Ostra","Mode":"DAC+","Voltage":{"Max":1}},{"HvDevice":"Ostra","Mode":"DAC-","Voltage":{"Max":2}}]})"));
        // Device and mode together identify an entry. DAC+ is found at the first position and its
        // Max changes from 1 to 3 there, DAC- keeps 2, and the Wavora entry is new and goes to the
        // end although it comes first in this message.
        device.updateDeviceContext(QByteArray(
            R"({"ModeInfo":[{"HvDevice":"Wavora","Mode":"Sinus","Voltage":{"Max":4}},{"HvDevice":"Ostra","Mode":"DAC+","Voltage":{"Max":3}}]})"));
        // Comparing the compact text checks the order of the entries as well as their content.
        QCOMPARE(QJsonDocument(device.context().value("ModeInfo").toArray()).toJson(QJsonDocument::Compact),
                 QByteArray(R"([{"HvDevice":"Ostra","Mode":"DAC+","Voltage":{"Max":3}},{"HvDevice":"Ostra","Mode":"DAC-","Voltage":{"Max":2}},{"HvDevice":"Wavora","Mode":"Sinus","Voltage":{"Max":4}}])"));

        // A new device description invalidates every stored mode description, also its own.
        device.updateDeviceContext(QByteArray(
            R"({"DeviceInfo":{"HvDevices":[]},"ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+"}})"));
        QVERIFY(!device.context().contains("ModeInfo"));
    }

    // Each row gives a DeviceInfo, the version text expected from it and the numeric values of the
    // expected modes in ascending order.
    void versionAndModeTexts_data()
    {
        QTest::addColumn<QByteArray>("deviceInfo");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<int>>("modes");

        // With Versions present but no Software in it, the version reads "undefined" and the modes
        // are still taken over.
        QTest::newRow("no Software") << QByteArray(R"({"DeviceInfo":{"Versions":{"Protocol":"0.1.0"},"HvDevices":[{"Name":"Wavora","Modes":["Sinus","SinusTest"]}]}})")
                                     << "SV=[undefined]" << QList<int>{3, 7};
        // Modes has to be an array. A plain text gives no mode at all, even when it is a valid
        // mode name.
        QTest::newRow("Modes a text") << QByteArray(R"({"DeviceInfo":{"Versions":{"Software":"6.4.0"},"HvDevices":[{"Name":"Wavora","Modes":"Sinus"}]}})")
                                      << "SV=[6.4.0]" << QList<int>{};
        // Three texts give two modes. The repeated DAC- falls on one key, and the text with the
        // blank is not trimmed to DAC+ but stands in the list as -1.
        QTest::newRow("mode text with trailing blank")
            << QByteArray(R"({"DeviceInfo":{"Versions":{"Software":"6.4.0"},"HvDevices":[{"Name":"Ostra","Modes":["DAC+ ","DAC-","DAC-"]}]}})")
            << "SV=[6.4.0]" << QList<int>{-1, 1};
    }

    void versionAndModeTexts()
    {
        QFETCH(QByteArray, deviceInfo);
        QFETCH(QString, version);
        QFETCH(QList<int>, modes);
        JsonHvDevice device;
        device.updateDeviceContext(deviceInfo);
        Adapter::DeviceParameters parameters;
        QVERIFY(device.deviceParameters(parameters));
        QCOMPARE(parameters.version, version);
        QList<int> found;
        for (const OperationModeInfo& mode : parameters.modes.keys())
            found.append(int(mode.operationMode()));
        // The order in which the container returns its keys is not part of the check, so the
        // values are sorted before they are compared.
        std::sort(found.begin(), found.end());
        QCOMPARE(found, modes);
    }

    // The source type is found without regard to letter case, so "wavora" gives 5 just as "Wavora"
    // does. The name itself is kept as the van wrote it, since it is what identifies the device in
    // later messages.
    void hvSourceTypeIgnoresLetterCase()
    {
        JsonHvDevice device;
        device.updateDeviceContext(QByteArray(
            R"({"DeviceInfo":{"HvDevices":[{"Name":"wavora","Modes":["Sinus"]}]}})"));
        Adapter::DeviceParameters parameters;
        QVERIFY(device.deviceParameters(parameters));
        QCOMPARE(parameters.modes.size(), 1);
        QCOMPARE(parameters.modes.keys().first().hvSourceType(), 5);
        QCOMPARE(parameters.modes.keys().first().deviceModeName(), QStringLiteral("wavora"));
    }

    void modeLookup()
    {
        JsonHvDevice device;
        // The names come from the received DeviceInfo, so a mode the program knows still has no
        // text before that message.
        QCOMPARE(device.modeName(OperationModeDacPos), QString());
        device.updateDeviceContext(QByteArray(ostraInfo));
        QCOMPARE(device.modeName(OperationModeDacPos), QStringLiteral("DAC+"));
        // The object holds the device name beside the mode text, the pair by which the van's
        // messages refer to a mode.
        QCOMPARE(device.modeObject(OperationModeDacNeg),
                 object(R"({"HvDevice":"Ostra","Mode":"DAC-"})"));
        // Both are valid modes of the program but not offered by this van, and the lookup answers
        // with an empty text instead of a general name.
        QCOMPARE(device.modeName(OperationModeSinusAc), QString());
        QCOMPARE(device.modeName(OperationModeSinus), QString());
    }

    // The two flags tell a known answer from an unreadable one, so Undefined can come with either
    // value of a flag. Each row gives the expected state and flag for the device, then the same
    // for the DAC cycle.
    void states_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("stateFound");
        QTest::addColumn<int>("dac");
        QTest::addColumn<bool>("dacFound");

        // A van that has not reported yet counts as a found, undefined state, whereas the DAC
        // state counts as not found.
        QTest::newRow("no DeviceState") << QByteArray("{}") << int(Adapter::HvDeviceUndefined) << true
                                        << int(Adapter::HvDeviceUndefined) << false;
        QTest::newRow("shot pause")
            << QByteArray(R"({"DeviceState":{"State":"ModeActive","Substate":"ShotPause"}})")
            << int(Adapter::HvDeviceHvSourceActive) << true << int(Adapter::HvDeviceShotPause) << true;
        QTest::newRow("ready for shot")
            << QByteArray(R"({"DeviceState":{"State":"ModeActive","Substate":"ReadyForShot"}})")
            << int(Adapter::HvDeviceHvSourceActive) << true << int(Adapter::HvDeviceReadyForShot) << true;
        // Idle is not one of the shot phases, so the device state is read normally while the DAC
        // state stays undefined and not found.
        QTest::newRow("idle substate")
            << QByteArray(R"({"DeviceState":{"State":"ModeActive","Substate":"Idle"}})")
            << int(Adapter::HvDeviceHvSourceActive) << true << int(Adapter::HvDeviceUndefined) << false;
        // The substate is looked at only while the state is ModeActive. ShotPause beside Configure
        // is therefore ignored.
        QTest::newRow("substate outside ModeActive")
            << QByteArray(R"({"DeviceState":{"State":"Configure","Substate":"ShotPause"}})")
            << int(Adapter::HvDevicePrepare) << true << int(Adapter::HvDeviceUndefined) << false;
        QTest::newRow("preparing") << QByteArray(R"({"DeviceState":{"State":"PreparingMode"}})")
                                   << int(Adapter::HvDeviceActivatingHvSource) << true
                                   << int(Adapter::HvDeviceUndefined) << false;
        QTest::newRow("discharging") << QByteArray(R"({"DeviceState":{"State":"Discharging"}})")
                                     << int(Adapter::HvDeviceDischarging) << true
                                     << int(Adapter::HvDeviceUndefined) << false;
        // A state text outside the known ones also gives Undefined, but with the flag false, which
        // separates it from the first row.
        QTest::newRow("unknown state") << QByteArray(R"({"DeviceState":{"State":"Exploding"}})")
                                       << int(Adapter::HvDeviceUndefined) << false
                                       << int(Adapter::HvDeviceUndefined) << false;
    }

    void states()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, state);
        QFETCH(bool, stateFound);
        QFETCH(int, dac);
        QFETCH(bool, dacFound);
        JsonHvDevice device;
        device.updateDeviceContext(document);
        // The flag starts with the opposite of the expected value, so a call that forgot to write
        // it would fail the comparison below.
        bool found = !stateFound;
        QCOMPARE(int(device.deviceState(&found)), state);
        QCOMPARE(found, stateFound);
        found = !dacFound;
        QCOMPARE(int(device.dacState(&found)), dac);
        QCOMPARE(found, dacFound);
    }

    void currentMode()
    {
        JsonHvDevice device;
        QVERIFY(!device.currentOperationModeInfo().isValid());
        // No DeviceInfo is given here, which shows that DeviceState alone is enough for a valid
        // mode record.
        device.updateDeviceContext(QByteArray(
            R"({"DeviceState":{"HvDevice":"Ostra","Mode":"DAC-","State":"ReadyForStart"}})"));
        const OperationModeInfo mode = device.currentOperationModeInfo();
        QVERIFY(mode.isValid());
        QCOMPARE(mode.operationMode(), OperationModeDacNeg);
        QCOMPARE(mode.deviceModeName(), QStringLiteral("Ostra"));
        // Without a source type in play the record carries -1, not the 2 that Ostra has in the
        // modes built from DeviceInfo.
        QCOMPARE(mode.hvSourceType(), -1);
    }

    void operatorTexts()
    {
        const QLocale previous;
        // The choice of text depends on the default locale. Pinning German makes the result
        // independent of the machine that runs the test.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        JsonHvDevice device;
        bool ok = false;
        // Without a translation the plain message is used, and the code is appended in brackets.
        QCOMPARE(device.messageText(object(R"({"ID":"Door","Message":"Door open","Code":"D3"})"), &ok),
                 QStringLiteral("Door open (code D3)"));
        QVERIFY(ok);
        // The language "DE_de" matches the locale name de_DE only if letter case is ignored. The
        // translated text then replaces the message, while the code is still appended.
        QCOMPARE(device.messageText(
                     object(R"({"ID":"Door","Message":"Door open","Code":"D3","Translation":{"Language":"DE_de","Message":"Tuer offen"}})"),
                     &ok),
                 QStringLiteral("Tuer offen (code D3)"));
        // A translation in another language, here "undefined", is passed over in favour of the
        // plain message. Without a Code nothing is appended.
        QCOMPARE(device.messageText(
                     object(R"({"Message":"Door open","Translation":{"Language":"undefined","Message":"x"}})"),
                     &ok),
                 QStringLiteral("Door open"));
        QCOMPARE(device.messageText(QJsonValue(3), &ok), QString());
        QVERIFY(!ok);
        QLocale::setDefault(previous);
    }

    void measuredValues()
    {
        JsonHvDevice device;
        bool ok = false;
        // Voltage is absent and Time is a text instead of a number. Both must come out as NaN, so
        // that no reading is mistaken for a measured zero.
        Adapter::MeasurementData data = device.measurementData(
            object(R"({"Current":0.004,"Capacitance":4.7e-8,"Charging":false,"Time":"12"})"), &ok);
        QVERIFY(ok);
        // NaN is unequal to everything, itself included, so it has to be tested with isnan and not
        // by comparison.
        QVERIFY(std::isnan(data.voltage));
        QVERIFY(std::isnan(data.remainingSeconds));
        QCOMPARE(data.current, 0.004);
        QCOMPARE(data.capacitance, 4.7e-8);
        // Charging has three cases held in two flags: false in the message sets chargingStopped,
        // true sets charging, and an absent entry leaves both unset.
        QVERIFY(!data.charging);
        QVERIFY(data.chargingStopped);

        data = device.measurementData(object(R"({"Voltage":1500})"), &ok);
        QCOMPARE(data.voltage, 1500.0);
        // A message that says nothing about charging must not be read as the end of charging.
        QVERIFY(!data.charging && !data.chargingStopped);
        data = device.measurementData(object(R"({"Charging":true})"), &ok);
        QVERIFY(data.charging && !data.chargingStopped);

        // Content that is not an object is the one case here that clears the ok flag; absent or
        // mistyped entries merely lead to NaN.
        data = device.measurementData(QJsonValue(QStringLiteral("x")), &ok);
        QVERIFY(!ok);
    }

    // Only the first open element counts, and a report that cannot be read counts as open.
    void safetyCircuit_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");

        const QString invalid = QStringLiteral("Invalid safety circuit report.");
        // This row and the next hold the same two elements in opposite order, and the state and
        // the text both follow whichever comes first.
        QTest::newRow("emergency switch first")
            << QByteArray(R"({"OpenElements":[{"ID":"EmergencySwitch","Message":"Emergency switch pressed"},{"ID":"Door","Message":"Door open"}]})")
            << int(Adapter::SafetyCircuitEmergencySwitch) << true << "Emergency switch pressed";
        QTest::newRow("door first")
            << QByteArray(R"({"OpenElements":[{"ID":"Door","Message":"Door open"},{"ID":"EmergencySwitch","Message":"Emergency switch pressed"}]})")
            << int(Adapter::SafetyCircuitOther) << true << "Door open";
        // A single open element may come as a bare object without an array around it, and it is
        // read like the array form in the next row.
        QTest::newRow("interlock as one object")
            << QByteArray(R"({"OpenElements":{"ID":"Interlock","Message":"Interlock open"}})")
            << int(Adapter::SafetyCircuitInterlock) << true << "Interlock open";
        QTest::newRow("interlock first of an array")
            << QByteArray(R"({"OpenElements":[{"ID":"Interlock","Message":"Interlock open"}]})")
            << int(Adapter::SafetyCircuitInterlock) << true << "Interlock open";
        QTest::newRow("element not an object")
            << QByteArray(R"({"OpenElements":["Door"]})") << int(Adapter::SafetyCircuitOther) << false
            << invalid;
        // The ID decides the state, so an element lacking it makes the whole report invalid
        // although its message is readable. An empty ID is treated the same way.
        QTest::newRow("element without ID")
            << QByteArray(R"({"OpenElements":[{"Message":"Door open"}]})")
            << int(Adapter::SafetyCircuitOther) << false << invalid;
        QTest::newRow("element with empty ID")
            << QByteArray(R"({"OpenElements":[{"ID":"","Message":"Door open"}]})")
            << int(Adapter::SafetyCircuitOther) << false << invalid;
        QTest::newRow("OpenElements a number") << QByteArray(R"({"OpenElements":3})")
                                               << int(Adapter::SafetyCircuitOther) << false << invalid;
        QTest::newRow("report not an object") << QByteArray(R"("closed")")
                                              << int(Adapter::SafetyCircuitOther) << false << invalid;
        // Absent, null and empty all mean that nothing is open. These are the only rows with
        // SafetyCircuitNone, and the report counts as valid in each.
        QTest::newRow("OpenElements absent") << QByteArray("{}") << int(Adapter::SafetyCircuitNone)
                                             << true << "";
        QTest::newRow("OpenElements null") << QByteArray(R"({"OpenElements":null})")
                                           << int(Adapter::SafetyCircuitNone) << true << "";
        QTest::newRow("OpenElements empty") << QByteArray(R"({"OpenElements":[]})")
                                            << int(Adapter::SafetyCircuitNone) << true << "";
    }

    void safetyCircuit()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, state);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        JsonHvDevice device;
        // The content is set in as the raw value of the message, which allows rows whose report is
        // a text and not an object.
        device.updateDeviceContext(QByteArray(R"({"SafetyCircuit":)") + content + "}");
        bool ok = !valid;
        QCOMPARE(int(device.safetyCircuit(&ok)), state);
        QCOMPARE(ok, valid);
        // The text has its own flag, so the flag is turned round again to show that this second
        // call writes it as well.
        ok = !valid;
        QCOMPARE(device.safetyCircuitText(&ok), text);
        QCOMPARE(ok, valid);
    }

    void noSafetyReportYet()
    {
        JsonHvDevice device;
        bool ok = true;
        // No report at all is unlike a report without open elements: here the flag must become
        // false, whereas an empty object leaves it true.
        device.safetyCircuit(&ok);
        QVERIFY(!ok);
    }

    void nonObjectTextsLeaveTheContext()
    {
        RecordingEngine* log = installRecordingEngine();
        JsonHvDevice device;
        device.updateDeviceContext(QByteArray(ostraInfo));
        const QJsonObject before = device.context();
        // The three texts are a valid array, a document that breaks off and plain nonsense. None
        // of them may change what was stored before.
        for (const char* text : {R"([{"DeviceState":{"State":"ModeActive"}}])", "{\"Measuring\":", "nonsense"})
            device.updateDeviceContext(QByteArray(text));
        QCOMPARE(device.context(), before);
        const QStringList lines = log->texts(QxtLogger::DebugLevel).filter("JSON error");
        // One line is expected for each rejected text, in the order given. The count also guards
        // the access to the first line below.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.at(0).startsWith("[JsonHvDevice]"));
        // The array is correct JSON, so the parser reports error 0, yet it is logged and refused
        // because the top level is not an object.
        QVERIFY2(lines.at(0).contains(QStringLiteral(" JSON error 0 ")), qPrintable(lines.at(0)));
    }

    void objectAndByteFormsAgree()
    {
        // DeviceInfo has to come first, since it discards the mode descriptions already stored.
        // The third text carries two messages in one document.
        const QByteArray stream[] = {
            ostraInfo,
            R"({"ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+","Voltage":{"Min":2000,"Max":36000}}})",
            R"({"DeviceState":{"HvDevice":"Ostra","Mode":"DAC+","State":"ModeActive"},"Measuring":{"Voltage":3}})",
            R"({"SafetyCircuit":{"OpenElements":[{"ID":"Door"}]}})",
        };
        JsonHvDevice bytes;
        JsonHvDevice objects;
        for (const QByteArray& text : stream) {
            bytes.updateDeviceContext(text);
            // The same text is parsed beforehand for the second device, so any difference below
            // would come from the way the two overloads merge.
            objects.updateDeviceContext(QJsonDocument::fromJson(text).object());
        }
        QCOMPARE(objects.context(), bytes.context());
        QCOMPARE(objects.toJson(), bytes.toJson());
        // The text form is indented, with four blanks before the names on the first level.
        QVERIFY(bytes.toJson().contains("\n    \"DeviceInfo\""));
        bytes.clear();
        QVERIFY(bytes.context().isEmpty());
    }
};

// The device context works without windows or images, so a core application is enough and the test
// can run without a display.
QTEST_GUILESS_MAIN(TestJsonHvDevice)
#include "tst_jsonhvdevice.moc"
