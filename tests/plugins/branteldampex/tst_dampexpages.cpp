// The damped-AC source's screens as the operator uses them: the discharge dialog, alone and
// through the device object (one at a time, a screen gone before it opens, the answer reaching
// the controller peer), the configuration page with its parameters, connect button and log
// reading, and the debug page with its console and packet list.

#include "dampexpeerlink.h"
#include "fakecontroller.h"
#include "uitestsupport.h"

#include "dampexconfigurationwidget.h"
#include "dampexdebugwidget.h"
#include "dampexwrapper.h"
#include "dischargedialog.h"

#include "ui/filedialog/filedialog.h"
#include "ui/filedialog/placelist.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <algorithm>

using namespace DampexTest;

namespace {

// A tap on the check box's drawn box: the page's check box spans its width, and a tap on the blank
// beyond its text (where the widget's centre lies at small font sizes) is no tap on it.
void clickBox(CheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->indicatorRect().center());
}

// Takes a fresh copy of the fake's call record on each use, so a QTRY_ macro that evaluates it
// again sees calls that came in meanwhile. An entry is the method's name, followed by its argument
// if there is one, such as "onDischargedByUser 0"; contains() on the list therefore needs the
// whole entry.
QStringList fakeCalls(const DeviceWithFakeController& device)
{
    return device.fake->calls();
}

// Searches the application's top-level widgets rather than a screen's children: a dialog is a
// window of its own even with a parent, and one opened after its screen has gone has no parent to
// search. Hidden dialogs are left out, so an answered one that still exists does not count.
QList<DischargeDialog*> shownDischargeDialogs()
{
    QList<DischargeDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<DischargeDialog*>(widget); dialog && dialog->isVisible())
            dialogs << dialog;
    }
    return dialogs;
}

// Texts of the recorded notifications of one level, oldest first. Relies on the signal's arguments
// being the level and then the text; StatusType must be registered for the spy to hold it, which
// initTestCase() sees to.
QStringList notificationTexts(const QSignalSpy& spy, StatusType level)
{
    QStringList texts;
    for (const QList<QVariant>& call : spy) {
        if (call.at(0).value<StatusType>() == level)
            texts << call.at(1).toString();
    }
    return texts;
}

// Answers the next folder dialog once it shows the expected folder: confirms or cancels it.
class FolderAnswer : public QObject
{
public:
    // Must be constructed before the click that opens the dialog: that click returns only once the
    // dialog has closed, so the answer has to come from a timer ticking inside the dialog's own
    // event loop. After the click the caller reads seen() to learn whether the dialog reached the
    // expected folder.
    FolderAnswer(const QString& expected, bool confirm)
        : m_expected(expected)
        , m_confirm(confirm)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Null until a modal window is up, and also null for a modal window of another kind;
            // both just wait for the next tick.
            auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Recorded before the comparison, so a failed test can print the folder the dialog
            // really stood at.
            m_shown = dialog->currentDirectory().absolutePath();
            // Never left open: a dialog elsewhere than expected is cancelled after the bound.
            if (m_clock.elapsed() > 20000) {
                // The 20000 ms count from construction, not from the dialog's opening. Rejecting
                // ends the click that is blocked in the dialog, and if the folder never matched,
                // m_seen stays false, so the test fails with a message instead of hanging.
                m_timer.stop();
                dialog->reject();
                return;
            }
            // A mismatch is not yet a failure: the timer keeps running and looks again 20 ms
            // later, until the bound above.
            if (dialog->currentDirectory() != QDir(m_expected))
                return;
            m_seen = true;
            m_title = dialog->windowTitle();
            auto* button = dialog->findChild<QPushButton*>(
                m_confirm ? QStringLiteral("okPushButton") : QStringLiteral("cancelPushButton"));
            // A button that is still disabled is tried again on the next tick. The timer stops
            // before the click, so one object answers one dialog and does not touch a later one.
            if (button && button->isEnabled()) {
                m_timer.stop();
                button->click();
            }
        });
        // Started ahead of the clock without harm: a tick needs the event loop, which does not run
        // before the constructor has returned, so m_clock is valid at the first tick.
        m_timer.start();
        m_clock.start();
    }
    bool seen() const { return m_seen; }
    QString title() const { return m_title; }
    QString shown() const { return m_shown; }

private:
    QString m_expected;
    bool m_confirm;
    bool m_seen = false;
    QString m_title;
    QString m_shown;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

// The folder dialog offers the temporary folder as its one place, and the page's start folder
// lies inside it.
struct LogFolders
{
    // The seams are set through a static function and so hold for every file dialog in the process
    // until the destructor puts the system ones back. The lambda holds its own copy of the path
    // and does not depend on this object's lifetime.
    LogFolders()
    {
        FileDialogSeams seams = FileDialogSeams::system();
        const QString place = root.path();
        seams.placeList = [place] { return QStringList{place}; };
        FileDialog::setSeams(seams);
        QDir(place).mkpath(QStringLiteral("logs"));
    }
    ~LogFolders() { FileDialog::setSeams(FileDialogSeams::system()); }
    QString path() const { return root.path() + QStringLiteral("/logs"); }
    bool isValid() const { return root.isValid(); }

    // Removed with its contents when this object goes. Members are destroyed after the
    // destructor's body, so the system seams are back before the folder disappears.
    QTemporaryDir root;
};

