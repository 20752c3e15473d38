/*
 * Drives the main window over the remote-control connection and checks how it reacts to each
 * command. A test builds a list of JSON steps with the small functions at the top, startPeer hands
 * the list to a Python process that connects to the program, and finishPeer waits for that process
 * and for the window's return to the start screen. Window, port and configuration are shared and
 * carry over from test to test. The exit test leaves the event loop for good, so it has to come
 * last.
 */
#include "windowtestsupport.h"

#include "uitestsupport.h"

#include "core/application.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cablesummarywidget.h"
#include "ui/mainwindow.h"
#include "ui/measurement/calibrating.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QShortcut>
#include <QTcpServer>

namespace {
// Pairs a type tag with its value: item("u8", 0) becomes ["u8", 0].
QJsonArray item(const char* kind, const QJsonValue& value)
{
    return QJsonArray{QString::fromLatin1(kind), value};
}

// Without data the key is left out altogether, so message(1, 1) is just {"cmd": 1, "id": 1}.
QJsonObject message(int cmd, int id, const QJsonArray& data = {})
{
    QJsonObject msg{{QStringLiteral("cmd"), cmd}, {QStringLiteral("id"), id}};
    if (!data.isEmpty())
        msg.insert(QStringLiteral("data"), data);
    return msg;
}

QJsonObject send(const QJsonObject& msg)
{
    return {{QStringLiteral("send"), msg}};
}

// The answer to the message, passing over the state the program pushes meanwhile.
QJsonObject expectAnswer(int cmd, int id, int type = 1)
{
    // Pushed messages can arrive between a command and its answer; without this entry the peer
    // could take one for the answer.
    QJsonObject skipPush{{QStringLiteral("cmd"), 3}, {QStringLiteral("type"), 0}};
    return {{QStringLiteral("expect"), QJsonObject{{QStringLiteral("cmd"), cmd},
                                                   {QStringLiteral("id"), id},
                                                   {QStringLiteral("type"), type}}},
            {QStringLiteral("skip"), QJsonArray{skipPush}}};
}

// A positive answer does not prove that the mode changed: modes that are not enabled are answered
// in the same way, so tests look at the window too.
QJsonObject changeMode(uint mode, int id)
{
    return send(message(12, id, QJsonArray{item("i32le", int(mode)), item("str", QString())}));
}
} // namespace

// The window in remote mode, driven through the remote-control server by the independent
// test-van peer. A session of the peer ends with a disconnect, which hides the pop-ups and
// returns to the start screen, so each session holds its connection while the window is looked
// at.
class TestMainWindowRemote : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void remoteWindowHasNoShortcutOrWindowButtons();
    void changeModeOpensEnabledScreens();
    void changeModeIgnoresModesNotEnabled();
    void showAndHideReturnToTheStartScreen();
    void themeAndLanguageFromTheVan();
    void exitClosesWithoutAsking();

private:
    // Starts the peer with the script, prefixed by the request for full-client rights and
    // followed by a pause that keeps the connection open.
    void startPeer(QProcess& peer, QJsonArray steps, int holdMs = 4000);
    void finishPeer(QProcess& peer);

    MainWindow* m_window = nullptr;
    // Chosen at run time in initTestCase; the program's server and each peer must use the same
    // number.
    quint16 m_port = 0;
};

void TestMainWindowRemote::initTestCase()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Remote mode comes from the --remote argument given to the test's main at the end of the
    // file.
    QVERIFY(config->isRemoteMode());
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. The probe is closed again
    // so that the program's server can take that port.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_port = probe.serverPort();
    probe.close();
    config->setValue(QStringLiteral("RemoteServerPort"), m_port);
    config->setValue(QStringLiteral("RemoteServerAddress"), QStringLiteral("127.0.0.1"));
    config->setLocale(QStringLiteral("en_GB"));

    m_window = new MainWindow;
    QVERIFY(CoreContext::instance()->init());
    // The cast holds because the test's main is given Application as its application class.
    static_cast<Application*>(qApp)->connectRemoteControl(m_window);
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // A task open for measuring: calibration may be entered.
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(
        ShellTest::addTask(cable.id));
    // 206 is 128 + 64 + 8 + 4 + 2: the open task adds bit 8, calibration, while bit 16, measuring,
    // stays off.
    QCOMPARE(m_window->enabledModes(), 206u);
}

