// The Ostra device's pages with a recording protocol handler: the control view model (state
// flags, replies after the device's decision, the safety circuit, a device that is gone), the
// control page's two keyboard shortcuts, and the configuration page driven through its widgets.

#include "ostrapeer.h"
#include "recordinghandler.h"

#include "logcapture.h"
#include "ostradebugwidget.h"

#include "brantelostra.h"
#include "configwidget.h"
#include "controlviewmodel.h"
#include "protocoldefinitions.h"
#include "protocolhandler.h"

#include "common/hvsource/controlwidget.h"
#include "core/corecontext.h"
#include "guitestenvironment.h"
#include "ui/kit/combobox.h"
#include "ui/kit/toolbutton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// A device on a recording handler, opened as a source with DAC and VLF modes.
struct OpenDevice
{
    // Brings a device to the opened state without a source: the handler's opened signal is emitted
    // by hand, with the modes and ranges the tests rely on. Settings go in before initialize().
    OpenDevice(const QVariantHash& settings = {})
    {
        device = std::make_unique<BrantelOstra>();
        // Must be set before initialize(), since the cast below holds only if the device's handler
        // came from this factory.
        device->setHandlerFactory([] { return new RecordingHandler; });
        device->setSettings(settings);
        device->initialize();
        handler = static_cast<RecordingHandler*>(device->protocolHandler());
        device->open();
        QList<OperationModeInfo> modes;
        // These six modes are what the device offers. Tests that expect a refusal pick one outside
        // the list.
        for (int mode : {2, 5, 1, 9, 0, 8})
            modes << OperationModeInfo(OperationMode(mode));
        OstraOpenedEventData data;
        data.setOperationModes(modes);
        // The lower end matters: 3000 V is the test voltage a newly opened device reports.
        data.setVoltageRange({3000.0, 35000.0});
        data.setCurrentRange({0.0, 0.007});
        data.setTimeRange({QTime(0, 1), QTime(1, 30)});
        emit handler->opened(data);
    }
    // Plays a status message from the source. The word replaces the former one as a whole, so bits
    // left out are cleared. Callers wait for the effect with QTRY_VERIFY instead of reading it at
    // once.
    void status(int word) { emit handler->statusChange(StatusChangeEventData(StatusFlags(word))); }

    // Owns the device. The handler below is a plain pointer obtained from it and must not be used
    // after the device is reset.
    std::unique_ptr<BrantelOstra> device;
    RecordingHandler* handler = nullptr;
};

// Searches all levels below parent and gives null if no child has both this name and this type.
template <class T> T childNamed(QWidget* parent, const char* name)
{
    return parent->findChild<T>(QString::fromLatin1(name));
}

// What an operator can do on a page: every button clicked, every field typed into and
// confirmed, every list stepped, both shortcut keys pressed.
void operateEverything(QWidget* window)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        // Read for each button just before its click, because an earlier click can hide or disable
        // it.
        if (button->isVisible() && button->isEnabled())
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
    // This reaches spin boxes too, as their editor is a QLineEdit child.
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly())
            continue;
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("5"));
        // Return confirms the input, so handlers that wait for the end of editing run as well.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        if (box->isVisible() && box->isEnabled())
            QTest::keyClick(box, Qt::Key_Down);
    }
    // The same key sequences that the tests put into the shortcut settings.
    QTest::keyClick(window, Qt::Key_H, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_O, Qt::AltModifier);
    // Delivers what the clicks and keys left in the event queue before the caller looks at the
    // result.
    QCoreApplication::processEvents();
}

} // namespace

// Each test opens its own device and plays the source through the handler's signals; one test uses
// a peer process and the real protocol handler instead. Commands go from view model or page to
// device to handler, where the recording handler notes them for waitForCall. Replies come back
// through the device to the view model, whose signals are counted with spies. Parameter 1000 is
// the operation mode and 1003 the test voltage in force; createWidget takes 1 for the
// configuration, 2 for the control and 4 for the debug page.
class OstraPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void viewModelAttachesToAnOpenDeviceWithHvOn();
    void viewModelRepliesAfterTheDevicesDecision();
    void handlerRefusalShowsTheTargetInForce();
    void viewModelFollowsStatusAndSafetyCircuit();
    void viewModelWithoutItsDeviceIsNeutral();
    void shortcutsOfTheControlPage();
    void shortcutsMissingGiveEmptyTips();
    void viewModelAndShortcutAgainstThePeer();
    void pagesOutliveTheirDevice();
    void configurationPage();
    void configurationPageKeepsEditsAndOtherKeys();
};

