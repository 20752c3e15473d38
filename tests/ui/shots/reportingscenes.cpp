// The reporting screen in the main window on the measured-task fixture (every kind of
// measurement, PD events, PRPD patterns, TDR plots, rating, comment and recommendation), whose
// report the real engine prints once per run through the task controller; each scene opens one
// page, and the last ones show a print under way and the printed report in the viewer.

#include "reportingscenes.h"

#include "../reporting/reportingmeasurements.h"
#include "fixtures/measuredtaskfixture.h"
#include "guifixtures.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "plots/mappingevent.h"
#include "reports/reportmanager.h"
#include "reports/reporttemplate.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/splitter.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "ui/reporting/basetexteditor.h"
#include "ui/reporting/iectablewidget.h"
#include "ui/reporting/measurementlistitem.h"
#include "ui/reporting/pdfviewerwidget.h"
#include "ui/reporting/reporting.h"
#include "ui/reporting/reportingprintwidget.h"
#include "ui/reporting/reportingselecteddatasidebar.h"
#include "viewmodels/plots/mappingplotviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ReportingScenes {

using ReportingMeasurements::addCurves;
using ReportingMeasurements::CurvePhase;

// The fixture is built by the first call and shared by all later ones, since the static is
// initialised once. Every failing step returns the half-built object with its fault set, and a
// fault is final for the process because nothing tries again. Callers therefore have to test fault
// before they use the task or the report. The object is not deleted here, so the ids and pointers
// in it stay usable from one scene to the next.
MeasuredReport& measuredReport()
{
    static MeasuredReport* made = [] {
        auto* result = new MeasuredReport;
        // Qt Quick reads this variable when it picks its renderer, so it has to be set before the
        // first Quick item is shown. The software renderer draws without a graphics card.
        qputenv("QT_QUICK_BACKEND", "software");
        result->scene = MeasuredTaskFixture::makeMeasuredScene();
        if (!result->scene.report) {
            result->fault = QStringLiteral("the measured task could not be built");
            return result;
        }
        Measurement* curves = addCurves(result->scene.task);
        if (!curves) {
            result->fault = QStringLiteral("the curves could not be added");
            return result;
        }
        // openReporting matches events and TDR data against this id, which tells the curve
        // measurement apart from the fixture's other measurements and from the check added next.
        result->curvesId = curves->entityId();
        // A sensitivity check of L2 beside it, whose events the Sensitivity page shows; the
        // task offers that page once it has analysed a saved check with raw PD data.
        Measurement* check = addCurves(result->scene.task, Timeout, 10, 0x100);
        ReportingMeasurements::Spec counted;
        // The same number goes to measurementCount in the wait below, so the wait ends only when
        // the task counts a measurement of this kind.
        counted.semantic = 10;
        counted.save = true;
        if (!check || !ReportingMeasurements::add(result->scene.task, counted) ||
            !SceneContext::waitFor(
                [result] { return result->scene.task->measurementCount(10) > 0; }, Timeout)) {
            result->fault = QStringLiteral("the sensitivity check could not be added");
            return result;
        }
        result->sensitivityId = check->entityId();
        TaskController* controller = CoreContext::instance()->taskController();
        controller->setCurrentMeasurementTask(result->scene.task->entityId());
        controller->setMode(TaskController::Reporting);

        // printNewReport is given a template but no report, so the controller's current report has
        // to be the fixture's before the print starts. It is compared only after the task and the
        // mode have been set.
        if (controller->currentReport() != result->scene.report) {
            result->fault = QStringLiteral("the task's report is not the current one");
            return result;
        }
        // The real engine program of the build.
        GlobalConfiguration::instance()->setNcReportPath(QStringLiteral(CORVANE_BUILD_DIR));
        // The scoped pointer owns the template and the controller gets the bare pointer. It is
        // freed when the lambda returns, which is after the wait for the print.
        QScopedPointer<ReportTemplate> reportTemplate(ReportTemplate::createDefaultTemplate());
        reportTemplate->setAddress(result->scene.texts.address);
        // The signal also comes with true when a print starts, which leaves done false; the first
        // false sets it, and it then stays set. The connection is made before printNewReport so
        // that even a print that ends at once is noticed.
        bool done = false;
        const auto connection =
            QObject::connect(controller, &TaskController::printingReportChanged,
                             [&done](bool printing) { done = done || !printing; });
        controller->printNewReport(reportTemplate.data());
        SceneContext::waitFor([&done] { return done; }, PrintTimeout);
        // The slot holds a reference to the local done. Left connected, it would write to a dead
        // variable when preparePrinting prints again later in the run.
        QObject::disconnect(connection);
        controller->setMode(TaskController::Main);
        // The wait's own result is not used; the file decides. QFileInfo gives size 0 for a file
        // that does not exist, so a missing and an empty PDF both count as not printed.
        result->printed = QFileInfo(result->scene.report->pdfFilePath()).size() > 0;
        if (!result->printed)
            result->fault = QStringLiteral("the report was not printed");
        return result;
    }();
    return *made;
}