void TestMainWindowRemote::startPeer(QProcess& peer, QJsonArray steps, int holdMs)
{
    const QJsonObject start = message(1, 1);
    // Prepended in reverse, so the script runs as send, expect, the test's steps, then the pause.
    // Id 1 is used up here, which is why the tests number their messages from 2. With holdMs at 0
    // there is no pause and the peer leaves after its last step.
    steps.prepend(expectAnswer(1, 1));
    steps.prepend(send(start));
    if (holdMs > 0)
        steps.append(QJsonObject{{QStringLiteral("sleep"), holdMs}});
    // Errors of the peer join its normal output, which finishPeer shows when the script fails.
    peer.setProcessChannelMode(QProcess::MergedChannels);
    peer.start(QStringLiteral("python3"),
               {QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/vanpeer.py"), QStringLiteral("run"),
                QStringLiteral("--port"), QString::number(m_port), QStringLiteral("--script"),
                QString::fromUtf8(QJsonDocument(steps).toJson(QJsonDocument::Compact))});
    QVERIFY(peer.waitForStarted(10000));
}

void TestMainWindowRemote::finishPeer(QProcess& peer)
{
    // The event loop runs meanwhile: the window answers through it.
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 60000);
    const QByteArray output = peer.readAll();
    QVERIFY2(peer.exitStatus() == QProcess::NormalExit && peer.exitCode() == 0, output.constData());
    // The disconnect returns to the start screen.
    QTRY_VERIFY(!m_window->currentScreen());
}

void TestMainWindowRemote::remoteWindowHasNoShortcutOrWindowButtons()
{
    QVERIFY(m_window->findChildren<QShortcut*>().isEmpty());
    // isHidden() tells whether the button itself was hidden, regardless of whether its parents are
    // visible.
    for (const char* name : {"fullscreenButton", "restoreButton", "closeButton"})
        QVERIFY(m_window->findChild<QWidget*>(QString::fromLatin1(name))->isHidden());
}

void TestMainWindowRemote::changeModeOpensEnabledScreens()
{
    {
        QProcess peer;
        startPeer(peer, {changeMode(8, 2), expectAnswer(12, 2)});
        QTRY_VERIFY(qobject_cast<Calibrating*>(m_window->currentScreen()));
        // 10 is 8 + 2: during calibration only calibration itself and the start screen remain
        // enabled.
        QCOMPARE(m_window->enabledModes(), 10u);
        // The peer must still be connected, otherwise its disconnect would already be affecting
        // what is seen here.
        QCOMPARE(peer.state(), QProcess::Running);
        finishPeer(peer);
        // A failed check inside finishPeer returns only from finishPeer, so the test has to stop
        // itself before it starts the next session.
        if (QTest::currentTestFailed())
            return;
    }
    {
        QProcess peer;
        startPeer(peer, {changeMode(128, 2), expectAnswer(12, 2)});
        QTRY_VERIFY(qobject_cast<CableSummaryWidget*>(m_window->currentScreen()));
        QCOMPARE(peer.state(), QProcess::Running);
        finishPeer(peer);
    }
}

void TestMainWindowRemote::changeModeIgnoresModesNotEnabled()
{
    QSignalSpy modes(m_window, &MainWindow::modeChanged);
    QProcess peer;
    // Measuring needs a saved calibration; two bits at once are no mode.
    startPeer(peer,
              {changeMode(16, 2), expectAnswer(12, 2), changeMode(8 | 128, 3), expectAnswer(12, 3),
               changeMode(1024, 4), expectAnswer(12, 4)},
              0);
    finishPeer(peer);
    if (QTest::currentTestFailed())
        return;
    // The return to the start screen may report mode 2, and no report at all is fine too. Any
    // other value means one of the requests got through. Bits 8 and 128 are each enabled in 206,
    // yet their sum, 136, must be ignored.
    for (const QList<QVariant>& mode : modes)
        QCOMPARE(mode.at(0).toUInt(), 2u);
}

