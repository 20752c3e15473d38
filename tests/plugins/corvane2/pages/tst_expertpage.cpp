// The expert page as service staff see and use it: expert mode and what it unlocks, the channel
// lamps, the gain sliders, bandwidths, triggers, timings and filters; on bare stores where a
// write waits until the test answers it, on the offline device object, and on the device object
// at the PD device peer.

#include "../connecteddevice.h"
#include "lampcolours.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvaneexpertwidget_v2.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QtTest>

namespace {

// Both ends belong to the list: range(1111, 1114) gives four ids. With a first id above the last
// one the list stays empty.
QList<int> range(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// The parameters handed to the bare stores of this page. The device list has gaps, such as 1042
// and 1106 to 1110, so check that an id is covered before a new test updates it.
const QList<int> UserIds{2004, 2007, 2010};
const QList<int> DeviceIds = range(1006, 1041) + range(1043, 1105) + range(1111, 1114) +
                             QList<int>{1122} + range(1126, 1129) + QList<int>{1134, 1139} +
                             range(1180, 1189);

// The page on bare stores, shown and connected.
struct ExpertPage
{
    // The preload runs before the page is built, so what it stores is there as a start value.
    // Updates made by a test afterwards go through the page's reaction to a change instead. Tests
    // pick one way or the other on purpose.
    explicit ExpertPage(const std::function<void(BareStores&)>& preload = {})
        : stores(UserIds, DeviceIds)
    {
        // The default argument is an empty std::function, and calling one throws, so it is tested
        // first.
        if (preload)
            preload(stores);
        // The window becomes the parent of the page and deletes it, so the raw pointer kept here
        // owns nothing.
        page = new CorvaneExpertWidget_v2(stores.user, stores.device, &host.window);
        page->onDeviceConnected();
        host.layout->addWidget(page);
        // As the operator sees it: a hidden page shows what it was told only when it shows.
        host.window.show();
    }
    // Looks a widget up by its object name below the page. The names come from the page's form, so
    // renaming a widget there breaks the tests at run time and not when compiling.
    template <typename T> T* child(const char* name) const { return named<T>(page, name); }
    // The timing column of a channel: periods box, then acquisition, chunk, pretrigger and
    // timeout selectors.
    QList<QWidget*> timingColumn(const char* content) const
    {
        // Reads the widgets in the order of their layout, so index 0 is the periods box and
        // indexes 1 to 4 are the selectors. The tests address them by these numbers; a changed
        // order in the form would make them check the wrong selector. If the content widget is not
        // found, the list is empty.
        QList<QWidget*> column;
        auto* widget = child<QWidget>(content);
        for (int i = 0; widget && i < widget->layout()->count(); ++i)
            column << widget->layout()->itemAt(i)->widget();
        return column;
    }

    // The stores are declared before the host, so they are destroyed after it. The page, which the
    // host's window deletes, thus has its stores for its whole life.
    BareStores stores;
    PageWindow host;
    CorvaneExpertWidget_v2* page = nullptr;
};

// Reads the data behind the entries, which is what gets written to the store, and not the texts
// the operator sees.
QVariantList itemValues(QComboBox* combo)
{
    QVariantList values;
    for (int i = 0; i < combo->count(); ++i)
        values << combo->itemData(i);
    return values;
}

// Types the text into the spin box as an operator does and ends the entry with Return.
void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    // The typed text replaces the old number. A prefix or suffix such as "ns" or "kHz" is not part
    // of the selection and stays.
    box->selectAll();
    QTest::keyClicks(box, text);
    // Return ends the entry, so the box reports the finished number rather than each digit typed.
    QTest::keyClick(box, Qt::Key_Return);
}

// Turns each entry into a double, so lists can be compared by their numbers whether the page wrote
// float or double entries.
QVariantList numbers(const QVariant& list)
{
    QVariantList values;
    for (const QVariant& value : list.toList())
        values << value.toDouble();
    return values;
}

} // namespace

class TestExpertPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void expertModeGatesTheStack();
    void expertBoxShowsTheTrueMode();
    void channelLamps_data();
    void channelLamps();
    void resetReachesTheDevice();
    void gainSlider();
    void gainLevelMatch_data();
    void gainLevelMatch();
    void pdBandwidthAboveHigh();
    void pendingMarks();
    void triggers();
    void displays();
    void aHiddenPageShowsItsValuesWhenItShows();
    void timingLists();
    void timingValueInserted();
    void periodsGateTheirSelectors();
    void filters();
    void pageAtThePeer();
};

