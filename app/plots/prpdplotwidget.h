#pragma once

#include "plots/abstractplotwidget.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QVector3D>
#include <QVector>

class PlotSpectroCurve;
class QwtLinearColorMap;
class QwtPlotCurve;

// A phase-resolved PD pattern of one phase: cells as coloured dots over phase angle and
// logarithmic charge, a count colour bar on the right, and a sine in the phase's colour.
class PrPdPlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    // Key of the reference sine among the reference curves.
    static constexpr int SineKey = 1412;

    explicit PrPdPlotWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~PrPdPlotWidget() override;

    bool restoreFreshState() override;

    // Each cell: x phase in degrees, y charge, z count.
    void setData(const QVector<QVector3D>& data, int key);
    void removeData(int key, bool replot = true);
    void setPhase(int phase);
    int phase() const { return m_phase; }
    void raiseMaximumCount(int count);
    int maximumCount() const { return m_maximumCount; }
    void setReferenceCurve(const QVector<QPointF>& points, int key, const QColor& color);
    void setDotRadius(double radius) { m_dotRadius = radius; }
    double dotRadius() const { return m_dotRadius; }

    QList<QPair<double, QColor>> colorStops() const { return m_colorStops; }
    PlotSpectroCurve* dataCurve(int key) const { return m_curves.value(key); }
    QwtPlotCurve* referenceCurve(int key) const { return m_referenceCurves.value(key); }

    static QwtLinearColorMap* createColorMap(const QList<QPair<double, QColor>>& stops);
    static QList<QPair<double, QColor>> colorStopsForStyle(int styleSheetType);
    // The colour of the reference sine: the phase's colour, or a shade of it (else the text
    // colour) where the phase's colour is hard to tell from the dots of the lowest count.
    static QColor sineColor(const QColor& phaseColor, const QColor& lowestCount, bool darkStyle,
                            const QColor& textColor);

public slots:
    void resizeEvent(QResizeEvent* event) override;
    void initPlot();
    void addSinusCurve();

protected:
    void setUpKind() override;
    void onAxisSettingsChanged(int axisId, AxisSettings::Changes changes,
                               bool replot = true) override;

private:
    double countRangeMinimum() const;
    // Adds the count bar's upper end to its labels, dropping a label that would overlap it.
    void labelUpperCount();

    QHash<int, PlotSpectroCurve*> m_curves;
    QHash<int, QwtPlotCurve*> m_referenceCurves;
    QList<QPair<double, QColor>> m_colorStops;
    int m_maximumCount = 5;
    int m_phase = -1;
    double m_dotRadius = 2.0;
};