// Null stands both for no main window and for another screen being current, so openReporting can
// poll this function until the reporting screen has come up.
Reporting* reportingOf(SceneContext& context)
{
    return context.mainWindow() ? qobject_cast<Reporting*>(context.mainWindow()->currentScreen())
                                : nullptr;
}

// Pixels of the phase colours inside the widget's area of the picture.
int phaseColouredPixels(const QImage& picture, QWidget* window, QWidget* widget)
{
    // The area is in window coordinates, so the picture has to be a grab of that same window. When
    // a plot is passed as both window and widget, as the waits do with a grab of the plot alone,
    // the offset is (0, 0) and the whole picture is counted.
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    int count = 0;
    for (int phase = 0; phase < 3; ++phase)
        count += countPixels(picture, area, GlobalConfiguration::instance()->phaseColor(phase), 40);
    return count;
}

QWidget* pageWidget(SceneContext& context, const char* name)
{
    // A null name gives null, which lets openReporting pass on the result of pagePlot unchecked
    // and skip the wait for pages without an entry there.
    return name ? context.shown()->findChild<QWidget*>(QLatin1String(name)) : nullptr;
}

// The plot of a page whose curves show once its data are loaded; null for other pages.
const char* pagePlot(int page)
{
    // The names are the object names that pageWidget searches for. The VWD page is not listed
    // because its plot depends on the entry clicked in the side bar; prepareVwdList waits for it
    // instead.
    switch (page) {
    case Reporting::ChargePage:
        return "chargePlot";
    case Reporting::LocalisationPage:
        return "tdrPlotWidget";
    case Reporting::PrpdPage:
        return "prpdPlots";
    default:
        return nullptr;
    }
}

