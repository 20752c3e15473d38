// The configuration page: what it shows of an empty and of a filled store, the connection
// address and the device's network fields written back (and the entries that are not), the
// test-voltage calibration with its pairs, and the firmware file and progress.

#include "../connecteddevice.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvaneconfigurationwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// Copies the double as it lies in memory, low byte first, which is the form in which parameter
// 1099 carries the factor. For example 2640.0 is 0x40A4A00000000000 and comes out as 00 00 00 00
// 00 a0 a4 40, the bytes calibrationReset() expects.
QByteArray doubleBytes(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8); // the test machine is little-endian
    return bytes;
}

// The spin boxes of one calibration row, in order.
QList<QDoubleSpinBox*> row(QWidget* page, const char* name)
{
    QList<QDoubleSpinBox*> boxes;
    // An unknown layout name gives null here; the loop condition then ends the loop at once and
    // the caller gets an empty list.
    auto* layout = page->findChild<QHBoxLayout*>(QLatin1String(name));
    for (int i = 0; layout && i < layout->count(); ++i) {
        // Layout items that are no spin box (a label, a spacer whose widget() is null) fail the
        // cast and are skipped, so an index into the result counts spin boxes and not layout
        // items.
        if (auto* box = qobject_cast<QDoubleSpinBox*>(layout->itemAt(i)->widget()))
            boxes.append(box);
    }
    return boxes;
}

// Enters a value through key events, so the page sees the same signals as from a user; setValue()
// would bypass the line editing. Leaving with Tab takes the focus away, which makes a Qt spin box
// finish the edit.
void typeInto(QDoubleSpinBox* box, double value)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // The text uses the default locale's decimal separator, and one decimal is kept: 11.0 is typed
    // as "11.0" or "11,0". A value with more decimals would be rounded before it reaches the box.
    QTest::keyClicks(box, QLocale().toString(value, 'f', 1));
    QTest::keyClick(box, Qt::Key_Tab);
}

// Replaces the text of a line edit by typing. Unlike typeInto() it does not leave the field: the
// focus moves on with the next retype() or stays until the test does something else.
void retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->clear();
    // Typing has to start at the first position, so that text without separators, such as
    // 0A1B2C3D4E for the MAC address, fills the field from its beginning.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, text);
}

// The ids written since the spy started, in order.
QList<int> writtenIds(const QSignalSpy& spy)
{
    QList<int> ids;
    for (const QList<QVariant>& call : spy) {
        // Argument 0 of parameterStatusChanged is the id and argument 1 the status. Status 1
        // counts as a requested write; reports with another status are skipped. An id written
        // twice appears twice.
        if (call.at(1).toInt() == 1)
            ids.append(call.at(0).toInt());
    }
    return ids;
}

// One offline device and one window with the configuration page. The tests put values into the
// store between construction and build() when the page has to find them there, or after build()
// when it has to react to them.
struct Page
{
    // With both modes on, the service and production parts of the page are there to be tested. The
    // settings reach the device before build(), so the page meets them when it is made. Passing an
    // empty hash is not the same as passing nothing: it leaves both modes unset.
    explicit Page(QVariantHash settings = {{"ServiceMode", true}, {"ProductionMode", true}})
        : device(offlineDevice(settings))
    {}
    // Widget type 1 is the configuration page. The result is null when the device built nothing or
    // a widget of another class, so callers check it before using page.
    CorvaneConfigurationWidget* build()
    {
        page = host.build<CorvaneConfigurationWidget>(*device, 1);
        return page;
    }
    // The order of these members matters: they are destroyed from the last to the first, so the
    // window with its page goes before the device the page works on.
    std::unique_ptr<Corvane> device;
    PageWindow host;
    CorvaneConfigurationWidget* page = nullptr;
};

} // namespace

