/*
 * Draws a set of curves without axes and lays a window over them that the mouse and the arrow keys
 * move along x. The window's start and width live in m_windowSettings, whose changed signal leads
 * to onWindowSettingsChanged; that sizes the shape, picks the cheapest repaint and emits
 * windowAreaMoved. During a move beginWindowMove hides the plot's shape and an overlay paints the
 * window instead, until endWindowMove swaps them back. Datasets go through prepareDataset, a
 * setter for the samples and finishDataset, in that order. Canvas events arrive in eventFilter.
 */
#include "plots/scopeoverviewplotwidget.h"

#include "plots/datasetcurves.h"
#include "plots/plotoverlay.h"
#include "plots/qwtplotex.h"
#include "plots/reducedplotcurve.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_layout.h>
#include <qwt_plot_shapeitem.h>
#include <qwt_scale_map.h>

#include <cmath>

// The overlay borrows `window` and draws through the bare pointer, so it must be deleted before
// the PlotOverlay is. The canvas is its parent.
ScopeOverviewPlotWidget::Overlay::Overlay(QWidget* canvas, PlotOverlay* window)
    : QwtWidgetOverlay(canvas)
    , m_window(window)
{
    setMaskMode(QwtWidgetOverlay::MaskHint);
    setRenderMode(QwtWidgetOverlay::AutoRenderMode);
}

QRegion ScopeOverviewPlotWidget::Overlay::maskHint() const
{
    return m_window ? m_window->region() : QRegion();
}

void ScopeOverviewPlotWidget::Overlay::drawOverlay(QPainter* painter) const
{
    if (m_window)
        m_window->draw(painter);
}

ScopeOverviewPlotWidget::ScopeOverviewPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags)
{
    qRegisterMetaType<WindowSettings::Changes>("WindowSettings::Changes");
    m_windowSettings = new WindowSettingsWrapper(this);
    m_window = std::make_unique<PlotOverlay>(plot());
    {
        const ReplotBatch batch(this);
        for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
            AxisSettings settings = axisSettings(axis);
            settings.setVisible(false);
            setAxisSettings(axis, settings);
        }
    }
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        plot()->plotLayout()->setCanvasMargin(0, axis);
    m_windowSettings->setObjectName(QStringLiteral("Window"));
    connect(m_windowSettings, &WindowSettingsWrapper::changed, this,
            qOverload<WindowSettings::Changes>(&ScopeOverviewPlotWidget::onWindowSettingsChanged));
    // Runs the handler once by hand, because settings already in place send no changed signal.
    // MinimumWidthChange is among the bits left on, so a window with a width gets its shape here.
    onWindowSettingsChanged(WindowSettings::Changes(~int(WindowSettings::GeometryChange)), true);
    plot()->canvas()->setAttribute(Qt::WA_MouseTracking);
}

ScopeOverviewPlotWidget::~ScopeOverviewPlotWidget()
{
    // No Leave arrives for a widget that goes away under the pointer.
    releasePointer();
    // The overlay goes first, since it draws through a bare pointer to m_window. The window and
    // the curves follow while the plot they belong to still exists.
    delete m_overlay.data();
    m_window.reset();
    DatasetCurves::clear(m_datasets);
}

QList<QWidget*> ScopeOverviewPlotWidget::settingsWrappers() const
{
    return AbstractPlotWidget::settingsWrappers() << m_windowSettings;
}

const WindowSettings& ScopeOverviewPlotWidget::windowSettings() const
{
    return *m_windowSettings;
}

void ScopeOverviewPlotWidget::applyWindowSettings(const WindowSettings& settings)
{
    m_windowSettings->assign(settings);
}

void ScopeOverviewPlotWidget::setWindowStart(double start)
{
    WindowSettings settings = windowSettings();
    settings.setStart(start, true);
    applyWindowSettings(settings);
}

void ScopeOverviewPlotWidget::setWindowWidth(double width)
{
    WindowSettings settings = windowSettings();
    settings.setWidth(width);
    applyWindowSettings(settings);
}

QwtPlotCurve* ScopeOverviewPlotWidget::prepareDataset(int id, const QColor& lineColor,
                                                      const QString& name, bool isAlignLeftAxis,
                                                      CurveStyle curveStyle)
{
    QwtPlotCurve* curve = m_datasets.value(id);
    if (curve) {
        // Off the plot, the setters below cannot set off a replot for each change; finishDataset
        // attaches the curve again.
        curve->detach();
    } else {
        curve = new ReducedPlotCurve(QString());
        m_datasets.insert(id, curve);
    }
    const DataSettings& data = dataSettings();
    QPen pen = curve->pen();
    pen.setColor(lineColor.isValid() ? lineColor : data.defaultColor());
    pen.setWidth(curve->z() == 21.0 ? data.foregroundSize() : data.size());
    curve->setPen(pen);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    curve->setLegendIconSize(QSize(20, 10));
    curve->setTitle(name.isNull() ? tr("Curve %1").arg(id) : name);
    curve->setStyle(curveStyle == SticksStyle ? QwtPlotCurve::Sticks : QwtPlotCurve::Lines);
    curve->setAxes(QwtPlot::xBottom, isAlignLeftAxis ? QwtPlot::yLeft : QwtPlot::yRight);
    return curve;
}