// A device at the controller peer, opened.
bool openAtPeer(DampexWrapper& device, const PeerProcess& peer)
{
    // Module 3 is the one the configuration page lists as "Remote RNI", matching the "rni" framing
    // the tests give their peer. The port is no setting here and is put in separately below.
    device.setSettings({{QStringLiteral("LonModule"), 3},
                        {QStringLiteral("LonNetworkAddress"), QStringLiteral("127.0.0.1")}});
    // Tried again until the probe returns something other than null. open() may follow only then:
    // without the peer's port in place the device would not connect to this peer. On a timeout the
    // device is left unopened and the caller's QVERIFY ends the test.
    if (!QTest::qWaitFor(
            [&] {
                return LonSocketProbe::setPortInOwnerThread(*device.controller(), peer.port()) !=
                       nullptr;
            },
            Timeout))
        return false;
    // open() only begins the connection, so its success is read from isOpen() within
    // ConnectTimeout.
    device.open();
    return QTest::qWaitFor([&] { return device.isOpen(); }, ConnectTimeout);
}

} // namespace

// Qt Test runs the private slots in the order declared, with initTestCase() once before them and
// cleanup() after each test function or data row; dischargeDialogEnds_data() supplies the rows for
// the function of the same name. Each test builds its own page, dialog or device, so none needs
// what another left behind.
class TestDampexPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void dischargeDialogEnds_data();
    void dischargeDialogEnds();
    void dischargeDialogThroughTheDevice();
    void dischargeReachesTheControllerOnlyWhenConfirmed();
    void aConfirmationBeforeTheControllerDischargesIsKept();
    void configurationPageShowsTheParameters();
    void configurationPageConnectAndReadLog();
    void configurationPageThroughTheDevice();
    void debugPagePackets();
    void debugPagePacketBursts();
    void debugPageConsole();
    void debugPageConsoleAndSignalBursts();
    void debugPageThroughTheDevice();
};

// The types must be known to the meta-object system before a test makes its spies or lets a signal
// carry them across a queued connection; otherwise the arguments could not be stored and read back
// as in notificationTexts().
void TestDampexPages::initTestCase()
{
    registerDampexMetaTypes();
    qRegisterMetaType<StatusType>();
}

// A failing QCOMPARE or QVERIFY returns from the test at once and can leave a discharge dialog on
// screen, which would spoil the next test's count of shown dialogs. The loop runs over a list
// built beforehand, so deleting the dialogs does not disturb it.
void TestDampexPages::cleanup()
{
    for (DischargeDialog* dialog : shownDischargeDialogs())
        delete dialog;
}

// The three ways out of the dialog and the code finished() must carry: 1 is QDialog::Accepted, 0
// is QDialog::Rejected. Only the button may give 1.
void TestDampexPages::dischargeDialogEnds_data()
{
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("result");
    QTest::newRow("Confirm") << "confirm" << 1;
    QTest::newRow("Esc") << "escape" << 0;
    QTest::newRow("close request") << "close" << 0;
}

