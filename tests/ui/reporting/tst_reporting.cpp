// The reporting screen opened by the main window for the current task: its first page, the
// pages its tool bar switches with their side-bar pages and controls, the mapping plot's height
// kept across the summary and across visits, the buttons that follow the task and the
// configuration, and the Exit button while a report prints.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "reportingmeasurements.h"
#include "uitestsupport.h"

#include "core/statustype.h"
#include "devices/taskcontroller.h"
#include "reports/reportmanager.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/splitter.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/reporting/reporting.h"
#include "ui/reporting/reportingprintwidget.h"
#include "ui/reporting/reportingselecteddatasidebar.h"

#include <QProgressBar>
#include <QShortcut>
#include <QStackedWidget>

using ReportingMeasurements::Spec;

namespace {

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// A cable and its task made current, with measurements of the given specs.
Task* currentTask(const QList<Spec>& measurements = {})
{
    static int count = 0;
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("S-%1").arg(++count);
    Cable* cable = GuiTest::buildCable(spec);
    Task* task = cable ? GuiTest::buildTask({cable->id(), {}, true}) : nullptr;
    for (const Spec& measurement : measurements) {
        if (task && !ReportingMeasurements::add(task, measurement))
            return nullptr;
    }
    // The task counts its measurements by kind once it has analysed the saved ones.
    if (task && !measurements.isEmpty() &&
        !QTest::qWaitFor([task] { return task->measurementCount(10) > 0; }, 20000))
        return nullptr;
    return task;
}

template <typename T> T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

} // namespace

class TestReporting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void opensOnTheChargePage();
    void pagesChooseSidebarAndControls_data();
    void pagesChooseSidebarAndControls();
    void summaryCollapsesTheMappingPlot();
    void leavingOnTheSummaryKeepsTheHeight();
    void buttonsFollowTaskAndConfiguration();
    void sensitivityPageShowsSensitivityEvents();
    void noCurrentTask();
    void printingHoldsTheScreen();
    void textsFollowTheLanguage();

private:
    Reporting* open();

    MainWindow* m_window = nullptr;
    QPointer<Reporting> m_screen;
};

void TestReporting::initTestCase()
{
    qputenv("QT_QUICK_BACKEND", "software");
    m_window = new MainWindow;
    m_window->resize(1280, 800);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestReporting::cleanupTestCase()
{
    delete m_window;
}

void TestReporting::init()
{
    GlobalConfiguration::instance()->setEvaluationEnabled(true);
}

void TestReporting::cleanup()
{
    if (m_screen) {
        m_window->showMainForm();
        QTRY_VERIFY(!m_screen);
    }
}

Reporting* TestReporting::open()
{
    m_window->showReporting();
    m_screen = qobject_cast<Reporting*>(m_window->currentScreen());
    return m_screen;
}

void TestReporting::opensOnTheChargePage()
{
    QVERIFY(currentTask());
    GlobalConfiguration::instance()->setSplitterState(QStringLiteral("reportingSplitter"),
                                                      QByteArray());
    Reporting* screen = open();
    QVERIFY(screen);
    QCOMPARE(screen->title(), QStringLiteral("Report"));
    QCOMPARE(screen->currentPage(), int(Reporting::ChargePage));
    QVERIFY(screen->toolButton(Reporting::ChargePage)->isChecked());
    QCOMPARE(screen->toolButton(Reporting::ChargePage)->text(), QStringLiteral("Q(t)/U(t)"));
    QCOMPARE(screen->sidebar()->currentPage(), int(ReportingSelectedDataSidebar::PageEmpty));
    QVERIFY(child<QWidget>(m_window, "sidebarTopContent")->isAncestorOf(screen->exitButton()));
    QCOMPARE(screen->exitButton()->text(), QStringLiteral("Exit"));
    QVERIFY(child<QWidget>(m_window, "sidebarBottomContent")->isAncestorOf(screen->printWidget()));
    QVERIFY(child<QWidget>(m_window, "sidebarScrollContent")->isAncestorOf(screen->sidebar()));
    // A fresh configuration still shows the mapping plot.
    QTRY_VERIFY(screen->mappingPlot()->height() > 100);
    QVERIFY(screen->splitter()->sizes().value(0) > 100);
    QVERIFY(screen->splitter()->sizes().value(1) > 100);
    // Exit leaves the screen.
    QTest::mouseClick(screen->exitButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen);
}

void TestReporting::pagesChooseSidebarAndControls_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("sidebarPage");
    QTest::addColumn<bool>("tdrControls");
    QTest::addColumn<bool>("domainControls");
    QTest::addColumn<bool>("screenshot");
    QTest::newRow("localisation") << 1 << 0 << true << false << true;
    QTest::newRow("sensitivity") << 2 << 4 << true << false << true;
    QTest::newRow("PRPD") << 4 << 5 << false << false << true;
    QTest::newRow("histogram") << 0 << 5 << false << false << true;
    QTest::newRow("VWD") << 5 << 1 << false << true << true;
    QTest::newRow("I-Leak") << 6 << 2 << false << false << true;
    QTest::newRow("rating") << 8 << 3 << false << false << true;
    QTest::newRow("recommendation") << 9 << 5 << false << false << false;
}

