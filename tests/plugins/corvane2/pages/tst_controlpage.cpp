// The control page as the operator sees and uses it: the Q range list, the localisation level
// above the trigger slider, the bandwidth buttons and the state bar; on bare stores where a
// write waits until the test answers it, on the offline device object, and on the device object
// at the PD device peer.

#include "../connecteddevice.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvanecontrolwidget_v2.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/radiobutton.h"

#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QtTest>

namespace {

// These two lists are handed to BareStores for the tests that run without a device object. The ids
// those tests update come from here, so a test that needs a further parameter has to extend the
// matching list first.
const QList<int> UserIds{2000, 2001, 2002, 2007, 2008, 2010};
const QList<int> DeviceIds{1010, 1048, 1077, 1078, 1084, 1093, 1096};

// Collects the entries in index order, so comparing the result with an expected list checks their
// number and their order as well as the texts. An empty combo gives an empty list.
QStringList itemTexts(QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

} // namespace

class TestControlPage : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the first test, so the meta types are registered before a
    // store, a device or a page exists.
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void chargeSelection_data();
    void chargeSelection();
    void localisationLevel_data();
    void localisationLevel();
    void pendingChargeIsMarked();
    void chosenRangeReachesTheDevice();
    void measurementState_data();
    void measurementState();
    void bandwidth_data();
    void bandwidth();
    void rowsFollowTheMode();
    void sliderWritesRelativeLevel();
    void stateFromThePeer();
};

void TestControlPage::chargeSelection_data()
{
    // The column names and types have to match the QFETCH lines in chargeSelection, because QtTest
    // looks the values up by name at run time and not when compiling.
    QTest::addColumn<double>("charge");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("items");
    const QStringList standard{"100 pC", "1 nC", "10 nC", "100 nC"};
    QTest::newRow("in the list") << 1e-8 << "10 nC" << standard;
    // 5e-9 is none of the four standard ranges. Its entry goes to the end, after "100 nC", and is
    // not sorted in between "1 nC" and "10 nC".
    QTest::newRow("appended") << 5e-9 << "5 nC" << (standard + QStringList{"5 nC"});
}

void TestControlPage::chargeSelection()
{
    QFETCH(double, charge);
    QFETCH(QString, current);
    QFETCH(QStringList, items);
    BareStores stores(UserIds, DeviceIds);
    CorvaneControlWidget_v2 page(stores.user, stores.device);
    // The charge arrives after the page is built, so this goes through the page's reaction to a
    // store change and not through its start values. The last argument is the answer's status: 0
    // accepts the value, and pendingChargeIsMarked uses 1 for a refusal.
    stores.user->update(2000, charge, 0);
    auto* combo = named<ComboBox>(&page, "comboQRange");
    QCOMPARE(itemTexts(combo), items);
    QCOMPARE(combo->currentText(), current);
}

void TestControlPage::localisationLevel_data()
{
    // The expected texts show that the level is a number in nC: 0.05 reads 50pC and 0.5 reads
    // 500pC, while 2.5 at the 10 nC range stays 2.5nC. At 100 nC the text has whole nC, so 2.4
    // reads 2nC. The precision therefore depends on the range, which is why both values are
    // columns.
    QTest::addColumn<double>("charge");
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("text");
    QTest::newRow("100 pC") << 1e-10 << 0.05 << "Localisation level 50pC";
    QTest::newRow("1 nC") << 1e-9 << 0.5 << "Localisation level 500pC";
    QTest::newRow("10 nC") << 1e-8 << 2.5 << "Localisation level 2.5nC";
    QTest::newRow("100 nC") << 1e-7 << 2.4 << "Localisation level 2nC";
}