void TestExpertPage::expertModeGatesTheStack()
{
    // Expert mode is stored as off before the page is built, so the locked stack is the start
    // state and not the result of a change.
    ExpertPage expert([](BareStores& stores) { stores.user->update(2010, false, 0); });
    QVERIFY(expert.host.show());
    auto* stack = expert.child<QStackedWidget>("stackedParameters");
    auto* box = expert.child<CheckBox>("checkBoxExpertMode");
    QVERIFY(!stack->isEnabled());
    QVERIFY(!box->isChecked());
    // These widgets lie outside the locked stack: the operator has to be able to look through the
    // pages and to reach the expert box while the mode is off.
    for (const char* name : {"listWidget", "checkBoxExpertMode", "btnResetToDefaultTimings",
                             "widgetChannelStates"})
        QVERIFY2(expert.child<QWidget>(name)->isEnabled(), name);

    // The list still leads through every page.
    auto* list = expert.child<QListWidget>("listWidget");
    QCOMPARE(list->count(), 13);
    // The entries are painted on the list's viewport, so the click goes there and not to the list
    // widget. Row 5 is the timings page; timingLists uses the same row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(5)).center());
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageTimings"));

    // A click asks for expert mode; the stack opens once the store confirms it.
    QTest::mouseClick(box, Qt::LeftButton);
    // The new value is waiting in the store but not confirmed, so the stack is still locked.
    // Opening it on the click alone would offer settings that the store may yet refuse.
    QCOMPARE(expert.stores.user->newValue(2010), QVariant(true));
    QVERIFY(!stack->isEnabled());
    expert.stores.user->update(2010, true, 0);
    QVERIFY(stack->isEnabled());
    QVERIFY(box->isChecked());

    // Disconnected, nothing of the page is usable.
    expert.page->onDeviceDisconnected(0);
    QVERIFY(!expert.child<QWidget>("baseWidget")->isEnabled());
    expert.page->onDeviceConnected();
    QVERIFY(expert.child<QWidget>("baseWidget")->isEnabled());
}

void TestExpertPage::expertBoxShowsTheTrueMode()
{
    // The screens build the page anew each time they open: expert mode switched on before.
    auto device = offlineDevice();
    openOffline(*device);
    // The device object confirms this setting at once, so the store already says true when the
    // page is built below.
    device->setParameterValue(2010, true);
    QCOMPARE(device->parameterValue(2010), QVariant(true));
    PageWindow host;
    auto* page = host.build<CorvaneExpertWidget_v2>(*device, 8);
    QVERIFY(page);
    QVERIFY(host.show());
    auto* box = named<CheckBox>(page, "checkBoxExpertMode");
    QVERIFY(box->isChecked());
    QVERIFY(named<QStackedWidget>(page, "stackedParameters")->isEnabled());
    // Showing it wrote nothing.
    QVERIFY(device->dataStore()->changedParameters().isEmpty());

    // One click turns expert mode off.
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(device->parameterValue(2010), QVariant(false));
    QVERIFY(!box->isChecked());
    QVERIFY(!named<QStackedWidget>(page, "stackedParameters")->isEnabled());
}

void TestExpertPage::channelLamps_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("shown");

    // One text for each strip from Muxer to Charge 2 and one letter for each of its four lamps: g
    // in the lamps that are lit, r in the others.
    const QStringList dark{"rrrr", "rrrr", "rrrr", "rrrr", "rrrr"};
    QStringList testVoltage = dark;
    testVoltage[1] = QStringLiteral("ggrr");
    // The low four bits choose the strip and the next four light its lamps. 0x31 has the key 1,
    // which is the test voltage strip, and the lamp bits 3, so the first two lamps are lit:
    // "ggrr". The next two rows send the same value under other ids with the same result, so the
    // strip follows from the value and not from the parameter.
    QTest::newRow("0x31 by test voltage") << 1012 << 0x31 << testVoltage;
    QTest::newRow("0x31 by muxer") << 1011 << 0x31 << testVoltage;
    QTest::newRow("0x31 by charge 2") << 1015 << 0x31 << testVoltage;
    QStringList charge2 = dark;
    charge2[4] = QStringLiteral("gggg");
    // Key 4 is the last strip, Charge 2, and the lamp bits F light its four lamps, although the
    // value arrives under the id of another channel.
    QTest::newRow("0xF4 by charge 0") << 1013 << 0xF4 << charge2;
    // The strips have the keys 0 to 4. A value with the key 5, or 15 in the next row, belongs to
    // no strip and leaves them all dark, whatever its lamp bits say.
    QTest::newRow("key 5") << 1012 << 0xF5 << dark;
    QTest::newRow("key 15") << 1014 << 0x3F << dark;
    // 0x131 differs from 0x31 by a bit above the lowest byte. The picture is the same, so the
    // upper bits are ignored.
    QTest::newRow("above a byte") << 1012 << 0x131 << testVoltage;
}