// The slots share no state: each test makes its own device and window, so it can run alone and in
// any order. Most tests play the device themselves through store()->update() and by emitting the
// device's signals; firmwareAgainstThePeer() uses a real link to a peer.
class TestConfigurationPage : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, so the registration is done before a signal
    // spy has to keep arguments as QVariant.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void emptyStore();
    void filledStore();
    void sectionsFollowTheModes();
    void factoryDefaults();
    void deviceParameters();
    void connectionParameters();
    void calibrationAdjust();
    void calibrationReset();
    void calibrationPairs();
    // Qt Test calls the slot with the _data suffix first and then runs calibrationGuard() once for
    // each row it added.
    void calibrationGuard_data();
    void calibrationGuard();
    void firmwareProgress();
    void firmwareFile();
    void disconnectDuringUpdate_data();
    void disconnectDuringUpdate();
    void firmwareAgainstThePeer();
};

// Builds the page on a store that was given no values and checks the placeholder of each field, so
// that a missing value can be told from a real one.
void TestConfigurationPage::emptyStore()
{
    Page p;
    QVERIFY(p.build());
    QCOMPARE(named<QLineEdit>(p.page, "edtSerialNumber")->text(), QStringLiteral("undefined"));
    QCOMPARE(named<QLineEdit>(p.page, "edtMacAddress")->text(),
             QStringLiteral("xx:xx:xx:xx:xx:xx"));
    for (const char* name : {"edtIpAddress", "edtNetmask", "edtGateway"})
        QCOMPARE(named<QLineEdit>(p.page, name)->text(), QStringLiteral("x.x.x.x"));
    QCOMPARE(named<QLineEdit>(p.page, "edtPortAddress")->text(), QStringLiteral("undefined"));
    // Version numbers have no placeholder of their own: what was not reported reads as 0.
    QCOMPARE(named<Label>(p.page, "lblFirmwareVersion")->text(),
             QStringLiteral("hw 0; fw 0; sw 0"));
    QCOMPARE(named<Label>(p.page, "lblFactor")->text(), QStringLiteral("---"));
    // Even without values there is one pair of boxes to type into, which the calibration tests
    // rely on when they take index 0.
    QCOMPARE(row(p.page, "horizontalLayoutActualVoltages").size(), 1);
    // The window is not shown in this test, so isVisible() would be false for every widget.
    // isHidden() tells whether the widget itself was hidden.
    QVERIFY(named<QProgressBar>(p.page, "pbFirmwareUpdate")->isHidden());
    // The device is closed: the page says so before it is shown.
    QCOMPARE(named<Label>(p.page, "lblConnectState")->text(), QStringLiteral("Not connected"));
    // While the device is closed a firmware update is locked, but the network settings stay
    // usable, since the address may be what has to be changed to get a connection.
    QVERIFY(!named<QWidget>(p.page, "firmwareFrame")->isEnabled());
    QVERIFY(named<QWidget>(p.page, "networkSettingsFrame")->isEnabled());
}

