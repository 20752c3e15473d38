// The control page: what it shows of the store (charge range, periods, state bar, expert pages)
// and what clicks, typed values and slider moves on it write back; the page built by the device
// while closed, while connected to the peer, and after the device has gone.

#include "../connecteddevice.h"
#include "pagefixture.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "pages/corvanecontrolwidget.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/radiobutton.h"

#include <QAbstractSpinBox>
#include <QButtonGroup>
#include <QProgressBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionSlider>
#include <QTextBrowser>
#include <QtTest>

#include <limits>

namespace {

// Returns the entries in their order, so a comparison covers the texts, their number and their
// sequence at once.
QStringList itemTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

// The page marks a widget with this dynamic property while its value waits for the device's
// answer. A widget that was never marked has no such property, and the invalid QVariant then reads
// as false.
bool changing(const QWidget* widget)
{
    return widget->property("changingParam").toBool();
}

// Types the text as given, so the caller has to format numbers with the decimal separator of the
// locale. Return finishes the edit and leaves the focus in the box.
void typeInto(QAbstractSpinBox* box, const QString& text)
{
    box->setFocus();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// The page on the real device object, never connected: the test answers the store as the
// device would, with the value types the device reports.
struct Page
{
    // Passing false leaves the page unbuilt, so that a test can fill the store or attach a spy
    // first. The store is taken from the device, which therefore has to be initialized before it.
    explicit Page(bool build = true)
        : device(offlineDevice())
        , store(device->store())
    {
        if (build)
            this->build();
    }
    // Widget type 2 is the control page. opened() is emitted after the window is exposed, so the
    // connected page is what the tests click on. A null result means the device built no such
    // page.
    CorvaneControlWidget* build()
    {
        page = host.build<CorvaneControlWidget>(*device, 2);
        if (page && host.show())
            emit device->opened();
        return page;
    }
    // Sends the flag as the device's own signal, the way the page gets it in use.
    void expert(bool on = true) { emit device->expertMode(on); }
    // Shows the expert page of that caption.
    void showExpertPage(const QString& caption)
    {
        auto* combo = named<QComboBox>(page, "comboParameters");
        // An unknown caption gives index -1, which deselects the entry and shows no page of that
        // name; tests therefore check the visibility of a widget on the page.
        combo->setCurrentIndex(combo->findText(caption));
    }
    // The values written since the spy started, in order, as (id, requested value).
    QList<QPair<int, QVariant>> writes() const
    {
        // Needs watch() first, as spy is null until then. The values are read from the store now
        // and not when the signal came: an id written twice shows its latest value both times, and
        // the list has to be taken before confirmAll() settles the requests.
        QList<QPair<int, QVariant>> result;
        for (const QList<QVariant>& call : *spy) {
            // Status 1 marks a request; answers and refusals are left out.
            if (call.at(1).toInt() == 1)
                result.append({call.at(0).toInt(), store->newValue(call.at(0).toInt())});
        }
        return result;
    }
    QList<int> writtenIds() const
    {
        QList<int> ids;
        for (const auto& write : writes())
            ids.append(write.first);
        return ids;
    }
    // Starts counting anew: a former spy is replaced together with what it recorded, so each step
    // of a test sees just its own writes.
    void watch()
    {
        spy = std::make_unique<QSignalSpy>(
            store.data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged));
    }
    // The device confirms every pending value.
    void confirmAll()
    {
        // Answers with the requested value and status 0, as a device does that accepts everything.
        // Refusals are played by the tests themselves with status -1 and the old value.
        for (int id : store->changedParameters())
            store->update(id, store->newValue(id), 0);
    }

    // Members are destroyed in reverse order: first the spy, then the window with the page, then
    // the shared store and last the device. deviceGone() has to release store as well as device,
    // because this pointer would keep the store alive.
    std::unique_ptr<Corvane> device;
    QSharedPointer<ParameterHandler> store;
    PageWindow host;
    CorvaneControlWidget* page = nullptr;
    std::unique_ptr<QSignalSpy> spy;
};

// The gain parameters as the device reports them: local stage 0..1, remote stage 0..7,
// external power on, high bandwidth at remote stage 5.
void fillGains(ParameterHandler& store, float remoteStage = 5.0f, float power = 1.0f)
{
    // The ids follow one pattern: lower limit, upper limit and, two further on, the value. 1045,
    // 1046 and 1048 are the local stage, 1055, 1056 and 1058 the external power; 1053 is the
    // remote stage, which gets no limits here.
    store.update(1045, 0.0f, 0);
    store.update(1046, 1.0f, 0);
    store.update(1055, 0.0f, 0);
    store.update(1056, 1.0f, 0);
    store.update(1058, power, 0);
    store.update(1053, remoteStage, 0);
    store.update(1048, 1.0f, 0);
}

// Finds the middle of the handle in the slider's own coordinates. The position depends on the
// style, so the style is asked. The option is filled by hand because QSlider's own
// initStyleOption() is protected.
QPoint handleCentre(QSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.upsideDown = false;
    return slider->style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
        .center();
}

// Drags the slider's handle to its right end and lets go.
void dragToEnd(QSlider* slider)
{
    // The handle has to be hit exactly: a press beside it would page the slider instead of
    // starting a drag.
    const QPoint from = handleCentre(slider);
    // Two pixels before the edge, so the release is still inside the widget. The slider limits the
    // position to its maximum.
    const QPoint to(slider->width() - 2, from.y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 8; ++step) {
        // The path is divided into eighths, and step 8 lands on the end point itself. The moves
        // name the left button as held, as in a real drag.
        QMouseEvent move(QEvent::MouseMove, from + (to - from) * step / 8, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
}

// Clicks a check box where it takes clicks: its indicator and its text, which may be narrower
// than the box's row.
void clickBox(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    // initFrom() does not copy the text, and without it the click area would cover the indicator
    // alone.
    option.text = box->text();
    const QRect area = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, area.center());
}

} // namespace

// Each test owns its device, window and page. Values go in through store->update() as the device
// would report them; what the page writes is read from the requests since the last watch().
class TestControlPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { CoreContext::registerMetaTypes(); }
    void builtByTheDevice();
    void chargeRange();
    void periods_data();
    void periods();
    void periodsShown();
    void stateBar_data();
    void stateBar();
    void modeVisibility_data();
    void modeVisibility();
    void gainAndBandwidth();
    void timings();
    void trigger();
    void testVoltageGain();
    void gatingLevelAndHoldTime();
    void gatingGainSliders();
    void muxerAndAdc();
    void deviceTexts();
    void deviceGone();
    void againstThePeer();
    void madeBeforeTheDeviceCountsAsOpen();
};