void TestControlPage::localisationLevel()
{
    QFETCH(double, charge);
    QFETCH(double, level);
    QFETCH(QString, text);
    BareStores stores(UserIds, DeviceIds);
    CorvaneControlWidget_v2 page(stores.user, stores.device);
    // The label needs both parameters. The range is set first, so the level that follows is
    // formatted for the range of this row.
    stores.user->update(2000, charge, 0);
    stores.user->update(2007, level, 0);
    QCOMPARE(named<Label>(&page, "lblChargeTriggerRelative")->text(), text);
}

void TestControlPage::pendingChargeIsMarked()
{
    BareStores stores(UserIds, DeviceIds);
    // The store holds 100 pC before the page exists, so the page starts with a settled value and
    // the later click on "10 nC" is a real change.
    stores.user->update(2000, 1e-10, 0);
    PageWindow host;
    auto* page = new CorvaneControlWidget_v2(stores.user, stores.device, &host.window);
    // No device object stands behind bare stores, so the test itself tells the page that it is
    // connected.
    page->onDeviceConnected();
    host.layout->addWidget(page);
    QVERIFY(host.show());
    auto* combo = named<ComboBox>(page, "comboQRange");
    QVERIFY(!combo->property("changingParam").toBool());

    // On a bare store nothing answers the write. Parameter 2000 stays in changedParameters with
    // its new value, and the combo keeps its mark until the update below plays the device's
    // answer.
    QVERIFY(clickComboEntry(combo, QStringLiteral("10 nC")));
    QCOMPARE(stores.user->changedParameters(), QList<int>{2000});
    QCOMPARE(stores.user->newValue(2000).toDouble(), 1e-8);
    QVERIFY(combo->property("changingParam").toBool());
    stores.user->update(2000, 1e-8, 0);
    QVERIFY(!combo->property("changingParam").toBool());
    QCOMPARE(combo->currentText(), QStringLiteral("10 nC"));

    // Refused: the mark goes and the list shows the range the store kept.
    QVERIFY(clickComboEntry(combo, QStringLiteral("100 nC")));
    QVERIFY(combo->property("changingParam").toBool());
    // The update carries the wanted 1e-7 but status 1, so the value is not taken over. The combo
    // falls back to 10 nC, which was confirmed a few lines above, and not to the 100 pC it started
    // with.
    stores.user->update(2000, 1e-7, 1);
    QVERIFY(!combo->property("changingParam").toBool());
    QCOMPARE(combo->currentText(), QStringLiteral("10 nC"));
}

void TestControlPage::chosenRangeReachesTheDevice()
{
    // The device object confirms its own settings at once and moves the PD gain with them.
    auto device = offlineDevice();
    // The device is opened before the page is built, so the page finds a connected device and the
    // test need not call onDeviceConnected itself.
    openOffline(*device);
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget_v2>(*device, 2);
    QVERIFY(host.show());
    auto* combo = named<ComboBox>(page, "comboQRange");
    QVERIFY(clickComboEntry(combo, QStringLiteral("100 nC")));
    QCOMPARE(device->parameterValue(2000).toDouble(), 1e-7);
    // This is the difference from the bare stores: the click has already been confirmed when
    // clickComboEntry returns, so no write is left waiting and the combo carries no mark.
    QVERIFY(device->dataStore()->changedParameters().isEmpty());
    QCOMPARE(combo->currentText(), QStringLiteral("100 nC"));
    QVERIFY(!combo->property("changingParam").toBool());
}

void TestControlPage::measurementState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bar");
    // The bar does not follow the state number. State 3 fills it to 2, state 6 to 5 and state 7 to
    // 4, so it goes back a step from "Post process" to "Transfering ...". A state without a text,
    // here 11, reads "undefined" and leaves the bar at 0.
    QTest::newRow("not ready") << 0 << "Not ready" << 0;
    QTest::newRow("running") << 3 << "Running ..." << 2;
    QTest::newRow("post process") << 6 << "Post process" << 5;
    QTest::newRow("transfering") << 7 << "Transfering ..." << 4;
    QTest::newRow("stopping") << 8 << "Stopping" << 0;
    QTest::newRow("no text") << 11 << "undefined" << 0;
}