// Fills the store first and builds the page afterwards, so the fields must come from the values
// stored earlier and not from a change signal. Then it sends single reports to the finished page.
void TestConfigurationPage::filledStore()
{
    Page p;
    auto store = p.device->store();
    // The explicit length of 28 keeps the zero byte and the text behind it: 23 characters, the
    // zero, then "junk". The label must stop at the zero.
    store->update(1003, QByteArray("2019-04-01 <b>12:00</b>\0junk", 28), 0);
    store->update(1007, 3, 0);
    store->update(1008, 12, 0);
    store->update(1006, 7, 0);
    // The serial number is eight bytes with the low byte first, so 2a followed by zeros is 42.
    store->update(1092, QByteArray::fromHex("2a00000000000000"), 0);
    store->update(1093, QByteArray::fromHex("0a1b2c3d4e5f"), 0);
    // An address is four bytes in reading order: c0 a8 dc 64 is 192.168.220.100.
    store->update(1094, QByteArray::fromHex("c0a8dc64"), 0);
    // The port has its low byte first: BA CE is 0xCEBA, which is 52922. Read the other way round
    // it would be 47822.
    store->update(1095, QByteArray("\xBA\xCE", 2), 0);
    store->update(1099, doubleBytes(2640.0), 0);
    QVERIFY(p.build());
    // Started after build(), the spy counts what follows from here on. The second report of 1099
    // below must add nothing to it.
    QSignalSpy notes(p.device.get(), &AbstractDevice::notification);
    QCOMPARE(named<Label>(p.page, "lblFirmwareDate")->text(),
             QStringLiteral("2019-04-01 <b>12:00</b>"));
    // The format must be plain text, because with automatic detection the tags in the reported
    // date would be taken as markup and vanish.
    QCOMPARE(named<Label>(p.page, "lblFirmwareDate")->textFormat(), Qt::PlainText);
    QCOMPARE(named<Label>(p.page, "lblFirmwareVersion")->text(),
             QStringLiteral("hw 3; fw 12; sw 7"));
    QCOMPARE(named<QLineEdit>(p.page, "edtSerialNumber")->text(), QStringLiteral("42"));
    QCOMPARE(named<QLineEdit>(p.page, "edtMacAddress")->text(),
             QStringLiteral("0A:1B:2C:3D:4E:5F"));
    QCOMPARE(named<QLineEdit>(p.page, "edtIpAddress")->text(), QStringLiteral("192.168.220.100"));
    QCOMPARE(named<QLineEdit>(p.page, "edtPortAddress")->text(), QStringLiteral("52922"));
    QCOMPARE(named<QLineEdit>(p.page, "edtConnectionIpAddress")->text(),
             QStringLiteral("192.168.220.100"));
    QCOMPARE(named<QLineEdit>(p.page, "edtConnectionPort")->text(), QStringLiteral("52922"));
    // The factor shows "---" until 1099 reports again.
    QCOMPARE(named<Label>(p.page, "lblFactor")->text(), QStringLiteral("---"));
    store->update(1099, doubleBytes(2640.0), 0);
    QCOMPARE(named<Label>(p.page, "lblFactor")->text(), QStringLiteral("2640"));
    // Notifications of the construction reached nobody; a report in service mode does.
    QCOMPARE(notes.size(), 0);
    // The same bytes as before: a report is announced even when it changes no value.
    store->update(1094, QByteArray::fromHex("c0a8dc64"), 0);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().at(1).toString(),
             QStringLiteral("Device IP address is 192.168.220.100."));
    // A status other than 0 and -1 changes no field.
    store->update(1092, QByteArray::fromHex("0100000000000000"), 3);
    // Had the page taken the value with status 3, the field would read 1 now.
    QCOMPARE(named<QLineEdit>(p.page, "edtSerialNumber")->text(), QStringLiteral("42"));
}

// Compares three settings: no mode, service mode alone, and (through the other tests) both. Hidden
// state is asked with isHidden(), as these windows are not shown.
void TestConfigurationPage::sectionsFollowTheModes()
{
    Page plain(QVariantHash{});
    QVERIFY(plain.build());
    QVERIFY(plain.page->findChild<QWidget*>("settingsFrame")->isHidden());
    QVERIFY(plain.page->findChild<QWidget*>("serviceFrame")->isHidden());
    Page service(QVariantHash{{"ServiceMode", true}});
    QVERIFY(service.build());
    QVERIFY(!service.page->findChild<QWidget*>("serviceFrame")->isHidden());
    // Service mode opens the service frame, but the button for the default parameters inside the
    // page stays hidden without production mode.
    QVERIFY(service.page->findChild<QWidget*>("btnDefaultParameters")->isHidden());
    QVERIFY(service.device->hasWidget(1));
}

