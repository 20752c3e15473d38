/*
 * Checks how the main window turns down a screen, ends on a stop signal and asks before it closes.
 * One window and one core, set up in initTestCase, serve the tests, which Qt Test runs in the
 * order of their declaration. The stop signal is tried on a separate helper process, since it ends
 * the whole program. The exit test must stay last, because its final step shuts down the core that
 * the others rely on.
 */
#include "windowtestsupport.h"

#include "uitestsupport.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/taskcontroller.h"
#include "ui/kit/baseform.h"
#include "ui/mainwindow.h"
#include "ui/shell/exitdialog.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

// Leaving the program: the message when devices are missing, the exit question with a task open
// for measuring, and the stop signal that ends the program without asking. No devices exist.
class TestMainWindowClose : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void taskScreenNeedsBothDevices();
    void stopSignalEndsWithoutQuestion();
    void exitQuestionAfterTheScreenClosed();

private:
    MainWindow* m_window = nullptr;
};

void TestMainWindowClose::initTestCase()
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    m_window = new MainWindow;
    QVERIFY(CoreContext::instance()->init());
    // The first test expects the message about missing devices, so a device found here would void
    // it.
    QVERIFY(!CoreContext::instance()->deviceManager()->hasDeviceWithSemantic(0));
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindowClose::taskScreenNeedsBothDevices()
{
    QSignalSpy modes(m_window, &MainWindow::modeChanged);
    // The answer is prepared before changeForm, because answered() is checked straight after that
    // call returns, with no waiting in between.
    ModalAnswer ok(QStringLiteral("OK"));
    m_window->changeForm(1);
    QVERIFY(ok.answered());
    QCOMPARE(ok.dialogText(),
             QStringLiteral("You have to add at least one Corvane and one HV source in the "
                            "settings first"));
    QTRY_VERIFY(!m_window->currentScreen());
    QCOMPARE(modes.last().at(0).toUInt(), 2u);
    // 198 is 128 + 64 + 4 + 2. Bit 8, calibration, is missing as no task is open for measuring.
    QCOMPARE(m_window->enabledModes(), 198u);
}

void TestMainWindowClose::stopSignalEndsWithoutQuestion()
{
    // The helper gets its own data and log folders, so its configuration file can be examined
    // afterwards and vanishes with the folder.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QProcess helper;
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(QStringLiteral(CORVANE_TEST_BINARY_DIR "/helper_stopsignal"),
                 {QStringLiteral("--data-dir"), folder.path() + QStringLiteral("/data"),
                  QStringLiteral("--log-dir"), folder.path() + QStringLiteral("/log")});
    QVERIFY(helper.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    // Output may arrive in pieces, so it is collected until it contains "ready". The loop also
    // ends after 60 seconds or when the helper has exited early, for example with its codes 3 or 4
    // for a failed setup.
    while (!output.contains("ready") && waited.elapsed() < 60000 &&
           helper.state() == QProcess::Running) {
        helper.waitForReadyRead(500);
        output += helper.readAllStandardOutput();
    }
    QVERIFY2(output.contains("ready"), output.constData());
    // The helper switches its signal watcher on just before it prints "ready"; a signal sent
    // earlier would not reach the window's closing.
    helper.terminate();
    // A dialog would wait for an answer that never comes.
    QVERIFY(helper.waitForFinished(60000));
    // A process killed by an unhandled signal counts as crashed, so a normal exit with code 0
    // means the signal was turned into an orderly end.
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    // The configuration file takes the program's name.
    const QStringList files =
        QDir(folder.path() + QStringLiteral("/data")).entryList({QStringLiteral("*.cfg")});
    QVERIFY2(files.contains(QStringLiteral("helper_stopsignal.cfg")), qPrintable(files.join(' ')));
    const QSettings settings(folder.path() + QStringLiteral("/data/helper_stopsignal.cfg"),
                             QSettings::IniFormat);
    QVERIFY(!settings.value(QStringLiteral("MainWindow/Geometry")).toByteArray().isEmpty());
    QVERIFY(!settings.value(QStringLiteral("MainWindow/State")).toByteArray().isEmpty());
}

void TestMainWindowClose::exitQuestionAfterTheScreenClosed()
{
    const ShellTest::RegisteredCable cable = ShellTest::registerCable();
    const QUuid task = ShellTest::addTask(cable.id);
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(task);
    QVERIFY(m_window->isTaskOpenForMeasuring());
    m_window->changeForm(2);
    QPointer<BaseForm> screen = m_window->currentScreen();
    QVERIFY(screen);

    {
        // The screen goes first, then the question; No keeps the window.
        bool screenGoneWhenAsked = false;
        // close() does not return until the question is answered, so a timer looks at the screen
        // every 5 ms from within the dialog's event loop.
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            if (qobject_cast<ExitDialog*>(QApplication::activeModalWidget()))
                screenGoneWhenAsked = !m_window->currentScreen();
        });
        probe.start(5);
        ModalAnswer no(QStringLiteral("No"));
        QVERIFY(!m_window->close());
        QVERIFY(no.answered());
        QVERIFY(screenGoneWhenAsked);
        QVERIFY(m_window->isVisible());
        // Refusing to exit must leave the core working, not just the window visible.
        QVERIFY(CoreContext::instance()->backgroundWorker()->workerThread()->isRunning());
    }

    // Yes ends the program: the core shuts down and the window's geometry is stored.
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Emptied first, so that the values found at the end can only come from this closing.
    config->setWindowGeometry(QStringLiteral("MainWindow"), QByteArray());
    config->setWindowState(QStringLiteral("MainWindow"), QByteArray());
    ModalAnswer yes(QStringLiteral("Yes"));
    // Watchdog: if the window does not close, exec() returns 99 after 20 seconds and the
    // comparison with 0 fails instead of the test hanging.
    QTimer::singleShot(20000, qApp, [] { QCoreApplication::exit(99); });
    // Queued so that the closing happens inside exec(); a quit requested before the loop runs
    // would have no effect on it.
    QTimer::singleShot(0, m_window, &MainWindow::close);
    QCOMPARE(QApplication::exec(), 0);
    QVERIFY(yes.answered());
    QVERIFY(!CoreContext::instance()->backgroundWorker()->workerThread()->isRunning());
    // Stored, though only Windows restores it.
    QVERIFY(!config->value(QStringLiteral("MainWindow/Geometry")).toByteArray().isEmpty());
    QVERIFY(!config->windowState(QStringLiteral("MainWindow")).isEmpty());
}

CORVANE_WINDOW_TEST_MAIN(QApplication, TestMainWindowClose, QStringList())
#include "tst_mainwindowclose.moc"
