// The measuring screen on each of its six plot pages during a live measurement of pulse pairs
// against the PD device peer (the task also holds a fake HV source; the leakage page runs in VLF
// CR slope mode, where it is offered), and the pinpointing screen during a live measurement.
// Each scene checks what the screen shows: plausible values in the top bar, the curves inside
// their axes, the located PD sites where the peer put them, the PRPD pattern. It also checks
// that the screen fits the 1280 x 800 window without scrolling sideways or cutting texts off,
// including the texts of the task information band in the top bar and of the developer page.

#include "scenes.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guifixtures.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "data/data.h"
#include "devices/measurement.h"
#include "devices/measurementmanager.h"
#include "devices/operationmode.h"
#include "devices/taskcontroller.h"
#include "plots/plotcursor.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/resizablestackedwidget.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/kit/tableview.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/measurementtaskinfowidget.h"
#include "ui/measurement/measuring.h"
#include "ui/measurement/pinpointing.h"
#include "ui/measurement/wrappingcheckbox.h"
#include "ui/plotscreens/developerplot.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/tdrplot.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "viewmodels/plots/tdrplotviewmodel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QFontInfo>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_item.h>

#include <algorithm>

namespace {

constexpr int Timeout = 20000;
// VLF CR slope: a mode with a leakage current.
constexpr int SlopeMode = 2;

Measuring* measuringScreen(SceneContext& context)
{
    return context.mainWindow() ? qobject_cast<Measuring*>(context.mainWindow()->currentScreen())
                                : nullptr;
}

// The plots of a page that the operator sees.
QList<QwtPlot*> visiblePlots(QWidget* page)
{
    QList<QwtPlot*> plots;
    for (QwtPlot* plot : page->findChildren<QwtPlot*>()) {
        if (plot->isVisible() && plot->canvas() && plot->canvas()->isVisible() &&
            plot->canvas()->width() > 20 && plot->canvas()->height() > 20)
            plots.append(plot);
    }
    return plots;
}

// The phases of the running measurement, in order.
QList<int> livePhases()
{
    Measurement* measurement = CoreContext::instance()->taskController()->currentMeasurement();
    if (!measurement || !measurement->data())
        return {};
    QList<int> phases = measurement->data()->phaseIds().values();
    std::sort(phases.begin(), phases.end());
    return phases;
}

// The TDR page shows the live PD record spread over its axis and the PD sites the locator found
// in it, where the peer put them.
QString checkTdrContent(TdrPlot* tdr, double cableLength)
{
    const QString fault = checkCurvesInsideAxes(tdr, true);
    if (!fault.isEmpty())
        return QStringLiteral("the TDR page: ") + fault;
    // Each located event is a pair of cursors on the record, at its pulse (id -n) and at its
    // reflection from the far end (id n); the site lies (reflection - pulse) v / 2 before the
    // far end.
    QList<double> positions;
    for (int phase : livePhases()) {
        TdrPlotViewModel* model = tdr->overviewModel(phase);
        if (!model)
            continue;
        for (int key : model->keys()) {
            QHash<int, double> pulses;
            QHash<int, double> reflections;
            double velocity = 0.0;
            for (const auto& entry : model->cursorsByKey(key)) {
                const PlotCursor* cursor = entry.first;
                (cursor->id() < 0 ? pulses : reflections)
                    .insert(qAbs(cursor->id()), cursor->position());
                velocity = cursor->property("cableVelocity").toDouble();
            }
            for (auto it = pulses.cbegin(); it != pulses.cend(); ++it) {
                if (reflections.contains(it.key()))
                    positions << cableLength - std::abs(reflections.value(it.key()) - it.value()) *
                                                   velocity / 2.0;
            }
        }
    }
    const QString sites = checkLocatedSites(positions, cableLength);
    return sites.isEmpty() ? QString() : QStringLiteral("the TDR page: ") + sites;
}

// The PRPD page shows the live measurement's pattern: discharges of a plausible charge over
// the phase of the test voltage.
QString checkPrPdContent(PrPdPlot* prpd)
{
    const QVector<QVector3D>& points = prpd->viewModel()->prPdData();
    if (points.isEmpty())
        return QStringLiteral("the PRPD page shows no pattern");
    for (const QVector3D& point : points) {
        const double charge = std::abs(point.y());
        if (point.x() < 0.0f || point.x() > 360.0f || charge < 1e-12 || charge > 1e-6)
            return QStringLiteral("the PRPD pattern holds %1 C at %2 degrees")
                .arg(point.y())
                .arg(point.x());
    }
    return QString();
}

// Every visible plot of the shown page is in the picture with its canvas painted, and what the
// plots draw lies inside their axes; with `requireData` each plot shows a curve of data.
QString checkPagePlots(const QImage& picture, SceneContext& context, int page, bool requireData)
{
    Measuring* screen = measuringScreen(context);
    if (!screen || !screen->isVisible())
        return QStringLiteral("the measuring screen is not shown");
    if (screen->currentPage() != page)
        return QStringLiteral("page %1 is shown instead of page %2")
            .arg(screen->currentPage())
            .arg(page);
    QWidget* widget = screen->ui().stackedWidget->widget(page);
    const QList<QwtPlot*> plots = visiblePlots(widget);
    if (plots.isEmpty())
        return QStringLiteral("page %1 shows no plot").arg(widget->objectName());
    for (QwtPlot* plot : plots) {
        QWidget* canvas = plot->canvas();
        const QRect area(canvas->mapTo(context.shown(), QPoint()), canvas->size());
        if (area.right() >= picture.width() || area.bottom() >= picture.height())
            return QStringLiteral("a plot of %1 lies outside the picture")
                .arg(widget->objectName());
        // Only that the canvas was painted at all: what it shows is judged by its curves.
        const QImage part = picture.copy(area);
        bool painted = false;
        for (int y = 0; y < part.height() && !painted; ++y) {
            for (int x = 0; x < part.width() && !painted; ++x)
                painted = part.pixel(x, y) != part.pixel(0, 0);
        }
        if (!painted)
            return QStringLiteral("a plot of %1 is blank").arg(widget->objectName());
    }
    const QString fault = checkCurvesInsideAxes(widget, requireData);
    return fault.isEmpty() ? QString() : widget->objectName() + QStringLiteral(": ") + fault;
}

// The widest side bar that still leaves the plots seven tenths of the window.
constexpr int MaxSidebarWidth = SceneContext::Width * 3 / 10;

// A button shows its whole text when the layout gives it at least the width it asks for.
QString checkButtonsWhole(const QList<QAbstractButton*>& buttons)
{
    for (QAbstractButton* button : buttons) {
        if (button->isVisible() && button->width() < button->sizeHint().width()) {
            return QStringLiteral("\"%1\" is %2 px wide, its text needs %3 px")
                .arg(button->text())
                .arg(button->width())
                .arg(button->sizeHint().width());
        }
    }
    return QString();
}

// The task information band in the top bar shows each of its texts whole (on one or two lines):
// an engineer reads cable number, place, date, Uo and length without opening a tool tip.
QString checkTaskInfoBand(SceneContext& context)
{
    auto* band = context.mainWindow()->findChild<MeasurementTaskInfoWidget*>();
    if (!band || !band->isVisible())
        return QStringLiteral("the task information band is not shown");
    auto* row = band->findChild<QWidget*>(QStringLiteral("bottomLabelRow"));
    if (!row || !row->isVisible())
        return QStringLiteral("the band's text row is not shown");
    for (const char* name : {"cableNumberLabel", "locationLabel", "taskDateLabel",
                             "operationVoltageLabel", "cableLengthLabel"}) {
        auto* label = row->findChild<Label*>(QLatin1String(name));
        if (!label || !label->isVisible())
            return QStringLiteral("the band's %1 is not shown").arg(QLatin1String(name));
        // The label draws its text on one or two lines (its "shownText"); the tool tip holds the
        // whole text.
        const QVariant drawnProperty = label->property("shownText");
        const QString drawn = drawnProperty.isValid() ? drawnProperty.toString() : label->text();
        QString shown = drawn;
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const QString whole = label->toolTip();
        if (whole.isEmpty() || shown != whole)
            return QStringLiteral("the band shows \"%1\" of \"%2\"").arg(shown, whole);
        const QSize needed = label->fontMetrics().size(0, drawn);
        if (needed.width() > label->contentsRect().width() ||
            needed.height() > label->contentsRect().height()) {
            return QStringLiteral("the band's \"%1\" needs %2 x %3 px, it has %4 x %5 px")
                .arg(shown)
                .arg(needed.width())
                .arg(needed.height())
                .arg(label->contentsRect().width())
                .arg(label->contentsRect().height());
        }
        // Made smaller to fit, but still at least two thirds of the window's text size.
        if (label->fontInfo().pixelSize() * 3 < QFontInfo(QApplication::font()).pixelSize() * 2)
            return QStringLiteral("the band's \"%1\" is set too small").arg(shown);
    }
    const QString number = row->findChild<Label*>(QStringLiteral("cableNumberLabel"))->text();
    if (number != QLatin1String("K-2041"))
        return QStringLiteral("the band shows cable \"%1\", not the task's K-2041").arg(number);
    return QString();
}

// The developer page's buttons and captions beside its plots and channel list keep their texts.
QString checkDeveloperPage(SceneContext& context)
{
    Measuring* screen = measuringScreen(context);
    QWidget* page = screen ? screen->ui().developerPlot : nullptr;
    if (!page || !page->isVisible())
        return QStringLiteral("the developer page is not shown");
    QList<QAbstractButton*> buttons;
    for (const char* name : {"maximumButton", "minimumButton", "copyPushButton"}) {
        auto* button = page->findChild<QAbstractButton*>(QLatin1String(name));
        if (!button || !button->isVisible())
            return QStringLiteral("the developer page's %1 is not shown").arg(QLatin1String(name));
        buttons.append(button);
    }
    const QString fault = checkButtonsWhole(buttons);
    if (!fault.isEmpty())
        return QStringLiteral("developer page button ") + fault;
    for (const char* name : {"label", "label_2", "label_3", "label_4", "label_5", "label_6"}) {
        auto* label = page->findChild<QLabel*>(QLatin1String(name));
        if (!label || !label->isVisible())
            return QStringLiteral("the developer page's %1 is not shown").arg(QLatin1String(name));
        // A caption that wraps needs the height of its lines at its width; one that does not,
        // the width of its text.
        const bool cut = label->wordWrap()
                             ? label->height() < label->heightForWidth(label->width()) ||
                                   label->width() < label->minimumSizeHint().width()
                             : label->width() < label->sizeHint().width();
        if (cut)
            return QStringLiteral("the developer page's caption \"%1\" is cut off")
                .arg(label->text());
    }
    return QString();
}

// The screen fits the window: the plots do not scroll sideways, the page buttons, the check
// boxes beside them and the control panel's page buttons show their whole texts, and the side
// bar leaves the plots most of the width, and the top bar's band shows its texts whole.
QString checkMeasuringLayout(SceneContext& context)
{
    Measuring* screen = measuringScreen(context);
    if (!screen)
        return QStringLiteral("the measuring screen is not shown");
    // The screen's own scroll area, the first of that name below its frame.
    auto* scrollArea = screen->findChild<QScrollArea*>(QStringLiteral("scrollArea"));
    if (!scrollArea)
        return QStringLiteral("the measuring screen has no scroll area");
    if (scrollArea->horizontalScrollBar()->isVisible()) {
        return QStringLiteral("the plots scroll sideways: %1 px of content in %2 px")
            .arg(scrollArea->widget()->width())
            .arg(scrollArea->viewport()->width());
    }
    QString fault = checkButtonsWhole(screen->ui().toolbarButtonGroup->buttons());
    if (!fault.isEmpty())
        return QStringLiteral("page button ") + fault;
    for (CheckBox* box : {screen->ui().chargeOverviewCheckbox, screen->ui().vwdCountDomainCheckbox,
                          screen->ui().autoSwitchViewCheckbox}) {
        if (!box->isVisible())
            continue;
        auto* wrapping = qobject_cast<WrappingCheckBox*>(box);
        const bool whole =
            wrapping ? wrapping->isTextWhole() : box->width() >= box->sizeHint().width();
        if (!whole)
            return QStringLiteral("the check box \"%1\" is cut off").arg(box->text());
    }
    const MeasurementControlWidget::Ui& panel = screen->controlWidget()->ui();
    fault = checkButtonsWhole(QList<QAbstractButton*>{panel.noiseButton, panel.measurementButton});
    if (!fault.isEmpty())
        return QStringLiteral("control panel button ") + fault;
    QWidget* sidebar = context.mainWindow()->findChild<QWidget*>(QStringLiteral("sidebarWidget"));
    if (!sidebar || !sidebar->isVisible())
        return QStringLiteral("the side bar is not shown");
    if (sidebar->width() > MaxSidebarWidth) {
        return QStringLiteral("the side bar is %1 px wide, more than %2 px")
            .arg(sidebar->width())
            .arg(MaxSidebarWidth);
    }
    return checkTaskInfoBand(context);
}

bool prepareMeasuringPage(SceneContext& context, QString* error, int page)
{
    LiveOptions options = pulsePairOptions(context);
    // The leakage page is offered in the VLF CR slope mode; the other pages show a damped AC
    // test, the mode whose records the peer streams in full (its VLF CR records hold no
    // pre-trigger part, so their reversal cannot both lie behind the trigger and give the
    // phase of the charges).
    options.operationMode =
        page == Measuring::LeakCurrentPage ? SlopeMode : int(OperationModeDacPos);
    options.withHvSource = true;
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    Measuring* screen = measuringScreen(context);
    if (!screen) {
        *error = QStringLiteral("the measuring screen is not the current screen");
        return false;
    }
    auto* button = screen->ui().toolbarButtonGroup->button(page);
    if (!SceneContext::waitFor([button] { return button->isVisible(); }, Timeout)) {
        *error = QStringLiteral("the button of page %1 is not offered").arg(page);
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    QWidget* widget = screen->ui().stackedWidget->widget(page);
    if (!SceneContext::waitFor([screen, page] { return screen->currentPage() == page; }, Timeout)) {
        *error = QStringLiteral("page %1 did not show").arg(page);
        return false;
    }
    // The charge and voltage page waits for the running measurement's curves, the TDR page for
    // the PD record and the located sites.
    if (page == Measuring::ChargeVoltagePage) {
        if (!SceneContext::waitFor(
                [widget] { return checkCurvesInsideAxes(widget, true).isEmpty(); }, Timeout)) {
            *error =
                widget->objectName() + QStringLiteral(": ") + checkCurvesInsideAxes(widget, true);
            return false;
        }
    }
    if (page == Measuring::PrPdPage) {
        PrPdPlot* prpd = screen->ui().prPdPlot;
        if (!SceneContext::waitFor([prpd] { return checkPrPdContent(prpd).isEmpty(); }, Timeout)) {
            *error = checkPrPdContent(prpd);
            return false;
        }
    }
    if (page == Measuring::LocalisationPage) {
        TdrPlot* tdr = screen->ui().localisationPlot;
        const double length = context.cable()->phaseLength(0);
        if (!SceneContext::waitFor([tdr, length] { return checkTdrContent(tdr, length).isEmpty(); },
                                   Timeout)) {
            *error = checkTdrContent(tdr, length);
            return false;
        }
    }
    // Let the layout settle on the shown page.
    SceneContext::runEventsFor(300);
    return true;
}

bool preparePinpointing(SceneContext& context, QString* error)
{
    LiveOptions options = pulsePairOptions(context);
    options.screenIndex = 6;
    options.operationMode = 11;
    if (!prepareLiveMeasurementWith(context, error, options))
        return false;
    auto* screen = qobject_cast<PinPointing*>(measuringScreen(context));
    if (!screen) {
        *error = QStringLiteral("the pinpointing screen is not the current screen");
        return false;
    }
    TdrPlot* tdr = screen->ui().localisationPlot;
    const double length = context.cable()->phaseLength(0);
    if (!SceneContext::waitFor([tdr, length] { return checkTdrContent(tdr, length).isEmpty(); },
                               Timeout)) {
        *error = checkTdrContent(tdr, length);
        return false;
    }
    SceneContext::runEventsFor(300);
    return true;
}

QString checkPinpointing(const QImage& picture, SceneContext& context)
{
    auto* screen = qobject_cast<PinPointing*>(measuringScreen(context));
    if (!screen)
        return QStringLiteral("the pinpointing screen is not shown");
    if (screen->ui().bottomToolbarWidget->isVisible())
        return QStringLiteral("the page buttons are shown while pinpointing");
    QString fault = checkMeasuringLayout(context);
    if (fault.isEmpty())
        fault = checkLiveValues(context.mainWindow());
    if (fault.isEmpty())
        fault = checkTdrContent(screen->ui().localisationPlot, context.cable()->phaseLength(0));
    if (!fault.isEmpty())
        return fault;
    return checkPagePlots(picture, context, Measuring::LocalisationPage, true);
}

// The control panel's information page, opened with its button after the measurement stopped.
bool prepareControlInfo(SceneContext& context, QString* error)
{
    if (!prepareMeasuringPage(context, error, Measuring::ChargeVoltagePage))
        return false;
    // The panel's page buttons wait while the measurement runs: it is stopped first.
    const MeasurementControlWidget::Ui& panel = measuringScreen(context)->controlWidget()->ui();
    QTest::mouseClick(panel.startButton, Qt::LeftButton);
    if (!SceneContext::waitFor([&panel] { return panel.infoButton->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("the information button stayed disabled after the stop");
        return false;
    }
    QTest::mouseClick(panel.infoButton, Qt::LeftButton);
    if (!SceneContext::waitFor(
            [&panel] { return panel.stackedWidgetOuter->currentWidget() == panel.infoPage; },
            Timeout)) {
        *error = QStringLiteral("the information page did not show");
        return false;
    }
    SceneContext::runEventsFor(300);
    return true;
}

// The information table fits the narrow side bar: no column is cut off at the side.
QString checkControlInfo(const QImage& picture, SceneContext& context)
{
    const QString fault = checkMeasuringLayout(context);
    if (!fault.isEmpty())
        return fault;
    const MeasurementControlWidget::Ui& panel = measuringScreen(context)->controlWidget()->ui();
    if (!panel.taskMeasurementInfoTable->isVisible())
        return QStringLiteral("the information table is not shown");
    if (panel.taskMeasurementInfoTable->horizontalScrollBar()->isVisible())
        return QStringLiteral("the information table scrolls sideways");
    return checkPagePlots(picture, context, Measuring::ChargeVoltagePage, true);
}

// The pages whose plots draw the live measurement as curves.
bool pageShowsCurves(int page)
{
    return page == Measuring::ChargeVoltagePage || page == Measuring::LocalisationPage;
}

Scene pageScene(const char* name, const char* description, int page)
{
    return Scene{QLatin1String(name),
                 QLatin1String(description),
                 [page](SceneContext& context, QString* error) {
                     return prepareMeasuringPage(context, error, page);
                 },
                 [page](const QImage& picture, SceneContext& context) {
                     QString fault = checkMeasuringLayout(context);
                     if (fault.isEmpty() && page == Measuring::DeveloperPage)
                         fault = checkDeveloperPage(context);
                     if (fault.isEmpty())
                         fault = checkLiveValues(context.mainWindow());
                     if (fault.isEmpty() && page == Measuring::PrPdPage)
                         fault = checkPrPdContent(measuringScreen(context)->ui().prPdPlot);
                     if (fault.isEmpty() && page == Measuring::LocalisationPage)
                         fault = checkTdrContent(measuringScreen(context)->ui().localisationPlot,
                                                 context.cable()->phaseLength(0));
                     return fault.isEmpty()
                                ? checkPagePlots(picture, context, page, pageShowsCurves(page))
                                : fault;
                 },
                 {}};
}

const bool registered =
    SceneRegistry::add(pageScene("measuring-charge-voltage",
                                 "The measuring screen's charge and voltage page during a live "
                                 "measurement",
                                 Measuring::ChargeVoltagePage)) &&
    SceneRegistry::add(pageScene("measuring-localisation",
                                 "The measuring screen's TDR page during a live measurement",
                                 Measuring::LocalisationPage)) &&
    SceneRegistry::add(pageScene("measuring-prpd",
                                 "The measuring screen's PRPD page during a live measurement",
                                 Measuring::PrPdPage)) &&
    SceneRegistry::add(pageScene("measuring-vwd",
                                 "The measuring screen's voltage-withstand page during a live "
                                 "measurement",
                                 Measuring::VwdPage)) &&
    SceneRegistry::add(pageScene("measuring-leak-current",
                                 "The measuring screen's leakage-current page during a live "
                                 "measurement with an HV source in VLF CR slope mode",
                                 Measuring::LeakCurrentPage)) &&
    SceneRegistry::add(pageScene("measuring-developer",
                                 "The measuring screen's developer page during a live "
                                 "measurement",
                                 Measuring::DeveloperPage)) &&
    SceneRegistry::add({QStringLiteral("measuring-control-info"),
                        QStringLiteral("The measuring screen's control panel on its information "
                                       "page in the side bar after a live measurement"),
                        prepareControlInfo,
                        checkControlInfo,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("pinpointing"),
                        QStringLiteral("The pinpointing screen on its TDR page during a live "
                                       "measurement"),
                        preparePinpointing,
                        checkPinpointing,
                        {}});

} // namespace

QString checkMeasuringScreenLayout(SceneContext& context)
{
    return checkMeasuringLayout(context);
}