// Must follow the setting of the samples. The axes are scaled to the new data before the window's
// least width is worked out from them, and one replot at the end shows it all.
void ScopeOverviewPlotWidget::finishDataset(QwtPlotCurve* curve)
{
    if (auto* reduced = dynamic_cast<ReducedPlotCurve*>(curve))
        reduced->dataChanged();
    curve->attach(plot());
    updateAutoScaledAxes();
    onDataSettingsChanged(DataSettings::AllChanges, false);
    onWindowSettingsChanged(WindowSettings::MinimumWidthChange, false);
    replot();
}

void ScopeOverviewPlotWidget::addDataset(const QVector<QPointF>& values, int id,
                                         const QColor& lineColor, const QString& name,
                                         bool isAlignLeftAxis, CurveStyle curveStyle)
{
    QwtPlotCurve* curve = prepareDataset(id, lineColor, name, isAlignLeftAxis, curveStyle);
    DatasetCurves::setSamples(curve, values);
    finishDataset(curve);
}

void ScopeOverviewPlotWidget::addDataset(const QVector<float>& samples, double start, double step,
                                         int id, const QColor& lineColor, const QString& name,
                                         bool isAlignLeftAxis, CurveStyle curveStyle)
{
    QwtPlotCurve* curve = prepareDataset(id, lineColor, name, isAlignLeftAxis, curveStyle);
    curve->setData(new UniformSeriesData(samples, start, step));
    finishDataset(curve);
}

bool ScopeOverviewPlotWidget::removeDataset(int id)
{
    QwtPlotCurve* curve = m_datasets.take(id);
    if (!curve)
        return false;
    curve->detach();
    onWindowSettingsChanged(WindowSettings::MinimumWidthChange, false);
    replot();
    delete curve;
    return true;
}

QList<QwtPlotItem*> ScopeOverviewPlotWidget::plotItems(const QSet<int>& dataIds) const
{
    return DatasetCurves::items(m_datasets, dataIds);
}

void ScopeOverviewPlotWidget::onWindowSettingsChanged(WindowSettings::Changes changes)
{
    onWindowSettingsChanged(changes, true);
}

// Brings the drawn window in line with the settings: geometry, then pen and brush, then the
// repaint, then the signal. With replot false the caller must repaint, yet windowAreaMoved is
// still sent if GeometryChange is set.
void ScopeOverviewPlotWidget::onWindowSettingsChanged(WindowSettings::Changes changes, bool replot)
{
    const WindowSettings& s = *m_windowSettings;
    const bool geometry =
        changes & (WindowSettings::GeometryChange | WindowSettings::MinimumWidthChange);
    bool look = changes & (WindowSettings::ColorChange | WindowSettings::StyleChange);
    // A window that only moves or changes its width (and with it the steps of the keys) over
    // the same scales changes the picture where it was and where it is: the thousands of event
    // cursors elsewhere stay as drawn.
    const WindowSettings::Changes moves =
        WindowSettings::GeometryChange | WindowSettings::MinimumWidthChange |
        WindowSettings::MajorTickChange | WindowSettings::MinorTickChange;
    // Decided before the shape is touched, as the old region and maps can only be read now. One
    // bit outside `moves` calls for a full replot.
    const bool moving =
        replot && !m_overlay && m_window->hasShape() && !look && !(changes & ~moves);
    const QRegion was = moving ? m_window->region() : QRegion();
    const QwtScaleMap xWas = plot()->canvasMap(QwtPlot::xBottom);
    const QwtScaleMap yWas = plot()->canvasMap(QwtPlot::yLeft);
    const auto sameMap = [this](const QwtScaleMap& was, int axis) {
        const QwtScaleMap now = plot()->canvasMap(axis);
        // Any change of scale or canvas size moves the curves too, and repainting two patches
        // would then leave the rest stale.
        return now.s1() == was.s1() && now.s2() == was.s2() && now.p1() == was.p1() &&
               now.p2() == was.p2();
    };

    if (geometry) {
        if (s.width() == 0.0) {
            m_window->removeShape();
        } else {
            if (!m_window->hasShape() && m_window->createShape()) {
                // A new shape needs its pen and brush, and its place is news.
                changes = WindowSettings::AllChanges;
                look = true;
            }
            plot()->updateAxes();
            const QwtScaleMap map = plot()->canvasMap(QwtPlot::xBottom);
            // Turns the least width from pixels to axis units; fabs covers an axis that runs
            // backwards. On a linear axis of 0 to 1000 over 500 pixels, 4 pixels are 8 units, so a
            // window 5 wide is drawn 8 wide.
            const double minimum =
                std::fabs(map.invTransform(s.minimumWidth()) - map.invTransform(0.0));
            m_drawnWidth = qMax(s.width(), minimum);
            fitWindowRect(false);
        }
    }
    if (m_window->hasShape() && look) {
        QwtPlotShapeItem* shape = m_window->shape();
        shape->setPen(QPen(s.color(), 0, Qt::SolidLine));
        shape->setBrush(QBrush(s.color(), s.style()));
    }
    if (replot) {
        if (m_overlay) {
            m_overlay->updateOverlay();
        } else if (moving && m_window->hasShape() && sameMap(xWas, QwtPlot::xBottom) &&
                   sameMap(yWas, QwtPlot::yLeft)) {
            // The outline's pen reaches a pixel past the shape's rounded rectangle.
            const auto widened = [](const QRegion& region) {
                // An empty region is passed on as it is: its null rectangle widened by 2 would
                // become a 4 by 4 pixel patch at the canvas corner.
                return region.isEmpty() ? region
                                        : QRegion(region.boundingRect().adjusted(-2, -2, 2, 2));
            };
            updateCanvasRegion(widened(was) + widened(m_window->region()));
        } else {
            this->replot();
        }
    }
    // Reports the width from the settings, not the drawn one: a window at 100 with width 5, drawn
    // 8 wide, is sent as 100 to 105.
    if (changes & WindowSettings::GeometryChange)
        emit windowAreaMoved(s.start(), s.start() + s.width());
}

