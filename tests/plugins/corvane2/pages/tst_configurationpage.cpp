// The configuration page driven as an operator drives it: addresses, ports and numbers typed and
// applied, firmware files chosen and sent, calibration values entered and adjusted, gating
// thresholds applied. What reaches the stores and the device is checked, with the device object
// offline (the test answers for the measuring device) or at the PD device peer.

#include "../connecteddevice.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvaneconfigurationwidget_v2.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Milliseconds, as an upper bound: the QTRY waits that use it return as soon as their condition
// holds.
constexpr int Timeout = 15000;

// Both keys are present whatever the values, so a mode that is off is passed as an explicit false
// rather than left out.
QVariantHash modes(bool service, bool production)
{
    return {{QStringLiteral("ServiceMode"), service},
            {QStringLiteral("ProductionMode"), production}};
}

// Replaces what the field holds by the typed text, key by key.
void typeInto(QLineEdit* edit, const QString& text)
{
    // The tests type through key events instead of setText, so that the field's own input rules
    // apply. If the field has an input mask, its separators survive the Backspace, and home(false)
    // puts the cursor before the first position without selecting anything. Without it the text
    // could start in the middle of the mask.
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    edit->home(false);
    // Characters the field does not take are dropped, so the field can end up with less than was
    // typed: "C0:A8:00:01:02:1G" leaves "C0:A8:00:01:02:1". Expected messages therefore quote what
    // the field holds, not what was typed.
    QTest::keyClicks(edit, text);
}

// Replaces the spin box's value by the typed number and finishes the entry with Return.
void typeInto(QDoubleSpinBox* box, const QString& text)
{
    // Typing over the selected text replaces the old number. Return then makes the spin box
    // interpret the text and emit editingFinished, so value() is up to date when this function
    // returns.
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Fails with the button's name when the button is disabled or hidden, since a mouse event sent
// there would have no effect and the test would fail later in a less clear place. A failed QVERIFY
// returns from this helper, not from the test that called it.
void click(QWidget* page, const char* button)
{
    auto* widget = named<PushButton>(page, button);
    QVERIFY(widget);
    QVERIFY2(widget->isEnabled() && widget->isVisibleTo(page), button);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Clicks the check box where its box is drawn.
void toggle(CheckBox* box)
{
    // Without a position, mouseClick aims at the centre of the widget, which can lie beside the
    // drawn box when the widget is wider than its indicator.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->indicatorRect().center());
}

// Byte strings are written in the order in which the stores and frames hold them, so multi-byte
// numbers appear low byte first.
QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Gives QVERIFY2 a readable list of ids when the written set differs from the expected one.
QString idList(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char(' '));
}

// A notification carries its StatusType as argument 0, its text as argument 1 and an integer as
// argument 2. The texts keep the order in which they were emitted.
QStringList notificationTexts(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& arguments : spy)
        texts << arguments.at(1).toString();
    return texts;
}

// The payload of the last device-parameter write (0x0F63) of the entry, hex; empty if none.
QString lastConfigWrite(const DevicePeer& peer, int index)
{
    // The first payload byte of a 0x0F63 frame selects the entry. The loop runs through all
    // recorded frames, so a later write of the same entry replaces an earlier one. The result
    // still begins with the entry byte, and the peer's records are read anew on each call, which
    // lets a QTRY macro poll it.
    QString payload;
    for (const PeerFrame& frame : peer.frames()) {
        if (frame.command == 0x0F63 && !frame.payload.isEmpty() && frame.payload.at(0) == index)
            payload = QString::fromLatin1(frame.payload.toHex());
    }
    return payload;
}

// Reads the boxes from the layout at the moment of the call, in layout order. The page adds and
// removes boxes as pairs are completed or emptied, so call this again after an entry instead of
// keeping the list. A missing layout gives an empty list, and an item that is no DoubleSpinBox
// gives a null entry.
QList<DoubleSpinBox*> calibrationRow(QWidget* page, const char* layoutName)
{
    QList<DoubleSpinBox*> boxes;
    auto* row = page->findChild<QHBoxLayout*>(QLatin1String(layoutName));
    for (int i = 0; row && i < row->count(); ++i)
        boxes << qobject_cast<DoubleSpinBox*>(row->itemAt(i)->widget());
    return boxes;
}

QList<DoubleSpinBox*> actualBoxes(QWidget* page)
{
    return calibrationRow(page, "horizontalLayoutActualVoltages");
}

QList<DoubleSpinBox*> nominalBoxes(QWidget* page)
{
    return calibrationRow(page, "horizontalLayoutNominalVoltages");
}

// An offline device in service mode with its configuration page in a shown window.
struct ServicePage
{
    // The settings go to the device before it is marked open and before the page is built, so the
    // page is created in its final mode. The protocol thread is stopped, so what the page writes
    // stays pending in the device store until the test calls update().
    explicit ServicePage(const QVariantHash& settings = modes(true, false))
        : device(offlineDevice(settings))
    {
        // Reports versions the device object accepts, after which the page is built on a device
        // that already counts as open. Tests that need the page to see a new connection call this
        // a second time.
        openOffline(*device);
        page = host.build<CorvaneConfigurationWidget_v2>(*device, 1);
        host.show();
    }

    // Declared before the window on purpose of destruction order: members go in reverse, so the
    // window and the page in it are destroyed while the device they use still exists.
    std::unique_ptr<Corvane_v2> device;
    PageWindow host;
    CorvaneConfigurationWidget_v2* page = nullptr;
};

} // namespace

