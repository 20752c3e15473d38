/*
 * Plots curves with a picker that zooms to a rectangle, and can shade one range of x. Each dataset
 * passes through prepareDataset, a setter for its samples and finishDataset, which attaches a new
 * curve, rescales and repaints. setUpKind must run before the picker is used, from the constructor
 * or later; it creates m_picker early and m_highlight last. The picker is switched off while a
 * cursor moves and goes back to m_pickerActive afterwards. The shaded range is kept in axis units
 * and fitted again when the left axis changes.
 */
#include "plots/scopeplotwidget.h"

#include "plots/datasetcurves.h"
#include "plots/plotoverlay.h"
#include "plots/qwtplotex.h"
#include "plots/qwtplotpickerex.h"
#include "plots/reducedplotcurve.h"

#include <QPainterPath>
#include <qwt_plot_curve.h>
#include <qwt_plot_shapeitem.h>

namespace {

const QColor highlightColor(25, 55, 25, 50);

} // namespace

ScopePlotWidget::ScopePlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags, BaseSetUp::WithKind)
    , m_zoom(this)
{
    // Report code reaches the scope through queued calls that carry the style.
    qRegisterMetaType<CurveStyle>("CurveStyle");
    // When this returns true, m_picker and m_highlight are not made yet; until setUpKind runs,
    // nothing may use the picker.
    if (!leaveSetUpForLater())
        setUpKind();
}

void ScopePlotWidget::setUpKind()
{
    const ReplotBatch batch(this);
    // Has to exist before setPickerSettings below, since onPickerSettingsChanged uses m_picker
    // without a test.
    m_picker = new QwtPlotPickerEx(plot()->canvas());
    connect(m_picker, qOverload<const QRectF&>(&QwtPlotPicker::selected), this,
            &ScopePlotWidget::onPickerSelected);
    m_zoom.setEnabled(false);
    setPickerEnabled(m_picker, false);

    PickerSettings picker = pickerSettings();
    picker.setEnabled(true);
    setPickerSettings(picker);

    connect(this, &AbstractPlotWidget::cursorMoved, this,
            &ScopePlotWidget::onCursorMovementStarted);
    connect(this, &AbstractPlotWidget::cursorMovementFinished, this,
            &ScopePlotWidget::onCursorMovementFinished);

    clearDatasets();
    resetToMinimalBounds();
    replot();
    m_highlight = std::make_unique<PlotOverlay>(plot());
}

ScopePlotWidget::~ScopePlotWidget()
{
    // Released while the plot it draws on still exists; the base class is destroyed after this
    // body.
    m_highlight.reset();
    clearDatasets();
}

// Takes a plain int, so a value outside the four cases is drawn as dots.
int ScopePlotWidget::qwtCurveStyle(int curveStyle)
{
    switch (curveStyle) {
    case NoCurveStyle:
        return QwtPlotCurve::NoCurve;
    case LinesStyle:
        return QwtPlotCurve::Lines;
    case SticksStyle:
        return QwtPlotCurve::Sticks;
    case StepsStyle:
        return QwtPlotCurve::Steps;
    default:
        return QwtPlotCurve::Dots;
    }
}

void ScopePlotWidget::clearDatasets()
{
    DatasetCurves::clear(m_datasets);
}