void TestExpertPage::channelLamps()
{
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(QStringList, shown);

    ExpertPage expert;
    QVERIFY(expert.host.show());
    expert.stores.device->update(id, uint(value), 0);
    // The expected lists rely on the order in which the strips are found. The captions compared
    // below make sure that index 1 really is the test voltage.
    auto strips = expert.child<QWidget>("widgetChannelStates")->findChildren<StateLedWidget_v2*>();
    QCOMPARE(strips.size(), 5);
    QStringList colours;
    QStringList captions;
    for (StateLedWidget_v2* strip : strips) {
        colours << shownLampColours(*strip);
        captions << strip->toolTip();
    }
    QCOMPARE(colours, shown);
    QCOMPARE(captions,
             QStringList({"Muxer", "Test voltage", "Charge 0", "Charge 1", "Charge 2"}));
    QStringList tips;
    for (StateLed_v2* lamp : strips.first()->lamps())
        tips << lamp->toolTip();
    QCOMPARE(tips, QStringList({"Configured", "Measuring", "Data available", "Transfering"}));
}

void TestExpertPage::resetReachesTheDevice()
{
    auto device = offlineDevice();
    openOffline(*device);
    PageWindow host;
    auto* page = host.build<CorvaneExpertWidget_v2>(*device, 8);
    QVERIFY(host.show());
    // The offline device's start parameters wait for the test to confirm them; answer them.
    for (int id : device->deviceStore()->changedParameters())
        device->deviceStore()->update(id, device->deviceStore()->newValue(id), 0);
    // With nothing left waiting, a write of 1029 found after the click must come from the reset.
    QVERIFY(device->deviceStore()->changedParameters().isEmpty());
    // Changed by hand, then reset: the device writes its defaults again.
    device->deviceStore()->update(1029, 7u, 0);
    QSignalSpy reset(page, &CorvaneExpertWidget_v2::resetToDefault);
    QTest::mouseClick(named<PushButton>(page, "btnResetToDefaultTimings"), Qt::LeftButton);
    QCOMPARE(reset.count(), 1);
    QVERIFY(device->deviceStore()->changedParameters().contains(1029));
    // The test does not fix the default itself, it just requires a value other than 7. A changed
    // default therefore does not break it.
    QVERIFY(device->deviceStore()->newValue(1029) != QVariant(7u));
}

void TestExpertPage::gainSlider()
{
    ExpertPage expert([](BareStores& stores) {
        stores.user->update(2010, true, 0);
        // The slider moves over positions in this list and not over decibels. Four levels give the
        // range 0 to 3, and the stored 20 is the entry at position 2.
        stores.device->update(1080, QVariantList{0.f, 10.f, 20.f, 30.f}, 0);
        stores.device->update(1081, 20.f, 0);
    });
    QVERIFY(expert.host.show());
    auto* slider = expert.child<QSlider>("sliderPdGain");
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 3);
    QCOMPARE(slider->value(), 2);
    QCOMPARE(expert.child<QLabel>("lblPdGainValue")->text(), QStringLiteral("20dB"));

    // Released one step up: the level is written as it stands and the slider stays there.
    expert.child<QListWidget>("listWidget")->setCurrentRow(1);
    slider->setFocus();
    // One step right goes from position 2 to 3, so the level at position 3, 30, is written. The
    // slider stays where the operator put it, while the label keeps 20dB until the store confirms
    // the new level.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(expert.stores.device->changedParameters(), QList<int>{1081});
    QCOMPARE(expert.stores.device->newValue(1081), QVariant(30.f));
    QCOMPARE(slider->value(), 3);
    QCOMPARE(expert.child<QLabel>("lblPdGainValue")->text(), QStringLiteral("20dB"));
    expert.stores.device->update(1081, 30.f, 0);
    QCOMPARE(slider->value(), 3);
    QCOMPARE(expert.child<QLabel>("lblPdGainValue")->text(), QStringLiteral("30dB"));

    // Refused: back to the stored level.
    QTest::keyClick(slider, Qt::Key_Left);
    QCOMPARE(expert.stores.device->newValue(1081), QVariant(20.f));
    // The refused value is 20, at position 2. The slider returns to position 3, because 30 is the
    // level that was confirmed last.
    expert.stores.device->update(1081, 20.f, 1);
    QCOMPARE(slider->value(), 3);

    // Levels that come after the value still place the slider.
    expert.stores.device->update(1071, QVariantList{-6.f, 0.f, 6.f}, 0);
    expert.stores.device->update(1072, 6.f, 0);
    // 6 is the third of the levels -6, 0 and 6, so the slider stands at position 2. Negative
    // levels need no special treatment, since positions start at 0.
    QCOMPARE(expert.child<QSlider>("sliderSystemGatingGain")->value(), 2);
}