// The main window on the reporting screen of the measured task, on the given page.
bool openReporting(SceneContext& context, QString* error, int page)
{
    // The first scene to get here pays for building the fixture and for its print, which can take
    // far longer than the waits below.
    MeasuredReport& measured = measuredReport();
    if (!measured.fault.isEmpty()) {
        *error = measured.fault;
        return false;
    }
    TaskController* controller = CoreContext::instance()->taskController();
    // The fixture is not built again, so if something else has made another task current the scene
    // fails here instead of picturing that task's data.
    if (controller->currentTaskUuid() != measured.scene.task->entityId()) {
        *error = QStringLiteral("the measured task is no longer the current one");
        return false;
    }
    MainWindow* window = context.newMainWindow();
    window->showReporting();
    if (!SceneContext::waitFor([&] { return reportingOf(context) != nullptr; }, Timeout)) {
        *error = QStringLiteral("the reporting screen did not open");
        return false;
    }
    Reporting* screen = reportingOf(context);
    // The page is opened by a click, as a user would do it. QTest delivers the click before it
    // returns, so the page can be compared straight away, and a button that did not react shows up
    // as the wrong page.
    QTest::mouseClick(screen->toolButton(page), Qt::LeftButton);
    if (screen->currentPage() != page) {
        *error = QStringLiteral("page %1 did not open").arg(page);
        return false;
    }
    // The event of the highest charge on L2 selected: the detail plots show its measurement.
    MappingPlot* plot = screen->mappingPlot();
    // The view model is tested for null before its events are read. This wait accepts an event of
    // any measurement; the loop further down waits for one of the curve measurement.
    if (!SceneContext::waitFor(
            [plot] { return plot->viewModel(1) && !plot->viewModel(1)->events().isEmpty(); },
            Timeout)) {
        *error = QStringLiteral("the task's events did not arrive");
        return false;
    }
    // The summary and the recommendation are pictured without a selected event. The other pages,
    // the rating included, first select one.
    if (page != Reporting::SummaryPage && page != Reporting::RecommendationPage) {
        // The strongest event of the curve measurement.
        const MappingEvent* chosen = nullptr;
        SceneContext::waitFor(
            [&] {
                // Charges are compared by size without their sign, and the first of two equal ones
                // wins. With 20, -80 and 80, the 20 is taken because nothing is chosen yet, -80
                // replaces it, and 80 does not because 80 > 80 is false. Polling stops at the
                // first pass that finds an event, so the strongest is picked from those present at
                // that moment.
                for (MappingEvent* event : plot->viewModel(CurvePhase)->events()) {
                    const Measurement* of = plot->measurementOfEvent(event->id());
                    if (of && of->entityId() == measured.curvesId &&
                        (!chosen || std::abs(event->charge()) > std::abs(chosen->charge())))
                        chosen = event;
                }
                return chosen != nullptr;
            },
            Timeout);
        if (!chosen) {
            *error = QStringLiteral("no event of the curve measurement is shown");
            return false;
        }
        // Selecting an event can leave the screen on another page, so the wanted page is checked
        // again and its button clicked once more if needed.
        plot->selectEvent(chosen->id());
        if (screen->currentPage() != page)
            QTest::mouseClick(screen->toolButton(page), Qt::LeftButton);
    }
    // The TDR plot takes the chosen event's measurement in place of the one it showed, whose
    // curve may still stand until the worker has delivered the new one: it shows the chosen
    // measurement once its detail model follows that measurement and holds its PD trace.
    if (page == Reporting::LocalisationPage) {
        auto* tdr = context.shown()->findChild<TdrPlot*>(QStringLiteral("tdrPlotWidget"));
        const auto followsChosen = [tdr, &measured] {
            // The model is fetched anew on each poll, as it may appear or change while the wait
            // runs. A missing plot or model counts as not ready, so it ends in the timeout's
            // message and not in a null access. The id and the trace are both needed: the model
            // can name the right measurement before its data have arrived.
            TdrPlotViewModel* model = tdr ? tdr->detailModel(CurvePhase) : nullptr;
            if (!model)
                return false;
            for (int key : model->keys()) {
                DataContainer* followed = model->dataContainer(key);
                if (followed && followed->entityId() == measured.curvesId &&
                    !model->pdByKey(key).isEmpty())
                    return true;
            }
            return false;
        };
        if (!SceneContext::waitFor(followsChosen, Timeout)) {
            *error = QStringLiteral("the TDR plot does not follow the chosen event's measurement");
            return false;
        }
    }
    // The plots load their data on the worker.
    if (QWidget* plot = pageWidget(context, pagePlot(page))) {
        // Running out of time is not an error at this point. For the plot scenes checkPlotPage
        // counts the pixels again on the final picture and reports the number it found.
        SceneContext::waitFor(
            [&] { return phaseColouredPixels(grabImage(plot), plot, plot) >= 100; }, Timeout);
        // Coloured pixels may still be those of what the plot showed before the chosen event's
        // measurement came; the TDR plot shows it once its curve spreads over its time axis.
        if (page == Reporting::LocalisationPage &&
            !SceneContext::waitFor(
                [&] {
                    // Both conditions have to hold in the same pass. Tested one after the other,
                    // the colours could belong to the old curve and the axes to the new one.
                    // checkCurvesInsideAxes returns an empty text when it finds nothing wrong, and
                    // otherwise the text that ends the error message.
                    return checkCurvesInsideAxes(plot, true).isEmpty() &&
                           phaseColouredPixels(grabImage(plot), plot, plot) >= 100;
                },
                Timeout)) {
            *error = QStringLiteral("the chosen event's measurement is not shown: ") +
                     checkCurvesInsideAxes(plot, true);
            return false;
        }
    }
    return true;
}