// Checks which pages the device offers and how the page switches between its placeholder and its
// controls. It builds the page itself so that the spy on expertMode is in place beforehand.
void TestControlPage::builtByTheDevice()
{
    Page p(false);
    QVERIFY(p.device->hasWidget(1));
    QVERIFY(p.device->hasWidget(2));
    QVERIFY(!p.device->hasWidget(4));
    QVERIFY(!p.device->hasWidget(8));
    QSignalSpy expert(p.device.get(), &Corvane::expertMode);
    p.page = p.host.build<CorvaneControlWidget>(*p.device, 2);
    QVERIFY(p.page);
    QCOMPARE(p.page->objectName(), QStringLiteral("CorvaneControlWidget"));
    // Closed: the placeholder, and the expert flag given at once.
    auto* stack = named<QStackedWidget>(p.page, "stackedWidget");
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageNotConnected"));
    QCOMPARE(named<Label>(p.page, "label_3")->text(), QStringLiteral("Not Connected"));
    // Building the page makes the device send its expert flag once; without that, a page made
    // later would not know the current mode.
    QCOMPARE(expert.size(), 1);
    QVERIFY(!p.page->isExpertMode());
    QVERIFY(p.host.show());
    QVERIFY(named<QScrollArea>(p.page, "expertModeScrollArea")->isHidden());
    // The state texts are the device's own.
    p.store->update(1013, 7, 0);
    QCOMPARE(named<QProgressBar>(p.page, "progressState")->text(),
             QStringLiteral("Transfering ..."));
    emit p.device->opened();
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageConnected"));
    // The placeholder returns whatever code closed() carries; 3 stands for some reason other than
    // 0.
    emit p.device->closed(3);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageNotConnected"));
    // The expert pages start on "Gain", and the selector moves the pages.
    auto* pages = named<QStackedWidget>(p.page, "stackedParameters");
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pageGain"));
    auto* selector = named<QComboBox>(p.page, "comboParameters");
    QCOMPARE(itemTexts(selector),
             QStringList({"Gain", "System Gating", "Trigger", "Timings", "Muxer", "ADC Invertion",
                          "Temperatures", "Device Info"}));
    // Index 5 is the sixth entry, "ADC Invertion". The entries and the stacked pages must keep the
    // same order, as the selector moves by position.
    selector->setCurrentIndex(5);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("pageAdcInvertion"));
    // Type 8 builds nothing.
    const int count = p.host.layout->count();
    p.device->createWidget(8, p.host.layout);
    QCOMPARE(p.host.layout->count(), count);
}

// Covers the list of charge ranges: a stored value among the entries, a choice by click, an answer
// from the device and the lock during a measurement.
void TestControlPage::chargeRange()
{
    Page p(false);
    // 1e-11 coulomb is 10 pC. It is stored before the page exists, and its entry stands last in
    // the list, behind the four from 100 pC to 100 nC.
    p.store->update(1100, 1e-11, 0);
    QVERIFY(p.build());
    auto* combo = named<QComboBox>(p.page, "comboQRange");
    QCOMPARE(itemTexts(combo), QStringList({"100 pC", "1 nC", "10 nC", "100 nC", "10 pC"}));
    QCOMPARE(combo->currentText(), QStringLiteral("10 pC"));
    QVERIFY(combo->isVisible());
    p.watch();
    QVERIFY(clickComboEntry(combo, QStringLiteral("10 nC")));
    // The charge is the device object's own setting: it takes it at once (and may follow it
    // with gains of its own).
    QVERIFY(!p.writes().isEmpty());
    // Just the first write is fixed; gains may follow it. Note the use of value() below: the new
    // charge is in force without an answer.
    QCOMPARE(p.writes().first().first, 1100);
    QCOMPARE(p.store->value(1100).toDouble(), 1e-8);
    QCOMPARE(combo->currentText(), QStringLiteral("10 nC"));
    // The device's answer, a hair off the item's value, still finds it.
    p.store->update(1100, 1.0000000000000001e-9, 0);
    QCOMPARE(combo->currentText(), QStringLiteral("1 nC"));
    // Still five entries: the answer was matched to "1 nC" and not added as a new item.
    QCOMPARE(combo->count(), 5);
    // Locked while a measurement runs.
    emit p.device->started();
    QVERIFY(!combo->isEnabled());
    // A negative code also ends the lock; otherwise a failed measurement would leave the range
    // disabled.
    emit p.device->stopped(-3);
    QVERIFY(combo->isEnabled());
}