void TestControlPage::measurementState()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(int, bar);
    auto device = offlineDevice();
    openOffline(*device);
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget_v2>(*device, 2);
    // Writing to the device store with status 0 stands in for a state report of the device, so
    // each row can set its state directly without running a measurement.
    device->deviceStore()->update(1010, state, 0);
    auto* progress = named<QProgressBar>(page, "progressState");
    QCOMPARE(progress->text(), text);
    QCOMPARE(progress->value(), bar);
    QCOMPARE(progress->minimum(), 0);
    // With a range of 0 to 5, the value 5 of "Post process" is a full bar. A changed maximum would
    // shift what the expected values above look like to the operator.
    QCOMPARE(progress->maximum(), 5);
}

void TestControlPage::bandwidth_data()
{
    // The column is float because the value goes into the store as it stands, and the value
    // written back is later compared with a float QVariant.
    QTest::addColumn<float>("value");
    QTest::addColumn<bool>("high");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("low") << 0.0f << false << true;
    QTest::newRow("high") << 1.0f << true << true;
    // The value 2 counts as high but also locks both buttons, so the operator sees the bandwidth
    // and cannot change it.
    QTest::newRow("fixed by the device") << 2.0f << true << false;
}

void TestControlPage::bandwidth()
{
    QFETCH(float, value);
    QFETCH(bool, high);
    QFETCH(bool, enabled);
    auto device = offlineDevice();
    openOffline(*device);
    // The bandwidth row shows while 2002 is 1, as rowsFollowTheMode checks. Without this the
    // buttons would be hidden and the click at the end would have nothing visible to hit.
    device->dataStore()->update(2002, 1, 0);
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget_v2>(*device, 2);
    QVERIFY(host.show());
    auto* low = named<RadioButton>(page, "radioLowBandwidth");
    auto* highButton = named<RadioButton>(page, "radioHighBandwidth");
    // The spy starts after the page is built and before the update, so it counts the update's own
    // signal and whatever the page adds in answer. A count of 1 therefore proves that checking the
    // buttons from code did not go back into the store as a write.
    QSignalSpy statuses(
        device->deviceStore().data(),
        QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged));
    device->deviceStore()->update(1084, value, 0);
    QCOMPARE(highButton->isChecked(), high);
    QCOMPARE(low->isChecked(), !high);
    QCOMPARE(low->isEnabled(), enabled);
    QCOMPARE(highButton->isEnabled(), enabled);
    // Showing writes nothing.
    QCOMPARE(statuses.count(), 1);
    QVERIFY(device->deviceStore()->changedParameters().isEmpty());

    // The operator's click writes the other bandwidth, while the device lets it be chosen.
    QAbstractButton* other = high ? static_cast<QAbstractButton*>(low) : highButton;
    // In the row "low" the other button is the high one and the click has to write 1.0; in the row
    // "high" it is the reverse. In the third row the click lands on a disabled button.
    QTest::mouseClick(other, Qt::LeftButton, {}, other->rect().center());
    if (enabled) {
        QCOMPARE(device->deviceStore()->changedParameters(), QList<int>{1084});
        QCOMPARE(device->deviceStore()->newValue(1084), QVariant(high ? 0.0f : 1.0f));
    } else {
        QVERIFY(device->deviceStore()->changedParameters().isEmpty());
    }
}