void TestExpertPage::gainLevelMatch_data()
{
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("position");
    // A level need not equal the value to the last bit: 9.99999 is close enough to 10 to be the
    // same level, so the slider goes to position 1. With 9.9 no level fits and the slider stays at
    // 0.
    QTest::newRow("9.99999 is 10") << 9.99999f << 10.f << 1;
    QTest::newRow("9.9 is not 10") << 9.9f << 10.f << 0;
    QTest::newRow("exact") << 10.f << 10.f << 1;
}

void TestExpertPage::gainLevelMatch()
{
    QFETCH(float, level);
    QFETCH(float, value);
    QFETCH(int, position);
    ExpertPage expert([&](BareStores& stores) {
        stores.device->update(1074, QVariantList{0.f, level, 40.f}, 0);
    });
    expert.stores.device->update(1075, value, 0);
    QCOMPARE(expert.child<QSlider>("sliderUserGatingGain")->value(), position);
    // The label shows the stored value and not the level that was matched, so it reads 10dB in all
    // three rows, including the one where the slider found no level.
    QCOMPARE(expert.child<QLabel>("lblUserGatingGainValue")->text(), QStringLiteral("10dB"));
}

void TestExpertPage::pdBandwidthAboveHigh()
{
    ExpertPage expert([](BareStores& stores) { stores.user->update(2010, true, 0); });
    QVERIFY(expert.host.show());
    auto* low = expert.child<RadioButton>("radioLowBandwidth");
    auto* high = expert.child<RadioButton>("radioHighBandwidth");
    // No bandwidth has been stored yet; the low button is the choice the page starts with.
    QVERIFY(low->isChecked());
    expert.stores.device->update(1084, 1.f, 0);
    QVERIFY(high->isChecked() && !low->isChecked());
    QVERIFY(low->isEnabled() && high->isEnabled());
    // The operator's choice is written as the button's id.
    expert.child<QListWidget>("listWidget")->setCurrentRow(2);
    QTest::mouseClick(low, Qt::LeftButton);
    QCOMPARE(expert.stores.device->newValue(1084), QVariant(0.f));
    // Answers the write of the click. Without this the last check, which wants an empty list of
    // changes, would find 1084 still waiting.
    expert.stores.device->update(1084, 0.f, 0);

    // 2 is neither button's id. It is shown as high with both buttons locked, and nothing is
    // written back, so the store keeps the 2 it was given.
    expert.stores.device->update(1084, 2.f, 0);
    QVERIFY(high->isChecked() && !low->isChecked());
    QVERIFY(!low->isEnabled() && !high->isEnabled());
    QVERIFY(expert.stores.device->changedParameters().isEmpty());
}

void TestExpertPage::pendingMarks()
{
    ExpertPage expert([](BareStores& stores) {
        stores.user->update(2010, true, 0);
        stores.device->update(1045, 50000u, 0);
        stores.device->update(1044, 0.5f, 0);
    });
    QVERIFY(expert.host.show());
    // Row 4 brings up the trigger page, whose boxes can then take the focus and the typed keys.
    expert.child<QListWidget>("listWidget")->setCurrentRow(4);
    auto* holdtime = expert.child<DoubleSpinBox>("spinTrigger0Holdtime");
    // The unit is a prefix of this box, so text() gives "ns50000". Comparing the text checks the
    // unit and the number together.
    QCOMPARE(holdtime->text(), QStringLiteral("ns50000"));

    typeInto(holdtime, QStringLiteral("60000"));
    // The box writes a double while the store was given an unsigned number, so the expected value
    // has to be 60000.0 for the types to agree.
    QCOMPARE(expert.stores.device->newValue(1045), QVariant(60000.0));
    QVERIFY(holdtime->property("changingParam").toBool());
    expert.stores.device->update(1045, 60000u, 0);
    QVERIFY(!holdtime->property("changingParam").toBool());
    QCOMPARE(holdtime->text(), QStringLiteral("ns60000"));

    // The same value again is refused at once and shown as stored, without a mark.
    typeInto(holdtime, QStringLiteral("60000"));
    QVERIFY(!holdtime->property("changingParam").toBool());
    QVERIFY(expert.stores.device->changedParameters().isEmpty());

    // A level box is never marked; it shows the device's answer.
    auto* level = expert.child<DoubleSpinBox>("spinboxTrigger0Level");
    QCOMPARE(level->value(), 0.5);
    typeInto(level, QStringLiteral("0.8"));
    QCOMPARE(expert.stores.device->newValue(1044).toDouble(), 0.8);
    QVERIFY(!level->property("changingParam").toBool());
    // The device answers with 0.7 instead of the wanted 0.8, and the box follows the device. The
    // float 0.7f is not exactly 0.7; the box rounds it to its number of decimals, which lets the
    // comparison with the double hold.
    expert.stores.device->update(1044, 0.7f, 0);
    QCOMPARE(level->value(), 0.7);
}