// Rebuilds the shape from the start and the drawn width, as high as the left axis interval. Pass
// true when the scales may have changed since the last updateAxes.
void ScopeOverviewPlotWidget::fitWindowRect(bool updateAxes)
{
    if (!m_window->hasShape())
        return;
    if (updateAxes)
        plot()->updateAxes();
    const QwtInterval y = plot()->axisInterval(QwtPlot::yLeft);
    QPainterPath path;
    path.addRect(QRectF(m_windowSettings->start(), y.minValue(), m_drawnWidth, y.width()));
    m_window->shape()->setShape(path);
}

void ScopeOverviewPlotWidget::moveWindowTo(double x, bool notify)
{
    if (!m_window->hasShape())
        return;
    // Comes before setStart, so that a changed signal sent from there finds the overlay and
    // refreshes it instead of replotting.
    beginWindowMove();
    const QwtInterval interval = plot()->axisInterval(QwtPlot::xBottom);
    const double min = interval.minValue();
    const double max = interval.maxValue();
    // On an axis of 0 to 100 with a window drawn 20 wide the largest start is 80: x = 95 gives 80
    // and x = -5 gives 0. A window wider than the axis starts at its minimum.
    const double largestStart = min + qMax(max - min - m_drawnWidth, 0.0);
    const double start = qMax(qMin(x, largestStart), min);
    m_windowSettings->setStart(start, notify);
    fitWindowRect(true);
}

void ScopeOverviewPlotWidget::beginWindowMove()
{
    if (m_overlay)
        return;
    QwtPlotShapeItem* shape = m_window->shape();
    if (shape && shape->isVisible()) {
        const bool autoReplot = plot()->autoReplot();
        // Auto replot is off around setVisible, which could otherwise redraw all the curves. Only
        // the window's region is repainted, to wipe the shape from under the overlay.
        plot()->setAutoReplot(false);
        shape->setVisible(false);
        plot()->setAutoReplot(autoReplot);
        invalidateCanvasBackingStore();
        updateCanvasRegion(m_window->region());
    }
    m_overlay = new Overlay(plot()->canvas(), m_window.get());
    m_overlay->updateOverlay();
    m_overlay->show();
}

void ScopeOverviewPlotWidget::endWindowMove()
{
    if (!m_overlay)
        return;
    m_overlay->updateOverlay();
    // Deleting the object clears the QPointer, which is what marks the move as over for
    // beginWindowMove and onWindowSettingsChanged.
    delete m_overlay.data();
    QwtPlotShapeItem* shape = m_window->shape();
    if (shape && !shape->isVisible()) {
        const bool autoReplot = plot()->autoReplot();
        plot()->setAutoReplot(false);
        shape->setVisible(true);
        plot()->setAutoReplot(autoReplot);
        invalidateCanvasBackingStore();
        updateCanvasRegion(m_window->region());
    }
}

