// The print and share panel of the reporting side bar: a press prints at once, a busy worker
// holds printing back, and a report printed through the task controller opens in the viewer.

#include "fixtures/printfixture.h"
#include "guitestenvironment.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "devices/taskcontroller.h"
#include "reports/reporttemplate.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/pdfviewerwidget.h"
#include "ui/reporting/reportingprintwidget.h"

#include <QProgressBar>
#include <QSemaphore>
#include <QStandardPaths>

namespace {

// Keeps the background worker busy until released (bounded, so a failing test still ends).
class HoldingJob : public AbstractJob
{
public:
    // The job holds its own share of the gate, so the semaphore stays alive for a waiting worker
    // even after the test's WorkerHold has been destroyed.
    explicit HoldingJob(std::shared_ptr<QSemaphore> gate)
        : m_gate(std::move(gate))
    {}
    bool execute() override
    {
        // Blocks the worker thread for up to 30000 ms. The result is ignored: released or timed
        // out, the job reports success and the queue moves on.
        m_gate->tryAcquire(1, 30000);
        return true;
    }

private:
    std::shared_ptr<QSemaphore> m_gate;
};

// The report tests' fake engine, which writes a small PDF, in the place the configuration names.
void placeFakeEngine()
{
    // Built from the current directory, so the engine lands beside the running test and not in the
    // source tree.
    const QString folder = QDir::current().absoluteFilePath(QStringLiteral("engine"));
    QDir().mkpath(folder);
    const QString target = folder + QStringLiteral("/NCReport");
    // QFile::copy refuses to overwrite, so an engine left by an earlier run has to go first. When
    // there is none, the failed removal does no harm.
    QFile::remove(target);
    QVERIFY(QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/tests/reports/fakeengines/pdf.sh"),
                        target));
    // The copied script must be executable for its owner, whatever rights the source tree gave it,
    // or it could not be started as a program.
    QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner));
    // The configuration takes the folder, not the program: the file name NCReport is joined to it
    // elsewhere.
    GlobalConfiguration::instance()->setNcReportPath(folder);
}

// Occupies the worker from construction until release() or the end of the scope. A check that
// fails and returns early therefore still frees the worker through the destructor.
struct WorkerHold
{
    WorkerHold()
        : gate(std::make_shared<QSemaphore>())
    {
        // The job's pointer is not kept; from here on the hold reaches the job through the shared
        // gate alone.
        CoreContext::instance()->addJob(new HoldingJob(gate));
    }
    ~WorkerHold() { release(); }
    void release()
    {
        // Makes release() repeatable: an explicit call followed by the destructor gives the gate
        // one permit, not two.
        if (!released)
            gate->release();
        released = true;
    }
    std::shared_ptr<QSemaphore> gate;
    bool released = false;
};

} // namespace

// Each test makes its own panel, but the worker, the configuration and the task controller are
// shared, so a test that changes one of them has to put it back or wait for it.
class TestReportingPrintWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void pressPrintsAtOnce();
    void disabledButtonsEmitNothing();
    void shortcutReachesClicked();
    void busyWorkerHoldsPrintingBack();
    void stateSlots();
    void reportWithoutPdfOpensNothing();
    void printedReportOpensInTheViewer();
    void textsFollowTheLanguage();
};

void TestReportingPrintWidget::initTestCase()
{
    // The report's cable plan is drawn by Qt Quick, which has no OpenGL here.
    qputenv("QT_QUICK_BACKEND", "software");
}

void TestReportingPrintWidget::init()
{
    // Runs before each test function. A job still queued by the previous test could disable the
    // print button of the next panel.
    QVERIFY(ReportFixture::waitForWorker());
}

void TestReportingPrintWidget::pressPrintsAtOnce()
{
    ReportingPrintWidget panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy printed(&panel, &ReportingPrintWidget::printClicked);
    QSignalSpy shared(&panel, &ReportingPrintWidget::shareClicked);
    QSignalSpy buttonClicked(panel.printButton(), &QAbstractButton::clicked);
    // Press and release are sent separately to show which of them prints: the signal is there
    // after the press, and the release adds neither a second one nor a clicked().
    QTest::mousePress(panel.printButton(), Qt::LeftButton);
    QCOMPARE(printed.count(), 1);
    QTest::mouseRelease(panel.printButton(), Qt::LeftButton);
    QCOMPARE(printed.count(), 1);
    QCOMPARE(buttonClicked.count(), 0);
    QCOMPARE(shared.count(), 0);
    QTest::mouseClick(panel.shareButton(), Qt::LeftButton);
    QCOMPARE(shared.count(), 1);
    QCOMPARE(printed.count(), 1);
}