void OstraPagesTest::initTestCase()
{
    // Runs once before the tests, as the types carried by the signals must be known to Qt before
    // spies and queued connections use them.
    CoreContext::registerMetaTypes();
    GuiTest::Environment::applyStyleSheet();
}

void OstraPagesTest::viewModelAttachesToAnOpenDeviceWithHvOn()
{
    OpenDevice open;
    // Sent before the model exists, so the model cannot learn of HV from a change signal and has
    // to read the device's state when it is attached.
    open.status(StatusReady | StatusHv | StatusStarted);
    QTRY_VERIFY_WITH_TIMEOUT(open.device->statusFlags().testFlag(StatusHv), 5000);
    ControlViewModel model;
    // Both spies are connected before setDevice, which reports the mode and the voltage during the
    // call.
    QSignalSpy modes(&model, &AbstractControlViewModel::operationModeSet);
    QSignalSpy voltages(&model, &AbstractControlViewModel::nominalTestVoltageSet);
    model.setDevice(open.device.get());
    QVERIFY(
        model.testStateFlag(ControlViewModel::ViewStateOpened | ControlViewModel::ViewStateHvOn));
    // HV on does not imply HV requested: the status word carried no such bit.
    QVERIFY(!model.testStateFlag(ControlViewModel::ViewStateHvRequested));
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes.first().at(0).toBool(), true);
    QCOMPARE(voltages.size(), 1);
    QCOMPARE(voltages.first().at(0).toBool(), true);
    QCOMPARE(voltages.first().at(1).toDouble(), 3000.0); // 1003 at the range's minimum
    // Both modes get the one range that the source announced when it opened.
    QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeDacPos)),
             model.voltageRange(OperationModeInfo(OperationModeCosRectTest)));
    QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeDacPos)),
             qMakePair(3000.0, 35000.0));
    QCOMPARE(model.operationModeList(), open.device->operationModeInfos());
    QVERIFY(model.operationModeList().size() >= 6);
    // A maximal test voltage cannot be set on this model: the call is refused and the value stays
    // 0.
    QVERIFY(!model.setMaximalTestVoltage(20000.0));
    QCOMPARE(model.maximalTestVoltage(), 0.0);
}

void OstraPagesTest::viewModelRepliesAfterTheDevicesDecision()
{
    OpenDevice open;
    ControlViewModel model;
    model.setDevice(open.device.get());
    // Connected after setDevice this time, so the reports made on attaching are not counted below.
    QSignalSpy modes(&model, &AbstractControlViewModel::operationModeSet);
    QSignalSpy voltages(&model, &AbstractControlViewModel::nominalTestVoltageSet);

    QVERIFY(model.setOperationMode(OperationModeInfo(OperationModeDacNegTest)));
    QCOMPARE(modes.size(), 1);
    // The reply holds whether the request was taken and then the mode in force, which here is the
    // requested one.
    QCOMPARE(modes.last().at(1).value<OperationModeInfo>().operationMode(),
             OperationModeDacNegTest);
    // A mode the source does not offer is refused, and the mode in force is reported.
    QVERIFY(!model.setOperationMode(OperationModeInfo(OperationModeSinus)));
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes.last().at(0).toBool(), false);
    QCOMPARE(modes.last().at(1).value<OperationModeInfo>().operationMode(),
             OperationModeDacNegTest);

    // 20 kV lies within the announced range of 3 to 35 kV.
    QVERIFY(model.setNominalTestVoltage(20000.0));
    QCOMPARE(voltages.size(), 1);
    QCOMPARE(voltages.last().at(0).toBool(), true);
    QCOMPARE(voltages.last().at(1).toDouble(), 20000.0);
    // The device warns about the NaN in the next call; the expectation has to be in place before
    // it.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("BrantelOstra"));
    QVERIFY(!model.setNominalTestVoltage(std::numeric_limits<double>::quiet_NaN()));
    QCOMPARE(voltages.size(), 2);
    QCOMPARE(voltages.last().at(0).toBool(), false);
    // The reply to a refused value carries the voltage still in force, not the NaN, so a panel can
    // go back to it.
    QCOMPARE(voltages.last().at(1).toDouble(), 20000.0);
    QCOMPARE(model.nominalTestVoltage(), 20000.0);
}