// What every reporting picture must show: the side bar within 3/10 of the window, nothing
// scrolling sideways, every tool button's text whole.
QString commonReportingCheck(const QImage& picture, SceneContext& context, int page)
{
    // An empty string means the picture passed, and otherwise the first fault is returned; the
    // other checks of the reporting screen follow the same convention. They run this one first and
    // can then rely on the screen being there.
    Reporting* screen = reportingOf(context);
    if (!screen || !screen->isVisible())
        return QStringLiteral("the reporting screen is not shown");
    if (screen->currentPage() != page)
        return QStringLiteral("the screen shows page %1").arg(screen->currentPage());
    QWidget* window = context.shown();
    const int sidebarWidth = screen->sidebar()->width();
    // The multiplication comes first because 3 / 10 alone would be 0 in integers. For a window
    // 1024 pixels wide the limit is 3072 / 10 = 307, so a side bar of 307 passes and one of 308
    // fails.
    if (sidebarWidth > window->width() * 3 / 10)
        return QStringLiteral("the side bar is %1 pixels wide").arg(sidebarWidth);
    // The screen and its side bar never scroll sideways (a page's own plots may, where three
    // phases stand side by side).
    for (QAbstractScrollArea* area : window->findChildren<QAbstractScrollArea*>()) {
        // Three places count: areas around the screen, areas around the side bar, and areas inside
        // the side bar. A scroll area within a page matches none of them and may show its
        // horizontal bar.
        const bool screenArea = area->isAncestorOf(screen) ||
                                area->isAncestorOf(screen->sidebar()) ||
                                screen->sidebar()->isAncestorOf(area);
        if (screenArea && area->isVisible() && area->horizontalScrollBar()->isVisible())
            return QStringLiteral("%1 scrolls sideways").arg(area->objectName());
    }
    for (int id = 0; id < 10; ++id) {
        // Ids 0 to 9 must each have a button, as the result is used without a null test. Hidden
        // buttons are passed over, so a page that is not offered does not fail the picture.
        ToolButton* button = screen->toolButton(id);
        if (!button->isVisible())
            continue;
        const QRect area(button->mapTo(window, QPoint(0, 0)), button->size());
        if (!window->rect().contains(area))
            return QStringLiteral("the \"%1\" button lies outside the window").arg(button->text());
        // A layout short of space can make a button narrower than its minimum hint, which is the
        // width its text needs. Lying inside the window is therefore not enough.
        if (button->width() < button->minimumSizeHint().width())
            return QStringLiteral("the \"%1\" button is cut off").arg(button->text());
    }
    // The mapping plot above the page, except on the summary.
    const int topHeight = screen->splitter()->sizes().value(0);
    // QSplitter reports 0 for a collapsed or hidden part. The summary needs exactly 0, the other
    // pages need more than 0, and an empty size list also reads as 0 through value(0).
    if (page == Reporting::SummaryPage ? topHeight != 0 : topHeight <= 0)
        return QStringLiteral("the mapping plot is %1 pixels high").arg(topHeight);
    Q_UNUSED(picture)
    return QString();
}

QString checkPlotPage(const QImage& picture, SceneContext& context, int page, const char* name,
                      int minimumPixels)
{
    const QString common = commonReportingCheck(picture, context, page);
    if (!common.isEmpty())
        return common;
    QWidget* plot = pageWidget(context, name);
    if (!plot || !plot->isVisible())
        return QStringLiteral("%1 is not shown").arg(QLatin1String(name));
    // The count is taken from the picture of the whole window and not from a fresh grab of the
    // plot, so anything drawn over the plot lowers it.
    const int coloured = phaseColouredPixels(picture, context.shown(), plot);
    if (coloured < minimumPixels)
        return QStringLiteral("%1 shows %2 pixels in the phase colours")
            .arg(QLatin1String(name))
            .arg(coloured);
    // commonReportingCheck has only shown that the mapping plot has some height. This count shows
    // that its events are drawn as well.
    const int mapping =
        phaseColouredPixels(picture, context.shown(), reportingOf(context)->mappingPlot());
    if (mapping < 50)
        return QStringLiteral("the mapping plot shows %1 pixels in the phase colours").arg(mapping);
    return QString();
}

} // namespace ReportingScenes