// The number of periods is spread over two parameters: 1011 is the mode (0 for one period, 1 for a
// count, 2 for unlimited) and 1012 the count. A row gives the stored mode with its text, the typed
// text and the two values expected from it.
void TestControlPage::periods_data()
{
    QTest::addColumn<uint>("storedMode");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<uint>("mode");
    QTest::addColumn<uint>("duration");
    // Each from a stored mode other than the one written, so that both values change.
    QTest::newRow("unlimited") << 1u << "7"
                               << "0" << 2u << 1u;
    QTest::newRow("one") << 2u << "unlimited"
                         << "1" << 0u << 1u;
    QTest::newRow("25") << 0u << "1"
                        << "25" << 1u << 25u;
}

// Shows a stored setting, types a new one and follows the mark on the box from the request to the
// answer.
void TestControlPage::periods()
{
    QFETCH(uint, storedMode);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(uint, mode);
    QFETCH(uint, duration);
    Page p(false);
    p.store->update(1011, storedMode, 0);
    // The count 7 is stored in every row, but it is shown in mode 1 alone; the other modes hide it
    // behind "1" or "unlimited".
    p.store->update(1012, 7u, 0);
    QVERIFY(p.build());
    p.expert();
    auto* box = named<DoubleSpinBox>(p.page, "spinboxPeriods");
    QVERIFY(box->isVisible());
    QCOMPARE(box->text(), shown);
    p.watch();
    typeInto(box, typed);
    const auto writes = p.writes();
    // Both parameters go out, the mode before the count.
    QCOMPARE(writes.size(), 2);
    QCOMPARE(writes.at(0).first, 1011);
    QCOMPARE(writes.at(0).second.toUInt(), mode);
    QCOMPARE(writes.at(1).first, 1012);
    QCOMPARE(writes.at(1).second.toUInt(), duration);
    QVERIFY(changing(box));
    p.confirmAll();
    QVERIFY(!changing(box));
    // The typed "0" comes back as a word, since the box shows its lowest value as text.
    QCOMPARE(box->text(), typed == "0" ? QStringLiteral("unlimited") : typed);
}

// Changes the mode under a fixed count of 40. The count must survive the modes that do not show
// it, because it is displayed again when mode 1 returns.
void TestControlPage::periodsShown()
{
    Page p;
    p.expert();
    auto* box = named<DoubleSpinBox>(p.page, "spinboxPeriods");
    p.store->update(1012, 40u, 0);
    p.store->update(1011, 2u, 0);
    QCOMPARE(box->text(), QStringLiteral("unlimited"));
    p.store->update(1011, 0u, 0);
    QCOMPARE(box->text(), QStringLiteral("1"));
    p.store->update(1011, 1u, 0);
    QCOMPARE(box->text(), QStringLiteral("40"));
    // A refused change marks nothing and leaves the stored value.
    typeInto(box, QStringLiteral("12"));
    QVERIFY(changing(box));
    // A refusal is played with status -1 and the old value. The edit touched two parameters, so
    // both are answered before the mark is checked.
    p.store->update(1011, 1u, -1);
    p.store->update(1012, 40u, -1);
    QVERIFY(!changing(box));
    QCOMPARE(box->text(), QStringLiteral("40"));
}

// The position follows the course of a measurement and not the state number: transfer is state 7
// but stands at 4, before the two end states 5 and 6, which share position 5. An unknown number
// gives "undefined" at 0.
void TestControlPage::stateBar_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::newRow("idle") << 1 << "Idle" << 0;
    QTest::newRow("waiting") << 2 << "Waiting for trigger" << 1;
    QTest::newRow("running") << 3 << "Running ..." << 2;
    QTest::newRow("transfer") << 7 << "Transfering ..." << 4;
    QTest::newRow("terminated") << 5 << "Terminated" << 5;
    QTest::newRow("timed out") << 6 << "Timed out" << 5;
    QTest::newRow("unknown") << 12 << "undefined" << 0;
}

// The state is first set to 3, which puts the bar at 2. Rows that expect 0 therefore prove that
// the bar goes back and was not merely left at its start.
void TestControlPage::stateBar()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QFETCH(int, position);
    Page p;
    auto* bar = named<QProgressBar>(p.page, "progressState");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 5);
    p.store->update(1013, 3, 0);
    p.store->update(1013, state, 0);
    QCOMPARE(bar->text(), text);
    QCOMPARE(bar->value(), position);
    QVERIFY(bar->isVisible());
}

// In plain mode parameter 1102 chooses between the charge range (0) and the bandwidth (1). In
// expert mode the gain, bandwidth and period rows show for both values, and the charge range does
// not.
void TestControlPage::modeVisibility_data()
{
    QTest::addColumn<bool>("expert");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("plain, mode 0") << false << 0 << QStringList{"widgetQRange"};
    QTest::newRow("plain, mode 1") << false << 1 << QStringList{"widgetBandwidth"};
    QTest::newRow("expert, mode 0")
        << true << 0 << QStringList{"widgetGain", "widgetBandwidth", "widgetPeriods"};
    QTest::newRow("expert, mode 1")
        << true << 1 << QStringList{"widgetGain", "widgetBandwidth", "widgetPeriods"};
}