void OstraPagesTest::handlerRefusalShowsTheTargetInForce()
{
    // A shot mode while HV is on: the new target goes to the handler, which refuses it. The
    // panel shows the target as a multiple of the cable's operation voltage.
    OpenDevice open;
    QCOMPARE(open.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacPos)), 0);
    // Both parameters are set before HV comes on. setParameterValue returns 0 when it takes the
    // value.
    QCOMPARE(open.device->setParameterValue(1007, 10000.0), 0);
    open.status(StatusReady | StatusStarted | StatusParamsLocked | StatusHv);
    QTRY_VERIFY_WITH_TIMEOUT(open.device->statusFlags().testFlag(StatusHv), 5000);
    QWidget window;
    open.device->createWidget(2, new QVBoxLayout(&window));
    window.resize(400, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* target = childNamed<QDoubleSpinBox*>(&window, "voltageSpinBox");
    QVERIFY(target);
    // Read before the new target is sent, because this is the value everything must return to
    // after the refusal.
    const double inForce = open.device->parameterValue(1003).toDouble();
    // The panel fills its field with some delay; reading shown too early would give 0.
    QTRY_VERIFY_WITH_TIMEOUT(target->value() > 0.0, 5000);
    const double shown = target->value();
    ControlViewModel model;
    model.setDevice(open.device.get());
    QSignalSpy voltages(&model, &AbstractControlViewModel::nominalTestVoltageSet);

    open.handler->clearCalls();
    // True only means that the device passed the target on. The handler's refusal comes later, as
    // a signal of its own.
    QVERIFY(model.setNominalTestVoltage(15000.0));
    QVERIFY(open.handler->waitForCall(QStringLiteral("setTargetVoltage 15000")));
    // The panel first follows the new target. Without this wait the final comparison could pass on
    // a field that had never changed.
    QTRY_VERIFY_WITH_TIMEOUT(target->value() > shown, 5000);
    // Drops the reports about the accepted request, so the count of 1 below belongs to the refusal
    // alone.
    voltages.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("did not take the target voltage"));
    // Carries the refused 15000 V, whereas the model has to report the old target.
    emit open.handler->targetVoltageRefused(SetTargetVoltageCmdData(15000.0));
    QTRY_COMPARE_WITH_TIMEOUT(voltages.size(), 1, 5000);
    QCOMPARE(voltages.first().at(0).toBool(), false);
    QCOMPARE(voltages.first().at(1).toDouble(), inForce);
    QCOMPARE(open.device->parameterValue(1003).toDouble(), inForce);
    QCOMPARE(target->value(), shown);
}

void OstraPagesTest::viewModelFollowsStatusAndSafetyCircuit()
{
    OpenDevice open;
    ControlViewModel model;
    model.setDevice(open.device.get());
    QSignalSpy flags(&model, &AbstractControlViewModel::stateFlagsChanged);
    // HV is requested but not on yet, and the parameters are locked.
    open.status(StatusHvRequested | StatusParamsLocked);
    QTRY_VERIFY_WITH_TIMEOUT(model.testStateFlag(ControlViewModel::ViewStateHvRequested), 5000);
    QVERIFY(model.testStateFlag(ControlViewModel::ViewStateParamsLocked));
    // Only Ready: the three HV bits go, and the change is announced.
    flags.clear();
    open.status(StatusReady);
    // The spy was cleared just before, so a signal here comes from the new status word. The flags
    // are then read without further waiting.
    QTRY_VERIFY_WITH_TIMEOUT(!flags.isEmpty(), 5000);
    QVERIFY(model.testStateFlag(ControlViewModel::ViewStateOpened));
    QVERIFY(!model.testStateFlag(ControlViewModel::ViewStateHvRequested));
    QVERIFY(!model.testStateFlag(ControlViewModel::ViewStateParamsLocked));
    QVERIFY(!model.testStateFlag(ControlViewModel::ViewStateHvOn));
    // The interlock key.
    emit open.handler->safetyCircuitEvent(SafetyCircuitEventData(4));
    // Value 4 sets the Safety4 flag and value 0 takes it away again, independent of the status
    // word.
    QTRY_VERIFY_WITH_TIMEOUT(model.testStateFlag(ControlViewModel::ViewStateSafety4), 5000);
    emit open.handler->safetyCircuitEvent(SafetyCircuitEventData(0));
    QTRY_VERIFY_WITH_TIMEOUT(!model.testStateFlag(ControlViewModel::ViewStateSafety4), 5000);
    // Closed.
    emit open.handler->closed(false);
    QTRY_VERIFY_WITH_TIMEOUT(!model.testStateFlag(ControlViewModel::ViewStateOpened), 5000);
}