// Checks the bare dialog first, its title, size, window flags and texts, then ends it in the way
// the data row names. Whatever the way, finished() must come exactly once and the dialog must be
// hidden.
void TestDampexPages::dischargeDialogEnds()
{
    QFETCH(QString, end);
    QFETCH(int, result);
    DischargeDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Discharge HV system"));
    QCOMPARE(dialog.size(), QSize(610, 213));
    QVERIFY(dialog.isModal());
    // CustomizeWindowHint switches off the default title bar buttons, so the missing close hint
    // really leaves the dialog without a close button. A close request can still reach it by other
    // means, which is why the data has a row for it.
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(!(flags & Qt::WindowCloseButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QStringList rules;
    // The texts are gathered into one list so that a single comparison covers wording and order.
    // The label names skip label_8, while the rules themselves run from 1 to 5.
    for (const char* name : {"label_4", "label_5", "label_6", "label_7", "label_9"})
        rules << named<Label>(&dialog, name)->text();
    QCOMPARE(rules, QStringList({"1. De-energise", "2. Protect against re-energising",
                                 "3. Confirm absence of voltage", "4. Ground and short-circuit",
                                 "5. Cover up or bar-off neighbouring energised parts"}));

    // Connected before the dialog is shown, so no end of it can be missed, and a second emission
    // would show up in the size check.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* confirm = named<PushButton>(&dialog, "btnDischarged");
    QCOMPARE(confirm->text(), QStringLiteral("Confirm"));
    // The whole button text is shown.
    QVERIFY(confirm->width() >= confirm->fontMetrics().horizontalAdvance(confirm->text()));
    if (end == QLatin1String("confirm"))
        QTest::mouseClick(confirm, Qt::LeftButton);
    else if (end == QLatin1String("escape"))
        QTest::keyClick(&dialog, Qt::Key_Escape);
    else
        dialog.close();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    QVERIFY(!dialog.isVisible());
}

// Plays the controller through the fake: report() delivers its request for a discharge, and the
// operator's answer must come back as onDischargedByUser with 1 or 0. Four ends are tried in turn:
// Esc, Confirm, the screen gone beforehand, and the dialog deleted unanswered. The answers are
// awaited with QTRY_ macros, not expected at once.
void TestDampexPages::dischargeDialogThroughTheDevice()
{
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    QSignalSpy notes(&device, &AbstractDevice::notification);

    // The panel's screen is the dialog's parent while it lives.
    auto screen = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(screen.get());
    // Nothing is looked up on this page; building it in the layout is what gives the device a
    // screen to use as the dialog's parent.
    device.createWidget(2, layout);
    {
        // Both watches exist before the first request, so their counts start from zero, and the
        // block ends them before later requests log the same texts.
        LogWatch opening(QStringLiteral("open discharge dialog"));
        LogWatch again(QStringLiteral("discharge dialog exists, not showing again"));
        device.report(InfoRequestDischarge);
        QTRY_COMPARE(shownDischargeDialogs().size(), 1);
        DischargeDialog* dialog = shownDischargeDialogs().first();
        QCOMPARE(dialog->parentWidget(), screen.get());
        QCOMPARE(opening.count(), 1);
        // A second request while it is open shows none.
        device.report(InfoRequestDischarge);
        // The log line proves that the second request has been handled. Counting the dialogs
        // without waiting for it could pass merely because the request had not arrived yet.
        QTRY_COMPARE(again.count(), 1);
        QCOMPARE(shownDischargeDialogs().size(), 1);

        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(fakeCalls(device).contains(QStringLiteral("onDischargedByUser 0")));
        // Compares the whole list, so the refusal must have raised exactly one error and nothing
        // else may have raised one so far.
        QCOMPARE(notificationTexts(notes, StatusError),
                 QStringList{QStringLiteral("System discharge NOT acknowledged.")});
        QVERIFY(shownDischargeDialogs().isEmpty());
    }

    // Asked again: a new dialog, confirmed.
    device.report(InfoRequestDischarge);
    QTRY_COMPARE(shownDischargeDialogs().size(), 1);
    QTest::mouseClick(named<PushButton>(shownDischargeDialogs().first(), "btnDischarged"),
                      Qt::LeftButton);
    QTRY_VERIFY(fakeCalls(device).contains(QStringLiteral("onDischargedByUser 1")));
    QVERIFY(notificationTexts(notes, StatusInformation)
                .contains(QStringLiteral("System discharge acknowledged by user.")));

    // The screen closed before the next request: the dialog has no parent and stays on top.
    screen.reset();
    device.report(InfoRequestDischarge);
    QTRY_COMPARE(shownDischargeDialogs().size(), 1);
    DischargeDialog* orphan = shownDischargeDialogs().first();
    QVERIFY(!orphan->parentWidget());
    QVERIFY(orphan->windowFlags() & Qt::WindowStaysOnTopHint);

    // A dialog destroyed without an answer counts as not confirmed.
    const int refused = fakeCalls(device).count(QStringLiteral("onDischargedByUser 0"));
    delete orphan;
    QTRY_COMPARE(fakeCalls(device).count(QStringLiteral("onDischargedByUser 0")), refused + 1);
}

// Runs the real controller code against a peer process. The source is stopped in the middle of
// charging, the first dialog is refused and the second confirmed; code 19, the report of the
// confirmed discharge, may reach the peer only after the confirmation.
void TestDampexPages::dischargeReachesTheControllerOnlyWhenConfirmed()
{
    // The controller peer waits in its discharge for the PC's report of a confirmed discharge.
    PeerProcess peer(ControllerPeerScript,
                     QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                                 {QStringLiteral("controller"),
                                  QJsonObject{{QStringLiteral("charge_ms"), 60000},
                                              {QStringLiteral("discharge_ms"), QJsonValue()}}}},
                     120);
    // The charge of 60000 ms is long enough that the source is still charging when the test stops
    // it. The null discharge_ms gives the discharge no time of its own, so it ends only on the
    // PC's report.
    QVERIFY(peer.start());
    DampexWrapper device;
    QSignalSpy notes(&device, &AbstractDevice::notification);
    QSignalSpy started(&device, &AbstractDevice::started);
    QVERIFY(device.initialize());
    QVERIFY(openAtPeer(device, peer));
    // The value set is waited for before start(), because it does not have to be in effect when
    // setParameterValue() returns.
    device.setParameterValue(1101, 10000.0f);
    QTRY_COMPARE_WITH_TIMEOUT(device.parameterValue(1101).toDouble(), 10000.0, Timeout);
    device.start();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Timeout);
    // Charging: HV is on at the source.
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(peer).contains(17), Timeout);
    device.stop(true);
    QTRY_COMPARE_WITH_TIMEOUT(shownDischargeDialogs().size(), 1, Timeout);
    QCOMPARE(shownDischargeDialogs().first()->windowTitle(), QStringLiteral("Discharge HV system"));

    // Esc: not confirmed, nothing goes to the controller, and the operator is asked again.
    DischargeDialog* first = shownDischargeDialogs().first();
    QTest::keyClick(first, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(notificationTexts(notes, StatusError)
                                 .contains(QStringLiteral("System discharge NOT acknowledged.")),
                             Timeout);
    // Waits for a dialog other than the refused one. The old pointer is only compared, not
    // followed, since its dialog may already be deleted.
    QTRY_VERIFY_WITH_TIMEOUT(
        !shownDischargeDialogs().isEmpty() && shownDischargeDialogs().first() != first, Timeout);
    // Looked at only once the second dialog is up: by then the refusal has had its effect, so the
    // missing code 19 says something.
    QVERIFY(!pcCodes(peer).contains(19));

    QTest::mouseClick(named<PushButton>(shownDischargeDialogs().first(), "btnDischarged"),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(peer).contains(19), Timeout);
    QVERIFY(notificationTexts(notes, StatusInformation)
                .contains(QStringLiteral("System discharge acknowledged by user.")));
    // The peer notes packets whose layout it does not accept; an empty list means that the
    // exchange was also well formed, not just that the expected codes appeared.
    QVERIFY(layoutErrors(peer).isEmpty());
    QVERIFY(device.shutdown());
}