// The tests share no state: each one creates its own device and page, so they can be run singly or
// in another order. A slot ending in _data supplies the rows for the test of the same name, which
// then runs once per row.
class TestConfigurationPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once, before the first test creates a device object or a signal spy.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void serviceValuesReachTheDevice();
    void invalidServiceInputIsNotWritten_data();
    void invalidServiceInputIsNotWritten();
    void addressBytes_data();
    void addressBytes();
    void connectionParameters_data();
    void connectionParameters();
    void deviceReportsShown_data();
    void deviceReportsShown();
    void deviceAddressAnnounced();
    void factoryDefaults();
    void modesDecideWhatIsOffered_data();
    void modesDecideWhatIsOffered();
    void firmwareFiles_data();
    void firmwareFiles();
    void firmwareProgress_data();
    void firmwareProgress();
    void firmwareThroughThePeer();
    void calibrationPairs();
    void calibrationAdjusted_data();
    void calibrationAdjusted();
    void calibrationReset();
    void gatingThresholds_data();
    void gatingThresholds();
};

// Follows typed service values over the whole path: page, device store, protocol thread, peer, and
// the answer back into the store. The values entered differ from those the peer reports at first,
// so an unchanged field cannot pass for a written one.
void TestConfigurationPage::serviceValuesReachTheDevice()
{
    // The scenario sets address, port and serial number but no MAC address. The MAC address
    // compared further down is therefore the one the peer reports by itself.
    QJsonObject scenario{
        {"identify", supportedIdentity()},
        {"device_config",
         QJsonObject{{"ip", QJsonArray{10, 0, 0, 5}}, {"port", 4000}, {"serial", 77}}}};
    DevicePeer peer(scenario);
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    // Set before the connection is opened and the page is built, because the mode decides whether
    // the service fields are offered.
    device->setSettings(modes(true, false));
    QVERIFY(openAndSettle(*device));
    PageWindow host;
    auto* page = host.build<CorvaneConfigurationWidget_v2>(*device, 1);
    QVERIFY(host.show());
    // What the device reported.
    QCOMPARE(named<QLineEdit>(page, "edtIpAddress")->text(), QStringLiteral("10.0.0.5"));
    QCOMPARE(named<QLineEdit>(page, "edtPortAddress")->text(), QStringLiteral("4000"));
    QCOMPARE(named<QLineEdit>(page, "edtSerialNumber")->text(), QStringLiteral("77"));
    QCOMPARE(named<QLineEdit>(page, "edtMacAddress")->text(), QStringLiteral("00:1A:2B:3C:4D:5E"));

    typeInto(named<QLineEdit>(page, "edtIpAddress"), QStringLiteral("192.168.220.100"));
    typeInto(named<QLineEdit>(page, "edtPortAddress"), QStringLiteral("52922"));
    typeInto(named<QLineEdit>(page, "edtMacAddress"), QStringLiteral("C0:A8:00:01:02:03"));
    typeInto(named<QLineEdit>(page, "edtSerialNumber"), QStringLiteral("1000"));
    // Created after the connection has settled, so that messages from the connection sequence are
    // not counted among those caused by the click.
    QSignalSpy notifications(device.get(), &AbstractDevice::notification);
    click(page, "btnApplyDeviceParameters");

    // The writes go out through another thread, so the test waits until all four entries have
    // arrived before it compares one of them. Their order of arrival is left open. Entry 0 is the
    // serial number, 1 the MAC address, 2 the IP address and 4 the port.
    QTRY_VERIFY_WITH_TIMEOUT(
        !lastConfigWrite(peer, 0).isEmpty() && !lastConfigWrite(peer, 1).isEmpty() &&
            !lastConfigWrite(peer, 2).isEmpty() && !lastConfigWrite(peer, 4).isEmpty(),
        Timeout);
    // The entry byte 02, then the four parts in reading order: 192 is c0, 168 is a8, 220 is dc and
    // 100 is 64.
    QCOMPARE(lastConfigWrite(peer, 2), QStringLiteral("02c0a8dc64"));
    // The port goes out low byte first: 52922 is 0xCEBA, sent as ba ce.
    QCOMPARE(lastConfigWrite(peer, 4), QStringLiteral("04bace"));
    QCOMPARE(lastConfigWrite(peer, 1), QStringLiteral("01c0a8000102"
                                                      "03"));
    // The serial number fills eight bytes, low byte first: 1000 is 0x03E8, so e8 03 and six zero
    // bytes follow the entry byte.
    QCOMPARE(lastConfigWrite(peer, 0), QStringLiteral("00e803000000000000"));
    // The peer also records frames whose layout it refuses, so finding the frames above does not
    // yet show that it accepted them.
    QVERIFY2(peer.refusals().isEmpty(), qPrintable(peer.refusals().join('\n')));
    // A write counts as changed until the device has answered it. Once the list is empty, value()
    // returns what the device confirmed, which is what the next comparisons need.
    QTRY_VERIFY_WITH_TIMEOUT(device->deviceStore()->changedParameters().isEmpty(), Timeout);
    QCOMPARE(device->deviceStore()->value(1118).toByteArray(), bytes("c0a8dc64"));
    QCOMPARE(device->deviceStore()->value(1116).toByteArray(), bytes("e803000000000000"));
    // Nothing was refused, so the operator hears only what the device reports back.
    for (const QString& text : notificationTexts(notifications))
        QVERIFY2(text.startsWith(QStringLiteral("Device IP ")), qPrintable(text));
}