namespace {

using namespace ReportingScenes;

bool registerPlotScene(const QString& name, const QString& description, int page,
                       const char* widget, int minimumPixels)
{
    // The lambdas run long after this function has returned, so they hold their values by copy.
    // For widget only the pointer is copied, so callers have to pass a string literal or other
    // text that lives as long as the program. The empty last member means that the scene supplies
    // no picture of its own, unlike the PDF scene.
    return SceneRegistry::add(
        {name,
         description,
         [page](SceneContext& context, QString* error) {
             return openReporting(context, error, page);
         },
         [page, widget, minimumPixels](const QImage& picture, SceneContext& context) {
             return checkPlotPage(picture, context, page, widget, minimumPixels);
         },
         {}});
}

QString checkSummary(const QImage& picture, SceneContext& context)
{
    const QString common = commonReportingCheck(picture, context, Reporting::SummaryPage);
    if (!common.isEmpty())
        return common;
    auto* table = context.shown()->findChild<IecTableWidget*>();
    if (!table || !table->table()->isEnabled())
        return QStringLiteral("the summary table is not filled");
    // Rows and columns count from 0, so this is the third row and the second column. A dash stands
    // there while there is no value, which the enabled table alone would not reveal.
    if (table->table()->item(2, 1)->text() == QLatin1String("-"))
        return QStringLiteral("the summary shows no PDIV");
    // Handle 1 lies between the mapping plot and the page. QSplitter keeps handle 0 hidden at all
    // times, so testing that one would prove nothing.
    if (reportingOf(context)->splitter()->handle(1)->isVisible())
        return QStringLiteral("the splitter handle shows on the summary");
    return QString();
}

bool prepareSummary(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::SummaryPage))
        return false;
    // The table becomes enabled once it is filled, so this waits for the same state that
    // checkSummary requires.
    auto* table = context.shown()->findChild<IecTableWidget*>();
    return SceneContext::waitFor([table] { return table->table()->isEnabled(); }, Timeout);
}

QString checkRating(const QImage& picture, SceneContext& context)
{
    const QString common = commonReportingCheck(picture, context, Reporting::RatingPage);
    if (!common.isEmpty())
        return common;
    ReportingSelectedDataSidebar* sidebar = reportingOf(context)->sidebar();
    if (sidebar->currentPage() != ReportingSelectedDataSidebar::PageRating)
        return QStringLiteral("the side bar does not show the rating");
    auto* comment = sidebar->findChild<QPlainTextEdit*>(QStringLiteral("commentTextEdit"));
    // The text is compared whole with the one the fixture gave the task, so a shortened advice or
    // a changed line break fails as well.
    if (!comment || comment->toPlainText() != measuredReport().scene.texts.evaluationComment)
        return QStringLiteral("the advice is not the task's");
    QWidget* plot = pageWidget(context, "advicesPlot");
    const QRect area(plot->mapTo(context.shown(), QPoint(0, 0)), plot->size());
    // The rating colours the segments; a blank plot would be grey and white.
    int coloured = 0;
    // Every second pixel in both directions is looked at, about a quarter of them: a plot of 400
    // by 300 gives 200 * 150 = 30000 samples. The limit of 200 samples thus stands for roughly 800
    // coloured pixels. Saturation runs from 0 to 255 and is 0 for white, grey and black, so axes
    // and plain text do not count.
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            coloured += picture.pixelColor(x, y).saturation() > 100 ? 1 : 0;
    if (coloured < 200)
        return QStringLiteral("the rating plot shows %1 coloured pixels").arg(coloured);
    return QString();
}

QString checkRecommendation(const QImage& picture, SceneContext& context)
{
    const QString common = commonReportingCheck(picture, context, Reporting::RecommendationPage);
    if (!common.isEmpty())
        return common;
    auto* editor = context.shown()->findChild<BaseTextEditor*>();
    if (!editor || editor->textEdit()->toPlainText() != measuredReport().scene.texts.recommendation)
        return QStringLiteral("the editor does not show the report's recommendation");
    if (reportingOf(context)->screenshotShortcut()->isEnabled())
        return QStringLiteral("the screenshot shortcut is on");
    return QString();
}

bool prepareRecommendation(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::RecommendationPage))
        return false;
    auto* editor = context.shown()->findChild<BaseTextEditor*>();
    // The text arrives after the page has opened. Any text ends this wait; checkRecommendation
    // then compares it with the fixture's.
    return SceneContext::waitFor([editor] { return !editor->textEdit()->toPlainText().isEmpty(); },
                                 Timeout);
}