void TestReportingPrintWidget::disabledButtonsEmitNothing()
{
    ReportingPrintWidget panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QSignalSpy printed(&panel, &ReportingPrintWidget::printClicked);
    QSignalSpy shared(&panel, &ReportingPrintWidget::shareClicked);
    // The spies are not cleared between the two rounds, so the zero counts below cover both the
    // common switch and the single one.
    panel.setButtonsDisabled(true);
    QTest::mouseClick(panel.printButton(), Qt::LeftButton);
    QTest::mouseClick(panel.shareButton(), Qt::LeftButton);
    // The common switch enables both buttons again, which leaves the share button's own switch as
    // the reason for its silence.
    panel.setButtonsDisabled(false);
    panel.setShareDisabled(true);
    QTest::mouseClick(panel.shareButton(), Qt::LeftButton);
    QCOMPARE(shared.count(), 0);
    QCOMPARE(printed.count(), 0);
    // The roles are swapped. The one share signal that now arrives shows that the earlier silence
    // came from disabling and not from a missing connection.
    panel.setPrintDisabled(true);
    panel.setShareDisabled(false);
    QTest::mouseClick(panel.printButton(), Qt::LeftButton);
    QTest::mouseClick(panel.shareButton(), Qt::LeftButton);
    QCOMPARE(printed.count(), 0);
    QCOMPARE(shared.count(), 1);
}

void TestReportingPrintWidget::shortcutReachesClicked()
{
    QWidget window;
    auto* panel = new ReportingPrintWidget(&window);
    window.show();
    // Qt matches shortcuts in the active window, so being merely exposed would not be enough here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QSignalSpy printed(panel, &ReportingPrintWidget::printClicked);
    QSignalSpy buttonClicked(panel->printButton(), &QAbstractButton::clicked);
    const QKeySequence shortcut(
        GlobalConfiguration::instance()->shortcut(QStringLiteral("ShortcutPrintReport")));
    // An empty sequence would equal the shortcut of a button that has none, and the comparison
    // below would prove nothing.
    QVERIFY(!shortcut.isEmpty());
    QCOMPARE(panel->printButton()->shortcut(), shortcut);
    QTest::keySequence(&window, shortcut);
    QTRY_COMPARE(printed.count(), 1);
    // The shortcut takes the button's ordinary click path, so clicked() is emitted once here,
    // while a mouse press prints without it.
    QCOMPARE(buttonClicked.count(), 1);
}

void TestReportingPrintWidget::busyWorkerHoldsPrintingBack()
{
    {
        // Jobs queued before the panel is made do not disable it.
        WorkerHold hold;
        ReportingPrintWidget early;
        QVERIFY(early.printButton()->isEnabled());
    }
    // The first hold's job must have ended before the next panel is made, or the worker would
    // already be busy at the start of the second half.
    QVERIFY(ReportFixture::waitForWorker());

    ReportingPrintWidget panel;
    QVERIFY(panel.printButton()->isEnabled());
    WorkerHold hold;
    // The panel learns of the worker's state through the event loop, so both changes are waited
    // for. Sharing is not affected by a busy worker.
    QTRY_VERIFY(!panel.printButton()->isEnabled());
    QVERIFY(panel.shareButton()->isEnabled());
    hold.release();
    QTRY_VERIFY(panel.printButton()->isEnabled());
}

void TestReportingPrintWidget::stateSlots()
{
    ReportingPrintWidget panel;
    panel.show();
    // isVisible() is true only if all parents are shown as well, so the checks below need the
    // panel itself on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QVERIFY(!panel.progressBar()->isTextVisible());
    panel.setPrintProgressVisible(true);
    panel.setProgressValue(42);
    QVERIFY(panel.progressBar()->isVisible());
    QCOMPARE(panel.progressBar()->value(), 42);
    panel.setPrintProgressVisible(false);
    QVERIFY(!panel.progressBar()->isVisible());
    panel.setShareVisible(false);
    QVERIFY(!panel.shareButton()->isVisible());
    panel.setShareVisible(true);
    QVERIFY(panel.shareButton()->isVisible());
}

