// The validator against documents written from the message shapes: the verdict and every text it
// reports, in order.

#include "jsoninterfacevalidator.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

class TestJsonInterfaceValidator : public QObject
{
    Q_OBJECT

private:
    // Takes the first argument of each recorded signal, which is the reported text, in the order
    // in which the signals came.
    static QStringList findings(const QSignalSpy& spy)
    {
        QStringList texts;
        for (const QList<QVariant>& arguments : spy)
            texts.append(arguments.at(0).toString());
        return texts;
    }

private slots:
    // The verdict and the texts are given separately because neither follows from the other: some
    // documents pass with a text, and some fail without one.
    void texts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty text") << QByteArray() << false << QStringList{"No binary data"};
        // An array at the top level is let through with a notice. Its elements are not looked at,
        // as the next row shows with content that would fail on its own.
        QTest::newRow("empty array") << QByteArray("[]") << true
                                     << QStringList{"1st stage arrays not supported"};
        QTest::newRow("array of invalid objects passes unexamined")
            << QByteArray(R"([{"foo":1},{"DeviceState":5}])") << true
            << QStringList{"1st stage arrays not supported"};
        QTest::newRow("empty main object") << QByteArray("{}") << true << QStringList();
        // Unknown names are collected first and end the check. The wrong type of DeviceState is
        // therefore not reported beside them.
        QTest::newRow("unknown message name")
            << QByteArray(R"({"foo":1,"DeviceState":7})") << false
            << QStringList{"Invalid key foo", "Invalid keys found"};
        QTest::newRow("message name in other letter case")
            << QByteArray(R"({"deviceState":{}})") << false
            << QStringList{"Invalid key deviceState", "Invalid keys found"};
        // The numbers in the type texts are those of QJsonValue::Type: 0 null, 1 bool, 2 number, 3
        // text, 4 array, 5 object. A bare command requires null, so an object gives "is 5 required
        // 0".
        QTest::newRow("bare command with an object")
            << QByteArray(R"({"get DeviceInfo":{}})") << false
            << QStringList{":get DeviceInfo invalid type (is 5 required 0)"};
        QTest::newRow("bare command with null") << QByteArray(R"({"do HvOff":null})") << true
                                                << QStringList();
        // The reverse case: this request needs an object naming device and mode. Null gives the
        // type text first and then a second text for the message as a whole.
        QTest::newRow("get ModeInfo with null")
            << QByteArray(R"({"get ModeInfo":null})") << false
            << QStringList{":get ModeInfo invalid type (is 0 required 5)",
                           "get ModeInfo invalid value given"};
        QTest::newRow("get ModeInfo complete")
            << QByteArray(R"({"get ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+"}})") << true
            << QStringList();
        QTest::newRow("set Mode without Mode")
            << QByteArray(R"({"set Mode":{"HvDevice":"Ostra"}})") << false
            << QStringList{"set Mode:Mode: Invalid mode item"};
        // Mode names are compared exactly, so neither letter case nor a trailing blank is
        // forgiven. The rejected text is repeated unchanged in the report.
        QTest::newRow("mode in other letter case")
            << QByteArray(R"({"set Mode":{"HvDevice":"Ostra","Mode":"dac+"}})") << false
            << QStringList{"set Mode:Mode: Invalid mode dac+"};
        QTest::newRow("mode with trailing blank")
            << QByteArray(R"({"set Mode":{"HvDevice":"Ostra","Mode":"DAC+ "}})") << false
            << QStringList{"set Mode:Mode: Invalid mode DAC+ "};
        QTest::newRow("DeviceState without State")
            << QByteArray(R"({"DeviceState":{"HvDevice":"Ostra","Mode":"DAC+"}})") << false
            << QStringList{"DeviceState missing child State"};
        // The check stops at the first faulty child. Current is empty and would lack entries as
        // well, but only Voltage is reported.
        QTest::newRow("do Start: Voltage without Max, Current not examined")
            << QByteArray(
                   R"({"do Start":{"HvDevice":"Ostra","Mode":"DAC+","Voltage":{"Value":1000},"Current":{}}})")
            << false << QStringList{"do Start:Voltage missing child Max"};
        // Phase may be left out, and so may Current; the message is complete without either.
        QTest::newRow("do Start without Phase")
            << QByteArray(
                   R"({"do Start":{"HvDevice":"Ostra","Mode":"DAC+","Voltage":{"Value":1000,"Max":2000},"Time":60}})")
            << true << QStringList();
        // With device and mode both "Undefined" there is no mode to describe, so Voltage and
        // TimeControlled are not demanded. The next row shows the same message failing for a real
        // mode.
        QTest::newRow("undefined ModeInfo needs no ranges")
            << QByteArray(R"({"ModeInfo":{"HvDevice":"Undefined","Mode":"Undefined"}})") << true
            << QStringList();
        // The absent children are all listed before any child is examined, so Voltage appears
        // twice: first as missing, then as an invalid object. The summary comes last.
        QTest::newRow("defined ModeInfo without ranges")
            << QByteArray(R"({"ModeInfo":{"HvDevice":"Wavora","Mode":"Sinus"}})") << false
            << QStringList{"ModeInfo missing child Voltage", "ModeInfo missing child TimeControlled",
                           "ModeInfo:Voltage invalid object", "ModeInfo invalid children"};
        QTest::newRow("ModeInfo range without Stepsize")
            << QByteArray(
                   R"({"ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+","TimeControlled":true,"Voltage":{"Min":1,"Max":2}}})")
            << false
            << QStringList{"ModeInfo:Voltage missing child Stepsize", "ModeInfo invalid children"};
        // A number does not pass for a truth value: 1 is reported as type 2 where type 1 is
        // required.
        QTest::newRow("ModeInfo TimeControlled a number")
            << QByteArray(
                   R"({"ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+","TimeControlled":1,"Voltage":{"Min":1,"Max":2,"Stepsize":1}}})")
            << false
            << QStringList{"ModeInfo:TimeControlled invalid type (is 2 required 1)",
                           "ModeInfo invalid children"};
        // The faulty entry in Modes produces no text of its own, so the summary is the only sign
        // of it.
        QTest::newRow("ModeInfo frequency modes not texts")
            << QByteArray(
                   R"({"ModeInfo":{"HvDevice":"Ostra","Mode":"DAC+","TimeControlled":true,"Voltage":{"Min":1,"Max":2,"Stepsize":1},"Frequency":{"Min":1,"Max":2,"Stepsize":1,"Modes":[1]}}})")
            << false << QStringList{"ModeInfo invalid children"};
        // The document is refused without any text, so a caller has to go by the verdict and not
        // by whether an error was signalled.
        QTest::newRow("SafetyCircuit OpenElements a text")
            << QByteArray(R"({"SafetyCircuit":{"OpenElements":"Door"}})") << false
            << QStringList();
        QTest::newRow("SafetyCircuit OpenElements null")
            << QByteArray(R"({"SafetyCircuit":{"OpenElements":null}})") << true << QStringList();
        QTest::newRow("safety element without ID")
            << QByteArray(R"({"SafetyCircuit":{"OpenElements":[{"Message":"Door open"}]}})")
            << false << QStringList{"SafetyCircuit:OpenElements missing child ID"};
        // The content of HvDevices is not examined when it is a number, and the message passes.
        // The next row shows that an object there is checked down to its mode names.
        QTest::newRow("DeviceInfo with HvDevices a number")
            << QByteArray(
                   R"({"DeviceInfo":{"Name":"Verrun","SerialNumber":"17","Versions":{},"HvDevices":7}})")
            << true << QStringList();
        QTest::newRow("DeviceInfo with an unknown mode")
            << QByteArray(
                   R"({"DeviceInfo":{"Name":"Verrun","SerialNumber":"17","Versions":{},"HvDevices":{"Name":"Ostra","Modes":["DAC+","Foo"]}}})")
            << false << QStringList{"DeviceInfo:HvDevices:Modes: Invalid mode Foo"};
        // The path in the text grows with each level, which locates the fault inside the nested
        // station.
        QTest::newRow("nested station of a history")
            << QByteArray(
                   R"({"set History":{"Date":"2026-12-18","Cable":{"Identifier":"K1","NearEndStation":{}}}})")
            << false << QStringList{"set History:Cable:NearEndStation missing child Name"};
        // Each message is judged separately. The valid one leaves no text, but a single faulty one
        // is enough to refuse the document.
        QTest::newRow("one valid and one invalid message")
            << QByteArray(R"({"Measuring":{"Voltage":1500},"set Voltage":{"Value":"high"}})")
            << false << QStringList{"set Voltage:Value invalid type (is 3 required 2)"};
        QTest::newRow("UserData with any content") << QByteArray(R"({"UserData":[1,"a",null]})")
                                                   << true << QStringList();
    }

    void texts()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, valid);
        QFETCH(QStringList, expected);

        JsonInterfaceValidator validator;
        // The spy has to be connected before the check, because the texts are signalled while
        // isValid runs.
        QSignalSpy spy(&validator, &AbstractJsonInterfaceValidator::error);
        QCOMPARE(validator.isValid(text), valid);
        // The lists are compared as a whole, so an additional text or a changed order fails as
        // well.
        QCOMPARE(findings(spy), expected);
    }

    void parserTextForBrokenJson()
    {
        JsonInterfaceValidator validator;
        QSignalSpy spy(&validator, &AbstractJsonInterfaceValidator::error);
        QVERIFY(!validator.isValid(QByteArray("{")));
        QCOMPARE(spy.count(), 1);
        // The wording belongs to Qt's JSON parser, so the test asks only for some text and does
        // not fix its content.
        QVERIFY(!spy.at(0).at(0).toString().isEmpty());
    }

    void nullDocument()
    {
        JsonInterfaceValidator validator;
        QSignalSpy spy(&validator, &AbstractJsonInterfaceValidator::error);
        // This uses the overload for a parsed document. A default-constructed one is null and is
        // reported differently from an empty byte text.
        QVERIFY(!validator.isValid(QJsonDocument()));
        QCOMPARE(findings(spy), QStringList{"Empty document"});
    }

    void versions()
    {
        JsonInterfaceValidator validator;
        QCOMPARE(validator.interfaceVersion(), QStringLiteral("0.1.0"));
        QVERIFY(validator.isSupportedVersion(QStringLiteral("0.1.0")));
        // The version must match exactly. A trailing blank, a shortened number, a later patch
        // number and an empty text are all refused.
        for (const char* other : {"0.1.0 ", "0.1", "0.1.1", ""})
            QVERIFY2(!validator.isSupportedVersion(QString::fromLatin1(other)), other);
    }
};

QTEST_GUILESS_MAIN(TestJsonInterfaceValidator)
#include "tst_jsoninterfacevalidator.moc"