// Finds or creates the curve for an id and sets its look. A known id keeps the style it was
// created with, whatever curveStyle says, and stays on the plot; isNew tells finishDataset whether
// to attach.
QwtPlotCurve* ScopePlotWidget::prepareDataset(int id, const QColor& lineColor, const QString& name,
                                              bool isAlignLeftAxis, CurveStyle curveStyle,
                                              const QColor& fillColor, bool* isNew)
{
    QwtPlotCurve* curve = m_datasets.value(id);
    *isNew = curve == nullptr;
    if (*isNew) {
        curve = new ReducedPlotCurve(QString());
        m_datasets.insert(id, curve);
        curve->setStyle(QwtPlotCurve::CurveStyle(qwtCurveStyle(curveStyle)));
    }

    const DataSettings& data = dataSettings();
    QPen pen = curve->pen();
    pen.setWidth(curve->z() == 21.0 ? data.foregroundSize() : data.size());
    pen.setColor(lineColor.isValid() ? lineColor : data.defaultColor());
    curve->setPen(pen);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    curve->setLegendIconSize(QSize(20, 10));
    // An invalid colour leaves the brush of an earlier call in place.
    if (fillColor.isValid())
        curve->setBrush(QBrush(fillColor, Qt::SolidPattern));
    curve->setTitle(name.isNull() ? tr("Curve %1").arg(id) : name);
    curve->setAxes(QwtPlot::xBottom, isAlignLeftAxis ? QwtPlot::yLeft : QwtPlot::yRight);
    return curve;
}

void ScopePlotWidget::finishDataset(QwtPlotCurve* curve, bool isNew)
{
    // Checked against the new samples before the axes and the repaint below, so a reduction made
    // from the old ones is not shown.
    if (auto* reduced = dynamic_cast<ReducedPlotCurve*>(curve))
        reduced->dataChanged();
    if (isNew)
        curve->attach(plot());
    updateAutoScaledAxes();
    onDataSettingsChanged(DataSettings::AllChanges, true);
}

void ScopePlotWidget::addDataset(const QVector<QPointF>& values, int id, const QColor& lineColor,
                                 const QString& name, bool isAlignLeftAxis, CurveStyle curveStyle,
                                 const QColor& fillColor)
{
    bool isNew = false;
    QwtPlotCurve* curve =
        prepareDataset(id, lineColor, name, isAlignLeftAxis, curveStyle, fillColor, &isNew);
    DatasetCurves::setSamples(curve, values);
    finishDataset(curve, isNew);
}

void ScopePlotWidget::addDataset(const QVector<float>& samples, double start, double step, int id,
                                 const QColor& lineColor, const QString& name, bool isAlignLeftAxis,
                                 CurveStyle curveStyle, const QColor& fillColor)
{
    bool isNew = false;
    QwtPlotCurve* curve =
        prepareDataset(id, lineColor, name, isAlignLeftAxis, curveStyle, fillColor, &isNew);
    // Qwt takes ownership of the series object and deletes the one set before.
    curve->setData(new UniformSeriesData(samples, start, step));
    finishDataset(curve, isNew);
}

bool ScopePlotWidget::removeDataset(int id)
{
    QwtPlotCurve* curve = m_datasets.take(id);
    if (!curve)
        return false;
    curve->detach();
    delete curve;
    if (m_datasets.isEmpty())
        resetToMinimalBounds();
    replot();
    return true;
}

// Returns the widget to its state after set-up. A false from the first test leaves it untouched; a
// false from restoreCommonState comes after the curves and the highlight are gone.
bool ScopePlotWidget::restoreFreshState()
{
    if (m_zoom.isEnabled() || m_zoom.isZoomed() || m_pickerActive)
        return false;
    clearDatasets();
    clearHighlightedRange();
    if (!restoreCommonState())
        return false;
    // As the constructor leaves it.
    resetToMinimalBounds();
    return restoreFreshLayout();
}

void ScopePlotWidget::resetZoom()
{
    m_zoom.resetZoom();
}

void ScopePlotWidget::setZoomEnabled(bool on)
{
    if (m_zoom.isEnabled() == on)
        return;
    m_zoom.setEnabled(on);
    setPickerEnabled(m_picker, on);
}

bool ScopePlotWidget::isZoomEnabled() const
{
    return m_zoom.isEnabled();
}

void ScopePlotWidget::setPickerActive(bool on)
{
    // Remembered as well as applied, because the end of a cursor move restores the picker from
    // m_pickerActive.
    m_pickerActive = on;
    setPickerEnabled(m_picker, on);
}