void OstraPagesTest::viewModelWithoutItsDeviceIsNeutral()
{
    // On the heap, so that the device and its handler can be destroyed while the model lives on.
    auto open = std::make_unique<OpenDevice>();
    ControlViewModel model;
    model.setDevice(open->device.get());
    // Gives the device a voltage other than 0, so the 0.0 expected below cannot be a value that
    // was there all along.
    QVERIFY(model.setNominalTestVoltage(20000.0));
    open.reset();
    // Without a device the mode is -1 and not 0, because 0 is one of the modes a source can offer.
    QCOMPARE(int(model.operationMode().operationMode()), -1);
    QCOMPARE(model.nominalTestVoltage(), 0.0);
    QVERIFY(model.operationModeList().isEmpty());
    QCOMPARE(model.voltageRange(OperationModeInfo(OperationModeDacPos)), qMakePair(0.0, 0.0));
    // Setters report a refusal instead of reaching for the device that is gone.
    QVERIFY(!model.setNominalTestVoltage(10000.0));
    QVERIFY(!model.setOperationMode(OperationModeInfo(OperationModeDacPos)));
    model.hvDischarge(); // nothing to stop, nothing breaks
}

void OstraPagesTest::shortcutsOfTheControlPage()
{
    OpenDevice open({{QStringLiteral("ShortcutHvOff"), QStringLiteral("Ctrl+H")},
                     {QStringLiteral("ShortcutHvOperationMode"), QStringLiteral("Alt+O")}});
    // HV has to be on for the last step, where the shortcut leads to a discharge.
    open.status(StatusReady | StatusHv | StatusStarted);
    QTRY_VERIFY_WITH_TIMEOUT(open.device->statusFlags().testFlag(StatusHv), 5000);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    open.device->createWidget(2, layout);
    window.resize(400, 700);
    window.show();
    // Keyboard shortcuts work only in the active window, so the test activates it and waits for
    // that before it sends keys.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* hvOff = childNamed<ToolButton*>(&window, "hvOffButton");
    auto* modes = childNamed<ComboBox*>(&window, "operationModeCombo");
    QVERIFY(hvOff && modes);
    // Compared in the platform's own notation, since the display of key names differs between
    // systems. The button's tip may hold more text; the mode box shows the key alone.
    QVERIFY2(hvOff->toolTip().contains(QKeySequence("Ctrl+H").toString(QKeySequence::NativeText)),
             qPrintable(hvOff->toolTip()));
    QCOMPARE(modes->toolTip(), QKeySequence("Alt+O").toString(QKeySequence::NativeText));

    // Alt+O steps the mode box one entry on and wraps after the last.
    QVERIFY(modes->count() >= 2);
    // Enabled by force, as the shortcut leaves a disabled box alone, which the end of this test
    // checks.
    modes->setEnabled(true);
    const int first = modes->currentIndex();
    QList<int> seen;
    // As many steps as entries make one full round: with six entries and a start at 2 the indexes
    // are 3, 4, 5, 0, 1, 2.
    for (int i = 0; i < modes->count(); ++i) {
        QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
        seen << modes->currentIndex();
    }
    QCOMPARE(seen.last(), first);
    QCOMPARE(seen.first(), (first + 1) % modes->count());
    // Disabled, it stays.
    modes->setEnabled(false);
    const int kept = modes->currentIndex();
    QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(modes->currentIndex(), kept);

    // Ctrl+H while HV is on asks the source to discharge.
    open.handler->clearCalls();
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    // Waits for the recorded call. The list was cleared first, so an earlier discharge cannot
    // satisfy it.
    QVERIFY(open.handler->waitForCall(QStringLiteral("discharge")));
}