// One click requests four network values. They stay requests, since no device answers, and are
// therefore read with newValue() and not with value().
void TestConfigurationPage::factoryDefaults()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    // The page takes the device as connected from this signal alone; there is no link behind it.
    emit p.device->opened();
    auto store = p.device->store();
    // The signal is overloaded, so the version with two int arguments has to be selected. The spy
    // starts right before the click and sees no earlier status.
    QSignalSpy statuses(store.data(),
                        QOverload<int, int>::of(&ParameterHandler::parameterStatusChanged));
    QTest::mouseClick(named<PushButton>(p.page, "btnDefaultParameters"), Qt::LeftButton);
    QCOMPARE(writtenIds(statuses), (QList<int>{1094, 1096, 1097, 1095}));
    QCOMPARE(store->newValue(1094).toByteArray(), QByteArray::fromHex("c0a8dc64"));
    QCOMPARE(store->newValue(1096).toByteArray(), QByteArray::fromHex("ffff0000"));
    QCOMPARE(store->newValue(1097).toByteArray(), QByteArray::fromHex("c0a8dcfe"));
    QCOMPARE(store->newValue(1095).toByteArray(), QByteArray("\xBA\xCE", 2));
}

// Types a mix of complete and incomplete entries and applies them with one click. The page has to
// decide field by field: a bad entry neither stops the good ones nor reaches the store.
void TestConfigurationPage::deviceParameters()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    auto store = p.device->store();
    // Three of four parts. The netmask below has four, but 300 does not fit into a byte.
    retype(named<QLineEdit>(p.page, "edtIpAddress"), QStringLiteral("192.168.1"));
    retype(named<QLineEdit>(p.page, "edtNetmask"), QStringLiteral("192.168.1.300"));
    retype(named<QLineEdit>(p.page, "edtGateway"), QStringLiteral("10.0.0.1"));
    // One more than the largest port, 65535; the second half of the test uses that largest value.
    retype(named<QLineEdit>(p.page, "edtPortAddress"), QStringLiteral("65536"));
    retype(named<QLineEdit>(p.page, "edtSerialNumber"), QStringLiteral("1234"));
    // Ten hex digits are five bytes, and a MAC address has six.
    retype(named<QLineEdit>(p.page, "edtMacAddress"), QStringLiteral("0A1B2C3D4E"));
    QSignalSpy statuses(store.data(),
                        QOverload<int, int>::of(&ParameterHandler::parameterStatusChanged));
    QSignalSpy notes(p.page, QOverload<StatusType, const QString&, int>::of(
                                 &CorvaneConfigurationWidget::notification));
    QTest::mouseClick(named<PushButton>(p.page, "btnApplyDeviceParameters"), Qt::LeftButton);
    // Only the gateway and the serial number are whole: the others are skipped silently.
    QCOMPARE(writtenIds(statuses), (QList<int>{1097, 1092}));
    QCOMPARE(store->newValue(1097).toByteArray(), QByteArray::fromHex("0a000001"));
    // 1234 is 0x04D2, sent as eight bytes with the low byte first: d2 04 and six zeros.
    QCOMPARE(store->newValue(1092).toByteArray(), QByteArray::fromHex("d204000000000000"));
    QCOMPARE(notes.size(), 0);
    // A whole port and MAC address go as their bytes.
    retype(named<QLineEdit>(p.page, "edtPortAddress"), QStringLiteral("65535"));
    retype(named<QLineEdit>(p.page, "edtMacAddress"), QStringLiteral("0A1B2C3D4E5F"));
    // Drops the writes of the first click, so the checks below see those of the second.
    statuses.clear();
    QTest::mouseClick(named<PushButton>(p.page, "btnApplyDeviceParameters"), Qt::LeftButton);
    // Looks for the port instead of comparing the full list, because the gateway and the serial
    // number still hold whole entries and may be written again.
    QVERIFY(writtenIds(statuses).contains(1095));
    QCOMPARE(store->newValue(1095).toByteArray(), QByteArray("\xFF\xFF", 2));
    QCOMPARE(store->newValue(1093).toByteArray(), QByteArray::fromHex("0a1b2c3d4e5f"));
}

