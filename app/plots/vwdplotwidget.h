#pragma once

#include "plots/abstractplotwidget.h"

#include <QHash>
#include <QPointF>
#include <QVector>

class QResizeEvent;
class QwtPlotCurve;

// Apparent charge (left, logarithmic) and test voltage (right) of one phase of a voltage-withstand
// test, spread over time or numbered point by point. Holds the series of every phase and draws the
// one shown. The choice of time or count axis is remembered in the configuration.
class VwdPlotWidget : public AbstractPlotWidget
{
    Q_OBJECT

public:
    explicit VwdPlotWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~VwdPlotWidget() override;

    bool restoreFreshState() override;

    // x in seconds, y in coulombs; an empty series keeps the stored one.
    void setChargeData(const QVector<QPointF>& data, int phaseId);
    // x in seconds, y in volts; an empty series keeps the stored one.
    void setVoltageData(const QVector<QPointF>& data, int phaseId);
    void clearData(int phaseId, bool replot);
    void setPhaseId(int phaseId);
    int phaseId() const { return m_phaseId; }
    void setTimeDomain(bool timeDomain);
    bool isTimeDomain() const { return m_timeDomain; }

    int dataCount() const;
    bool hasData() const;
    qreal maxCharge() const;
    qreal timeSpan() const;

signals:
    void maxChargeChanged(qreal maxCharge);
    void timeSpanChanged(qreal timeSpan);
    void eventCounterChanged(qreal eventCounter);

protected slots:
    void resizeEvent(QResizeEvent* event) override;
    void initPlot();
    void triggerReplot();

protected:
    void setUpKind() override;

private:
    QHash<int, QVector<QPointF>> m_voltageData;
    QHash<int, QVector<QPointF>> m_chargeData;
    QwtPlotCurve* m_voltageCurve = nullptr;
    QwtPlotCurve* m_chargeCurve = nullptr;
    int m_phaseId = -1;
    bool m_timeDomain = false;
};