// The opposite order to the previous test: the operator answers while the controller has not yet
// begun to discharge. The device must hold the confirmation back, then send it by itself, once,
// when the discharge state arrives.
void TestDampexPages::aConfirmationBeforeTheControllerDischargesIsKept()
{
    // The dialog opens as HV off is requested; this controller enters its discharge only when
    // told, so the operator's confirmation comes first.
    PeerProcess peer(ControllerPeerScript,
                     QJsonObject{{QStringLiteral("framing"), QStringLiteral("rni")},
                                 {QStringLiteral("controller"),
                                  QJsonObject{{QStringLiteral("charge_ms"), 60000},
                                              {QStringLiteral("discharge_start_ms"), QJsonValue()},
                                              {QStringLiteral("discharge_ms"), QJsonValue()}}}},
                     120);
    QVERIFY(peer.start());
    DampexWrapper device;
    QSignalSpy started(&device, &AbstractDevice::started);
    QVERIFY(device.initialize());
    QVERIFY(openAtPeer(device, peer));
    device.start();
    QTRY_COMPARE_WITH_TIMEOUT(started.size(), 1, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(peer).contains(17), Timeout);
    device.stop(true);
    QTRY_COMPARE_WITH_TIMEOUT(shownDischargeDialogs().size(), 1, Timeout);
    // With code 16, the request for HV off, at the peer and discharge_start_ms null, the
    // controller now stays where it is until the control command below.
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(peer).contains(16), Timeout);

    QTest::mouseClick(named<PushButton>(shownDischargeDialogs().first(), "btnDischarged"),
                      Qt::LeftButton);
    // The program has taken the answer: HV counts as off.
    QTRY_VERIFY_WITH_TIMEOUT(!device.parameterValue(1117).toBool(), Timeout);
    // Waiting for parameter 1117 first makes sure the click has been worked through. The
    // confirmation is then known to the device but must not have been sent.
    QVERIFY(!pcCodes(peer).contains(19));

    // Tells the peer to enter its discharge. No further click follows, so the code 19 awaited next
    // can only come from the confirmation kept earlier.
    QVERIFY(peer.control(QStringLiteral("ctl state 17 18 16")));
    QTRY_VERIFY_WITH_TIMEOUT(pcCodes(peer).contains(19), Timeout);
    const QList<QJsonObject> packets = recordsOf(peer, QStringLiteral("pc-packet"));
    const auto discharged =
        std::find_if(packets.cbegin(), packets.cend(), [](const QJsonObject& packet) {
            return packet.value(QStringLiteral("code")).toInt() == 19;
        });
    // The peer records its own state with each packet. The 17 is the first number of the command
    // above, which shows that the report went out after the controller had changed state, not
    // before.
    QCOMPARE(discharged->value(QStringLiteral("ctrl_state")).toInt(), 17);
    // Keeping the answer must not lead to sending it twice, once from the click and once from the
    // state change.
    QCOMPARE(pcCodes(peer).count(19), 1);
    QVERIFY(layoutErrors(peer).isEmpty());
    QVERIFY(device.shutdown());
}

// Drives the page from a bare parameter handler without a device. Values flow to the page through
// update() and the operator's input flows back as newValue().
void TestDampexPages::configurationPageShowsTheParameters()
{
    ParameterHandler parameters(nullptr, QStringLiteral("[Dampex.data]:"));
    addParameters(parameters);
    // Set before the page exists, unlike the values further down: the page has to fetch what is
    // already there when it is built, not only follow later changes.
    parameters.update(1109, QStringLiteral("DX-0815"), 0);
    DampexConfigurationWidget page(false, &parameters);
    page.setLonModules({2, 3});
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Hidden as the device builds it, still following the parameters.
    QVERIFY(!named<QFrame>(&page, "serviceFrame")->isVisible());
    QCOMPARE(named<Label>(&page, "lblSerialNumber")->text(), QStringLiteral("DX-0815"));
    QCOMPARE(named<Label>(&page, "lblFirmwareVersion")->text(), QString());
    auto* combo = named<ComboBox>(&page, "comboLonModule");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("Remote SLTA"));
    QCOMPARE(named<QLineEdit>(&page, "editIpAddress")->text(), QStringLiteral("127.0.0.1"));

    // Parameter, value, label and expected text. Capacitance and inductance arrive in base units
    // and are shown with a prefix: 5.2e-08 F divided by 1e-9 gives "52 nF", and 3.2e-3 H gives
    // "3.2 mH". The firmware version was checked as empty above and fills in here.
    const struct
    {
        int id;
        QVariant value;
        const char* label;
        const char* text;
    } values[] = {{1113, 5.2e-08, "lblCapacitance", "52 nF"},
                  {1114, 3.2e-3, "lblInductance", "3.2 mH"},
                  {1115, 12, "lblResistance", "12 Ohm"},
                  {1124, QStringLiteral("2.7.1"), "lblFirmwareVersion", "2.7.1"}};
    for (const auto& v : values) {
        parameters.update(v.id, v.value, 0);
        QCOMPARE(named<Label>(&page, v.label)->text(), QString::fromLatin1(v.text));
    }
    // A value being requested changes no field.
    parameters.update(1115, 47, 1);
    QCOMPARE(named<Label>(&page, "lblResistance")->text(), QStringLiteral("12 Ohm"));

    // A module that was not offered but has a name is added and selected; one without a name
    // leaves the list as it is.
    parameters.update(1121, 1, 0);
    // The list began with modules 2 and 3, so adding module 1 makes three entries. The number 7
    // below has no name: it is logged, and both count and selection stay as they are here.
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("Local"));
    QCOMPARE(combo->currentData().toInt(), 1);
    {
        LogWatch debug(QStringLiteral("unable to set LON module"));
        parameters.update(1121, 7, 0);
        QCOMPARE(debug.count(), 1);
        QVERIFY(debug.lines().first().contains(QStringLiteral("[HV config]:")));
    }
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->currentText(), QStringLiteral("Local"));

    // The operator's choice and address go to the parameters.
    QVERIFY(clickComboEntry(combo, QStringLiteral("Remote RNI")));
    // The entry's number is stored, not its text: "Remote RNI" becomes 3.
    QCOMPARE(parameters.newValue(1121).toInt(), 3);
    auto* address = named<QLineEdit>(&page, "editIpAddress");
    address->setFocus();
    address->selectAll();
    QTest::keyClicks(address, QStringLiteral("10.1.2.3"));
    QTest::keyClick(address, Qt::Key_Return);
    QCOMPARE(parameters.newValue(1122).toString(), QStringLiteral("10.1.2.3"));
}