void ScopePlotWidget::setHighlightedRange(double start, double end)
{
    if (!m_highlight)
        return;
    if (!m_highlight->hasShape()) {
        QwtPlotShapeItem* shape = m_highlight->createShape();
        if (!shape)
            return;
        shape->setPen(QPen(highlightColor, 0, Qt::SolidLine));
        shape->setBrush(QBrush(highlightColor, Qt::SolidPattern));
    }
    m_highlightStart = start;
    m_highlightEnd = end;
    fitHighlight();
}

void ScopePlotWidget::clearHighlightedRange()
{
    if (m_highlight)
        m_highlight->removeShape();
}

// Spans the stored x range over the whole left axis: 2 to 5 with y from -1 to 1 gives a rectangle
// at (2, -1), 3 wide and 2 high.
void ScopePlotWidget::fitHighlight()
{
    if (!m_highlight || !m_highlight->hasShape())
        return;
    // Pending scale changes must be applied first, or the height would come from the old interval.
    plot()->updateAxes();
    const QwtInterval y = plot()->axisInterval(QwtPlot::yLeft);
    QPainterPath path;
    path.addRect(
        QRectF(m_highlightStart, y.minValue(), m_highlightEnd - m_highlightStart, y.width()));
    m_highlight->shape()->setShape(path);
}

QList<QwtPlotItem*> ScopePlotWidget::plotItems(const QSet<int>& dataIds) const
{
    return DatasetCurves::items(m_datasets, dataIds);
}

void ScopePlotWidget::onCanvasClick(const QPointF&, Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        resetZoom();
}

void ScopePlotWidget::onAxisSettingsChanged(int axisId, AxisSettings::Changes changes, bool replot)
{
    AbstractPlotWidget::onAxisSettingsChanged(axisId, changes, replot);
    // Only the height is taken from an axis interval; the x range is in axis units and follows its
    // scale without a new shape.
    if (axisId == QwtPlot::yLeft)
        fitHighlight();
}

void ScopePlotWidget::onPickerSettingsChanged(PickerSettings::Changes changes, bool replot)
{
    if (changes & (PickerSettings::ColorChange | PickerSettings::EnabledChange |
                   PickerSettings::SizeChange | PickerSettings::StyleChange)) {
        m_picker->setRubberBandPen(pickerPen(pickerSettings()));
        setPickerEnabled(m_picker, pickerSettings().isEnabled() && m_pickerActive);
    }
    if (replot)
        this->replot();
}

void ScopePlotWidget::onPickerSelected(const QRectF& rect)
{
    // The size is tested in pixels, so the limit does not depend on the zoom; normalized() turns
    // negative widths and heights positive. A drag that is too small in either direction is
    // dropped, while zoomTo gets the rectangle in axis values.
    const QRectF pixels = pickerRectToPixels(m_picker, rect, plot()).normalized();
    const QRectF minimum = minimumPickerRect();
    if (pixels.width() < minimum.width() || pixels.height() < minimum.height())
        return;
    m_zoom.zoomTo(rect, {QwtPlot::xBottom, QwtPlot::yLeft});
}

void ScopePlotWidget::onCursorMovementStarted(int, const QPointF&)
{
    setPickerEnabled(m_picker, false);
}

void ScopePlotWidget::onCursorMovementFinished(int cursorId, const QPointF& value)
{
    // Comes before the early return, so the picker is restored whatever the cursor's id.
    setPickerEnabled(m_picker, m_pickerActive);
    // Only a negative id on a time scale goes on, and makes value.x() the axis offset.
    if (cursorId >= 0 || !axisSettings(QwtPlot::xBottom).isTimeScale())
        return;
    AxisSettings settings = axisSettings(QwtPlot::xBottom);
    settings.setOffset(value.x());
    setAxisSettings(QwtPlot::xBottom, settings);
}
