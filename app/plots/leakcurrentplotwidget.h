#pragma once

#include "plots/abstractplotwidget.h"

#include <QHash>
#include <QPointF>
#include <QVector>

class QResizeEvent;
class QwtPlotCurve;

// Leakage current (left axis) and test voltage (right axis) of one phase over time, the last
// 1000 s at most. Holds the series of every phase and draws the one shown; each series is drawn as
// a non-negative and a negative curve.
class LeakCurrentPlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    explicit LeakCurrentPlotWidget(QWidget* parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~LeakCurrentPlotWidget() override;

    bool restoreFreshState() override;

    // x in seconds, y in amperes; an empty series keeps the stored one.
    void setCurrentData(const QVector<QPointF>& data, int phaseId, bool replot);
    // x in seconds, y in volts; an empty series keeps the stored one.
    void setVoltageData(const QVector<QPointF>& data, int phaseId, bool replot);
    void clearData(int phaseId, bool replot);
    void setPhaseId(int phaseId);
    int phaseId() const { return m_phaseId; }

    bool hasData() const;
    // Seconds between the first and the last point of the shown phase.
    qreal timeSpan() const;

signals:
    void timeSpanChanged(qreal timeSpan);

protected slots:
    void resizeEvent(QResizeEvent* event) override;
    void initPlot();
    // As many major time ticks as their minutes:seconds labels fit side by side.
    void fitTimeLabels();
    void triggerReplot();
    int getMinDataCounter() const { return 2; }

protected:
    void setUpKind() override;

private:
    QHash<int, QVector<QPointF>> m_voltageData;
    QHash<int, QVector<QPointF>> m_currentData;
    QwtPlotCurve* m_voltageCurve = nullptr;
    QwtPlotCurve* m_negativeVoltageCurve = nullptr;
    QwtPlotCurve* m_currentCurve = nullptr;
    QwtPlotCurve* m_negativeCurrentCurve = nullptr;
    int m_phaseId = -1;
};
