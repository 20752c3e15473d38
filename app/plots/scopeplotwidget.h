#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/curvestyle.h"
#include "plots/plotzoom.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QVector>
#include <memory>

class PlotOverlay;
class QwtPlotCurve;
class QwtPlotPickerEx;

// Curves over time or distance, addressed by caller-chosen ids, with rectangle zoom, a right
// click that resets it, and one shaded x range across the whole height.
class ScopePlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    explicit ScopePlotWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScopePlotWidget() override;

    void addDataset(const QVector<QPointF>& values, int id, const QColor& lineColor,
                    const QString& name, bool isAlignLeftAxis, CurveStyle curveStyle,
                    const QColor& fillColor = QColor());
    // Samples at a fixed rate, x = start + i * step, kept shared and drawn without a point copy:
    // the way to show a chunk of a million samples.
    void addDataset(const QVector<float>& samples, double start, double step, int id,
                    const QColor& lineColor, const QString& name, bool isAlignLeftAxis,
                    CurveStyle curveStyle, const QColor& fillColor = QColor());
    bool removeDataset(int id);
    void resetZoom();
    bool restoreFreshState() override;
    void setZoomEnabled(bool on);
    bool isZoomEnabled() const;
    void setPickerActive(bool on);
    void setHighlightedRange(double start, double end);
    void clearHighlightedRange();

    QwtPlotPickerEx* picker() const { return m_picker; }
    QwtPlotCurve* dataset(int id) const { return m_datasets.value(id); }
    const PlotZoom& zoom() const { return m_zoom; }
    PlotOverlay* highlight() const { return m_highlight.get(); }

    static int qwtCurveStyle(int curveStyle);

protected:
    void setUpKind() override;
    QList<QwtPlotItem*> plotItems(const QSet<int>& dataIds) const override;
    void onCanvasClick(const QPointF& point, Qt::MouseButton button) override;

protected slots:
    void onAxisSettingsChanged(int axisId, AxisSettings::Changes changes,
                               bool replot = true) override;
    void onPickerSettingsChanged(PickerSettings::Changes changes, bool replot = true) override;
    void onPickerSelected(const QRectF& rect);
    void onCursorMovementFinished(int cursorId, const QPointF& value);
    void onCursorMovementStarted(int cursorId, const QPointF& value);

private:
    void clearDatasets();
    // The curve of the id, made when new; then pen, legend, title and axes as addDataset says.
    QwtPlotCurve* prepareDataset(int id, const QColor& lineColor, const QString& name,
                                 bool isAlignLeftAxis, CurveStyle curveStyle,
                                 const QColor& fillColor, bool* isNew);
    void finishDataset(QwtPlotCurve* curve, bool isNew);
    void fitHighlight();

    QwtPlotPickerEx* m_picker = nullptr;
    bool m_pickerActive = false;
    QHash<int, QwtPlotCurve*> m_datasets;
    PlotZoom m_zoom;
    std::unique_ptr<PlotOverlay> m_highlight;
    double m_highlightStart = 0.0;
    double m_highlightEnd = 0.0;
};