// Each row spoils one field. The message quotes the text left in that field after typing, and
// parameterId is the one id that must be absent from the writes.
void TestConfigurationPage::invalidServiceInputIsNotWritten_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("parameterId");
    QTest::addColumn<QString>("message");
    // The second dot in a row does not skip a part: 100 lands in the third place and the fourth
    // stays empty, which is why the message quotes "192.168.100.".
    QTest::newRow("address with a gap")
        << "edtIpAddress"
        << "192.168..100" << 1118
        << "The IP address \"192.168.100.\" was not written: it needs four numbers from 0 to 255, "
           "separated by dots.";
    QTest::newRow("netmask part above 255")
        << "edtNetmask"
        << "255.256.0.0" << 1120
        << "The IP netmask \"255.256.0.0\" was not written: it needs four numbers from 0 to 255, "
           "separated by dots.";
    // G is no hexadecimal digit and does not get into the field, so the case that is really
    // checked is a last part with a single digit.
    QTest::newRow("MAC part 1G")
        << "edtMacAddress"
        << "C0:A8:00:01:02:1G" << 1117
        << "The MAC address \"C0:A8:00:01:02:1\" was not written: it needs six hexadecimal "
           "numbers from 00 to FF, separated by colons.";
    QTest::newRow("port 70000") << "edtPortAddress"
                                << "70000" << 1119
                                << "The IP port \"70000\" was not written: it needs a number from "
                                   "1 to 65535.";
    // Zero would fit into the two bytes of a port, so it has to be refused by a check of its own.
    QTest::newRow("port 0") << "edtPortAddress"
                            << "0" << 1119
                            << "The IP port \"0\" was not written: it needs a number from 1 to "
                               "65535.";
    // The text would be a valid number in base 16; the serial number is read as decimal and must
    // refuse it.
    QTest::newRow("serial with letters")
        << "edtSerialNumber"
        << "12ab" << 1116 << "The serial number \"12ab\" was not written: it needs a whole number.";
}

// One bad field must not hold back the others, and it must cause exactly one warning.
void TestConfigurationPage::invalidServiceInputIsNotWritten()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, parameterId);
    QFETCH(QString, message);

    ServicePage fixture;
    auto* page = fixture.page;
    // Every other field holds a valid value, and is written all the same.
    typeInto(named<QLineEdit>(page, "edtIpAddress"), QStringLiteral("10.1.2.3"));
    typeInto(named<QLineEdit>(page, "edtNetmask"), QStringLiteral("255.255.0.0"));
    typeInto(named<QLineEdit>(page, "edtGateway"), QStringLiteral("10.1.2.254"));
    typeInto(named<QLineEdit>(page, "edtPortAddress"), QStringLiteral("5000"));
    typeInto(named<QLineEdit>(page, "edtSerialNumber"), QStringLiteral("42"));
    typeInto(named<QLineEdit>(page, "edtMacAddress"), QStringLiteral("00:11:22:33:44:55"));
    // Typed last, so that it replaces the valid value this field was given above.
    typeInto(page->findChild<QLineEdit*>(field), typed);
    QSignalSpy notifications(fixture.device.get(), &AbstractDevice::notification);
    click(page, "btnApplyDeviceParameters");

    // The ids are in ascending order, because the sorted list of writes is compared with them
    // directly. 1124, the device type, belongs to them although the test does not touch it:
    // applying writes it along with the typed fields.
    const QList<int> serviceIds{1116, 1117, 1118, 1119, 1120, 1121, 1124};
    QList<int> expected = serviceIds;
    expected.removeOne(parameterId);
    // The open device sets its PD gains (1081, 1087) on a timer of its own meanwhile.
    QList<int> written;
    // The device is offline and nothing answers, so the writes of the page are still listed as
    // changed here.
    for (int id : fixture.device->deviceStore()->changedParameters()) {
        if (serviceIds.contains(id))
            written << id;
    }
    std::sort(written.begin(), written.end());
    QVERIFY2(written == expected, qPrintable(idList(written)));
    // Compares the whole list, so an additional message about one of the valid fields would fail
    // as well.
    QCOMPARE(notificationTexts(notifications), QStringList{message});
    QCOMPARE(notifications.at(0).at(0).value<StatusType>(), StatusWarning);
}

void TestConfigurationPage::addressBytes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<int>("base");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("address") << "192.168.220.100"
                             << "." << 10 << bytes("c0a8dc64");
    // Empty parts are skipped and do not cause a refusal: three bytes come back. A caller that
    // needs four parts has to check the size of the result.
    QTest::newRow("three parts") << "192.168..100"
                                 << "." << 10 << bytes("c0a864");
    // One part out of range empties the whole result; the parts before it are not returned.
    QTest::newRow("256") << "10.256.0.1"
                         << "." << 10 << QByteArray();
    QTest::newRow("MAC") << "C0:A8:00:01:02:03"
                         << ":" << 16 << bytes("c0a800010203");
    QTest::newRow("MAC 1G") << "C0:A8:00:01:02:1G"
                            << ":" << 16 << QByteArray();
    QTest::newRow("empty") << ""
                           << "." << 10 << QByteArray();
}

// The conversion is static and needs neither a device nor a page.
void TestConfigurationPage::addressBytes()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(int, base);
    QFETCH(QByteArray, expected);
    // The separator column is a QString, of which the function takes the first character.
    QCOMPARE(CorvaneConfigurationWidget_v2::addressBytes(text, separator.at(0), base), expected);
}

// An empty "written" means that the input is refused and the stored address stays; an empty
// "message" means that nothing is reported.
void TestConfigurationPage::connectionParameters_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("message");
    QTest::newRow("valid") << "127.0.0.1"
                           << "40000"
                           << "127.0.0.1:40000" << QString();
    // The parts and the port are read as decimal numbers and written without leading zeros: 010
    // becomes 10, not the octal 8, and 052922 becomes 52922.
    QTest::newRow("leading zeros") << "010.001.000.007"
                                   << "052922"
                                   << "10.1.0.7:52922" << QString();
    QTest::newRow("three parts")
        << "192.168..1"
        << "52922" << QString()
        << "The IP address \"192.168.1.\" is not valid: it needs four numbers from 0 to 255, "
           "separated by dots. The connection parameters were not changed.";
    QTest::newRow("port 70000")
        << "10.0.0.1"
        << "70000" << QString()
        << "The port \"70000\" is not valid: it needs a number from 1 to 65535. The connection "
           "parameters were not changed.";
    QTest::newRow("port 0") << "10.0.0.1"
                            << "0" << QString()
                            << "The port \"0\" is not valid: it needs a number from 1 to 65535. "
                               "The connection parameters were not changed.";
    QTest::newRow("no port") << "10.0.0.1"
                             << "" << QString()
                             << "The port \"\" is not valid: it needs a number from 1 to 65535. "
                                "The connection parameters were not changed.";
}