// The connection address is kept apart from the device's own network fields. The test emits no
// opened() signal, so applying it must work on a closed device.
void TestConfigurationPage::connectionParameters()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    retype(named<QLineEdit>(p.page, "edtConnectionIpAddress"), QStringLiteral("10.1.2.3"));
    retype(named<QLineEdit>(p.page, "edtConnectionPort"), QStringLiteral("70000"));
    QTest::mouseClick(named<PushButton>(p.page, "btnApplyConnectionParameters"), Qt::LeftButton);
    // Address and port travel as one text joined by a colon in parameter 1151.
    QCOMPARE(p.device->store()->newValue(1151).toString(), QStringLiteral("10.1.2.3:70000"));
    // The button does not open the device itself: the page emits connectDevice and leaves the rest
    // to whoever listens.
    QSignalSpy connects(p.page, &CorvaneBaseWidget::connectDevice);
    QTest::mouseClick(named<PushButton>(p.page, "btnConnect"), Qt::LeftButton);
    QCOMPARE(connects.size(), 1);
}

// The new factor is the old one times actual by nominal voltage: 2640 * 11 / 10 = 2904. The test
// follows it from the typed pair to the label and to the bytes written.
void TestConfigurationPage::calibrationAdjust()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    auto store = p.device->store();
    store->update(1099, doubleBytes(2640.0), 0);
    auto* adjust = named<PushButton>(p.page, "btnAdjustTestVoltageFactor");
    // A stored factor alone is not enough: the button waits for a complete pair.
    QVERIFY(!adjust->isEnabled());
    typeInto(row(p.page, "horizontalLayoutActualVoltages").at(0), 11.0);
    typeInto(row(p.page, "horizontalLayoutNominalVoltages").at(0), 10.0);
    QVERIFY(adjust->isEnabled());
    QTest::mouseClick(adjust, Qt::LeftButton);
    QCOMPARE(named<Label>(p.page, "lblFactor")->text(), QStringLiteral("2904"));
    // This compares bit for bit. A change in the order of the page's arithmetic that alters the
    // last bit fails here although the label would still read 2904.
    QCOMPARE(store->newValue(1099).toByteArray(), doubleBytes(2640.0 * 1.1));
    // After the adjustment the actual voltage takes over the nominal one, 10.0 in place of 11.0,
    // so a second click would not apply the same correction again.
    QCOMPARE(row(p.page, "horizontalLayoutActualVoltages").at(0)->value(), 10.0);
    QVERIFY(named<QWidget>(p.page, "widgetCalibrationHint")->isVisible());
    keepPicture(&p.host.window, QStringLiteral("configuration-calibrated"));
}

// The reset writes the fixed factor 2640 and clears the pair. The store holds no factor in this
// test, so the reset must not depend on one having been read.
void TestConfigurationPage::calibrationReset()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    typeInto(row(p.page, "horizontalLayoutActualVoltages").at(0), 12.0);
    QTest::mouseClick(named<PushButton>(p.page, "btnResetTestVoltageFactor"), Qt::LeftButton);
    // The bytes are 2640.0 with the low byte first, the same as doubleBytes(2640.0), written out
    // so that the test does not rely on its own helper here.
    QCOMPARE(p.device->store()->newValue(1099).toByteArray(),
             QByteArray::fromHex("0000000000a0a440"));
    QCOMPARE(named<Label>(p.page, "lblFactor")->text(), QStringLiteral("2640"));
    const auto actual = row(p.page, "horizontalLayoutActualVoltages");
    QCOMPARE(actual.size(), 1);
    QCOMPARE(actual.first()->value(), 0.0);
    QCOMPARE(row(p.page, "horizontalLayoutNominalVoltages").size(), 1);
}