// Feeds the page open states and reading states by hand and watches its four signals. The page
// itself connects and reads nothing, so each step checks how button text, enabled state and
// emitted signal go together.
void TestDampexPages::configurationPageConnectAndReadLog()
{
    LogFolders logs;
    QVERIFY(logs.isValid());
    ParameterHandler parameters(nullptr, QStringLiteral("[Dampex.data]:"));
    addParameters(parameters);
    parameters.update(1125, logs.path(), 0);
    DampexConfigurationWidget page(false, &parameters);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* connect = named<PushButton>(&page, "btnConnect");
    auto* readLog = named<PushButton>(&page, "btnReadLog");
    auto* progress = named<QProgressBar>(&page, "progressLogfile");
    QSignalSpy connects(&page, &DampexConfigurationWidget::connectDevice);
    QSignalSpy disconnects(&page, &DampexConfigurationWidget::disconnectDevice);
    QSignalSpy reads(&page, &DampexConfigurationWidget::readLogData);
    QSignalSpy cancels(&page, &DampexConfigurationWidget::cancelReadLog);

    // Closed: "Connect", the log not readable.
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
    QVERIFY(!readLog->isEnabled());
    QTest::mouseClick(connect, Qt::LeftButton);
    QCOMPARE(connects.size(), 1);
    // Pressed once, blocked until the next open-state change.
    QVERIFY(!connect->isEnabled());
    // As the checks here show, 0 is closed, 1 connecting, 2 open and 3 disconnecting. The connect
    // button can be pressed only at rest, in 0 or 2, and its text changes to "Disconnect" at 2 and
    // back at 0, so in between it still names the action under way.
    page.onOpenStateChanged(1);
    QVERIFY(!connect->isEnabled());
    QCOMPARE(connect->text(), QStringLiteral("Connect"));
    page.onOpenStateChanged(2);
    QVERIFY(connect->isEnabled());
    QCOMPARE(connect->text(), QStringLiteral("Disconnect"));
    QVERIFY(readLog->isEnabled());
    QCOMPARE(readLog->text(), QStringLiteral("Read log"));

    // Reading: the cancel text and the progress; the button cancels without a dialog.
    page.onReadLogStatus(2, 0.5);
    QCOMPARE(readLog->text(), QStringLiteral("Cancel reading log"));
    QCOMPARE(progress->value(), 500);
    QTest::mouseClick(readLog, Qt::LeftButton);
    QCOMPARE(cancels.size(), 1);
    QVERIFY(!QApplication::activeModalWidget());
    page.onReadLogStatus(3, 0.0);
    QCOMPARE(readLog->text(), QStringLiteral("Read log"));
    QCOMPARE(progress->value(), 0);
    QVERIFY(readLog->isEnabled());

    // The folder dialog starts at the stored log path; cancelled, nothing is read.
    {
        FolderAnswer cancel(logs.path(), false);
        QTest::mouseClick(readLog, Qt::LeftButton);
        QVERIFY2(cancel.seen(), qPrintable(cancel.shown()));
        QCOMPARE(cancel.title(), QStringLiteral("Select folder"));
    }
    // The cancelled dialog must leave the button usable, since no reading status will follow to
    // enable it again.
    QVERIFY(reads.isEmpty());
    QVERIFY(readLog->isEnabled());
    // Confirmed: the folder's path, and the button waits for the reading.
    {
        FolderAnswer confirm(logs.path(), true);
        QTest::mouseClick(readLog, Qt::LeftButton);
        QVERIFY2(confirm.seen(), qPrintable(confirm.shown()));
    }
    QCOMPARE(reads.size(), 1);
    // The dialog hands over an absolute path, so the expected one is put in the same form before
    // comparing.
    QCOMPARE(reads.at(0).at(0).toString(), QDir(logs.path()).absolutePath());
    QVERIFY(!readLog->isEnabled());

    QTest::mouseClick(connect, Qt::LeftButton);
    QCOMPARE(disconnects.size(), 1);
    page.onOpenStateChanged(3);
    QCOMPARE(connect->text(), QStringLiteral("Disconnect"));
    QVERIFY(!connect->isEnabled());
    page.onOpenStateChanged(0);
    QVERIFY(!readLog->isEnabled());
    QCOMPARE(connect->text(), QStringLiteral("Connect"));

    // What the operator sees while the log is read: the cancel text whole, the bar half full.
    page.onOpenStateChanged(2);
    page.onReadLogStatus(2, 0.5);
    // The longer text widens the button only when the layout has been worked out again in the
    // event loop, so the width is waited for; the picture must not be taken before that.
    QTRY_VERIFY(readLog->width() >= readLog->fontMetrics().horizontalAdvance(readLog->text()));
    const QImage image = grabImage(&page);
    saveTestImage(image, QStringLiteral("dampex-config-reading.png"));
    const QRect bar(progress->mapTo(&page, QPoint(0, 0)), progress->size());
    const QColor chunk = progress->palette().color(QPalette::Highlight);
    const int filled = countPixels(image, bar, chunk, 40);
    // At half progress about half the bar has the highlight colour; an eighth is asked for, which
    // leaves room for the frame and any text drawn over it. For a bar of 200 by 16 pixels that is
    // more than 400 of 3200, where half would be 1600.
    QVERIFY2(filled > bar.width() * bar.height() / 8, qPrintable(QString::number(filled)));
}