// A print under way: the fixture's report printed again through the task controller; the
// picture is taken while the progress shows.
bool preparePrinting(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::ChargePage))
        return false;
    Reporting* screen = reportingOf(context);
    QScopedPointer<ReportTemplate> reportTemplate(ReportTemplate::createDefaultTemplate());
    CoreContext::instance()->taskController()->printNewReport(reportTemplate.data());
    // The next scene starts once the print has ended. The finished print opens the viewer as
    // a modal dialog, whose own event loop would hold every later scene: it is closed as soon
    // as it shows.
    context.keep(std::shared_ptr<void>(new int(0), [](void* unused) {
        // The int carries no data. What matters is this deleter, which runs when the last
        // reference kept by the context goes and so does the clean-up after the picture. The
        // pointer is held as void, so it has to be cast back before it is deleted.
        delete static_cast<int*>(unused);
        QTimer closer;
        // Timers go on firing inside the event loop of a modal dialog, so the viewer can be closed
        // from here even while that loop holds up the code that opened it.
        closer.setInterval(50);
        bool viewerSeen = false;
        QObject::connect(&closer, &QTimer::timeout, &closer, [&viewerSeen] {
            // Only the PDF viewer is closed. Without a modal widget, or with another kind of
            // dialog, the cast gives null and the next tick looks again.
            if (auto* viewer = qobject_cast<PdfViewerWidget*>(QApplication::activeModalWidget())) {
                viewerSeen = true;
                viewer->close();
            }
        });
        // The timer has to run before the wait for the print, since the viewer may open while that
        // wait is still handling events. If it was closed by then, the last wait returns at once;
        // if none opens, that wait gives up after its timeout.
        closer.start();
        waitForPrintEnd();
        // The viewer opens right after the print ends.
        SceneContext::waitFor([&viewerSeen] { return viewerSeen; }, Timeout);
    }));
    QProgressBar* bar = screen->printWidget()->progressBar();
    // A visible bar still at 0 would have no filled part, and checkPrinting looks for one in the
    // picture.
    if (!SceneContext::waitFor([bar] { return bar->isVisible() && bar->value() > 0; }, Timeout)) {
        *error = QStringLiteral("no print progress showed");
        return false;
    }
    return true;
}

QString checkPrinting(const QImage& picture, SceneContext& context)
{
    const QString common = commonReportingCheck(picture, context, Reporting::ChargePage);
    if (!common.isEmpty())
        return common;
    Reporting* screen = reportingOf(context);
    // The buttons are read from the live widgets and not from the picture, so the print still has
    // to be running when this check is made.
    if (screen->exitButton()->isEnabled())
        return QStringLiteral("Exit is enabled while printing");
    if (screen->printWidget()->printButton()->isEnabled())
        return QStringLiteral("print is enabled while printing");
    QProgressBar* bar = screen->printWidget()->progressBar();
    const QRect area(bar->mapTo(context.shown(), QPoint(0, 0)), bar->size());
    // The filled part is recognised by the highlight colour of the bar's own palette, so the check
    // does not depend on a fixed colour.
    if (countPixels(picture, area, bar->palette().color(QPalette::Highlight), 40) < 20)
        return QStringLiteral("the progress bar shows no progress");
    return QString();
}

// The VWD page with the task's voltage-withstand measurements listed in the side bar, the
// first of them shown.
bool prepareVwdList(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::VwdPage))
        return false;
    ReportingSelectedDataSidebar* sidebar = reportingOf(context)->sidebar();
    QList<VwdMeasurementListItem*> items;
    SceneContext::waitFor(
        [&] {
            // The list is made afresh on each pass, so entries that were hidden or disabled in the
            // meantime drop out. isHidden tells whether the entry itself was hidden, whereas
            // isVisible would also be false while a parent is not shown yet.
            items.clear();
            for (VwdMeasurementListItem* item : sidebar->vwdItems())
                if (!item->isHidden() && item->isEnabled())
                    items << item;
            return !items.isEmpty();
        },
        Timeout);
    if (items.isEmpty()) {
        *error = QStringLiteral("no voltage-withstand measurement is listed");
        return false;
    }
    // The click falls 4 pixels below the upper edge and halfway across, at (120, 4) for an entry
    // 240 pixels wide. QTest would take the centre if no point were given.
    QTest::mouseClick(items.first(), Qt::LeftButton, {}, QPoint(items.first()->width() / 2, 4));
    QWidget* plot = pageWidget(context, "vwdPlot");
    // The result is left unused because checkVwdList asks for the same 100 pixels in the final
    // picture.
    SceneContext::waitFor([&] { return phaseColouredPixels(grabImage(plot), plot, plot) >= 100; },
                          Timeout);
    return true;
}