void OstraPagesTest::shortcutsMissingGiveEmptyTips()
{
    // No settings at all, so both shortcut keys are missing from the hash.
    OpenDevice open;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    open.device->createWidget(2, layout);
    auto* modes = childNamed<ComboBox*>(&window, "operationModeCombo");
    QVERIFY(modes);
    // Empty, not a leftover label or separator around a missing key.
    QCOMPARE(modes->toolTip(), QString());
    auto* panel = childNamed<ControlWidget*>(&window, "ControlWidget");
    // Falls back to a search by type in case the panel does not carry this object name.
    if (!panel)
        panel = window.findChild<ControlWidget*>();
    QVERIFY(panel);
    QVERIFY(panel->shortcutKeySequence(QStringLiteral("ShortcutHvOff")).isEmpty());
}

void OstraPagesTest::viewModelAndShortcutAgainstThePeer()
{
    using namespace OstraPeer;
    // Declared before the device, so it is destroyed after it and the device does not lose its
    // peer during its own cleanup.
    PeerProcess peer(Script, scenario({}), 90);
    QVERIFY(peer.start());
    BrantelOstra device;
    // Read after the start and captured by value, since the factory below runs later, within the
    // device.
    const quint16 port = peer.port();
    // Here the real ProtocolHandler is used, with its links directed to the peer's port.
    device.setHandlerFactory([port] {
        auto* handler = new ProtocolHandler;
        handler->setLinkFactory(linksTo(port));
        return handler;
    });
    device.setSettings({{QStringLiteral("LonConnectionString"), QStringLiteral("127.0.0.1")},
                        {QStringLiteral("LonInterface"), 3},
                        {QStringLiteral("ShortcutHvOff"), QStringLiteral("Ctrl+H")}});
    QVERIFY(device.initialize());
    device.open();
    // Opening goes over a real connection, so the test runs the event loop until the state is
    // reached or the timeout ends.
    QVERIFY(QTest::qWaitFor([&] { return device.openState() == BrantelOstra::StateOpened; },
                            ConnectTimeout));
    // A mode the source offers, then the source at HV on.
    QCOMPARE(device.setParameterValue(1000, int(OperationModeDacNegTest)), 0);
    // Changes the state at the source. The device has to learn it over the connection, hence the
    // wait that follows.
    QVERIFY(peer.control(QStringLiteral("src hv-on")));
    QTRY_VERIFY_WITH_TIMEOUT(device.statusFlags().testFlag(StatusHv), Timeout);

    // Attached to the open source with HV on: opened and HV on at once.
    ControlViewModel model;
    QSignalSpy modes(&model, &AbstractControlViewModel::operationModeSet);
    model.setDevice(&device);
    QVERIFY(
        model.testStateFlag(ControlViewModel::ViewStateOpened | ControlViewModel::ViewStateHvOn));
    QCOMPARE(modes.size(), 1);
    QCOMPARE(modes.first().at(0).toBool(), true);
    // The HV-off key on the control page puts the discharge on the wire.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    device.createWidget(2, layout);
    window.resize(400, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* hvOff = childNamed<ToolButton*>(&window, "hvOffButton");
    QTRY_VERIFY_WITH_TIMEOUT(hvOff->isVisible(), Timeout);
    // Shows that no discharge had been requested so far, so the one found below results from the
    // key.
    QVERIFY(!requestCodes(peer).contains(ProtocolDefinitions::xr_hvdis));
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(requestCodes(peer).contains(ProtocolDefinitions::xr_hvdis), Timeout);
    // The interlock key at the source (the panel then shows the interlock, not the HV-off
    // button).
    QVERIFY(
        peer.control(QStringLiteral("src record 0 0 %1 0").arg(int(ProtocolDefinitions::ed_lock))));
    QTRY_VERIFY_WITH_TIMEOUT(model.testStateFlag(ControlViewModel::ViewStateSafety4), Timeout);

    // Shut down explicitly while the peer still runs, so that the result of shutdown() can be
    // checked.
    QVERIFY(device.shutdown());
}

// Two control pages and the debug page of one device, shown. The first control page goes: the
// second one keeps working on the view model they share. Then the device goes: everything left
// on the screen does nothing, also with every control enabled by force, and the debug page says
// the device is disconnected. (Run under AddressSanitizer as well: nothing touches the device
// after it is gone.)
void OstraPagesTest::pagesOutliveTheirDevice()
{
    // Both shortcuts are configured, so that the key presses in operateEverything reach the pages
    // as well as the clicks do.
    OpenDevice open({{QStringLiteral("ShortcutHvOff"), QStringLiteral("Ctrl+H")},
                     {QStringLiteral("ShortcutHvOperationMode"), QStringLiteral("Alt+O")}});
    open.status(StatusReady | StatusHv | StatusStarted);
    QTRY_VERIFY_WITH_TIMEOUT(open.device->statusFlags().testFlag(StatusHv), 5000);
    QCOMPARE(open.device->setParameterValue(1000, QVariant::fromValue(OperationModeDacPos)), 0);
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* debug = new QWidget;
    for (QWidget* host : {first, second, debug})
        layout->addWidget(host);
    open.device->createWidget(2, new QVBoxLayout(first));
    open.device->createWidget(2, new QVBoxLayout(second));
    open.device->createWidget(4, new QVBoxLayout(debug));
    auto* debugPage = debug->findChild<Ostra::DebugWidget*>();
    QVERIFY(debugPage);
    // Wide enough for three pages side by side, because operateEverything skips controls that are
    // not visible.
    window.resize(1700, 800);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(window.findChildren<ControlWidget*>().size(), 2);

    // Deleted at once, not with deleteLater, so the first page is really gone before the second
    // one is used.
    delete first;
    auto* hvOff = childNamed<ToolButton*>(second, "hvOffButton");
    QVERIFY(hvOff);
    QTRY_VERIFY_WITH_TIMEOUT(hvOff->isVisible(), 5000);
    open.handler->clearCalls();
    // The click has to travel through the view model that the deleted page also used.
    QTest::mouseClick(hvOff, Qt::LeftButton, Qt::NoModifier, hvOff->rect().center());
    QVERIFY(open.handler->waitForCall(QStringLiteral("discharge")));

    // Destroys the device and its handler. The plain handler pointer is cleared with it, as it now
    // points to nothing.
    open.device.reset();
    open.handler = nullptr;
    // Starts only now, so what is logged comes from pages without a device.
    LogCapture log;
    // The first pass uses the controls in the state the pages gave them when the device went.
    operateEverything(&window);
    // Disabled controls were skipped in the first pass. Enabling them makes the second pass run
    // their code too.
    for (QWidget* widget : window.findChildren<QWidget*>())
        widget->setEnabled(true);
    operateEverything(&window);
    QCOMPARE(childNamed<QLabel*>(debugPage, "connectionLabel")->text(),
             QStringLiteral("Disconnected"));
    // Nothing logged but the offscreen platform's note on a window whose size hints changed.
    QStringList messages = log.messages();
    // remove_if only moves the entries to keep to the front; erase then cuts off the rest.
    messages.erase(std::remove_if(messages.begin(), messages.end(),
                                  [](const QString& message) {
                                      return message.contains(
                                          QLatin1String("does not support propagateSizeHints"));
                                  }),
                   messages.end());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));
}