void TestControlPage::modeVisibility()
{
    QFETCH(bool, expert);
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    Page p;
    p.store->update(1102, mode, 0);
    p.expert(expert);
    // Collected in the order of the loop, so the lists in the data rows have to name the widgets
    // in that same order.
    QStringList visible;
    for (const char* name : {"widgetQRange", "widgetGain", "widgetBandwidth", "widgetPeriods"}) {
        if (named<QWidget>(p.page, name)->isVisible())
            visible.append(QLatin1String(name));
    }
    QCOMPARE(visible, shown);
    QCOMPARE(named<QWidget>(p.page, "expertModeScrollArea")->isVisible(), expert);
    // Switching expert mode off again hides the expert rows.
    p.expert(false);
    QVERIFY(!named<QWidget>(p.page, "widgetGain")->isVisible());
    // Back in plain mode the choice by parameter 1102 applies again, so the charge range returns
    // for mode 0.
    QCOMPARE(named<QWidget>(p.page, "widgetQRange")->isVisible(), mode != 1);
}

// Gain and bandwidth are two views of the same stage parameters, so the test checks both
// directions: stored stages move the slider and the buttons, and using these writes stages.
void TestControlPage::gainAndBandwidth()
{
    Page p(false);
    fillGains(*p.store);
    QVERIFY(p.build());
    p.expert();
    auto* slider = named<QSlider>(p.page, "sliderGain");
    auto* low = named<RadioButton>(p.page, "radioLowBandwidth");
    auto* high = named<RadioButton>(p.page, "radioHighBandwidth");
    // Remote stage 5 belongs to the high band and, with local stage 1, is slider position 5 of 0
    // to 7, shown as 26dB.
    QVERIFY(high->isChecked());
    QVERIFY(high->isEnabled());
    QCOMPARE(slider->minimum(), 0);
    QCOMPARE(slider->maximum(), 7);
    QCOMPARE(slider->value(), 5);
    QCOMPARE(named<Label>(p.page, "lblGainValue")->text(), QStringLiteral("26dB"));
    QVERIFY(named<CheckBox>(p.page, "chkboxPowerExtGain")->isChecked());

    // "Low" on remote stage 5 writes its low-band twin.
    p.watch();
    QTest::mouseClick(low, Qt::LeftButton, Qt::NoModifier, low->rect().center());
    QCOMPARE(p.writtenIds(), QList<int>({1053}));
    // The twin of stage 5 in the low band is stage 1.
    QCOMPARE(p.store->newValue(1053).toFloat(), 1.0f);
    p.confirmAll();
    QVERIFY(low->isChecked());

    // A key on the slider writes the gain stages of the next position.
    p.watch();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    // One step of the slider writes the remote stage 1053 and the local stage 1048 together, as a
    // position stands for a pair of them.
    QVERIFY(p.writtenIds().contains(1053));
    QVERIFY(p.writtenIds().contains(1048));

    // The translator's state moves the slider without writing anything back.
    QSignalSpy moved(slider, &QSlider::valueChanged);
    p.watch();
    // The arguments are minimum, maximum, position and gain; 12.4 is shown as "12dB". The slider
    // must not emit valueChanged here, since that would be taken for a user's move and written to
    // the store.
    p.page->onSliderData(0, 3, 2, 12.4);
    QCOMPARE(moved.size(), 0);
    QCOMPARE(p.writtenIds(), QList<int>());
    QCOMPARE(slider->maximum(), 3);
    QCOMPARE(named<Label>(p.page, "lblGainValue")->text(), QStringLiteral("12dB"));

    // External power off: no bandwidth to choose, and no click reported.
    QSignalSpy clicked(named<QButtonGroup>(p.page, "groupBandwidth"), &QButtonGroup::idClicked);
    p.page->onGainBandwidth(PdBandwidthDisabled);
    QVERIFY(!low->isEnabled());
    QVERIFY(!high->isEnabled());
    // Disabled does not mean unchecked: one of the two buttons stays marked, and changing it in
    // code must not look like a click.
    QVERIFY(low->isChecked() || high->isChecked());
    QCOMPARE(clicked.size(), 0);

    // Unchecking external power writes the stored minimum power.
    p.showExpertPage(QStringLiteral("Gain"));
    auto* power = named<CheckBox>(p.page, "chkboxPowerExtGain");
    p.watch();
    clickBox(power);
    // The box writes the limit from the store, here the 0.0 of parameter 1055, and no other
    // parameter.
    QCOMPARE(p.writtenIds(), QList<int>({1058}));
    QCOMPARE(p.store->newValue(1058).toFloat(), 0.0f);
}