void TestConfigurationPage::connectionParameters()
{
    QFETCH(QString, address);
    QFETCH(QString, port);
    QFETCH(QString, written);
    QFETCH(QString, message);

    // No mode is set and the device is not marked open: an operator must be able to change these
    // fields before there is a connection.
    auto device = offlineDevice();
    PageWindow host;
    auto* page = host.build<CorvaneConfigurationWidget_v2>(*device, 1);
    QVERIFY(host.show());
    // Where the device is looked for until the operator says otherwise.
    QCOMPARE(named<QLineEdit>(page, "edtConnectionIpAddress")->text(),
             QStringLiteral("192.168.1.10"));
    QCOMPARE(named<QLineEdit>(page, "edtConnectionPort")->text(), QStringLiteral("52922"));

    typeInto(named<QLineEdit>(page, "edtConnectionIpAddress"), address);
    typeInto(named<QLineEdit>(page, "edtConnectionPort"), port);
    QSignalSpy notifications(device.get(), &AbstractDevice::notification);
    click(page, "btnApplyConnectionParameters");
    QCOMPARE(device->parameterValue(1171).toString(),
             written.isEmpty() ? QStringLiteral("192.168.1.10:52922") : written);
    QCOMPARE(notificationTexts(notifications),
             message.isEmpty() ? QStringList() : QStringList{message});
}

// Pairs the raw value a device reports with the text the page makes of it. Values of the wrong
// length are included, because the page must show a neutral text for them and not read beyond
// their end.
void TestConfigurationPage::deviceReportsShown_data()
{
    QTest::addColumn<int>("parameterId");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    // Low byte first: 40 e2 01 is 0x01E240, which is 123456.
    QTest::newRow("serial") << 1116 << QVariant(bytes("40e2010000000000")) << "edtSerialNumber"
                            << "123456";
    QTest::newRow("serial of 7 bytes")
        << 1116 << QVariant(bytes("40e20100000000")) << "edtSerialNumber"
        << "undefined";
    QTest::newRow("MAC") << 1117 << QVariant(bytes("001a2b3c4d5e")) << "edtMacAddress"
                         << "00:1A:2B:3C:4D:5E";
    // A value of the wrong length is dropped as a whole: only the separators remain, not the five
    // bytes that did arrive.
    QTest::newRow("MAC of 5 bytes") << 1117 << QVariant(bytes("001a2b3c4d")) << "edtMacAddress"
                                    << ":::::";
    QTest::newRow("gateway") << 1121 << QVariant(bytes("c0a8dcfe")) << "edtGateway"
                             << "192.168.220.254";
    QTest::newRow("netmask of 3 bytes") << 1120 << QVariant(bytes("ffff00")) << "edtNetmask"
                                        << "...";
    QTest::newRow("port") << 1119 << QVariant(bytes("bace")) << "edtPortAddress"
                          << "52922";
    QTest::newRow("port of 1 byte") << 1119 << QVariant(bytes("ba")) << "edtPortAddress"
                                    << "undefined";
    // The label combines three parameters: 1007 from this row is the hw number, while fw 17 and sw
    // 5 come from the updates of 1008 and 1006 in the test itself.
    QTest::newRow("versions") << 1007 << QVariant(3u) << "lblFirmwareVersion"
                              << "hw 3; fw 17; sw 5";
    QTest::newRow("compile time") << 1003 << QVariant(QStringLiteral("2024-03-01 10:22"))
                                  << "lblFirmwareDate"
                                  << "2024-03-01 10:22";
    // Eight bytes of a little-endian double: 0x40A3880000000000 is 2500.
    QTest::newRow("calibration") << 1123 << QVariant(bytes("000000000088a340")) << "lblFactor"
                                 << "2500";
    // Four bytes are no double, so the label stays at 2640, the factor the page also returns to on
    // a reset.
    QTest::newRow("calibration of 4 bytes") << 1123 << QVariant(bytes("0088a340")) << "lblFactor"
                                            << "2640";
    // The device type arrives as an ASCII digit, not as a binary number.
    QTest::newRow("device type") << 1124 << QVariant(QByteArray("3")) << "deviceTypeCombo"
                                 << "Tarnel 30";
    // A digit without an entry leaves the combo box with no selection, and its current text is
    // then empty.
    QTest::newRow("unknown device type") << 1124 << QVariant(QByteArray("7")) << "deviceTypeCombo"
                                         << "";
}