void TestReporting::pagesChooseSidebarAndControls()
{
    QFETCH(int, page);
    QFETCH(int, sidebarPage);
    QFETCH(bool, tdrControls);
    QFETCH(bool, domainControls);
    QFETCH(bool, screenshot);
    Spec sensitivity;
    sensitivity.semantic = 10;
    sensitivity.save = true;
    Spec leak;
    leak.leakCurrent = true;
    QVERIFY(currentTask({sensitivity, leak}));
    Reporting* screen = open();
    QVERIFY(screen);
    ToolButton* button = screen->toolButton(page);
    QVERIFY(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(screen->currentPage(), page);
    QCOMPARE(child<QStackedWidget>(screen, "detailsTabWidget")->currentIndex(), page);
    QCOMPARE(screen->sidebar()->currentPage(), sidebarPage);
    QCOMPARE(child<CheckBox>(screen, "zoomOutCheckBox")->isVisible(), tdrControls);
    QCOMPARE(child<QWidget>(screen, "showCalibrationWidget")->isVisible(), tdrControls);
    QCOMPARE(child<QWidget>(screen, "vwdDomainWindget")->isVisible(), domainControls);
    QCOMPARE(screen->screenshotShortcut()->isEnabled(), screenshot);
    QCOMPARE(screen->screenshotShortcut()->key(), QKeySequence(QStringLiteral("Ctrl+Alt+S")));
    // One checked button, drawn as the only checked one.
    for (int id = 0; id < 10; ++id)
        QCOMPARE(screen->toolButton(id)->isChecked(), id == page);
}

void TestReporting::summaryCollapsesTheMappingPlot()
{
    QVERIFY(currentTask());
    Reporting* screen = open();
    QVERIFY(screen);
    QTRY_VERIFY(screen->splitter()->sizes().value(0) > 0);
    const int height = screen->splitter()->sizes().value(0);
    QTest::mouseClick(screen->toolButton(Reporting::SummaryPage), Qt::LeftButton);
    QTRY_COMPARE(screen->splitter()->sizes().value(0), 0);
    QVERIFY(!screen->mappingPlot()->isVisible());
    QVERIFY(!screen->splitter()->handle(1)->isEnabled());
    // Nothing of the handle shows above the table.
    QTRY_VERIFY(!screen->splitter()->handle(1)->isVisible());
    QCOMPARE(child<QWidget>(screen, "iecTable")->mapTo(screen->splitter(), QPoint(0, 0)).y(), 0);
    QTest::mouseClick(screen->toolButton(Reporting::PrpdPage), Qt::LeftButton);
    QTRY_VERIFY(qAbs(screen->splitter()->sizes().value(0) - height) <= 2);
    QVERIFY(screen->splitter()->handle(1)->isEnabled());
    QVERIFY(screen->splitter()->handle(1)->isVisible());
    QVERIFY(screen->mappingPlot()->isVisible());
}

void TestReporting::leavingOnTheSummaryKeepsTheHeight()
{
    QVERIFY(currentTask());
    Reporting* screen = open();
    QVERIFY(screen);
    // The operator gives the mapping plot less room, then looks at the summary and leaves.
    QTRY_VERIFY(screen->isVisible() && screen->splitter()->sizes().value(0) > 0);
    // The screen's layout settles in posted events after it is shown.
    QVERIFY(QTest::qWaitFor(
        [screen] {
            const int before = screen->splitter()->height();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            return screen->splitter()->height() == before;
        },
        5000));
    const QList<int> sizes = screen->splitter()->sizes();
    const int chosen = sizes.at(0) - 40;
    screen->splitter()->setSizes({chosen, sizes.at(1) + 40});
    QTRY_VERIFY(qAbs(screen->splitter()->sizes().value(0) - chosen) <= 2);
    QTest::mouseClick(screen->toolButton(Reporting::SummaryPage), Qt::LeftButton);
    QCOMPARE(screen->splitter()->sizes().value(0), 0);
    m_window->showMainForm();
    QTRY_VERIFY(!m_screen);

    screen = open();
    QVERIFY(screen);
    // Within the splitter's rounding of the sizes it was given.
    QTRY_VERIFY(qAbs(screen->splitter()->sizes().value(0) - chosen) <= 2);
}

void TestReporting::buttonsFollowTaskAndConfiguration()
{
    // A task without sensitivity checks and leakage-current tests.
    QVERIFY(currentTask());
    Reporting* screen = open();
    QVERIFY(screen);
    QVERIFY(!screen->toolButton(Reporting::SensitivityPage)->isVisible());
    QVERIFY(!screen->toolButton(Reporting::LeakCurrentPage)->isVisible());
    QVERIFY(screen->toolButton(Reporting::RatingPage)->isVisible());
    // The cable-database program is not installed here.
    QVERIFY(!screen->printWidget()->shareButton()->isVisible());
    m_window->showMainForm();
    QTRY_VERIFY(!m_screen);

    Spec sensitivity;
    sensitivity.semantic = 10;
    sensitivity.save = true;
    Spec leak;
    leak.leakCurrent = true;
    QVERIFY(currentTask({sensitivity, leak}));
    GlobalConfiguration::instance()->setEvaluationEnabled(false);
    screen = open();
    QVERIFY(screen);
    QVERIFY(screen->toolButton(Reporting::SensitivityPage)->isVisible());
    QVERIFY(screen->toolButton(Reporting::LeakCurrentPage)->isVisible());
    QVERIFY(!screen->toolButton(Reporting::RatingPage)->isVisible());
}

void TestReporting::sensitivityPageShowsSensitivityEvents()
{
    Spec sensitivity;
    sensitivity.semantic = 10;
    sensitivity.save = true;
    QVERIFY(currentTask({sensitivity}));
    Reporting* screen = open();
    QVERIFY(screen);
    MappingPlot* plot = screen->mappingPlot();
    auto classes = [plot] {
        QString shown;
        for (const char* name :
             {"validEventsCheckBox", "unknownEventsCheckBox", "rejectedEventsCheckBox",
              "triggeredEventsCheckBox", "sensitivityEventsCheckBox"}) {
            auto* box = plot->findChild<QAbstractButton*>(QLatin1String(name));
            shown += box && box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return shown;
    };
    QTest::mouseClick(screen->toolButton(Reporting::SensitivityPage), Qt::LeftButton);
    QCOMPARE(classes(), QStringLiteral("00001"));
    QTest::mouseClick(screen->toolButton(Reporting::HistogramPage), Qt::LeftButton);
    QCOMPARE(classes(), QStringLiteral("10000"));
}

void TestReporting::noCurrentTask()
{
    controller()->unloadTask();
    QVERIFY(!controller()->currentTask());
    Reporting* screen = open();
    QVERIFY(screen);
    QCOMPARE(screen->currentPage(), int(Reporting::ChargePage));
    QVERIFY(screen->toolButton(Reporting::SensitivityPage)->isVisible());
    QVERIFY(screen->toolButton(Reporting::LeakCurrentPage)->isVisible());
    QVERIFY(
        !screen->mappingPlot()->findChild<QAbstractButton*>(QStringLiteral("showPhasePPButton")) ||
        !screen->mappingPlot()
             ->findChild<QAbstractButton*>(QStringLiteral("showPhasePPButton"))
             ->isVisible());
    for (int page : {1, 7, 8, 9, 3})
        QTest::mouseClick(screen->toolButton(page), Qt::LeftButton);
    QTest::mouseClick(screen->exitButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen);
}

void TestReporting::printingHoldsTheScreen()
{
    QVERIFY(currentTask());
    Reporting* screen = open();
    QVERIFY(screen);
    QVERIFY(screen->exitButton()->isEnabled());
    QVERIFY(!screen->printWidget()->progressBar()->isVisible());
    // As the task controller reports a print, then a share.
    for (auto changed :
         {&TaskController::printingReportChanged, &TaskController::sharingReportChanged}) {
        emit(controller()->*changed)(true);
        emit controller()->printingProgressChanged(37);
        QVERIFY(!screen->exitButton()->isEnabled());
        QVERIFY(screen->printWidget()->progressBar()->isVisible());
        QCOMPARE(screen->printWidget()->progressBar()->value(), 37);
        QVERIFY(!screen->printWidget()->printButton()->isEnabled());
        // A worker that turns idle meanwhile does not enable printing.
        emit CoreContext::instance()->backgroundWorkerFinished();
        QVERIFY(!screen->printWidget()->printButton()->isEnabled());
        emit(controller()->*changed)(false);
        QVERIFY(screen->exitButton()->isEnabled());
        QVERIFY(!screen->printWidget()->progressBar()->isVisible());
        QVERIFY(screen->printWidget()->printButton()->isEnabled());
    }
}

void TestReporting::textsFollowTheLanguage()
{
    QVERIFY(currentTask());
    Reporting* screen = open();
    QVERIFY(screen);
    MarkingTranslator translator({QStringLiteral("Reporting"),
                                  QStringLiteral("ReportingSelectedDataSidebar"),
                                  QStringLiteral("ReportingPrintWidget")});
    switchLanguage(&translator, true);
    QTRY_COMPARE(
        screen->toolButton(Reporting::RecommendationPage)->text(),
        MarkingTranslator::marked(QStringLiteral("Reporting"), QStringLiteral("Recommendation")));
    QCOMPARE(child<CheckBox>(screen, "zoomOutCheckBox")->text(),
             MarkingTranslator::marked(QStringLiteral("Reporting"), QStringLiteral("Zoom out")));
    QCOMPARE(screen->exitButton()->text(),
             MarkingTranslator::marked(QStringLiteral("Reporting"), QStringLiteral("Exit")));
    QCOMPARE(child<PushButton>(screen->sidebar(), "cableRatingButton")->text(),
             MarkingTranslator::marked(QStringLiteral("ReportingSelectedDataSidebar"),
                                       QStringLiteral("Yes, update")));
    QCOMPARE(screen->printWidget()->printButton()->text(),
             MarkingTranslator::marked(QStringLiteral("ReportingPrintWidget"),
                                       QStringLiteral("Print Report")));
    switchLanguage(&translator, false);
    QTRY_COMPARE(screen->toolButton(Reporting::RecommendationPage)->text(),
                 QStringLiteral("Recommendation"));
}

CORVANE_GUI_TEST_MAIN(TestReporting)
#include "tst_reporting.moc"