// The same page as built and wired by the device: its signals must end as calls on the controller,
// and the controller's reports must change its buttons. The test itself connects nothing between
// the two.
void TestDampexPages::configurationPageThroughTheDevice()
{
    LogFolders logs;
    QVERIFY(logs.isValid());
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    QVERIFY(device.settle());
    // Stored and waited for before the page is built, as the folder dialog takes its start folder
    // from this parameter.
    device.setParameterValue(1125, logs.path());
    QTRY_COMPARE(device.parameterValue(1125).toString(), logs.path());
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    device.createWidget(1, layout);
    auto* page = screen.findChild<DampexConfigurationWidget*>();
    QVERIFY(page);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* combo = named<ComboBox>(page, "comboLonModule");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentData().toInt(), 2);

    QTest::mouseClick(named<PushButton>(page, "btnConnect"), Qt::LeftButton);
    QTRY_VERIFY(fakeCalls(device).contains(QStringLiteral("onOpen")));
    // Sent in the order a real connection gives them; after the second the page counts as open,
    // which enables the log button.
    device.report(InfoConnecting);
    device.report(InfoConnected);
    auto* readLog = named<PushButton>(page, "btnReadLog");
    QTRY_VERIFY(readLog->isEnabled());
    QCOMPARE(named<PushButton>(page, "btnConnect")->text(), QStringLiteral("Disconnect"));

    // Cancelled: nothing reaches the controller; confirmed: the chosen folder does.
    {
        FolderAnswer cancel(logs.path(), false);
        QTest::mouseClick(readLog, Qt::LeftButton);
        QVERIFY2(cancel.seen(), qPrintable(cancel.shown()));
    }
    // That something does not happen cannot be polled for, so a call still on its way is given 50
    // ms to arrive.
    QTest::qWait(50);
    // The record is joined into one text because an entry would carry the folder after the name,
    // and contains() on the list finds whole entries only.
    QVERIFY(!fakeCalls(device).join('\n').contains(QStringLiteral("onReadLogs")));
    {
        FolderAnswer confirm(logs.path(), true);
        QTest::mouseClick(readLog, Qt::LeftButton);
        QVERIFY2(confirm.seen(), qPrintable(confirm.shown()));
    }
    QTRY_VERIFY(fakeCalls(device).contains(QStringLiteral("onReadLogs ") +
                                           QDir(logs.path()).absolutePath()));
    // The fake's signal stands for a reading a quarter done, shown as 250 of 1000. It also turns
    // the button into the cancel button, so the click after it opens no dialog and needs no
    // FolderAnswer.
    emit device.fake->readLogStatus(2, 0.25);
    QTRY_COMPARE(named<QProgressBar>(page, "progressLogfile")->value(), 250);
    QTest::mouseClick(readLog, Qt::LeftButton);
    QTRY_VERIFY(fakeCalls(device).contains(QStringLiteral("onCancelReadLog")));
}