QString checkVwdList(const QImage& picture, SceneContext& context)
{
    const QString common = checkPlotPage(picture, context, Reporting::VwdPage, "vwdPlot", 100);
    if (!common.isEmpty())
        return common;
    ReportingSelectedDataSidebar* sidebar = reportingOf(context)->sidebar();
    if (sidebar->currentPage() != ReportingSelectedDataSidebar::PageVwdMeasurements)
        return QStringLiteral("the side bar does not list the VWD measurements");
    // Every entry shows whole within the list, which does not scroll sideways.
    for (VwdMeasurementListItem* item : sidebar->vwdItems()) {
        if (!item->isVisible())
            continue;
        // When the entry's parent is the viewport of a list, its grandparent is the scroll area.
        // If the grandparent is of another kind, the parent itself serves as the boundary.
        auto* area = qobject_cast<QAbstractScrollArea*>(
            item->parentWidget() ? item->parentWidget()->parentWidget() : nullptr);
        QWidget* viewport = area ? area->viewport() : item->parentWidget();
        for (Label* label : item->labels()) {
            const QRect shown(label->mapTo(viewport, QPoint(0, 0)), label->size());
            // isVisible remains true for a widget that is merely scrolled out of view, so an entry
            // below the lower edge fails too. Labels without text have nothing to cut off and are
            // passed over.
            if (label->isVisible() && !label->text().isEmpty() && !viewport->rect().contains(shown))
                return QStringLiteral("the entry's \"%1\" is cut off by the list")
                    .arg(label->text());
        }
    }
    return QString();
}

// The printed report in the viewer, as the print panel opens it.
std::shared_ptr<DialogShot> viewerShot;

bool preparePdf(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::ChargePage))
        return false;
    // A print left running by another scene would still be busy with the report, so it has to end
    // before the viewer opens the file.
    waitForPrintEnd();
    // The viewer renders the pages with the outside PDF tool, slow on a busy machine.
    viewerShot = shootPdfViewer(context, PrintTimeout);
    // The shot is prepared before this call because the viewer is modal: its event loop runs
    // inside showReport, and the picture is taken and the dialog closed from there. The shot's
    // result can be read once the call has returned.
    reportingOf(context)->printWidget()->showReport(measuredReport().scene.report->entityId());
    // Neither a picture nor a fault means that the viewer never became ready. A fault that is
    // already set says more and is kept.
    if (viewerShot->picture.isNull() && viewerShot->fault.isEmpty())
        viewerShot->fault = QStringLiteral("the viewer did not finish");
    *error = viewerShot->fault;
    return error->isEmpty();
}

} // namespace