// Times are kept in nanoseconds and shown with a unit. The test covers the fixed lists, a reported
// time outside them, and chosen entries on their way out.
void TestControlPage::timings()
{
    Page p;
    p.expert();
    p.showExpertPage(QStringLiteral("Timings"));
    auto* pdTime = named<QComboBox>(p.page, "comboAquPdTime");
    auto* qTime = named<QComboBox>(p.page, "comboAquQTime");
    auto* pretrigger = named<QComboBox>(p.page, "comboAquPdPretriggerTime");
    auto* timeout = named<QComboBox>(p.page, "comboAquTimeOut");
    const QStringList times{"5 ms", "10 ms", "20 ms", "50 ms", "100 ms", "200 ms", "500 ms"};
    QCOMPARE(itemTexts(pdTime), times);
    QCOMPARE(itemTexts(qTime), times);
    QCOMPARE(itemTexts(pretrigger),
             QStringList({"2 ms", "1 ms", "500 µs", "0 ns", "-500 µs", "-1 ms", "-2 ms"}));
    QCOMPARE(itemTexts(named<QComboBox>(p.page, "comboAquQPretriggerTime")), itemTexts(pretrigger));
    QCOMPARE(itemTexts(timeout), QStringList({"no timeout", "50 ms", "1 s", "10 s"}));
    QVERIFY(pdTime->isVisible());

    // A reported time that no item holds joins that channel's list once.
    p.store->update(1015, QVariant::fromValue<quint64>(3000000), 0);
    QCOMPARE(pdTime->currentText(), QStringLiteral("3 ms"));
    QCOMPARE(pdTime->count(), 8);
    QCOMPARE(qTime->count(), 7);
    p.store->update(1015, QVariant::fromValue<quint64>(3000000), 0);
    QCOMPARE(pdTime->count(), 8);

    // Chosen items go out in the parameter's type; the combo is marked until the answer.
    p.watch();
    QVERIFY(clickComboEntry(pretrigger, QStringLiteral("-500 µs")));
    QVERIFY(clickComboEntry(timeout, QStringLiteral("no timeout")));
    QCOMPARE(p.writtenIds(), QList<int>({1016, 1020}));
    // The pretrigger time can be negative, so it has to go out as a signed 64-bit number: -500 µs
    // is -500000 ns.
    QCOMPARE(p.store->newValue(1016).userType(), int(QMetaType::LongLong));
    QCOMPARE(p.store->newValue(1016).toLongLong(), -500000ll);
    // "no timeout" is sent as the largest unsigned 64-bit number and not as 0.
    QCOMPARE(p.store->newValue(1020).toULongLong(), std::numeric_limits<quint64>::max());
    QVERIFY(changing(pretrigger));
    QVERIFY(changing(timeout));
    p.confirmAll();
    QVERIFY(!changing(pretrigger));
    QCOMPARE(pretrigger->currentText(), QStringLiteral("-500 µs"));
    QCOMPARE(timeout->currentText(), QStringLiteral("no timeout"));

    // timeText() takes nanoseconds and chargeText() coulombs; 1e9 ns is 1 s, and 5e-10 C is 500
    // pC.
    QCOMPARE(CorvaneControlWidget::timeText(1e9), QStringLiteral("1 s"));
    QCOMPARE(CorvaneControlWidget::timeText(1e10), QStringLiteral("10 s"));
    QCOMPARE(CorvaneControlWidget::chargeText(5e-10), QStringLiteral("500 pC"));
    QCOMPARE(CorvaneControlWidget::chargeText(2e-6), QStringLiteral("2 µC"));
}

// Source and level share the list parameter 1024: entry 0 is the source, entry 1 the raw level,
// and entry 2 is passed through. Changing one must rewrite the list without losing the others.
void TestControlPage::trigger()
{
    Page p;
    p.expert();
    p.showExpertPage(QStringLiteral("Trigger"));
    auto* source = named<QComboBox>(p.page, "comboTriggerSource");
    auto* level = named<DoubleSpinBox>(p.page, "spinboxTriggerLevel");
    p.device->updateTriggerSources(12);
    QCOMPARE(source->count(), 13);
    QCOMPARE(source->itemText(0), QStringLiteral("PD raw"));

    // An empty list blocks both writes.
    p.watch();
    // Parameter 1024 has not been reported yet, so there is no list to change, and the page must
    // not make one up.
    QVERIFY(clickComboEntry(source, QStringLiteral("PD filtered")));
    typeInto(level, QLocale().toString(0.25, 'f', 2));
    QCOMPARE(p.writtenIds(), QList<int>());

    // Raw levels as the device reports them.
    const QList<QPair<int, double>> raws{{4096, 0.5}, {12288, -0.5}, {-4096, -0.5}, {0, 0.0}};
    for (const auto& raw : raws) {
        p.store->update(1024, QVariantList{3, raw.first, 0}, 0);
        QCOMPARE(level->value(), raw.second);
        QCOMPARE(source->currentText(), QStringLiteral("Test voltage raw"));
    }

    // Typed levels in raw steps, the top of the range limited to what reads back; entries 0 and
    // 2 stay.
    const QList<QPair<QString, int>> typed{{QLocale().toString(0.5, 'f', 1), 4096},
                                           {QLocale().toString(1.0, 'f', 1), 8191},
                                           {QLocale().toString(-1.0, 'f', 1), -8192}};
    for (const auto& entry : typed) {
        p.watch();
        typeInto(level, entry.first);
        QCOMPARE(p.writtenIds(), QList<int>({1024}));
        QCOMPARE(p.store->newValue(1024).toList(), QVariantList({3, entry.second, 0}));
        // Both widgets are marked, although just the level was typed, because they wait for the
        // same parameter.
        QVERIFY(changing(level));
        QVERIFY(changing(source));
        p.confirmAll();
        QVERIFY(!changing(level));
    }

    p.watch();
    QVERIFY(clickComboEntry(source, QStringLiteral("Software trigger")));
    // 68 in a list of 13 entries: the number sent is the one attached to the item and not its
    // position.
    QCOMPARE(p.store->newValue(1024).toList().value(0).toInt(), 68);

    // A list too short for the level is not extended.
    p.store->update(1024, QVariantList{3}, 0);
    p.watch();
    // The list has a source but no entry for a level, so the typed value has no place to go and
    // nothing is written.
    typeInto(level, QLocale().toString(0.75, 'f', 2));
    QCOMPARE(p.writtenIds(), QList<int>());

    p.page->onSetTriggerSources({});
    QCOMPARE(source->count(), 0);
}