void TestConfigurationPage::deviceReportsShown()
{
    QFETCH(int, parameterId);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(QString, text);
    ServicePage fixture;
    auto store = fixture.device->deviceStore();
    // Sets the two other version numbers first, so the "versions" row has all three parts of its
    // label. The remaining rows are not affected.
    store->update(1006, 5, 0);
    store->update(1008, 17, 0);
    // Status 0 marks the value as confirmed, as an answer from the device would. The comparison
    // follows without a wait, so the page must have updated itself by the time update() returns.
    store->update(parameterId, value, 0);
    QWidget* widget = fixture.page->findChild<QWidget*>(field);
    QVERIFY(widget);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        QCOMPARE(edit->text(), text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else
        QCOMPARE(qobject_cast<QComboBox*>(widget)->currentText(), text);
}

// Here the page is built before the connection is opened, since it has to be listening when the
// device's address and port arrive. The scenario gives no device configuration, so the expected
// address and port are the peer's own.
void TestConfigurationPage::deviceAddressAnnounced()
{
    DevicePeer peer(QJsonObject{{"identify", supportedIdentity()}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    device->setSettings(modes(true, false));
    PageWindow host;
    QVERIFY(host.build<CorvaneConfigurationWidget_v2>(*device, 1));
    // Installed before opening, because the announcements come while the connection is being made.
    QSignalSpy notifications(device.get(), &AbstractDevice::notification);
    QVERIFY(openAndSettle(*device));
    QTRY_VERIFY_WITH_TIMEOUT(
        notificationTexts(notifications)
                .contains(QStringLiteral("Device IP address is "
                                         "192.168.220.100.")) &&
            notificationTexts(notifications).contains(QStringLiteral("Device IP port is 52922.")),
        Timeout);
    // Covers the other notifications received so far as well, so a warning during the connection
    // sequence fails the test.
    for (const QList<QVariant>& arguments : notifications) {
        QCOMPARE(arguments.at(0).value<StatusType>(), StatusInformation);
        QCOMPARE(arguments.at(2).toInt(), -1);
    }
}

void TestConfigurationPage::factoryDefaults()
{
    ServicePage fixture(modes(false, true));
    auto store = fixture.device->deviceStore();
    // Gives the device type a confirmed value first, so that the last comparison can show that the
    // defaults leave it alone.
    store->update(1124, QByteArray("2"), 0);
    click(fixture.page, "btnDefaultParameters");
    // The open device sets its PD gains (1081, 1087) on a timer of its own meanwhile: of the
    // service parameters, only the four addresses are written.
    const QList<int> serviceIds{1116, 1117, 1118, 1119, 1120, 1121, 1124};
    QList<int> written;
    for (int id : store->changedParameters()) {
        if (serviceIds.contains(id))
            written << id;
    }
    std::sort(written.begin(), written.end());
    QCOMPARE(written, (QList<int>{1118, 1119, 1120, 1121}));
    QCOMPARE(store->newValue(1118).toByteArray(), bytes("c0a8dc64"));
    QCOMPARE(store->newValue(1119).toByteArray(), bytes("bace"));
    QCOMPARE(store->newValue(1120).toByteArray(), bytes("ffff0000"));
    QCOMPARE(store->newValue(1121).toByteArray(), bytes("c0a8dcfe"));
    QCOMPARE(store->value(1124), QVariant(QByteArray("2")));
}

// "service" stands for the service frames and the update mode list, "defaults" for the button that
// restores the factory values. Service mode alone does not offer that button.
void TestConfigurationPage::modesDecideWhatIsOffered_data()
{
    QTest::addColumn<QVariantHash>("settings");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("defaults");
    QTest::newRow("operator") << QVariantHash() << false << false;
    QTest::newRow("service") << modes(true, false) << true << false;
    QTest::newRow("production") << modes(false, true) << true << true;
    // This key is enough by itself: the other two modes are absent from the hash.
    QTest::newRow("develop") << QVariantHash{{QStringLiteral("DevelopMode"), true}} << true << true;
}

void TestConfigurationPage::modesDecideWhatIsOffered()
{
    QFETCH(QVariantHash, settings);
    QFETCH(bool, service);
    QFETCH(bool, defaults);
    ServicePage fixture(settings);
    auto* page = fixture.page;
    // isVisible() is true only when the window is shown too, which the fixture has done; on a
    // hidden window each of these would be false.
    QCOMPARE(named<QWidget>(page, "comboUpdateMode")->isVisible(), service);
    QCOMPARE(named<QWidget>(page, "frameService")->isVisible(), service);
    QCOMPARE(named<QWidget>(page, "frameSettings")->isVisible(), service);
    QCOMPARE(named<QWidget>(page, "btnDefaultParameters")->isVisible(), defaults);
    // What every operator has.
    for (const char* name : {"frameNetworkSettings", "frameFirmware", "frameSystemThresholds"})
        QVERIFY2(named<QWidget>(page, name)->isVisible(), name);

    // Without the list, an update sends the default mode.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.kelfw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("firmware") == 8);
    // Closing flushes the content to disk before the page opens the file by its path.
    file.close();
    // Stands in for the file dialog, which would wait for a user and block the test.
    page->setOpenFileDialog([path](QWidget*, const QString&, const QString&) { return path; });
    QSignalSpy sent(fixture.device.get(), &Corvane_v2::firmwareUpdate);
    click(page, "btnFileDialogue");
    click(page, "btnUpdateFirmware");
    QCOMPARE(sent.count(), 1);
    // Argument 1 of the signal is the mode byte. With the list hidden the operator cannot choose
    // one, and 0 is sent.
    QCOMPARE(sent.at(0).at(1).value<quint8>(), quint8(0));
}

// A modeByte of -1 marks the rows in which nothing may be sent; "%1" in a message is replaced by
// the path, which is not known until the temporary directory exists.
void TestConfigurationPage::firmwareFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("modeByte");
    QTest::addColumn<QString>("message");
    const QByteArray image("\x01\x02\x03kelfw image\x00\xff", 15);
    // The mode byte is not the partition number: partition 0 and "All" both send 2, while
    // partition 1 sends 0, the same byte as the default mode.
    QTest::newRow("partition 0") << "image.kelfw" << image << "Partition 0 application" << 2
                                 << QString();
    QTest::newRow("all") << "image.kelfw" << image << "All" << 2 << QString();
    QTest::newRow("partition 1") << "image.kelfw" << image << "Partition 1 application" << 0
                                 << QString();
    // An empty path is what a dialog closed without a choice returns.
    QTest::newRow("no file chosen")
        << "" << QByteArray() << "Default" << -1
        << "No firmware file is chosen. Choose the firmware file with \"...\" first.";
    QTest::newRow("empty file") << "empty.kelfw" << QByteArray() << "Default" << -1
                                << "The firmware file \"%1\" is empty. Nothing was sent to the "
                                   "device.";
    QTest::newRow("missing file")
        << "missing.kelfw" << QByteArray() << "Default" << -1
        << "The firmware file \"%1\" cannot be read: No such file or directory. Nothing was sent "
           "to the device.";
}

void TestConfigurationPage::firmwareFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QString, mode);
    QFETCH(int, modeByte);
    QFETCH(QString, message);

    // Removes the directory and its files when the test function ends, so it has to live as long
    // as the page may read the path.
    QTemporaryDir dir;
    const QString path = file.isEmpty() ? QString() : dir.filePath(file);
    // The missing file gets a path but is not created, while the empty one is created with no
    // content; the page must tell these two apart. Leaving the block closes the file and flushes
    // it.
    if (file != QLatin1String("missing.kelfw") && !file.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(content), qint64(content.size()));
    }
    ServicePage fixture;
    auto* page = fixture.page;
    QString title;
    QString filter;
    // Keeps the title and filter the page passes, so they can be compared after the click.
    page->setOpenFileDialog([&](QWidget*, const QString& t, const QString& f) {
        title = t;
        filter = f;
        return path;
    });
    click(page, "btnFileDialogue");
    QCOMPARE(title, QStringLiteral("Select firmware file"));
    QCOMPARE(filter, QStringLiteral("Firmware (*.kelfw)"));
    QCOMPARE(named<QLineEdit>(page, "lblFirmwareFilename")->text(), path);
    QVERIFY(clickComboEntry(named<ComboBox>(page, "comboUpdateMode"), mode));

    QSignalSpy sent(fixture.device.get(), &Corvane_v2::firmwareUpdate);
    QSignalSpy notifications(fixture.device.get(), &AbstractDevice::notification);
    click(page, "btnUpdateFirmware");
    if (modeByte < 0) {
        QCOMPARE(sent.count(), 0);
        // Calls arg() only where there is a marker, as QString prints a warning when it finds none
        // to replace.
        const QString expected =
            message.contains(QLatin1String("%1")) ? message.arg(path) : message;
        QCOMPARE(notificationTexts(notifications), QStringList{expected});
        return;
    }
    QCOMPARE(sent.count(), 1);
    // The file must arrive unchanged, byte for byte.
    QCOMPARE(sent.at(0).at(0).toByteArray(), content);
    QCOMPARE(sent.at(0).at(1).value<quint8>(), quint8(modeByte));
    QCOMPARE(notifications.count(), 0);
}