namespace ReportingScenes {

void waitForPrintEnd()
{
    // This returns at once when nothing prints. A timeout is not reported, so callers go on and
    // find out from what they do next.
    ReportManager* reports = CoreContext::instance()->reportManager();
    SceneContext::waitFor([reports] { return !reports->isPrinting(); }, PrintTimeout);
}

std::shared_ptr<DialogShot> shootPdfViewer(SceneContext& context, int timeoutMs)
{
    // The callbacks run after this function has returned, so they take the window pointer by copy.
    // The returned shot is still empty at that point and is filled while the viewer is open.
    QWidget* window = context.shown();
    return shootModal(
        context,
        [](QWidget* shown) {
            // The pages show once the screen's rendering has read them; the print-quality run
            // behind it may take minutes on a busy machine.
            auto* viewer = qobject_cast<PdfViewerWidget*>(shown);
            // Rendering that is done ends the wait even with fewer than two pages. The next
            // callback then reports the page count, which says more than a timeout. A modal widget
            // that is not the viewer keeps the wait going.
            return viewer && (viewer->isRenderingDone() || viewer->pageCount() >= 2);
        },
        [window](QWidget* shown) {
            auto* viewer = qobject_cast<PdfViewerWidget*>(shown);
            // A maximised window does not keep a size set by hand, so the state is reset before
            // the resize. The events are processed afterwards so that the new layout is in place
            // before the picture is taken.
            viewer->setWindowState(Qt::WindowNoState);
            viewer->resize(window->size());
            QCoreApplication::processEvents();
            return viewer->pageCount() < 2
                       ? QStringLiteral("the viewer shows %1 pages").arg(viewer->pageCount())
                       : QString();
        },
        [](QWidget* shown) { shown->close(); }, timeoutMs,
        [window](QWidget* shown, QRect* area) {
            // The viewer is painted over a grab of the main window at its upper left corner, so
            // the picture keeps the window's size. RGB32 has no transparency, which makes the
            // pixels comparable with plain colours.
            QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QPainter painter(&picture);
            painter.drawImage(0, 0, shown->grab().toImage());
            *area = QRect(QPoint(0, 0), shown->size());
            return picture;
        });
}

QString checkPdf(const QImage& picture, SceneContext&)
{
    // A white page with printed text on the viewer's grey ground.
    const int white = countPixels(picture, Qt::white, 10);
    const int dark = countPixels(picture, QColor(Qt::black), 90);
    // At least a sixth of the picture has to be white, which is 180000 pixels for one of 1200 by
    // 900. A missing page fails here, while a blank page passes and is caught by the dark count.
    if (white < picture.width() * picture.height() / 6)
        return QStringLiteral("no page shows (%1 white pixels)").arg(white);
    if (dark < 1000)
        return QStringLiteral("the page shows no print (%1 dark pixels)").arg(dark);
    return QString();
}

} // namespace ReportingScenes

namespace {

// The scenes are registered while static objects are initialised, before main. Only the callbacks
// are stored then, and the fixture is not built until a scene runs. The chain stops at the first
// registration that returns false, which leaves the ones after it unregistered.
const bool registered =
    registerPlotScene(QStringLiteral("reporting-charge-voltage"),
                      QStringLiteral("the reporting screen on the Q(t)/U(t) page with the "
                                     "charge and voltage of the selected event's measurement"),
                      Reporting::ChargePage, "chargePlot", 100) &&
    registerPlotScene(QStringLiteral("reporting-localisation"),
                      QStringLiteral("the reporting screen on the Localisation page with the "
                                     "selected plots in the side bar"),
                      Reporting::LocalisationPage, "tdrPlotWidget", 100) &&
    registerPlotScene(QStringLiteral("reporting-prpd"),
                      QStringLiteral("the reporting screen on the PRPD page"), Reporting::PrpdPage,
                      "prpdPlots", 200) &&
    SceneRegistry::add({QStringLiteral("reporting-summary"),
                        QStringLiteral("the IEC summary filling the screen, the mapping plot "
                                       "collapsed"),
                        prepareSummary,
                        checkSummary,
                        {}}) &&
    SceneRegistry::add(
        {QStringLiteral("reporting-rating"),
         QStringLiteral("the Rating page with the rating side bar"),
         [](SceneContext& c, QString* e) { return openReporting(c, e, Reporting::RatingPage); },
         checkRating,
         {}}) &&
    SceneRegistry::add({QStringLiteral("reporting-recommendation"),
                        QStringLiteral("the report's recommendation in the editor"),
                        prepareRecommendation,
                        checkRecommendation,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("reporting-vwd-list"),
                        QStringLiteral("the VWD page with the task's voltage-withstand "
                                       "measurements in the side bar, the first one plotted"),
                        prepareVwdList,
                        checkVwdList,
                        {}}) &&
    SceneRegistry::add(
        {QStringLiteral("reporting-pdf"),
         QStringLiteral("the printed report in the PDF viewer over the screen"), preparePdf,
         checkPdf, [](SceneContext&) { return viewerShot ? viewerShot->picture : QImage(); }}) &&
    SceneRegistry::add({QStringLiteral("reporting-printing"),
                        QStringLiteral("the print panel's progress while the report prints, "
                                       "Exit disabled"),
                        preparePrinting,
                        checkPrinting,
                        {}});

} // namespace