void OstraPagesTest::configurationPage()
{
    // The page has no field for "Other"; it is there to show that unrelated keys survive an edit.
    OpenDevice open({{QStringLiteral("LonConnectionString"), QStringLiteral("192.168.5.1")},
                     {QStringLiteral("LonInterface"), 2},
                     {QStringLiteral("Other"), QStringLiteral("kept")}});
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    open.device->createWidget(1, layout);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* page = window.findChild<ConfigWidget*>();
    auto* address = childNamed<QLineEdit*>(&window, "connectionStringLineEdit");
    auto* module = childNamed<ComboBox*>(&window, "interfaceComboBox");
    QVERIFY(page && address && module);
    QCOMPARE(address->text(), QStringLiteral("192.168.5.1"));
    // LonInterface 2 selects the entry at index 2; the list of entries below is in the order of
    // the type numbers, from 0 for "Undefined" to 4 for "LDV".
    QCOMPARE(module->currentText(), QStringLiteral("Remote SLTA"));
    QStringList entries;
    for (int i = 0; i < module->count(); ++i)
        entries << module->itemText(i);
    QCOMPARE(entries, (QStringList{"Undefined", "Local", "Remote SLTA", "Remote RNI", "LDV"}));

    QSignalSpy changed(page, &ConfigWidget::settingsChanged);
    address->setFocus();
    address->selectAll();
    QTest::keyClick(address, Qt::Key_Backspace);
    // With an input mask typing starts at the cursor, so it is put on the first digit after
    // clearing.
    address->setCursorPosition(0);
    QTest::keyClicks(address, QStringLiteral("10.0.0.5"));
    QTest::keyClick(address, Qt::Key_Return);
    QVERIFY(!changed.isEmpty());
    // Choosing "Remote RNI" from the list.
    changed.clear();
    module->setCurrentIndex(module->findText(QStringLiteral("Remote RNI")));
    // Setting the index from code does not emit activated, which Qt sends only for a choice by the
    // user, so the test emits it itself.
    emit module->activated(module->currentIndex());
    QCOMPARE(changed.size(), 1);
    const QVariantHash sent = changed.last().at(0).toHash();
    // Spaces are removed before the comparison, so blanks from the input mask do not matter.
    QCOMPARE(sent.value("LonConnectionString").toString().remove(' '), QStringLiteral("10.0.0.5"));
    QCOMPARE(sent.value("LonInterface").toInt(), 3);
    QCOMPARE(sent.value("Other").toString(), QStringLiteral("kept"));
    // The device took them.
    QCOMPARE(open.device->settings().value("LonInterface").toInt(), 3);

    // A language change sets the texts and the mask again.
    QEvent languageChange(QEvent::LanguageChange);
    // sendEvent delivers the event directly, so texts and mask can be checked right after it.
    QApplication::sendEvent(page, &languageChange);
    QCOMPARE(address->inputMask(), QStringLiteral("000.000.000.000"));
    QCOMPARE(childNamed<QLabel*>(&window, "networkSettingsHeaderLabel")->text(),
             QStringLiteral("Network Settings"));
}