// The three lists belong together by index, one element per report. "bar" is the percentage
// expected after the last report.
void TestConfigurationPage::firmwareProgress_data()
{
    QTest::addColumn<QList<double>>("progress");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<int>("bar");
    QTest::newRow("started") << QList<double>{0.0} << QStringList{"Transfer started"}
                             << QList<int>{0} << 0;
    // The fraction becomes a percentage that is cut, not rounded: 0.427 gives 42, where rounding
    // would give 43.
    QTest::newRow("transfering") << QList<double>{0.0, 0.427} << QStringList{"x", "Transfering ..."}
                                 << QList<int>{0, 1} << 42;
    // 7.0 lies outside 0 to 1 and is ignored, so the bar stays at the 30 from the first report.
    QTest::newRow("out of range keeps the bar")
        << QList<double>{0.3, 7.0} << QStringList{"Writing ...", "Writing ..."} << QList<int>{5, 5}
        << 30;
    QTest::newRow("writing successful")
        << QList<double>{0.5, 1.0} << QStringList{"Writing ...", "Writing successful"}
        << QList<int>{5, 6} << 100;
    // The final report, state 6, fills the bar even though its progress is 0.0.
    QTest::newRow("successful without progress")
        << QList<double>{0.5, 0.0} << QStringList{"Writing ...", "Writing successful"}
        << QList<int>{5, 6} << 100;
    // A failure reports -1.0; the bar stays at 20 and shows how far the update got.
    QTest::newRow("failed") << QList<double>{0.2, -1.0}
                            << QStringList{"Writing ...", "Update failed."} << QList<int>{5, 8}
                            << 20;
}

void TestConfigurationPage::firmwareProgress()
{
    QFETCH(QList<double>, progress);
    QFETCH(QStringList, descriptions);
    QFETCH(QList<int>, states);
    QFETCH(int, bar);
    ServicePage fixture;
    auto* state = named<QLineEdit>(fixture.page, "lblFirmwareUpdateState");
    auto* progressBar = named<QProgressBar>(fixture.page, "pbFirmwareUpdate");
    QVERIFY(!state->isVisible());
    QVERIFY(!progressBar->isVisible());
    // Emits the device's own signal in place of a transfer, so reports can be given in
    // combinations a peer would not easily produce.
    for (int i = 0; i < states.size(); ++i)
        emit fixture.device->firmwareUpdateState(states[i], progress[i], descriptions[i]);
    QVERIFY(state->isVisible());
    QVERIFY(progressBar->isVisible());
    QCOMPARE(state->text(), descriptions.last());
    QCOMPARE(progressBar->value(), bar);

    // A new connection starts with a clean slate.
    fixture.device->onConnectionChanged(false);
    // The sequence of a lost and a new connection: closed above, then open again with accepted
    // versions. Text and bar from the earlier update must not outlive it.
    openOffline(*fixture.device);
    QVERIFY(!state->isVisible());
    QVERIFY(!progressBar->isVisible());
    QCOMPARE(progressBar->value(), 0);
}

