/*
 * Takes one MainWindow through its life within the core context: its start state, log entries and
 * manager signals turning into messages, mode changes, jog dial keys and finally shutdown.
 * initTestCase creates the window before it initialises the context, and the later slots share
 * that window. Messages pile up in the process-wide Messenger, so the slots compare with a count
 * taken beforehand and read the newest entry through lastMessage. The order of the last two slots
 * matters: after the first of them log entries no longer become messages, and the second stops the
 * background worker.
 */
#include "../core/coretestsupport.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/messenger.h"
#include "devices/devicemanager.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

namespace {
// A focus target that notes key presses and releases in event(), before the line edit handles
// them, so the list shows what arrived and in which order.
class KeyRecorder : public QLineEdit
{
public:
    QList<QPair<QEvent::Type, int>> keys;

protected:
    bool event(QEvent* event) override
    {
        // The type test also makes the cast valid, since only key events are cast to QKeyEvent.
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            keys.append(qMakePair(event->type(), static_cast<QKeyEvent*>(event)->key()));
        return QLineEdit::event(event);
    }
};

// Gives a default Message when there is none, because last() must not be called on an empty list.
Message lastMessage()
{
    const QList<Message> messages = Messenger::instance()->messages();
    return messages.isEmpty() ? Message() : messages.last();
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowBasics();
    void uiLogEntriesBecomeMessages();
    void managerNotifications_data();
    void managerNotifications();
    void enabledModesWithoutTask();
    void remoteChangeMode_data();
    void remoteChangeMode();
    void jogDialPostsKeys();
    void laterWindowTakesOverOperatorEntries();
    void closingHiddenWindowShutsDownAndEndsTheLoop();

private:
    // Owned by this class: created in initTestCase and deleted in cleanupTestCase. It stays null
    // if the folder check before its creation fails, and deleting null does nothing.
    MainWindow* m_window = nullptr;
};

void TestMainWindow::initTestCase()
{
    // mkpath also succeeds when the folder already exists, so repeated runs pass.
    QVERIFY(
        QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins/devices")));
    m_window = new MainWindow;
    QVERIFY(CoreContext::instance()->init());
}

void TestMainWindow::cleanupTestCase()
{
    delete m_window;
}

void TestMainWindow::windowBasics()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Corvane"));
    QCOMPARE(m_window->minimumSize(), QSize(1024, 768));
    QCOMPARE(m_window->size(), QSize(1024, 768));
    auto* stack = m_window->findChild<QStackedWidget*>(QStringLiteral("contentStack"));
    QVERIFY(stack);
    QCOMPARE(stack->widget(0)->objectName(), QStringLiteral("mainForm"));
    QCOMPARE(stack->currentIndex(), 0);

    const auto shortcuts = m_window->findChildren<QShortcut*>();
    // findChildren searches the whole widget tree, so a shortcut added to any child widget changes
    // this count too.
    QCOMPARE(shortcuts.size(), 1);
    QCOMPARE(shortcuts.first()->key(), QKeySequence(Qt::Key_F11));

    QVERIFY(qxtLog->isLoggerEngine(QStringLiteral("UiLogger")));
    const QString ui = QStringLiteral("UiLogger");
    QVERIFY(qxtLog->isLogLevelEnabled(ui, QxtLogger::InfoLevel));
    QVERIFY(qxtLog->isLogLevelEnabled(ui, QxtLogger::WarningLevel));
    QVERIFY(qxtLog->isLogLevelEnabled(ui, QxtLogger::ErrorLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled(ui, QxtLogger::DebugLevel));
    QVERIFY(!qxtLog->isLogLevelEnabled(ui, QxtLogger::CriticalLevel));
}

// Follows log entries into the Messenger: the tag is removed, the other parts are joined, numbers
// included, and the title comes from the level.
void TestMainWindow::uiLogEntriesBecomeMessages()
{
    const int before = Messenger::instance()->messageCount();
    qxtLog->warning("[UI]:", "There are only ", 12, " MB of disk space left!");
    QCOMPARE(Messenger::instance()->messageCount(), before + 1);
    const Message message = lastMessage();
    QCOMPARE(message.type(), int(Message::Warning));
    QCOMPARE(message.title(), QStringLiteral("Warning"));
    QCOMPARE(message.text(), QStringLiteral("There are only 12 MB of disk space left!"));

    // Neither entry may add a message: the first lacks the [UI] tag, and the second has a level
    // that the UiLogger engine does not take.
    qxtLog->info("[Somebody]:", "no operator part");
    qxtLog->debug("[UI]", "debug is not shown");
    QCOMPARE(Messenger::instance()->messageCount(), before + 1);
}

// Text before the first colon becomes the title and the rest the message. Without a colon the
// title comes from the type, as in "Disk full" with the title "Error".
void TestMainWindow::managerNotifications_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    // The doubled space in the input is deliberate: runs of blanks must shrink to one.
    QTest::newRow("information with source")
        << 0 << "Cables: saved  cable" << int(Message::Info) << "Cables"
        << "saved cable";
    QTest::newRow("error without source") << 1 << "Disk full" << int(Message::Error) << "Error"
                                          << "Disk full";
    QTest::newRow("warning keeps later colons")
        << 2 << "Device: a:b" << int(Message::Warning) << "Device"
        << "a:b";
    QTest::newRow("unknown status is information") << 9 << "plain" << int(Message::Info) << "Info"
                                                   << "plain";
}

void TestMainWindow::managerNotifications()
{
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QString, title);
    QFETCH(QString, message);
    DeviceManager* manager = CoreContext::instance()->deviceManager();
    const int before = Messenger::instance()->messageCount();
    // Emits the manager's own signal from outside to stand in for a real event. The count is
    // checked right afterwards, so the message must be added during the emit.
    emit manager->notification(static_cast<StatusType>(status), text, manager->managerId());
    QCOMPARE(Messenger::instance()->messageCount(), before + 1);
    QCOMPARE(lastMessage().type(), type);
    QCOMPARE(lastMessage().title(), title);
    QCOMPARE(lastMessage().text(), message);
}