void TestMainWindowRemote::showAndHideReturnToTheStartScreen()
{
    // The pop-ups they switch are tool windows that only Windows hides on request.
    for (int command : {10, 11}) {
        // A new spy for each command, so the count of two covers this session alone: 128 when the
        // summary opens, then 2 when the command closes it.
        QSignalSpy modes(m_window, &MainWindow::modeChanged);
        QProcess peer;
        startPeer(peer,
                  {changeMode(128, 2), expectAnswer(12, 2),
                   send(message(command, 3, QJsonArray{item("u8", 0)})), expectAnswer(command, 3)});
        QTRY_COMPARE(modes.size(), 2);
        QCOMPARE(modes.at(0).at(0).toUInt(), 128u);
        QCOMPARE(modes.at(1).at(0).toUInt(), 2u);
        QVERIFY(!m_window->currentScreen());
        // With the peer still connected, the return to the start screen is due to the command and
        // not to a disconnect.
        QCOMPARE(peer.state(), QProcess::Running);
        finishPeer(peer);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestMainWindowRemote::themeAndLanguageFromTheVan()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QProcess peer;
    startPeer(peer,
              {send(message(19, 2, QJsonArray{item("str", QStringLiteral("Night-Dark"))})),
               expectAnswer(19, 2),
               // The server refuses a name that is no locale before it reaches the window.
               send(message(18, 3, QJsonArray{item("str", QStringLiteral("../x"))})),
               expectAnswer(18, 3, 8)},
              0);
    finishPeer(peer);
    if (QTest::currentTestFailed())
        return;
    // A theme set by the van also locks the user's choice of theme. The refused language changes
    // nothing: the locale from initTestCase stays and the language can still be chosen.
    QCOMPARE(config->styleSheetType(), GlobalConfiguration::DarkStyle);
    QVERIFY(!config->isThemeSelectionEnabled());
    QCOMPARE(config->locale(), QStringLiteral("en_GB"));
    QVERIFY(config->isLanguageSelectionEnabled());

    // Starts from the dark theme left by the first session, so the light one is a visible change.
    // The accepted "de-AT" is stored with an underscore as de_AT and locks the language choice.
    QProcess second;
    startPeer(second,
              {send(message(19, 2, QJsonArray{item("str", QStringLiteral("light-grey"))})),
               expectAnswer(19, 2),
               send(message(18, 3, QJsonArray{item("str", QStringLiteral("de-AT"))})),
               expectAnswer(18, 3)},
              0);
    finishPeer(second);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(config->styleSheetType(), GlobalConfiguration::LightStyle);
    QCOMPARE(config->locale(), QStringLiteral("de_AT"));
    QVERIFY(!config->isLanguageSelectionEnabled());
}

void TestMainWindowRemote::exitClosesWithoutAsking()
{
    // With a task open, an ordinary close would ask first; without one, the missing question would
    // prove nothing.
    QVERIFY(m_window->isTaskOpenForMeasuring());
    // Should the question appear after all, it is answered and recorded, and the check after the
    // loop fails.
    ModalAnswer question(QStringLiteral("No"), 30000);
    QProcess peer;
    startPeer(peer,
              {send(message(15, 2)), expectAnswer(15, 2),
               QJsonObject{{QStringLiteral("expect_closed"), true}}},
              0);
    // Watchdog: a window that stays open makes exec() return 99 after 30 seconds.
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!question.answered());
    // The peer notices the closed connection in its own time, so it may end a little after the
    // event loop.
    QTRY_VERIFY_WITH_TIMEOUT(peer.state() == QProcess::NotRunning, 30000);
    QCOMPARE(peer.exitCode(), 0);
}

CORVANE_WINDOW_TEST_MAIN(Application, TestMainWindowRemote, QStringList{QStringLiteral("--remote")})
#include "tst_mainwindowremote.moc"