void OstraPagesTest::configurationPageKeepsEditsAndOtherKeys()
{
    // No device here: the page is fed through setSettings and read through its signal.
    ConfigWidget page;
    auto* address = childNamed<QLineEdit*>(&page, "connectionStringLineEdit");
    auto* module = childNamed<ComboBox*>(&page, "interfaceComboBox");
    // An empty hash into a new page changes nothing.
    page.setSettings({});
    QCOMPARE(module->currentIndex(), 0);
    const QVariantHash settings{{"LonConnectionString", "192.168.5.1"}, {"LonInterface", 3}};
    page.setSettings(settings);
    address->setText(QStringLiteral("10.0.0.9"));
    // The same hash arrives a second time, after the edit. It must not put the old address back
    // over what the user has typed.
    page.setSettings(settings);
    QCOMPARE(address->text(), QStringLiteral("10.0.0.9"));
    // An unknown module leaves the list without an entry; the next edit sends no valid type.
    page.setSettings({{"LonConnectionString", "192.168.5.1"}, {"LonInterface", 7}});
    // There are five entries, 0 to 4, so 7 matches none and the box shows no selection.
    QCOMPARE(module->currentIndex(), -1);
    QSignalSpy changed(&page, &ConfigWidget::settingsChanged);
    page.emitSettingsChanged();
    // An invalid QVariant, so neither -1 nor 7 goes out as a type. QHash::value gives the same for
    // an absent key, so the check holds in both cases.
    QVERIFY(!changed.last().at(0).toHash().value("LonInterface").isValid());
}

QTEST_MAIN(OstraPagesTest)
#include "tst_ostrapages.moc"
