// The composite plots of the measurement data, each alone in a 1280 x 800 window, fed by the
// live measurement of the current task against the PD device peer: the charge-voltage plot and
// the developer plot.

#include "scenes.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "plots/scopeplotwidget.h"
#include "ui/kit/splitter.h"
#include "ui/plotscreens/chargevoltagedetailsplot.h"
#include "ui/plotscreens/chargevoltageoverviewplot.h"
#include "ui/plotscreens/chargevoltageplot.h"
#include "ui/plotscreens/developerplot.h"

#include "viewmodels/plots/chargeplotviewmodel.h"
#include <QListWidget>

#include <QPointer>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>

#include "plots/qwtplotex.h"

namespace {

constexpr int Timeout = 20000;

struct HostedPlot
{
    std::unique_ptr<QWidget> window;
};

QPointer<ChargeVoltagePlot> shownChargeVoltagePlot;
bool canvasHolds(const QImage& picture, QWidget* top, QWidget* canvas, const QColor& colour);

// The phase whose charge curve has points in the detail plot; -1 while none has.
int drawnChargePhase(ChargeVoltagePlot* plot)
{
    ChargeVoltageDetailsPlot* detail = plot->ui().scopeDetailsPlot;
    for (int key : detail->keys()) {
        ChargePlotViewModel* model = detail->viewModel(key);
        for (int dataKey : model->keys()) {
            QwtPlotCurve* curve = detail->widget()->dataset(dataKey);
            if (curve && curve->dataSize() > 0)
                return detail->phaseOfKey(key);
        }
    }
    return -1;
}

bool prepareChargeVoltage(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurement(context, error))
        return false;
    auto hosted = std::make_shared<HostedPlot>();
    auto* plot = new ChargeVoltagePlot;
    plot->setObjectName(QStringLiteral("chargeVoltagePlot"));
    plot->setOverviewVisible(true);
    plot->setWindowFlag(Qt::FramelessWindowHint);
    hosted->window.reset(plot);
    plot->resize(SceneContext::Width, SceneContext::Height);
    plot->show();
    context.keep(hosted);
    shownChargeVoltagePlot = plot;
    plot->setTask(CoreContext::instance()->taskController()->currentTask(), 0, true);
    if (!SceneContext::waitFor([plot] { return drawnChargePhase(plot) >= 0; }, Timeout)) {
        *error = QStringLiteral("no charge curve was drawn");
        return false;
    }
    return true;
}

QString checkChargeVoltage(const QImage& picture, SceneContext&)
{
    ChargeVoltagePlot* plot = shownChargeVoltagePlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    const int phase = drawnChargePhase(plot);
    if (phase < 0)
        return QStringLiteral("no charge curve");
    const QColor colour =
        GlobalConfiguration::instance()->phaseColor(phase, GlobalConfiguration::CurrentStyle);
    QWidget* canvas = plot->ui().scopeDetailsPlot->widget()->plot()->canvas();
    if (canvasHolds(picture, plot, canvas, colour))
        return QString();
    return QStringLiteral("the charge colour %1 is not in the detail canvas").arg(colour.name());
}

// Whether the canvas area of the picture holds a pixel of the colour.
bool canvasHolds(const QImage& picture, QWidget* top, QWidget* canvas, const QColor& colour)
{
    const QRect area(canvas->mapTo(top, QPoint(0, 0)), canvas->size());
    const QImage part = picture.copy(area);
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
            if (QColor(part.pixel(x, y)).rgb() == colour.rgb())
                return true;
        }
    }
    return false;
}

template <typename Widget> Widget* hostAlone(SceneContext& context, Widget* widget)
{
    auto hosted = std::make_shared<HostedPlot>();
    widget->setWindowFlag(Qt::FramelessWindowHint);
    hosted->window.reset(widget);
    widget->resize(SceneContext::Width, SceneContext::Height);
    widget->show();
    context.keep(hosted);
    return widget;
}

QPointer<DeveloperPlot> shownDeveloperPlot;

// The list index of a channel drawn in the overview; -1 while none is.
int drawnChannel(DeveloperPlot* plot)
{
    for (int index = 0; index < plot->ui().channelList->count(); ++index) {
        QwtPlotCurve* curve = plot->ui().overviewPlot->dataset(index);
        if (curve && curve->dataSize() > 0)
            return index;
    }
    return -1;
}

bool prepareDeveloper(SceneContext& context, QString* error)
{
    if (!prepareLiveMeasurement(context, error))
        return false;
    auto* plot = hostAlone(context, new DeveloperPlot);
    plot->setObjectName(QStringLiteral("developerPlot"));
    plot->ui().plotWidgetSplitter->setSizes({300, 400});
    shownDeveloperPlot = plot;
    QListWidget* list = plot->ui().channelList;
    if (list->count() == 0) {
        *error = QStringLiteral("the task's device lists no channel");
        return false;
    }
    for (int row = 0; row < list->count(); ++row)
        list->item(row)->setCheckState(Qt::Checked);
    if (!SceneContext::waitFor([plot] { return drawnChannel(plot) >= 0; }, Timeout)) {
        QStringList names;
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        *error = QStringLiteral("none of the ticked channels was drawn (%1)")
                     .arg(names.join(QStringLiteral(", ")));
        return false;
    }
    return true;
}

QString checkDeveloper(const QImage& picture, SceneContext&)
{
    DeveloperPlot* plot = shownDeveloperPlot;
    if (!plot)
        return QStringLiteral("the plot is gone");
    const int index = drawnChannel(plot);
    if (index < 0)
        return QStringLiteral("no channel drawn");
    const QColor colour = GlobalConfiguration::instance()->curveColor(index);
    if (!canvasHolds(picture, plot, plot->ui().overviewPlot->plot()->canvas(), colour))
        return QStringLiteral("the channel colour %1 is not in the overview").arg(colour.name());
    return QString();
}

const bool developerRegistered = SceneRegistry::add(
    {QStringLiteral("developer-plot"),
     QStringLiteral("The developer plot alone during a live measurement, one channel ticked"),
     prepareDeveloper, checkDeveloper, [](SceneContext&) {
         return shownDeveloperPlot ? shownDeveloperPlot->grab().toImage() : QImage();
     }});

const bool registered = SceneRegistry::add(
    {QStringLiteral("charge-voltage-plot"),
     QStringLiteral("The charge-voltage plot alone during a live measurement"),
     prepareChargeVoltage, checkChargeVoltage, [](SceneContext&) {
         return shownChargeVoltagePlot ? shownChargeVoltagePlot->grab().toImage() : QImage();
     }});

} // namespace