// The two buttons stand for a gain between the limits 1040 and 1041. The middle decides: with
// limits 0 and 1, 0.5 still counts as low and 0.51 as high. A click writes the limit itself.
void TestControlPage::testVoltageGain()
{
    Page p(false);
    p.store->update(1040, 0.0f, 0);
    p.store->update(1041, 1.0f, 0);
    p.store->update(1043, 0.5f, 0);
    QVERIFY(p.build());
    p.expert();
    auto* low = named<RadioButton>(p.page, "radioLowVolatageGain");
    auto* high = named<RadioButton>(p.page, "radioHighVoltageGain");
    QVERIFY(low->isChecked());
    p.store->update(1043, 0.51f, 0);
    QVERIFY(high->isChecked());
    p.store->update(1043, 0.0f, 0);
    QVERIFY(low->isChecked());
    p.watch();
    QTest::mouseClick(high, Qt::LeftButton, Qt::NoModifier, high->rect().center());
    QCOMPARE(p.writtenIds(), QList<int>({1043}));
    QCOMPARE(p.store->newValue(1043), QVariant(1.0f));
}

// Level and hold time are entries 0 and 1 of parameter 1061. The test edits them in turn and
// checks that the other entry keeps its value.
void TestControlPage::gatingLevelAndHoldTime()
{
    Page p(false);
    p.store->update(1061, QVariantList(), 0);
    QVERIFY(p.build());
    p.expert();
    p.showExpertPage(QStringLiteral("System Gating"));
    auto* level = named<DoubleSpinBox>(p.page, "spinboxSystemGatingLevel");
    auto* hold = named<DoubleSpinBox>(p.page, "spinboxSystemGatingHoldtime");
    QVERIFY(level->isVisible());

    // An empty list starts from the device's defaults.
    p.watch();
    // The stored list is empty, yet the write has two entries: the typed level and 20000 as the
    // hold time.
    typeInto(level, QStringLiteral("10"));
    QCOMPARE(p.store->newValue(1061).toList(), QVariantList({10, 20000}));
    p.confirmAll();

    // Negative levels travel as 14-bit two's complement and read back as they were typed.
    const QList<QPair<int, int>> levels{{-8192, 8192}, {-1, 16383}, {4096, 4096}, {8191, 8191}};
    for (const auto& entry : levels) {
        typeInto(level, QString::number(entry.first));
        QCOMPARE(p.store->newValue(1061).toList().value(0).toInt(), entry.second);
        p.confirmAll();
        QCOMPARE(int(level->value()), entry.first);
        QCOMPARE(p.store->value(1061).toList().value(1).toInt(), 20000);
    }

    // Hold time: one step up by key writes entry 1.
    hold->setFocus();
    // One step is 5000, from 20000 to 25000, and the level 8191 typed last stays in entry 0.
    QTest::keyClick(hold, Qt::Key_Up);
    QCOMPARE(p.store->newValue(1061).toList(), QVariantList({8191, 25000}));
    p.confirmAll();
    QCOMPARE(hold->text(), QStringLiteral("25000"));

    // The activation box writes 1 and 0.
    auto* active = named<CheckBox>(p.page, "checkSystemGatingActive");
    p.watch();
    clickBox(active);
    QCOMPARE(p.writtenIds(), QList<int>({1060}));
    QCOMPARE(p.store->newValue(1060).toInt(), 1);
    // The answer 0 to a request for 1 decides: the box follows what the device reports and not
    // what was clicked.
    p.store->update(1060, 0, 0);
    QVERIFY(!active->isChecked());
}