void TestExpertPage::triggers()
{
    ExpertPage expert([](BareStores& stores) {
        stores.user->update(2010, true, 0);
        // Source 66 is in the list that is set below and source 3 is not, so the two combos cover
        // both cases.
        stores.device->update(1043, 66, 0);
        stores.device->update(1048, 3, 0);
    });
    QVERIFY(expert.host.show());
    auto* source0 = expert.child<ComboBox>("comboTrigger0Source");
    auto* source1 = expert.child<ComboBox>("comboTrigger1Source");
    // The sources come from the device, so the combo is empty until they are handed to the page.
    // The stored 66 has to be remembered until then and selected once its entry exists.
    QCOMPARE(source0->count(), 0);
    expert.page->onSetTriggerSources({{0, QStringLiteral("PD raw")},
                                      {66, QStringLiteral("External trigger 0")}});
    QCOMPARE(source0->currentText(), QStringLiteral("External trigger 0"));
    // A source no item carries leaves the selection as it was.
    QCOMPARE(source1->currentText(), QStringLiteral("PD raw"));

    expert.child<QListWidget>("listWidget")->setCurrentRow(4);
    QVERIFY(clickComboEntry(source0, QStringLiteral("PD raw")));
    // What gets written is the code of the chosen entry, 0 for "PD raw", and not its position in
    // the list. For 66 the two would differ.
    QCOMPARE(expert.stores.device->newValue(1043), QVariant(0));
    QVERIFY(source0->property("changingParam").toBool());
    expert.stores.device->update(1043, 0, 0);
    QVERIFY(!source0->property("changingParam").toBool());
    QCOMPARE(source0->currentText(), QStringLiteral("PD raw"));

    // Muxer channels: the code's item, none for an unknown code.
    auto* muxer = expert.child<ComboBox>("comboMuxerChannel1");
    QCOMPARE(muxer->count(), 16);
    expert.stores.device->update(1112, 13, 0);
    QCOMPARE(muxer->currentText(), QStringLiteral("Charge 0 with gating"));
    expert.stores.device->update(1112, 40, 0);
    // Unlike a trigger source without an entry, an unknown muxer code clears the selection, so no
    // wrong channel is shown.
    QCOMPARE(muxer->currentIndex(), -1);
}

void TestExpertPage::aHiddenPageShowsItsValuesWhenItShows()
{
    ExpertPage expert([](BareStores& stores) {
        stores.user->update(2010, true, 0);
        // The gain levels are stored from the start, so the value 10 reported later, while the
        // page is hidden, can be matched to position 1.
        stores.device->update(1074, QVariantList{0.f, 10.f, 40.f}, 0);
    });
    QVERIFY(expert.host.show());
    expert.child<QListWidget>("listWidget")->setCurrentRow(4);
    auto* holdtime = expert.child<DoubleSpinBox>("spinTrigger0Holdtime");
    // Leaves a write waiting when the window is hidden. Its answer arrives while nobody sees the
    // page, which is the case where a mark could be left behind.
    typeInto(holdtime, QStringLiteral("60000"));
    QVERIFY(holdtime->property("changingParam").toBool());

    // The dialog closes; what the stores report meanwhile shows when it opens again, each
    // parameter with its last report: the confirmed write no longer marked.
    expert.host.window.hide();
    // Answers the waiting write; the updates after it touch a text, a periods box and a gain
    // slider, so different kinds of widgets have to catch up.
    expert.stores.device->update(1045, 60000u, 0);
    expert.stores.device->update(1007, 3, 0);
    expert.stores.device->update(1008, 12, 0);
    expert.stores.device->update(1006, 5, 0);
    expert.stores.device->update(1024, 4u, 0);
    expert.stores.device->update(1075, 10.f, 0);
    // Showing the window is what brings the widgets up to date, so the checks follow it directly
    // without a further update.
    QVERIFY(expert.host.show());
    QVERIFY(!holdtime->property("changingParam").toBool());
    QCOMPARE(holdtime->text(), QStringLiteral("ns60000"));
    QCOMPARE(expert.child<QTextBrowser>("textDeviceInfo")->toPlainText(),
             QStringLiteral("hw 3; fw 12; sw 5"));
    auto* periods = qobject_cast<QDoubleSpinBox*>(expert.timingColumn("widgetTvTimings").first());
    QVERIFY(periods);
    // 1024 holds the periods of the test voltage channel, and the periods box is the first widget
    // of its column.
    QCOMPARE(periods->value(), 4.0);
    QCOMPARE(expert.child<QSlider>("sliderUserGatingGain")->value(), 1);
    QCOMPARE(expert.child<QLabel>("lblUserGatingGainValue")->text(), QStringLiteral("10dB"));
    // Shown, a report shows at once.
    expert.stores.device->update(1075, 40.f, 0);
    QCOMPARE(expert.child<QSlider>("sliderUserGatingGain")->value(), 2);
}