// Follows the list of pairs as it grows, shrinks and collapses. The boxes are fetched with row()
// again for every step, because the page adds and removes them and a kept pointer could refer to a
// deleted box.
void TestConfigurationPage::calibrationPairs()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    auto store = p.device->store();
    store->update(1099, doubleBytes(1000.0), 0);
    QTest::keyClick(named<CheckBox>(p.page, "chkMultipleCalibrationValues"), Qt::Key_Space);
    // Each complete pair brings an empty one at the end: (10, 10), (20, 10), empty.
    typeInto(row(p.page, "horizontalLayoutActualVoltages").at(0), 10.0);
    typeInto(row(p.page, "horizontalLayoutNominalVoltages").at(0), 10.0);
    // The new pair may appear after control has returned to the event loop, so the size is polled
    // instead of checked once.
    QTRY_COMPARE(row(p.page, "horizontalLayoutActualVoltages").size(), 2);
    typeInto(row(p.page, "horizontalLayoutActualVoltages").at(1), 20.0);
    typeInto(row(p.page, "horizontalLayoutNominalVoltages").at(1), 10.0);
    QTRY_COMPARE(row(p.page, "horizontalLayoutActualVoltages").size(), 3);
    // Emptying the first pair removes it; the empty last one stays.
    typeInto(row(p.page, "horizontalLayoutActualVoltages").at(0), 0.0);
    // A pair counts as empty when both of its voltages are 0.
    typeInto(row(p.page, "horizontalLayoutNominalVoltages").at(0), 0.0);
    QTRY_COMPARE(row(p.page, "horizontalLayoutActualVoltages").size(), 2);
    // The remaining pair has moved up to index 0.
    QCOMPARE(row(p.page, "horizontalLayoutActualVoltages").at(0)->value(), 20.0);
    QTest::mouseClick(named<PushButton>(p.page, "btnAdjustTestVoltageFactor"), Qt::LeftButton);
    // 1000 * 20 / 10 = 2000. The empty pair at the end takes no part; counted as a value it would
    // spoil the result.
    QCOMPARE(named<Label>(p.page, "lblFactor")->text(), QStringLiteral("2000"));
    // Unchecked: only the first pair is left, with its values.
    QTest::keyClick(named<CheckBox>(p.page, "chkMultipleCalibrationValues"), Qt::Key_Space);
    QCOMPARE(row(p.page, "horizontalLayoutActualVoltages").size(), 1);
    QCOMPARE(row(p.page, "horizontalLayoutNominalVoltages").at(0)->value(), 10.0);
}

// In the first five rows the pair is complete and the factor alone is unusable. In the last row
// the factor is good and the nominal voltage is missing, so each row has a single reason for the
// refusal.
void TestConfigurationPage::calibrationGuard_data()
{
    QTest::addColumn<QVariant>("factor");
    QTest::addColumn<bool>("pair");
    QTest::newRow("unread") << QVariant() << true;
    QTest::newRow("zero") << QVariant(doubleBytes(0.0)) << true;
    // NaN needs its own row because it fails every ordered comparison: a check such as "factor <=
    // 0" would let it pass.
    QTest::newRow("nan") << QVariant(doubleBytes(std::nan(""))) << true;
    QTest::newRow("negative") << QVariant(doubleBytes(-5.0)) << true;
    // Four bytes cannot hold a double, so the length has to be checked before the bytes are read.
    QTest::newRow("wrong length") << QVariant(QByteArray(4, '\1')) << true;
    QTest::newRow("no complete pair") << QVariant(doubleBytes(2640.0)) << false;
}

void TestConfigurationPage::calibrationGuard()
{
    QFETCH(QVariant, factor);
    QFETCH(bool, pair);
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    auto store = p.device->store();
    // An invalid QVariant stands for a factor the device never reported, so the store is left
    // untouched.
    if (factor.isValid())
        store->update(1099, factor, 0);
    typeInto(row(p.page, "horizontalLayoutActualVoltages").at(0), 11.0);
    if (pair)
        typeInto(row(p.page, "horizontalLayoutNominalVoltages").at(0), 10.0);
    auto* adjust = named<PushButton>(p.page, "btnAdjustTestVoltageFactor");
    QVERIFY(!adjust->isEnabled());
    // Even called directly, nothing unusable reaches the device.
    p.page->adjustTestVoltageCalibration();
    // No request for 1099 is waiting, so the guard sits in the method as well and not just in the
    // disabled button.
    QVERIFY(!store->isPending(1099));
}