// Each slider has a lower limit, an upper limit and a value in the store: 1030, 1031 and 1033 for
// system gating, 1035, 1036 and 1038 for user gating.
void TestControlPage::gatingGainSliders()
{
    Page p(false);
    p.store->update(1030, 0.0f, 0);
    p.store->update(1031, 40.0f, 0);
    p.store->update(1033, 12.0f, 0);
    p.store->update(1035, 0.0f, 0);
    p.store->update(1036, 30.0f, 0);
    p.store->update(1038, 3.0f, 0);
    // Watching starts before the page is built, to catch a slider that writes back when it gets
    // its limits or its value.
    p.watch();
    QVERIFY(p.build());
    // Showing the stored gains writes none of them.
    QCOMPARE(p.writtenIds(), QList<int>());
    p.expert();
    auto* system = named<QSlider>(p.page, "sliderSystemGatingGain");
    auto* user = named<QSlider>(p.page, "sliderUserGatingGain");
    QCOMPARE(system->maximum(), 40);
    QCOMPARE(system->value(), 12);
    QCOMPARE(named<Label>(p.page, "lblSystemGatingGainValue")->text(), QStringLiteral("12"));
    QCOMPARE(named<Label>(p.page, "lblUserGatingGainValue")->text(), QStringLiteral("3"));

    // One round with an accepted change and one with a refused change. In both the slider is
    // locked from the release until the answer, and the answer alone decides where it stands
    // afterwards.
    for (int status : {0, -1}) {
        p.watch();
        dragToEnd(system);
        // Asks whether the id occurs, since a drag may write more than once on its way.
        QVERIFY(p.writtenIds().contains(1033));
        QCOMPARE(p.store->newValue(1033).toFloat(), 40.0f);
        QVERIFY(!system->isEnabled());
        // The refusal carries the old gain 12 with status -1, so the slider has to jump back from
        // 40.
        p.store->update(1033, status == 0 ? 40.0f : 12.0f, status);
        QVERIFY(system->isEnabled());
        QCOMPARE(system->value(), status == 0 ? 40 : 12);
        QCOMPARE(named<Label>(p.page, "lblSystemGatingGainValue")->text(),
                 QString::number(system->value()));
        // Back where the test started for the second round.
        p.store->update(1033, 12.0f, 0);
    }
    p.watch();
    dragToEnd(user);
    QCOMPARE(p.store->newValue(1038).toFloat(), 30.0f);
    QVERIFY(!user->isEnabled());

    // Gain compensation, on from the device's start values, switched off.
    auto* compensation = named<CheckBox>(p.page, "chkboxGainCompensation");
    QVERIFY(compensation->isChecked());
    p.watch();
    clickBox(compensation);
    // value(0) of an empty list is 0 and fails the comparison instead of stopping the test. The
    // new setting is in value() without an answer.
    QCOMPARE(p.writtenIds().value(0), 1104);
    QCOMPARE(p.store->value(1104), QVariant(false));
    QVERIFY(!compensation->isChecked());
}

// Channel numbers are positions in a list of eight sources, and the check boxes stand for one
// parameter each. The muxer boxes write 0 and 1, the ADC boxes a bool.
void TestControlPage::muxerAndAdc()
{
    Page p(false);
    p.store->update(1084, 4, 0);
    // 9 is outside the eight entries: the box must show no selection instead of a wrong source.
    p.store->update(1085, 9, 0);
    p.store->update(1086, 1, 0);
    p.store->update(1107, true, 0);
    QVERIFY(p.build());
    p.expert();
    p.showExpertPage(QStringLiteral("Muxer"));
    auto* channel0 = named<QComboBox>(p.page, "comboMutexChannel0");
    auto* channel1 = named<QComboBox>(p.page, "comboMutexChannel1");
    QCOMPARE(itemTexts(channel0),
             QStringList({"PD raw", "User gating raw", "System gating raw", "Test voltage raw",
                          "PD filtered", "User gating filtered", "System gating filtered",
                          "Test voltage filtered"}));
    QCOMPARE(channel0->currentText(), QStringLiteral("PD filtered"));
    QCOMPARE(channel1->currentIndex(), -1);
    // However narrow the host (a side bar), the lists show their longest entries whole.
    p.host.window.resize(p.host.window.minimumSizeHint().width(), p.host.window.height());
    // The resize may take effect later, so the test waits until the window has its minimum width
    // before it measures the lists.
    QTRY_VERIFY(p.host.window.width() == p.host.window.minimumSizeHint().width());
    for (QComboBox* channel : {channel0, channel1})
        QTRY_VERIFY2(channel->width() >= channel->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 px of %2")
                                    .arg(channel->width())
                                    .arg(channel->sizeHint().width())));
    auto* dual = named<CheckBox>(p.page, "chkboxMutexDualMode");
    QVERIFY(dual->isChecked());
    p.store->update(1086, 0, 0);
    QVERIFY(!dual->isChecked());

    p.watch();
    QVERIFY(clickComboEntry(channel1, QStringLiteral("Test voltage raw")));
    clickBox(dual);
    auto* gating = named<CheckBox>(p.page, "chkboxMutexGating");
    clickBox(gating);
    QCOMPARE(p.writtenIds(), QList<int>({1085, 1086, 1087}));
    // "Test voltage raw" is the fourth entry and so is sent as 3.
    QCOMPARE(p.store->newValue(1085).toInt(), 3);
    QCOMPARE(p.store->newValue(1086).toInt(), 1);
    QCOMPARE(p.store->newValue(1087).toInt(), 1);

    p.showExpertPage(QStringLiteral("ADC Invertion"));
    QVERIFY(named<CheckBox>(p.page, "chkboxAdc1Invert")->isChecked());
    auto* adc3 = named<CheckBox>(p.page, "chkboxAdc3Invert");
    QVERIFY(adc3->isVisible());
    p.watch();
    clickBox(adc3);
    QCOMPARE(p.writtenIds(), QList<int>({1109}));
    QCOMPARE(p.store->newValue(1109), QVariant(true));
}

// Two texts made of device values. The version line is put together from 1007, 1008 and 1006 in
// this order, and a change of one part rebuilds it.
void TestControlPage::deviceTexts()
{
    Page p(false);
    p.store->update(1007, 3, 0);
    p.store->update(1008, 12, 0);
    p.store->update(1006, 7, 0);
    p.store->update(1098, QStringLiteral("<b>T0 31.5 C</b>; T1 <i>29</i> C"), 0);
    QVERIFY(p.build());
    p.expert();
    p.showExpertPage(QStringLiteral("Device Info"));
    auto* info = named<QTextBrowser>(p.page, "textDeviceInfo");
    QVERIFY(info->isVisible());
    QCOMPARE(info->toPlainText(), QStringLiteral("hw 3; fw 12; sw 7"));
    p.store->update(1008, 14, 0);
    QCOMPARE(info->toPlainText(), QStringLiteral("hw 3; fw 14; sw 7"));
    // The device's info string shows as written, one entry a line, never as markup.
    auto* temperatures = named<QTextBrowser>(p.page, "textTemperatures");
    // The text is cut at the semicolon, which gives two lines, and the tags stay visible as
    // characters.
    QCOMPARE(temperatures->toPlainText(), QStringLiteral("<b>T0 31.5 C</b>\nT1 <i>29</i> C"));
}