void TestExpertPage::displays()
{
    ExpertPage expert;
    expert.stores.device->update(1007, 3, 0);
    expert.stores.device->update(1008, 12, 0);
    expert.stores.device->update(1006, 5, 0);
    // The three versions are put into one line in a fixed order, 1007, 1008 and then 1006, which
    // is not the order of the ids.
    QCOMPARE(expert.child<QTextBrowser>("textDeviceInfo")->toPlainText(),
             QStringLiteral("hw 3; fw 12; sw 5"));
    // The temperatures arrive as one text with "; " between the entries. The page puts each entry
    // on its own line and drops the separator.
    expert.stores.device->update(1122, QStringLiteral("FPGA 41.5 °C; Board 38.0 °C"), 0);
    QCOMPARE(expert.child<QTextBrowser>("textTemperatures")->toPlainText(),
             QStringLiteral("FPGA 41.5 °C\nBoard 38.0 °C"));
    // Read before a value has arrived, so "0.0" is the text the label starts with.
    QCOMPARE(expert.child<QLabel>("lblAdcRmsValue")->text(), QStringLiteral("0.0"));
    expert.stores.device->update(1189, 0.1234567f, 0);
    expert.stores.device->update(1186, -2048.f, 0);
    // Six significant digits are shown, so 0.1234567 is rounded to 0.123457. The whole number
    // -2048 in the next check appears without decimals.
    QCOMPARE(expert.child<QLabel>("lblAdcRmsValue")->text(), QStringLiteral("0.123457"));
    QCOMPARE(expert.child<QLabel>("lblAdcMinValue")->text(), QStringLiteral("-2048"));
}

void TestExpertPage::timingLists()
{
    // Gives the charge 0 channel one period. With 0 periods its selectors would be locked, as
    // periodsGateTheirSelectors shows, and the entry could not be chosen at the end.
    ExpertPage expert([](BareStores& stores) { stores.device->update(1029, 1u, 0); });
    const QList<QWidget*> column = expert.timingColumn("widgetQ0Timings");
    QCOMPARE(column.size(), 5);
    const auto values = [&](int i) { return itemValues(qobject_cast<QComboBox*>(column.at(i))); };
    // The entries are nanoseconds in steps of 1, 2 and 5: 1000000 is 1 ms and 5000000000000 is 5
    // ks. That makes seven decades with three steps each, hence 21 entries.
    QCOMPARE(values(1).size(), 21);
    QCOMPARE(values(1).first().toULongLong(), 1000000ull);
    QCOMPARE(values(1).at(1).toULongLong(), 2000000ull);
    QCOMPARE(values(1).at(2).toULongLong(), 5000000ull);
    QCOMPARE(values(1).last().toULongLong(), 5000000000000ull);
    // The chunk list ends at 2000000000 ns, which is 2 s, after 11 entries. The timeout list below
    // ends at 10 s after 13.
    QCOMPARE(values(2).size(), 11);
    QCOMPARE(values(2).last().toULongLong(), 2000000000ull);
    QCOMPARE(values(4).size(), 13);
    QCOMPARE(values(4).last().toULongLong(), 10000000000ull);
    // A pretrigger may lie before or after the trigger, so its values are read as signed numbers.
    // The list runs from -2 ms through 0 to 2 ms.
    QList<qint64> pretrigger;
    for (const QVariant& value : values(3))
        pretrigger << value.toLongLong();
    QCOMPARE(pretrigger, (QList<qint64>{-2000000, -1000000, -500000, 0, 500000, 1000000, 2000000}));

    auto* acquisition = qobject_cast<QComboBox*>(column.at(1));
    QCOMPARE(acquisition->itemText(0), QStringLiteral("1 ms"));
    QCOMPARE(qobject_cast<QComboBox*>(column.at(3))->itemText(0), QStringLiteral("-2 ms"));
    QCOMPARE(acquisition->itemText(20), QStringLiteral("5 ks"));

    auto* channel = expert.child<ComboBox>("comboTimingsChannel");
    QCOMPARE(channel->currentText(), QStringLiteral("Muxer"));
    QCOMPARE(channel->count(), 5);
    expert.stores.user->update(2010, true, 0);
    QVERIFY(expert.host.show());
    expert.child<QListWidget>("listWidget")->setCurrentRow(5);
    // Choosing a channel switches the inner stack to that channel's timings. This has to happen
    // before the click on the acquisition entry, which sits on the page of charge 0.
    QVERIFY(clickComboEntry(channel, QStringLiteral("Charge 0")));
    QCOMPARE(expert.child<QStackedWidget>("widgetChannelTimings")->currentWidget()->objectName(),
             QStringLiteral("PageTimingsQ0"));
    QVERIFY(clickComboEntry(acquisition, QStringLiteral("20 ms")));
    // "20 ms" is written in nanoseconds as 20000000, under the acquisition id of charge 0.
    QCOMPARE(expert.stores.device->newValue(1027).toULongLong(), 20000000ull);
    QVERIFY(acquisition->property("changingParam").toBool());
}