// Sends a file through the real protocol thread to the peer and follows the state reports back to
// the page, where the tests above stop at the signals of the device object.
void TestConfigurationPage::firmwareThroughThePeer()
{
    DevicePeer peer(QJsonObject{{"identify", supportedIdentity()},
                                {"firmware", QJsonObject{{"progress", QJsonArray{2048}}}}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    device->setSettings(modes(true, false));
    QVERIFY(openAndSettle(*device));
    PageWindow host;
    auto* page = host.build<CorvaneConfigurationWidget_v2>(*device, 1);
    QVERIFY(host.show());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.kelfw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray image(4096, '\0');
    // The product wraps at 256, for example 37 * 7 = 259 is stored as 3, so neighbouring bytes
    // differ and the content is not a uniform block.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    QCOMPARE(file.write(image), qint64(image.size()));
    file.close();
    page->setOpenFileDialog([path](QWidget*, const QString&, const QString&) { return path; });
    click(page, "btnFileDialogue");
    QVERIFY(clickComboEntry(named<ComboBox>(page, "comboUpdateMode"),
                            QStringLiteral("Partition 0 application")));
    // Connected before the click, so that the first state reports are recorded too.
    QSignalSpy states(device.get(), &Corvane_v2::firmwareUpdateState);
    click(page, "btnUpdateFirmware");

    auto* state = named<QLineEdit>(page, "lblFirmwareUpdateState");
    auto* bar = named<QProgressBar>(page, "pbFirmwareUpdate");
    // The closing text marks the end of the transfer; bar and state list are read after it, when
    // they no longer change.
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Writing successful"), Timeout);
    QCOMPARE(bar->value(), 100);
    QVERIFY(bar->isVisible());
    QList<int> seen;
    for (const QList<QVariant>& arguments : states)
        seen << arguments.at(0).toInt();
    // Requires that these states occurred, whatever their order or number, as progress reports may
    // repeat a state.
    QVERIFY(seen.contains(1) && seen.contains(2) && seen.contains(5));
    // The write command carried the mode byte of "Partition 0 application".
    bool written = false;
    for (const PeerFrame& frame : peer.frames())
        written = written || (frame.command == 0x0F03 && frame.payload.contains(char(2)));
    QVERIFY(written);
}

// The row of pairs grows and shrinks while values are entered, so the boxes are fetched anew for
// each step.
void TestConfigurationPage::calibrationPairs()
{
    ServicePage fixture;
    auto* page = fixture.page;
    QCOMPARE(actualBoxes(page).size(), 1);
    toggle(named<CheckBox>(page, "chkMultipleCalibrationValues"));
    QVERIFY(named<CheckBox>(page, "chkMultipleCalibrationValues")->isChecked());

    // A complete pair opens the next one; a pair with one value waits.
    typeInto(actualBoxes(page).at(0), QStringLiteral("10.5"));
    QCOMPARE(actualBoxes(page).size(), 1);
    typeInto(nominalBoxes(page).at(0), QStringLiteral("10.0"));
    QCOMPARE(actualBoxes(page).size(), 2);
    QCOMPARE(nominalBoxes(page).size(), 2);
    typeInto(actualBoxes(page).at(1), QStringLiteral("21"));
    typeInto(nominalBoxes(page).at(1), QStringLiteral("20"));
    // The pairs are now 10.5/10, 21/20 and an empty one for the next entry.
    QCOMPARE(actualBoxes(page).size(), 3);

    // Emptied, a pair that is not the last goes; the last stays even at zero.
    typeInto(actualBoxes(page).at(0), QStringLiteral("0"));
    typeInto(nominalBoxes(page).at(0), QStringLiteral("0"));
    // The first pair became 0/0 and was removed, so 21/20 moves up to index 0 and the empty last
    // pair to index 1.
    QCOMPARE(actualBoxes(page).size(), 2);
    QCOMPARE(actualBoxes(page).at(0)->value(), 21.0);
    QCOMPARE(nominalBoxes(page).at(0)->value(), 20.0);
    QCOMPARE(actualBoxes(page).at(1)->value(), 0.0);

    // Unchecked, one pair is left.
    toggle(named<CheckBox>(page, "chkMultipleCalibrationValues"));
    QCOMPARE(actualBoxes(page).size(), 1);
    QCOMPARE(nominalBoxes(page).size(), 1);
    // The first pair is the one that stays, with its values.
    QCOMPARE(actualBoxes(page).at(0)->value(), 21.0);
}

// The factor starts at 2640 and is scaled by nominal over actual. Afterwards the actual boxes of
// the valid pairs show the nominal values, as the corrected factor would have measured them.
void TestConfigurationPage::calibrationAdjusted_data()
{
    QTest::addColumn<QStringList>("actual");
    QTest::addColumn<QStringList>("nominal");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QList<double>>("actualAfter");
    // 2640 * 20 / 22 = 2400.
    QTest::newRow("22 kV for 20 kV")
        << QStringList{"22.0"} << QStringList{"20.0"} << 2400.0 << "2400" << QList<double>{20.0};
    // Both pairs deviate by the same ratio, 10.5 / 10 = 21 / 20 = 1.05, so the factor is 2640 /
    // 1.05, about 2514.29, shown as 2514. The trailing 0.0 is the empty pair that opened after the
    // second one.
    QTest::newRow("two pairs") << QStringList{"10.5", "21"} << QStringList{"10.0", "20"}
                               << 2640.0 / 1.05 << "2514" << QList<double>{10.0, 20.0, 0.0};
    // A pair with a nominal value of 0 does not count. The factor keeps its 2640 but is still
    // written, and the actual value stays at 12.
    QTest::newRow("no valid pair")
        << QStringList{"12"} << QStringList{"0"} << 2640.0 << "2640" << QList<double>{12.0};
}

void TestConfigurationPage::calibrationAdjusted()
{
    QFETCH(QStringList, actual);
    QFETCH(QStringList, nominal);
    QFETCH(double, factor);
    QFETCH(QString, label);
    QFETCH(QList<double>, actualAfter);

    ServicePage fixture;
    auto* page = fixture.page;
    // More than one pair can be entered only with this box checked.
    if (actual.size() > 1)
        toggle(named<CheckBox>(page, "chkMultipleCalibrationValues"));
    // Pair i exists once pair i - 1 is complete, so the pairs have to be filled in ascending order
    // and both values of one before the next.
    for (int i = 0; i < actual.size(); ++i) {
        typeInto(actualBoxes(page).at(i), actual[i]);
        typeInto(nominalBoxes(page).at(i), nominal[i]);
    }
    QVERIFY(!named<QWidget>(page, "widgetCalibrationHint")->isVisible());
    click(page, "btnAdjustTestVoltageFactor");

    QCOMPARE(named<Label>(page, "lblFactor")->text(), label);
    const QByteArray written = fixture.device->deviceStore()->newValue(1123).toByteArray();
    // Must come before the conversion, which reads eight bytes from the buffer; a failed
    // comparison leaves the test here.
    QCOMPARE(written.size(), 8);
    // 2640 / 1.05 has no exact binary form, so the factor is compared with a relative tolerance.
    QVERIFY(qFuzzyCompare(qFromLittleEndian<double>(written.constData()), factor));
    QList<double> shown;
    for (DoubleSpinBox* box : actualBoxes(page))
        shown << box->value();
    QCOMPARE(shown, actualAfter);
    QVERIFY(named<QWidget>(page, "widgetCalibrationHint")->isVisible());
}

void TestConfigurationPage::calibrationReset()
{
    ServicePage fixture;
    auto* page = fixture.page;
    typeInto(actualBoxes(page).at(0), QStringLiteral("22"));
    typeInto(nominalBoxes(page).at(0), QStringLiteral("20"));
    click(page, "btnAdjustTestVoltageFactor");
    // 2400 as a little-endian double, 0x40A2C00000000000.
    QCOMPARE(fixture.device->deviceStore()->newValue(1123).toByteArray(),
             bytes("0000000000c0a240"));
    // Confirms the adjusted factor in the role of the device, so 2400 is in force and the reset
    // below starts from a changed, settled value.
    fixture.device->deviceStore()->update(1123, bytes("0000000000c0a240"), 0);

    click(page, "btnResetTestVoltageFactor");
    QCOMPARE(named<Label>(page, "lblFactor")->text(), QStringLiteral("2640"));
    // 2640 as a little-endian double, 0x40A4A00000000000. The reset goes back to this fixed value
    // and does not undo a single adjustment.
    QCOMPARE(fixture.device->deviceStore()->newValue(1123).toByteArray(),
             bytes("0000000000a0a440"));
    QCOMPARE(actualBoxes(page).size(), 1);
    QCOMPARE(actualBoxes(page).at(0)->value(), 0.0);
    QVERIFY(named<QWidget>(page, "widgetCalibrationHint")->isVisible());
}

// "threshold" and "holdTime" are what is typed; "level" and "nanoseconds" are what must be stored.
// The hold time is stored a thousand times larger than typed: 20 becomes 20000.
void TestConfigurationPage::gatingThresholds_data()
{
    QTest::addColumn<QString>("threshold");
    QTest::addColumn<QString>("holdTime");
    QTest::addColumn<double>("level");
    QTest::addColumn<double>("nanoseconds");
    // The box shows the default 0.1585 as 0.16. Applying 0.16 must store the exact default again,
    // not the rounded number. The default is a float, hence double(0.1585f): compared with the
    // double 0.1585 it would differ.
    QTest::newRow("the default as shown") << "0.16"
                                          << "20" << double(0.1585f) << 20000.0;
    QTest::newRow("0.17") << "0.17"
                          << "35" << 0.17 << 35000.0;
}

void TestConfigurationPage::gatingThresholds()
{
    QFETCH(QString, threshold);
    QFETCH(QString, holdTime);
    QFETCH(double, level);
    QFETCH(double, nanoseconds);
    ServicePage fixture;
    auto* page = fixture.page;
    // The page applied the stored values (the defaults) once as it was built.
    QCOMPARE(fixture.device->parameterValue(1174).toDouble(), double(0.1585f));
    QCOMPARE(fixture.device->parameterValue(1175).toDouble(), 20000.0);

    // Moves both values away from the defaults first. Otherwise the row that enters the defaults
    // would pass even if applying did nothing.
    typeInto(named<DoubleSpinBox>(page, "systemGatingThresholdSpinBox"), QStringLiteral("0.5"));
    typeInto(named<DoubleSpinBox>(page, "systemGatingHoldTimeSpinBox"), QStringLiteral("1"));
    click(page, "applyGatingParametersButton");
    QCOMPARE(fixture.device->parameterValue(1174).toDouble(), 0.5);
    typeInto(named<DoubleSpinBox>(page, "systemGatingThresholdSpinBox"), threshold);
    typeInto(named<DoubleSpinBox>(page, "systemGatingHoldTimeSpinBox"), holdTime);
    click(page, "applyGatingParametersButton");
    QCOMPARE(fixture.device->parameterValue(1174).toDouble(), level);
    QCOMPARE(fixture.device->parameterValue(1175).toDouble(), nanoseconds);

    // This button stores the defaults as well as showing them; the apply button is not clicked
    // again before the stored values are checked.
    click(page, "setGatingDefaultsButton");
    // Compares the displayed text, because the rounding to two decimals is what an operator sees.
    QCOMPARE(named<DoubleSpinBox>(page, "systemGatingThresholdSpinBox")->text(),
             QStringLiteral("0.16"));
    QCOMPARE(fixture.device->parameterValue(1174).toDouble(), double(0.1585f));
    QCOMPARE(fixture.device->parameterValue(1175).toDouble(), 20000.0);
}

// Supplies main() with the application object that widgets need and runs the private slots. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestConfigurationPage)

#include "tst_configurationpage.moc"
