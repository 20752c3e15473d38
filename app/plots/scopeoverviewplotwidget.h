#pragma once

#include "plots/abstractplotwidget.h"
#include "plots/curvestyle.h"
#include "plots/windowsettings.h"

#include <QHash>
#include <QPointer>
#include <QVector>
#include <memory>
#include <qwt_widget_overlay.h>

class PlotOverlay;
class QwtPlotCurve;

// The overview strip above or below a detail plot: the same curves over their whole extent,
// without axes, and a shaded window (the detail plot's x range) that the operator drags or steps;
// every settled move is reported with windowAreaMoved.
class ScopeOverviewPlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    // Paints the window while it moves, so a drag does not replot the curves.
    class Overlay : public QwtWidgetOverlay
    {
    public:
        Overlay(QWidget* canvas, PlotOverlay* window);

    protected:
        QRegion maskHint() const override;
        void drawOverlay(QPainter* painter) const override;

    private:
        PlotOverlay* m_window;
    };

    explicit ScopeOverviewPlotWidget(QWidget* parent = nullptr,
                                     Qt::WindowFlags flags = Qt::WindowFlags());
    ~ScopeOverviewPlotWidget() override;

    QList<QWidget*> settingsWrappers() const override;
    const WindowSettings& windowSettings() const;
    void applyWindowSettings(const WindowSettings& settings);

    void addDataset(const QVector<QPointF>& values, int id, const QColor& lineColor,
                    const QString& name, bool isAlignLeftAxis, CurveStyle curveStyle);
    // Samples at a fixed rate, x = start + i * step, drawn without a point copy.
    void addDataset(const QVector<float>& samples, double start, double step, int id,
                    const QColor& lineColor, const QString& name, bool isAlignLeftAxis,
                    CurveStyle curveStyle);
    bool removeDataset(int id);

    PlotOverlay* window() const { return m_window.get(); }
    // Width of the drawn window in axis units: at least minimumWidth pixels.
    double drawnWidth() const { return m_drawnWidth; }
    QwtPlotCurve* dataset(int id) const { return m_datasets.value(id); }

signals:
    void windowAreaMoved(double start, double end);

public slots:
    void setWindowStart(double start);
    void setWindowWidth(double width);
    virtual void onWindowSettingsChanged(WindowSettings::Changes changes, bool replot);
    void onWindowSettingsChanged(WindowSettings::Changes changes);
    void onMoveWindowLeft();
    void onMoveWindowRight();

protected:
    QList<QwtPlotItem*> plotItems(const QSet<int>& dataIds) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QwtPlotCurve* prepareDataset(int id, const QColor& lineColor, const QString& name,
                                 bool isAlignLeftAxis, CurveStyle curveStyle);
    void finishDataset(QwtPlotCurve* curve);
    void fitWindowRect(bool updateAxes);
    void moveWindowTo(double x, bool notify);
    void beginWindowMove();
    void endWindowMove();
    void stepWindow(int direction, Qt::KeyboardModifiers modifiers);
    void showPointer(const QPointF& canvasPos);
    void releasePointer();

    std::unique_ptr<PlotOverlay> m_window;
    WindowSettingsWrapper* m_windowSettings = nullptr;
    QHash<int, QwtPlotCurve*> m_datasets;
    Qt::MouseButtons m_pressedButtons = Qt::NoButton;
    double m_dragOffset = 0.0;
    double m_startAtPress = 0.0;
    double m_drawnWidth = 0.0;
    QPointer<Overlay> m_overlay;
    bool m_pointerPushed = false;
};