// The expected value is a set of mode bits: 198 = 128 + 64 + 4 + 2. The call with false must emit
// nothing here, the one with true exactly once.
void TestMainWindow::enabledModesWithoutTask()
{
    QSignalSpy spy(m_window, &MainWindow::enabledModesChanged);
    m_window->refreshRemoteState(false);
    QCOMPARE(spy.size(), 0);
    m_window->refreshRemoteState(true);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 198u);
    QCOMPARE(m_window->enabledModes(), 198u);
}

void TestMainWindow::remoteChangeMode_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("start screen") << 2u << true;
    // 6 is 4 + 2, and both bits are in the enabled set 198, so it is refused for naming two modes
    // at once.
    QTest::newRow("two bits") << 6u << false;
    // 8 is a single bit but not part of 198, unlike the accepted 2.
    QTest::newRow("calibration not enabled") << 8u << false;
    QTest::newRow("unused bit") << 1u << false;
    QTest::newRow("unknown bit") << 1024u << false;
}

// A refusal shows only in the absence of modeChanged, so the spy must exist before the call.
void TestMainWindow::remoteChangeMode()
{
    QFETCH(uint, mode);
    QFETCH(bool, accepted);
    QSignalSpy spy(m_window, &MainWindow::modeChanged);
    m_window->remoteChangeMode(mode, QString());
    QCOMPARE(spy.size(), accepted ? 1 : 0);
    if (accepted)
        QCOMPARE(spy.at(0).at(0).toUInt(), 2u);
}

void TestMainWindow::jogDialPostsKeys()
{
    KeyRecorder target;
    target.show();
    QApplication::setActiveWindow(&target);
    target.setFocus();
    // Activation and focus may arrive late from the window system, so this waits; keys sent
    // earlier could miss the target.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&target));

    m_window->onJogDialEvent(2);
    m_window->onJogDialEvent(7);
    // Posted events are delivered only when the queue is processed, so the list is read after
    // this.
    QCoreApplication::processEvents();
    const QList<QPair<QEvent::Type, int>> expected{{QEvent::KeyPress, int(Qt::Key_Return)},
                                                   {QEvent::KeyRelease, int(Qt::Key_Return)}};
    // The two dial calls together must yield a single press and release of Return, so one of the
    // values produces no key.
    QCOMPARE(target.keys, expected);
}

// While two windows exist an entry must be shown once, not twice. Deleting the later window does
// not hand the entries back to m_window, so slots that log for the operator have to run before
// this one.
void TestMainWindow::laterWindowTakesOverOperatorEntries()
{
    auto* second = new MainWindow;
    const int before = Messenger::instance()->messageCount();
    qxtLog->error("[UI]", "shown once");
    QCOMPARE(Messenger::instance()->messageCount(), before + 1);
    QCOMPARE(lastMessage().type(), int(Message::Error));
    delete second;
    qxtLog->error("[UI]", "nobody left to show it");
    QCOMPARE(Messenger::instance()->messageCount(), before + 1);
}

void TestMainWindow::closingHiddenWindowShutsDownAndEndsTheLoop()
{
    QVERIFY(m_window->isHidden());
    // Guards against a loop that never ends; the test fails with 99 then.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
    // Closing waits until the loop runs, because a request to quit made before exec() would have
    // no effect on it.
    QTimer::singleShot(0, m_window, &MainWindow::close);
    // 0 means that closing the window ended the loop; the guard timer would make it 99.
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(!CoreContext::instance()->backgroundWorker()->workerThread()->isRunning());
    QVERIFY(!GlobalConfiguration::instance()->windowState(QStringLiteral("MainWindow")).isEmpty());
}

// The tests create widgets, which need a QApplication and not just a QCoreApplication.
CORVANE_TEST_MAIN_WITH(QApplication, TestMainWindow)
#include "tst_mainwindow.moc"