// Here the device ends before the page, the reverse of the order in the other tests. The page has
// to notice it, fall back to its placeholder and ignore what comes later.
void TestControlPage::deviceGone()
{
    Page p;
    p.expert();
    auto* stack = named<QStackedWidget>(p.page, "stackedWidget");
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageConnected"));
    // A QPointer becomes null if the page is deleted, which the last check relies on to show that
    // it has outlived its device.
    QPointer<CorvaneControlWidget> page = p.page;
    // The device (and its store) goes; the page stays with its window.
    p.store.reset();
    p.device.reset();
    // The end of the device may reach the page through the event loop, so the test waits up to
    // five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isEnabled(), 5000);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageNotConnected"));
    QVERIFY(named<Label>(page, "label_3")->isVisible());
    // Nothing the operator or a late signal does reaches the gone store.
    page->onDeviceConnected();
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageNotConnected"));
    // Slots called directly stand for signals that were still on their way. They pass when they
    // return without touching the store, so there is no value to compare.
    page->on_comboQRange_activated(1);
    page->on_spinboxPeriods_editingFinished();
    page->on_spinboxSystemGatingLevel_valueChanged(3);
    page->onParameterStatusChanged(1013, 0);
    page->onExpertMode(true);
    QTest::keyClick(named<QWidget>(page, "comboQRange"), Qt::Key_Down);
    QVERIFY(page);
}

// The same page with a real link. The values come from the peer, so most checks ask for a sensible
// text and not for a fixed one.
void TestControlPage::againstThePeer()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    QVERIFY(openAndSettle(*device));
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget>(*device, 2);
    QVERIFY(page);
    QVERIFY(host.show());
    emit device->expertMode(true);
    auto* stack = named<QStackedWidget>(page, "stackedWidget");
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("pageConnected"));
    // The sources came with the page, and the stored source is current.
    auto* source = named<QComboBox>(page, "comboTriggerSource");
    QVERIFY(source->count() > 0);
    QVERIFY(!source->currentText().isEmpty());
    QVERIFY(!named<QProgressBar>(page, "progressState")->text().isEmpty());
    QVERIFY(named<QProgressBar>(page, "progressState")->text() != QStringLiteral("undefined"));
    QVERIFY(named<QTextBrowser>(page, "textDeviceInfo")->toPlainText().startsWith("hw "));

    // A chosen acquisition time reaches the device and comes back confirmed.
    named<QComboBox>(page, "comboParameters")->setCurrentIndex(3);
    auto* pdTime = named<QComboBox>(page, "comboAquPdTime");
    // Picks an entry other than the current one, as choosing the present value again might cause
    // no write and no answer to wait for.
    const QString other = pdTime->currentText() == QStringLiteral("200 ms")
                              ? QStringLiteral("50 ms")
                              : QStringLiteral("200 ms");
    QVERIFY(clickComboEntry(pdTime, other));
    QVERIFY(changing(pdTime));
    // The mark goes when the peer's answer arrives; until then the box shows a wish and not the
    // device's state.
    QTRY_VERIFY_WITH_TIMEOUT(!changing(pdTime), 15000);
    QCOMPARE(pdTime->currentText(), other);
    // The store holds nanoseconds: 50 ms is 50000000 and 200 ms is 200000000.
    QCOMPARE(device->store()->value(1015).toULongLong(),
             other == QStringLiteral("50 ms") ? 50000000ull : 200000000ull);

    // The link goes: the placeholder.
    device->close();
    QTRY_COMPARE_WITH_TIMEOUT(stack->currentWidget()->objectName(),
                              QStringLiteral("pageNotConnected"), 15000);
}

// The screens make their pages whenever they open, also in the second between the version check
// and the device counting as open, after the trigger sources went out.
void TestControlPage::madeBeforeTheDeviceCountsAsOpen()
{
    DevicePeer peer;
    QVERIFY(peer.start());
    auto device = makeDevice(peer);
    // The spy has to exist before open(), or the signal could pass unseen.
    QSignalSpy sources(device.get(), &Corvane::setTriggerSources);
    device->open();
    QVERIFY(sources.wait(15000));
    // Makes sure that the test really is in the gap it is about; if the device were open already,
    // the rest would prove nothing.
    QVERIFY(!device->isOpen());
    PageWindow host;
    auto* page = host.build<CorvaneControlWidget>(*device, 2);
    QVERIFY(page);
    QVERIFY(host.show());
    // The signal with the sources was emitted before this page existed, so the page must get them
    // while it is built.
    QVERIFY(named<QComboBox>(page, "comboTriggerSource")->count() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(device->isOpen(), 15000);
    // Opening must not empty the list again.
    QVERIFY(named<QComboBox>(page, "comboTriggerSource")->count() > 0);
}

// Makes this test a program of its own with its own main(); the moc output below is needed as the
// class is declared in this source file.
QTEST_MAIN(TestControlPage)
#include "tst_controlpage.moc"