// Emits the device's progress signal by hand with state, fraction and text. The fraction runs from
// 0 to 1 and the bar shows it in percent.
void TestConfigurationPage::firmwareProgress()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    auto* bar = named<QProgressBar>(p.page, "pbFirmwareUpdate");
    auto* state = named<QLineEdit>(p.page, "lblFirmwareUpdateState");
    emit p.device->firmwareUpdateState(0, 0.0, QStringLiteral("Transfer started"));
    // State 0 announces the start but does not bring up the bar; the first report with state 1
    // does.
    QVERIFY(!bar->isVisible());
    emit p.device->firmwareUpdateState(1, 0.5, QStringLiteral("Transfering ..."));
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->value(), 50);
    keepPicture(&p.host.window, QStringLiteral("configuration-update"));
    QVERIFY(state->isVisible());
    QCOMPARE(state->text(), QStringLiteral("Transfering ..."));
    emit p.device->firmwareUpdateState(6, 1.0, QStringLiteral("Writing successful"));
    QCOMPARE(bar->value(), 100);
    QVERIFY(named<QWidget>(p.page, "networkSettingsFrame")->isEnabled());
}

// Goes through the choice of a file with the outcomes in order: nothing chosen, dialog cancelled,
// unreadable path, good file. The image is caught at the device's firmwareUpdate signal, so
// nothing is transferred.
void TestConfigurationPage::firmwareFile()
{
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.kelfw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x01\x02\x03\x04", 4));
    // Closing flushes the file; otherwise the page could read it before the four bytes are there.
    file.close();
    QSignalSpy images(p.device.get(), &Corvane::firmwareUpdate);
    QString answer;
    QStringList asked;
    // Stands in for the file dialog, which would block the test. It records what it was asked and
    // returns answer, captured by reference, so the test changes the next result by assigning to
    // that variable.
    p.page->setFileDialog([&](QWidget*, const QString& title, const QString& filter) {
        asked << title << filter;
        return answer;
    });
    auto* update = named<PushButton>(p.page, "btnUpdateFirmware");
    // No file chosen: nothing.
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(images.size(), 0);
    // A cancelled dialog, then a path that cannot be read: nothing either, and no text.
    QTest::mouseClick(named<PushButton>(p.page, "btnFileDialogue"), Qt::LeftButton);
    QCOMPARE(asked, (QStringList{"Select firmware file", "Firmware (*.kelfw)"}));
    answer = dir.filePath(QStringLiteral("missing.kelfw"));
    QTest::mouseClick(named<PushButton>(p.page, "btnFileDialogue"), Qt::LeftButton);
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(images.size(), 0);
    // The failed attempt must not leave a state text that looks like an update in progress.
    QVERIFY(!named<QLineEdit>(p.page, "lblFirmwareUpdateState")->isVisible());
    answer = path;
    QTest::mouseClick(named<PushButton>(p.page, "btnFileDialogue"), Qt::LeftButton);
    QCOMPARE(named<QLineEdit>(p.page, "lblFirmwareFilename")->text(), path);
    QTest::mouseClick(update, Qt::LeftButton);
    QCOMPARE(images.size(), 1);
    QCOMPARE(images.first().first().toByteArray(), QByteArray("\x01\x02\x03\x04", 4));
}

// States 1 and 5 belong to a running update, so losing the link makes it fail. States 6 and 3 have
// ended it already, with success or failure, and their text must survive the disconnection.
void TestConfigurationPage::disconnectDuringUpdate_data()
{
    QTest::addColumn<int>("lastState");
    QTest::addColumn<bool>("failed");
    QTest::newRow("transferring") << 1 << true;
    QTest::newRow("writing") << 5 << true;
    QTest::newRow("written") << 6 << false;
    QTest::newRow("transfer failed") << 3 << false;
}