// One key step is a whole move: the change is notified and the overlay taken down at once. With
// start 10 and major tick 5, direction -1 leads to 5, if the axis reaches that far.
void ScopeOverviewPlotWidget::stepWindow(int direction, Qt::KeyboardModifiers modifiers)
{
    const WindowSettings& s = *m_windowSettings;
    const double step = (modifiers & Qt::ShiftModifier) ? s.minorTick() : s.majorTick();
    moveWindowTo(s.start() + direction * step, true);
    endWindowMove();
}

void ScopeOverviewPlotWidget::onMoveWindowLeft()
{
    stepWindow(-1, QGuiApplication::keyboardModifiers());
}

void ScopeOverviewPlotWidget::onMoveWindowRight()
{
    stepWindow(1, QGuiApplication::keyboardModifiers());
}

// Override cursors form a stack for the whole application. Only the first call pushes; later ones
// change the top entry, so that the single restore in releasePointer brings back the cursor from
// before.
void ScopeOverviewPlotWidget::showPointer(const QPointF& canvasPos)
{
    const QCursor cursor(m_window->contains(canvasPos) ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (m_pointerPushed) {
        QGuiApplication::changeOverrideCursor(cursor);
    } else {
        QGuiApplication::setOverrideCursor(cursor);
        m_pointerPushed = true;
    }
}

void ScopeOverviewPlotWidget::releasePointer()
{
    if (!m_pointerPushed)
        return;
    m_pointerPushed = false;
    QGuiApplication::restoreOverrideCursor();
}

void ScopeOverviewPlotWidget::hideEvent(QHideEvent* event)
{
    releasePointer();
    AbstractPlotWidget::hideEvent(event);
}

bool ScopeOverviewPlotWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Events may reach the canvas before the window exists.
    if (watched != plot()->canvas() || !m_window)
        return AbstractPlotWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Tested before the button is recorded, so a left button already counted as held does not
        // start a second drag.
        const bool newlyLeft =
            mouse->button() == Qt::LeftButton && !(m_pressedButtons & Qt::LeftButton);
        m_pressedButtons |= mouse->button();
        if (newlyLeft && !m_window->isDragging() && m_window->hasShape() &&
            m_window->contains(mouse->localPos())) {
            const double startPixel =
                plot()->canvasMap(QwtPlot::xBottom).transform(m_windowSettings->start());
            // Keeps the grabbed point under the pointer: pressed at pixel 130 with the window
            // starting at 120, the offset is 10, and a move to 150 puts the start at pixel 140.
            m_dragOffset = mouse->localPos().x() - startPixel;
            m_window->setDragging(true);
            m_startAtPress = m_windowSettings->start();
            beginWindowMove();
        }
        showPointer(mouse->localPos());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_pressedButtons &= ~Qt::MouseButtons(mouse->button());
        if (mouse->button() == Qt::LeftButton && m_window->isDragging()) {
            // The moves of the drag were silent, so the change is announced once here, and not at
            // all if the window is back where it was. It is sent while the overlay is still up,
            // which spares a replot of the curves.
            if (m_windowSettings->start() != m_startAtPress)
                emit m_windowSettings->changed(WindowSettings::GeometryChange);
            endWindowMove();
            m_window->setDragging(false);
            m_dragOffset = 0.0;
            m_startAtPress = 0.0;
        }
        showPointer(mouse->localPos());
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if ((mouse->buttons() & Qt::LeftButton) && m_window->isDragging()) {
            const double x = plot()
                                 ->canvasMap(QwtPlot::xBottom)
                                 .invTransform(mouse->localPos().x() - m_dragOffset);
            moveWindowTo(x, false);
            if (m_overlay)
                m_overlay->updateOverlay();
        }
        showPointer(mouse->localPos());
        break;
    }
    case QEvent::Leave:
        releasePointer();
        break;
    case QEvent::Resize: {
        // The base class handles the new size first. Then the least width is worked out again, as
        // the same pixels now cover other units: 4 pixels of a 0 to 1000 axis are 8 units on 500
        // pixels but 4 on 1000.
        const bool result = AbstractPlotWidget::eventFilter(watched, event);
        onWindowSettingsChanged(WindowSettings::Changes(~int(WindowSettings::GeometryChange)),
                                false);
        return result;
    }
    // This event comes before shortcuts are matched, so the arrows step the window even where the
    // application binds them.
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAccepted()) {
            if (key->key() == Qt::Key_Left)
                stepWindow(-1, key->modifiers());
            else if (key->key() == Qt::Key_Right)
                stepWindow(1, key->modifiers());
            // While the strip has the focus no application shortcut fires.
            key->accept();
        }
        break;
    }
    default:
        break;
    }
    return AbstractPlotWidget::eventFilter(watched, event);
}