// Fixes the exact line written for a packet, then checks copying, clearing and the check box. The
// burst test builds its expected lines with the page's own packetLine() and so leans on the
// literal texts compared here.
void TestDampexPages::debugPagePackets()
{
    DampexDebugWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* list = named<QTextBrowser>(&page, "textNetwork");
    auto* show = named<CheckBox>(&page, "checkShowNetworkPackes");
    QCOMPARE(show->text(), QStringLiteral("Show network packets"));
    QVERIFY(!show->isChecked());
    // A fixed time makes the stamp in each line predictable.
    const QDateTime time(QDate(2026, 3, 4), QTime(10, 11, 12));
    const LonSocketData sent(time, LonDataSelector(0x12, 0x11), QByteArray("\x01\x0a", 2));
    const LonSocketData received(time, LonDataSelector(0x11, 0x12), QByteArray());
    const LonSocketData small(time, LonDataSelector(0x05, 0x0c), QByteArray("\xff", 1));

    // Arrives while the box is unchecked and is dropped for good: after checking it, the list
    // holds only the three packets sent afterwards.
    page.onNetworkPacket(sent, false);
    QVERIFY(list->toPlainText().isEmpty());
    clickBox(show);
    QVERIFY(show->isChecked());
    page.onNetworkPacket(sent, false);
    page.onNetworkPacket(received, true);
    page.onNetworkPacket(small, true);
    const QString stamp = time.toString(Qt::TextDate);
    // The flag chooses the direction, true being "Ctrl -> PC". Selector bytes are filled up with a
    // blank, so 0x05 and 0x0c read "0x 5 c", while data bytes always take two digits, 0x0a reading
    // "0a". A packet without data keeps the blank after its selector.
    QCOMPARE(list->toPlainText().split(QLatin1Char('\n')),
             QStringList({QStringLiteral("PC -> Ctrl: ") + stamp + QStringLiteral(" 0x1211 010a"),
                          QStringLiteral("Ctrl -> PC: ") + stamp + QStringLiteral(" 0x1112 "),
                          QStringLiteral("Ctrl -> PC: ") + stamp + QStringLiteral(" 0x 5 c ff")}));

    QTest::mouseClick(named<PushButton>(&page, "btnCopyNetwork"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), list->toPlainText());
    QTest::mouseClick(named<PushButton>(&page, "btnClearNetwork"), Qt::LeftButton);
    QVERIFY(list->toPlainText().isEmpty());
    // Puts a known text on the clipboard, so that copying the empty list has to overwrite it and
    // cannot pass by doing nothing.
    QApplication::clipboard()->setText(QStringLiteral("something"));
    QTest::mouseClick(named<PushButton>(&page, "btnCopyNetwork"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text(), QString());

    // Unchecked again: later packets are not shown.
    clickBox(show);
    QVERIFY(!show->isChecked());
    page.onNetworkPacket(sent, false);
    QVERIFY(list->toPlainText().isEmpty());
}

// Packets by the hundred within one event: every line reaches the list, in order; "Copy" takes
// the lines still on their way and "Clear" forgets them.
void TestDampexPages::debugPagePacketBursts()
{
    DampexDebugWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* list = named<QTextBrowser>(&page, "textNetwork");
    clickBox(named<CheckBox>(&page, "checkShowNetworkPackes"));
    const QDateTime time(QDate(2026, 3, 4), QTime(10, 11, 12));
    // Sends without returning to the event loop between packets. Each carries its own number as
    // four digits, so a lost, doubled or misplaced line shows in the comparison; even numbers
    // count as received, odd ones as sent.
    const auto burst = [&page, &time](int from, int count) {
        for (int i = from; i < from + count; ++i)
            page.onNetworkPacket(LonSocketData(time, LonDataSelector(0x12, 0x11),
                                               QByteArray::number(i).rightJustified(4, '0')),
                                 i % 2 == 0);
    };
    const auto expected = [&time](int from, int count) {
        QStringList lines;
        for (int i = from; i < from + count; ++i)
            lines << DampexDebugWidget::packetLine(
                LonSocketData(time, LonDataSelector(0x12, 0x11),
                              QByteArray::number(i).rightJustified(4, '0')),
                i % 2 == 0);
        return lines;
    };
    const auto shown = [list] { return list->toPlainText().split(QLatin1Char('\n')); };

    burst(0, 500);
    // Waits for the number of lines first, then compares them all once, so a wrong line is
    // reported at once instead of after the full wait.
    QTRY_COMPARE(shown().size(), 500);
    QCOMPARE(shown(), expected(0, 500));
    QVERIFY(shown().at(1).startsWith(QStringLiteral("PC -> Ctrl: ")));

    burst(500, 500);
    QTest::mouseClick(named<PushButton>(&page, "btnCopyNetwork"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->text().split(QLatin1Char('\n')), expected(0, 1000));

    burst(1000, 500);
    QTest::mouseClick(named<PushButton>(&page, "btnClearNetwork"), Qt::LeftButton);
    QVERIFY(list->toPlainText().isEmpty());
    // A later packet, which would come after the burst's lines, is the only line.
    burst(1500, 1);
    QTRY_COMPARE(shown(), expected(1500, 1));
}

// Covers both directions of the console: typing, which leaves as commands, and output, which lands
// at the cursor or at the end depending on auto scroll.
void TestDampexPages::debugPageConsole()
{
    DampexDebugWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy commands(&page, &DampexDebugWidget::consoleCmd);
    auto* input = named<QPlainTextEdit>(&page, "textCommand");
    auto* console = named<QPlainTextEdit>(&page, "consoleBrowser");
    auto* autoScroll = named<PushButton>(&page, "btnAutoScroll");
    named<QTabWidget>(&page, "tabWidget")->setCurrentIndex(1);

    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("hx"));
    // Each change of the text sends the whole command typed so far, not just the new character:
    // "h", then "hx". Return sends nothing more.
    QCOMPARE(commands.size(), 2);
    QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("h"));
    QCOMPARE(commands.at(1).at(0).toString(), QStringLiteral("hx"));
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(commands.size(), 2);
    QTest::keyClicks(input, QStringLiteral("ab"));
    QTest::keyClick(input, Qt::Key_Backspace);
    // After Return the command starts anew: "a", "ab" and, after the backspace, "a". Had the old
    // text stayed in it, the last would be "hxa".
    QCOMPARE(commands.last().at(0).toString(), QStringLiteral("a"));

    // Console output, as plain text, up to the first zero byte.
    page.onConsoleData(QByteArray("<b>ok</b>\r\n", 11));
    // The length is given because a QByteArray made from the bare literal would end at the zero
    // byte, and the "junk" that the page has to cut off would never reach it.
    page.onConsoleData(QByteArray("next\0junk", 9));
    QCOMPARE(console->toPlainText(), QStringLiteral("<b>ok</b>\nnext"));

    // Auto scroll off: the cursor stays where it is, and output lands there.
    QCOMPARE(autoScroll->text(), QStringLiteral("no auto scroll"));
    QTest::mouseClick(autoScroll, Qt::LeftButton);
    QCOMPARE(autoScroll->text(), QStringLiteral("auto scroll"));
    QTextCursor start = console->textCursor();
    start.movePosition(QTextCursor::Start);
    console->setTextCursor(start);
    // Written at position 0, which moves the cursor to 1; with auto scroll on, it would have gone
    // to the end of the text.
    page.onConsoleData("X");
    QCOMPARE(console->textCursor().position(), 1);
    QVERIFY(console->toPlainText().startsWith(QLatin1Char('X')));
    // On again: at the end at once.
    QTest::mouseClick(autoScroll, Qt::LeftButton);
    QCOMPARE(autoScroll->text(), QStringLiteral("no auto scroll"));
    // The document's character count includes its closing paragraph mark, so the last cursor
    // position is one less.
    QCOMPARE(console->textCursor().position(), console->document()->characterCount() - 1);
    QTest::mouseClick(named<PushButton>(&page, "btnClear"), Qt::LeftButton);
    QVERIFY(console->toPlainText().isEmpty());

    page.onDeviceState(QStringLiteral("CTRL_READY"));
    page.onSmState(QStringLiteral("DeviceReady::Idle"));
    QCOMPARE(named<Label>(&page, "lblState")->text(), QStringLiteral("CTRL_READY"));
    QCOMPARE(named<Label>(&page, "lblSmState")->text(), QStringLiteral("DeviceReady::Idle"));
}