void TestConfigurationPage::disconnectDuringUpdate()
{
    QFETCH(int, lastState);
    QFETCH(bool, failed);
    Page p;
    QVERIFY(p.build());
    QVERIFY(p.host.show());
    emit p.device->opened();
    emit p.device->firmwareUpdateState(1, 0.3, QStringLiteral("Transfering ..."));
    // The neutral text "state" makes sure that "Update failed." can come from the page's reaction
    // to closed() alone.
    emit p.device->firmwareUpdateState(lastState, 1.0, QStringLiteral("state"));
    emit p.device->closed(0);
    const QString text = named<QLineEdit>(p.page, "lblFirmwareUpdateState")->text();
    // Compares two truth values, so it also fails when the message appears in a row that does not
    // expect it.
    QCOMPARE(text == QStringLiteral("Update failed."), failed);
}

// Runs a whole update over a real link, to check that the order of the states and of the
// disconnection is what the page copes with, and not just the signals the other tests emit by
// hand.
void TestConfigurationPage::firmwareAgainstThePeer()
{
    // The peer writes the image and restarts, dropping the link, as the device does.
    DevicePeer peer(QJsonObject{{"firmware", QJsonObject{{"restart", true}}}});
    QVERIFY(peer.start());
    // The peer is declared before the device and so is destroyed after it; the device does not
    // lose its partner while it still exists.
    auto device = makeDevice(peer);
    device->setSettings({{"ServiceMode", true}});
    // The link is up before the page is built, so the page has to read the connected state itself:
    // opened() has already been emitted.
    QVERIFY(openAndSettle(*device));
    PageWindow host;
    auto* page = host.build<CorvaneConfigurationWidget>(*device, 1);
    QVERIFY(page);
    QVERIFY(host.show());
    QCOMPARE(named<Label>(page, "lblConnectState")->text(), QStringLiteral("Connected"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.kelfw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes start uninitialized and are all set by the loop: 11, 48, 85 and so on. As 37 is
    // odd, the pattern runs through all 256 values before it repeats, so shifted or lost blocks
    // would show.
    QByteArray bytes(1000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 37 + 11) & 0xFF);
    file.write(bytes);
    file.close();
    page->setFileDialog([&path](QWidget*, const QString&, const QString&) { return path; });
    QTest::mouseClick(named<PushButton>(page, "btnFileDialogue"), Qt::LeftButton);
    QStringList seen;
    bool networkAlwaysEnabled = true;
    // Looks at the frame with every state, because a lock that is lifted before the end would
    // escape the check after the update.
    connect(device.get(), &Corvane::firmwareUpdateState, page,
            [&](qint32, double, const QString& text) {
                seen.append(text);
                networkAlwaysEnabled = networkAlwaysEnabled &&
                                       named<QWidget>(page, "networkSettingsFrame")->isEnabled();
            });
    auto* state = named<QLineEdit>(page, "lblFirmwareUpdateState");
    // What the page says right after the link dropped (a reconnection clears it again).
    QStringList atClose;
    // Connected after the page was built, so the text is read after slots the page connected
    // earlier to the same signal have run.
    connect(device.get(), &AbstractDevice::closed, &host.window,
            [&](int) { atClose.append(state->text()); });
    QTest::mouseClick(named<PushButton>(page, "btnUpdateFirmware"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(state->text(), QStringLiteral("Writing successful"), 20000);
    QCOMPARE(named<QProgressBar>(page, "pbFirmwareUpdate")->value(), 100);
    // The restart drops the link, and success stays success.
    QTRY_VERIFY_WITH_TIMEOUT(!atClose.isEmpty(), 20000);
    // The first entry is the one that counts, as the device may connect and drop again afterwards.
    QCOMPARE(atClose.first(), QStringLiteral("Writing successful"));
    QVERIFY(seen.contains(QStringLiteral("Transfer started")));
    QVERIFY(networkAlwaysEnabled);
    QVERIFY(named<QWidget>(page, "networkSettingsFrame")->isEnabled());
    device->close();
}

// Supplies main() with a QApplication. The moc output is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestConfigurationPage)
#include "tst_configurationpage.moc"