void TestControlPage::rowsFollowTheMode()
{
    BareStores stores(UserIds, DeviceIds);
    CorvaneControlWidget_v2 page(stores.user, stores.device);
    page.onDeviceConnected();
    // The page is never shown in this test, so isVisible would be false for each row. isVisibleTo
    // tells whether a row would be visible if the page were.
    auto* qRange = named<QWidget>(&page, "widgetQRange");
    auto* bandwidthRow = named<QWidget>(&page, "widgetBandwidth");
    auto* triggerRow = named<QWidget>(&page, "widgetTriggerLevel");
    auto* parameters = named<QWidget>(&page, "widgetParameters");

    // Both values of 2002 are tried, so the check covers the swap in both directions: 1 shows the
    // bandwidth row and hides the Q range, 0 does the opposite.
    stores.user->update(2002, 1, 0);
    QVERIFY(bandwidthRow->isVisibleTo(&page));
    QVERIFY(!qRange->isVisibleTo(&page));
    stores.user->update(2002, 0, 0);
    QVERIFY(!bandwidthRow->isVisibleTo(&page));
    QVERIFY(qRange->isVisibleTo(&page));

    // Localisation triggers on a level only with the gated charge as trigger source.
    stores.device->update(1048, 13, 0);
    QVERIFY(triggerRow->isVisibleTo(&page));
    // 2002 is still 0 from above. Going from 13 to 68 shows that the row is hidden again when the
    // source changes, and not merely shown once.
    stores.device->update(1048, 68, 0);
    QVERIFY(!triggerRow->isVisibleTo(&page));

    // In expert mode the expert page decides these values.
    stores.user->update(2010, true, 0);
    QVERIFY(!parameters->isEnabled());
    stores.user->update(2010, false, 0);
    QVERIFY(parameters->isEnabled());
}

void TestControlPage::sliderWritesRelativeLevel()
{
    auto device = offlineDevice();
    openOffline(*device);
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget_v2>(*device, 2);
    auto* slider = named<QSlider>(page, "sliderChargeTriggerRelative");
    // The device's default, shown without a write of its own.
    QCOMPARE(slider->value(), 50);
    // Created after the page and after the check of the default, so the signals it records belong
    // to the slider move below.
    QSignalSpy statuses(
        device->dataStore().data(),
        QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged));
    // The position is set from code and needs no mouse events, so the test works without showing
    // the window.
    slider->setSliderPosition(40);
    QCOMPARE(device->parameterValue(2008), QVariant(40));
    // Looks for this one signal among those recorded. Their number and order are left open,
    // because the device object also confirms the setting in the same call.
    QVERIFY(statuses.contains(QList<QVariant>{2008, 1}));
    QCOMPARE(slider->value(), 40);
}

void TestControlPage::stateFromThePeer()
{
    QJsonObject scenario{{"identify", supportedIdentity()},
                         {"measurement_state", QJsonObject{{"state", 6}}}};
    // The peer is declared before the device and the device before the host, so they are destroyed
    // in reverse: first the window with the page, then the device, then the peer it talks to.
    DevicePeer peer(scenario);
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget_v2>(*device, 2);
    QVERIFY(host.show());
    auto* stack = named<QStackedWidget>(page, "stackedWidget");
    // The page is built before the device is opened, so the first check sees the unconnected page
    // and the later one proves that it switches by itself.
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageNotConnected"));

    QVERIFY(openAndSettle(*device));
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageConnected"));
    auto* progress = named<QProgressBar>(page, "progressState");
    // The state travels over the connection and may come after the open has settled, hence the
    // wait. 15000 ms is an upper limit; the macro goes on as soon as the text matches. State 6 of
    // the scenario is the "Post process" row of measurementState_data, so the bar has to stand at
    // 5.
    QTRY_COMPARE_WITH_TIMEOUT(progress->text(), QStringLiteral("Post process"), 15000);
    QCOMPARE(progress->value(), 5);
    // The device's default range and its relative trigger level, as it reported them.
    QCOMPARE(named<ComboBox>(page, "comboQRange")->currentText(), QStringLiteral("1 nC"));
    QCOMPARE(named<QSlider>(page, "sliderChargeTriggerRelative")->value(), 50);

    device->close();
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget()->objectName(),
                              QStringLiteral("pageNotConnected"), 15000);
}

// Supplies a main function with the application object that widgets need. The class is declared in
// a source file, so its moc output has to be included below it.
QTEST_MAIN(TestControlPage)

#include "tst_controlpage.moc"