void TestExpertPage::timingValueInserted()
{
    ExpertPage expert;
    auto* acquisition = qobject_cast<QComboBox*>(expert.timingColumn("widgetTvTimings").at(1));
    // 3 ms is not one of the standard steps. It gets an entry of its own between 2 ms and 5 ms, so
    // the count grows from 21 to 22 and the new entry at index 2 is selected.
    expert.stores.device->update(1022, QVariant::fromValue<quint64>(3000000), 0);
    QCOMPARE(acquisition->count(), 22);
    QCOMPARE(acquisition->itemData(1).toULongLong(), 2000000ull);
    QCOMPARE(acquisition->itemData(2).toULongLong(), 3000000ull);
    QCOMPARE(acquisition->itemData(3).toULongLong(), 5000000ull);
    QCOMPARE(acquisition->currentIndex(), 2);
    QCOMPARE(acquisition->currentText(), QStringLiteral("3 ms"));
    // A pretrigger the device reports is placed in signed order.
    auto* pretrigger = qobject_cast<QComboBox*>(expert.timingColumn("widgetTvTimings").at(3));
    // -700000 belongs between -1000000 and -500000, at index 2. Compared as an unsigned number it
    // would be larger than the other entries and end up last.
    expert.stores.device->update(1025, QVariant::fromValue<qint64>(-700000), 0);
    QCOMPARE(pretrigger->itemData(2).toLongLong(), -700000ll);
    QCOMPARE(pretrigger->currentIndex(), 2);
}

void TestExpertPage::periodsGateTheirSelectors()
{
    ExpertPage expert([](BareStores& stores) {
        stores.user->update(2010, true, 0);
        // Two channels start with 5 periods, so the second one can show that locking the first
        // does not touch it.
        stores.device->update(1019, 5u, 0);
        stores.device->update(1024, 5u, 0);
    });
    const QList<QWidget*> muxer = expert.timingColumn("widgetMuxerTimings");
    const QList<QWidget*> tv = expert.timingColumn("widgetTvTimings");
    auto* periods = qobject_cast<QDoubleSpinBox*>(muxer.first());
    QVERIFY(periods);
    QCOMPARE(periods->value(), 5.0);
    QVERIFY(muxer.at(1)->isEnabled());
    // 0 periods means that the channel is not used. The box then shows a text instead of the
    // number, and the settings that have no effect are locked.
    expert.stores.device->update(1019, 0u, 0);
    QCOMPARE(periods->text(), QStringLiteral("do not use"));
    // Starts at 1, because index 0 is the periods box itself, through which the channel is
    // switched on again.
    for (int i = 1; i < 5; ++i) {
        QVERIFY(!muxer.at(i)->isEnabled());
        QVERIFY(tv.at(i)->isEnabled());
    }
    // A single period is enough to unlock the selectors; the limit lies between 0 and 1.
    expert.stores.device->update(1019, 1u, 0);
    for (int i = 1; i < 5; ++i)
        QVERIFY(muxer.at(i)->isEnabled());
}

void TestExpertPage::filters()
{
    ExpertPage expert([](BareStores& stores) {
        stores.user->update(2010, true, 0);
        // A filter is stored as a pair of lower and upper frequency in Hz, while the boxes show
        // kHz: 5000000 reads 5000kHz. 1069 is given a single entry on purpose, as an incomplete
        // pair.
        stores.device->update(1053, QVariantList{0.f, 5000000.f}, 0);
        stores.device->update(1063, QVariantList{75000.f, 300000.f}, 0);
        stores.device->update(1069, QVariantList{75000.f}, 0);
    });
    QVERIFY(expert.host.show());
    expert.child<QListWidget>("listWidget")->setCurrentRow(8);
    QCOMPARE(expert.child<ComboBox>("comboAdcFilterChannel")->currentText(),
             QStringLiteral("ADC 0"));
    auto* lowpass = expert.child<DoubleSpinBox>("spinboxAdc0Lowpass0Upper");
    QCOMPARE(lowpass->text(), QStringLiteral("5000kHz"));
    // 1 kHz is the value that the box shows as "off". It is still written as a number, 1000 Hz,
    // and the lower entry 0 goes along unchanged.
    typeInto(lowpass, QStringLiteral("1"));
    QCOMPARE(lowpass->text(), QStringLiteral("off"));
    QCOMPARE(numbers(expert.stores.device->newValue(1053)), (QVariantList{0.0, 1000.0}));

    QVERIFY(clickComboEntry(expert.child<ComboBox>("comboAdcFilterChannel"),
                            QStringLiteral("ADC 1")));
    auto* lower = expert.child<DoubleSpinBox>("spinboxAdc1BandpassLower");
    // The boxes of ADC 1 are on a page of their own, so they have to be visible before typeInto
    // can give them the focus.
    QVERIFY(lower->isVisible());
    QCOMPARE(lower->value(), 75.0);
    QCOMPARE(expert.child<DoubleSpinBox>("spinboxAdc1BandpassUpper")->value(), 300.0);
    typeInto(lower, QStringLiteral("60"));
    // An edit of one limit writes the whole pair. The 60 typed becomes 60000, and the upper limit
    // has to stay at the stored 300000.
    QCOMPARE(numbers(expert.stores.device->newValue(1063)), (QVariantList{60000.0, 300000.0}));

    // A list of one entry is neither shown nor written.
    auto* adc2 = expert.child<DoubleSpinBox>("spinboxAdc2BandpassLower");
    QCOMPARE(adc2->text(), QStringLiteral("off"));
    QVERIFY(!expert.stores.device->changedParameters().contains(1069));
}