void TestReportingPrintWidget::reportWithoutPdfOpensNothing()
{
    ReportingPrintWidget panel;
    // A fresh identifier matches no report. Returning from this call at all matters too, as a
    // modal viewer would wait here to be closed.
    panel.showReport(QUuid::createUuid());
    QVERIFY(panel.findChildren<PdfViewerWidget*>().isEmpty());
    QVERIFY(!QApplication::activeModalWidget());
}

void TestReportingPrintWidget::printedReportOpensInTheViewer()
{
    // The engine has to be in place and configured before the controller starts to print.
    placeFakeEngine();
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    QVERIFY(scene.report);
    TaskController* controller = CoreContext::instance()->taskController();
    controller->setCurrentMeasurementTask(scene.task->entityId());
    controller->setMode(TaskController::Reporting);
    QCOMPARE(controller->currentReport(), scene.report);

    ReportingPrintWidget panel;
    connect(controller, &TaskController::reportPrinted, &panel, &ReportingPrintWidget::showReport);
    QString shownPath;
    QByteArray shownBytes;
    QTimer poll;
    poll.setInterval(20);
    // The viewer is modal, so it is looked for from a timer, which also fires inside a nested
    // event loop. The handler notes what is shown and closes the viewer in place of a user.
    connect(&poll, &QTimer::timeout, &poll, [&] {
        auto* viewer = qobject_cast<PdfViewerWidget*>(QApplication::activeModalWidget());
        if (!viewer)
            return;
        // Stopped before the viewer is touched, so that one viewer is read and closed once.
        poll.stop();
        shownPath = viewer->pdfPath();
        QFile file(shownPath);
        if (file.open(QIODevice::ReadOnly))
            shownBytes = file.readAll();
        viewer->close();
    });
    poll.start();
    // Made before printing starts, so that a quick end of the print is not missed.
    PrintFixture::Watch watch;
    QScopedPointer<ReportTemplate> reportTemplate(ReportTemplate::createDefaultTemplate());
    controller->printNewReport(reportTemplate.data());
    QVERIFY(watch.waitForPrintEnd());
    // The end of the print and the opening of the viewer are separate events, so the path gets a
    // wait of its own, up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!shownPath.isEmpty(), 20000);
    // The viewer shows a file directly in the cache folder, whose bytes equal those of the
    // report's own PDF.
    QCOMPARE(QFileInfo(shownPath).path(),
             QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
    QCOMPARE(shownBytes, ReportFixture::readFile(scene.report->pdfFilePath()));
    QVERIFY(shownBytes.startsWith("%PDF"));
    QVERIFY(panel.findChildren<PdfViewerWidget*>().isEmpty());
    // The controller outlives this test, so it is taken out of reporting mode again.
    controller->setMode(TaskController::Main);
}

void TestReportingPrintWidget::textsFollowTheLanguage()
{
    ReportingPrintWidget panel;
    QCOMPARE(panel.printButton()->text(), QStringLiteral("Print Report"));
    QCOMPARE(panel.shareButton()->text(), QStringLiteral("Share with\n Cordbook"));
    MarkingTranslator translator({QStringLiteral("ReportingPrintWidget")});
    switchLanguage(&translator, true);
    auto marked = [](const char* source) {
        return MarkingTranslator::marked(QStringLiteral("ReportingPrintWidget"),
                                         QLatin1String(source));
    };
    // The new texts arrive with a language change event. Once the first has changed, the others
    // are compared without waiting, as they are set in the same pass.
    QTRY_COMPARE(panel.printButton()->text(), marked("Print Report"));
    QCOMPARE(panel.shareButton()->text(), marked("Share with\n Cordbook"));
    QCOMPARE(panel.printButton()->whatsThis(), marked("Create a printout of this report"));
    QCOMPARE(panel.shareButton()->whatsThis(),
             marked("Share the prepared data to create multi-measurement reports within Cordbook"));
    // The translator is a local object and must be out of use before it is destroyed; the source
    // text then returns.
    switchLanguage(&translator, false);
    QTRY_COMPARE(panel.printButton()->text(), QStringLiteral("Print Report"));
}

// The moc include that follows is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
CORVANE_GUI_TEST_MAIN(TestReportingPrintWidget)
#include "tst_reportingprintwidget.moc"