// Console output and signals by the hundred within one event reach their views over the next
// passes of the event loop: all of it, in order, the console's text exactly as it came (pieces of
// lines, empty lines); the console's "Clear" forgets what is still on its way.
void TestDampexPages::debugPageConsoleAndSignalBursts()
{
    DampexDebugWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto* console = named<QPlainTextEdit>(&page, "consoleBrowser");
    auto* signalView = named<QPlainTextEdit>(&page, "textSignals");
    // Sends four kinds of pieces in turn and returns the text the console must show for them. From
    // 0: "out 0" with a line end, "half 1" without one, " rest" completing that line, followed by
    // an empty line and "next 2", then a prompt cut at its zero byte. Piece 4 then continues on
    // the prompt's line, so a break added between pieces would be noticed.
    const auto consoleBurst = [&page](int from, int count) {
        QString sent;
        for (int i = from; i < from + count; ++i) {
            QByteArray chunk;
            switch (i % 4) {
            case 0:
                chunk = "out " + QByteArray::number(i) + "\n";
                break;
            case 1:
                chunk = "half " + QByteArray::number(i);
                break;
            case 2:
                chunk = " rest\n\nnext " + QByteArray::number(i) + "\n";
                break;
            default:
                chunk = QByteArray("prompt> \0junk", 13);
                break;
            }
            page.onConsoleData(chunk);
            // Applies the page's rule to the expected text: a piece counts up to its first zero
            // byte, or whole if it has none.
            sent += QString::fromUtf8(
                chunk.left(chunk.indexOf('\0') < 0 ? chunk.size() : chunk.indexOf('\0')));
        }
        return sent;
    };

    named<QTabWidget>(&page, "tabWidget")->setCurrentIndex(1);
    const QString first = consoleBurst(0, 400);
    // Most of the burst waits for the event loop.
    QVERIFY(console->toPlainText().size() < first.size());
    QTRY_COMPARE(console->toPlainText(), first);
    const QString second = consoleBurst(400, 400);
    QTRY_COMPARE(console->toPlainText(), first + second);

    // The returned text is not needed: the click follows at once, with part of the burst still
    // waiting, and none of it may appear later.
    consoleBurst(800, 400);
    QTest::mouseClick(named<PushButton>(&page, "btnClear"), Qt::LeftButton);
    QVERIFY(console->toPlainText().isEmpty());
    // Later output, which would come after the burst's rest, is all the console shows.
    page.onConsoleData("after\n");
    QTRY_COMPARE(console->toPlainText(), QStringLiteral("after\n"));

    named<QTabWidget>(&page, "tabWidget")->setCurrentIndex(0);
    QStringList signalLines;
    for (int i = 0; i < 600; ++i) {
        signalLines << QStringLiteral("InfoSignal %1").arg(i);
        page.onSignal(signalLines.last());
    }
    // As with the console, part of the signals must still be waiting here. The comparison after it
    // expects a line end behind each signal, the last one included.
    QVERIFY(signalView->toPlainText().size() < signalLines.join(QLatin1Char('\n')).size());
    QTRY_COMPARE(signalView->toPlainText(),
                 signalLines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    // With auto scroll on, the view's cursor is at the end after the last batch.
    QCOMPARE(signalView->textCursor().position(), signalView->document()->characterCount() - 1);
}

// Joins the page to the fake controller in both directions: a typed character must arrive as a
// call, and the fake's signals must show in the views that belong to them.
void TestDampexPages::debugPageThroughTheDevice()
{
    // Whatever the settings, the page's console reaches the controller.
    DeviceWithFakeController device;
    QVERIFY(device.initialize());
    device.setSettings({{QStringLiteral("ServiceMode"), false}});
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    device.createWidget(4, layout);
    auto* page = screen.findChild<DampexDebugWidget*>();
    QVERIFY(page);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    auto* input = named<QPlainTextEdit>(page, "textCommand");
    named<QTabWidget>(page, "tabWidget")->setCurrentIndex(1);
    input->setFocus();
    QTest::keyClicks(input, QStringLiteral("s"));
    QTRY_VERIFY(fakeCalls(device).contains(QStringLiteral("onConsoleCmd s")));

    device.report(InfoConnecting);
    QTRY_VERIFY(named<QPlainTextEdit>(page, "textSignals")
                    ->toPlainText()
                    .contains(QStringLiteral("InfoConnecting\n")));
    emit device.fake->consoleData("READY>");
    emit device.fake->debugDeviceState(QStringLiteral("CTRL_MODE_CONFIG"));
    emit device.fake->debugSmState(QStringLiteral("DeviceReady::Idle"));
    // Has to be checked before the packet is emitted, as the page drops packets that arrive while
    // the box is unchecked.
    clickBox(named<CheckBox>(page, "checkShowNetworkPackes"));
    emit device.fake->networkDataDebug(
        LonSocketData(QDateTime::currentDateTime(), LonDataSelector(0x12, 0x11), "\x02"), false);
    QTRY_COMPARE(named<Label>(page, "lblSmState")->text(), QStringLiteral("DeviceReady::Idle"));
    QTRY_VERIFY(named<QTextBrowser>(page, "textNetwork")->toPlainText().endsWith(" 0x1211 02"));
    // Compared without waiting: this state and the console output were emitted before the two
    // signals awaited above, so they have arrived once those show.
    QCOMPARE(named<Label>(page, "lblState")->text(), QStringLiteral("CTRL_MODE_CONFIG"));
    QCOMPARE(named<QPlainTextEdit>(page, "consoleBrowser")->toPlainText(),
             QStringLiteral("READY>"));
}

// Supplies main() with the application object that widgets need. The test class is defined in a
// source file, so its generated .moc has to be included below it.
QTEST_MAIN(TestDampexPages)
#include "moc_fakecontroller.cpp"
#include "tst_dampexpages.moc"