void TestExpertPage::pageAtThePeer()
{
    DevicePeer peer(QJsonObject{{"identify", supportedIdentity()}});
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    PageWindow host;
    auto* page = host.build<CorvaneExpertWidget_v2>(*device, 8);
    QVERIFY(host.show());
    auto* base = named<QWidget>(page, "baseWidget");
    // The page is built before the device is opened, so it has to start locked and unlock itself
    // when the connection stands.
    QVERIFY(!base->isEnabled());
    QVERIFY(openAndSettle(*device));
    QVERIFY(base->isEnabled());

    // What the device reported: its versions, its trigger sources and its timings.
    QTRY_VERIFY_WITH_TIMEOUT(
        named<QTextBrowser>(page, "textDeviceInfo")->toPlainText().startsWith("hw "), 15000);
    // The expected numbers are read from the device and not written down here, so the test checks
    // that the page agrees with the device whatever versions the peer reports.
    const QString info = named<QTextBrowser>(page, "textDeviceInfo")->toPlainText();
    QCOMPARE(info, QStringLiteral("hw %1; fw %2; sw %3")
                       .arg(device->parameterValue(1007).toInt())
                       .arg(device->parameterValue(1008).toInt())
                       .arg(device->parameterValue(1006).toInt()));
    auto* source = named<ComboBox>(page, "comboTrigger0Source");
    // The list of sources is filled after the connection is made, so the test waits for the first
    // entry before it compares the selected code with parameter 1043.
    QTRY_VERIFY_WITH_TIMEOUT(source->count() > 0, 15000);
    QCOMPARE(source->currentData().toInt(), device->parameterValue(1043).toInt());
    auto* acquisition = qobject_cast<QComboBox*>(
        named<QWidget>(page, "widgetQ0Timings")->layout()->itemAt(1)->widget());
    QCOMPARE(acquisition->currentData().toULongLong(),
             device->parameterValue(1027).toULongLong());

    // Expert mode on, a holdtime changed: the device confirms it and the mark goes.
    QTest::mouseClick(named<CheckBox>(page, "checkBoxExpertMode"), Qt::LeftButton);
    // Expert mode is a user setting that the device object confirms within the click, so the stack
    // is open without waiting.
    QVERIFY(named<QStackedWidget>(page, "stackedParameters")->isEnabled());
    named<QListWidget>(page, "listWidget")->setCurrentRow(4);
    auto* holdtime = named<DoubleSpinBox>(page, "spinTrigger1Holdtime");
    QVERIFY(holdtime->isEnabled());
    const uint before = device->parameterValue(1050).toUInt();
    // The new holdtime has to differ from the present one, because the same value would be refused
    // at once and nothing would be sent: 30000 becomes 40000, and anything else becomes 30000.
    const uint wanted = before == 30000 ? 40000 : 30000;
    typeInto(holdtime, QString::number(wanted));
    // First the device's value has to change, then the mark has to go. The second condition is
    // waited for separately, so the test does not depend on which of the two the page sees first.
    QTRY_COMPARE_WITH_TIMEOUT(device->parameterValue(1050).toUInt(), wanted, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(!holdtime->property("changingParam").toBool(), 15000);
    QCOMPARE(holdtime->value(), double(wanted));
    // Closing is not finished when the call returns, so the locked page is waited for.
    device->close();
    QTRY_VERIFY_WITH_TIMEOUT(!base->isEnabled(), 15000);
}

// Runs the tests in the order of their declaration, each with its own stores, devices and page, so
// none relies on what another has left behind.
QTEST_MAIN(TestExpertPage)

#include "tst_expertpage.moc"
