#pragma once

#include "data/timespan.h"
#include "processing/vwd/vwddatapoint.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QVector>

class ChannelView;
class VwdIntervalManager;

// Reduces the withstand charge and voltage channels to one result per test-voltage period: pairs
// charge and voltage samples of the same instant, sorts the pairs into the periods the interval
// manager cuts from the test voltage, and keeps each period's largest charge.
class VwdDataIntervalFilter : public QObject
{
    Q_OBJECT
public:
    VwdDataIntervalFilter(int operationMode, int observerKey, QObject* parent = nullptr);
    ~VwdDataIntervalFilter() override;

    void setTestVoltageView(QSharedPointer<ChannelView> view, int observerKey);
    void setChargeView(QSharedPointer<ChannelView> view, int observerKey);
    void setVoltageView(QSharedPointer<ChannelView> view, int observerKey);

    void reset(int operationMode);

    // The per-period maxima inside span; every maximum for (0, max) and (-max, max), an empty
    // list when span holds none of them.
    QVector<VwdDataPoint> maxDataPoints(const Timespan& span);
    // The periods in start order; count < 0 gives all, fromEnd the newest count.
    QVector<Timespan> intervalTimespans(int count, bool fromEnd) const;
    int testVoltagePhaseId() const;
    int recentIntervalCount() const;

    int operationMode() const { return m_operationMode; }
    VwdIntervalManager* intervalManager() const { return m_manager; }
    // Samples still waiting for a partner, for diagnostics and tests.
    int pendingChargeCount() const { return m_pendingCharge.size(); }
    int pendingVoltageCount() const { return m_pendingVoltage.size(); }

signals:
    void dataChanged(int observerKey);

public slots:
    void handleZeroCrossingTime(double zeroCrossingTime);
    void aggregateCharge(int observerKey);
    void aggregateVoltage(int observerKey);
    void processTestVoltageChunks(int observerKey);

private:
    using PendingMap = QMap<double, QPointF>;

    void createIntervalManager();
    void setView(QSharedPointer<ChannelView>& held, const QSharedPointer<ChannelView>& view,
                 int observerKey, void (VwdDataIntervalFilter::*slot)(int));
    void aggregate(const QSharedPointer<ChannelView>& view, PendingMap& pending, int observerKey);
    QVector<VwdDataPoint> matchDataPoints();
    void feedMatchedDataPoints(const QVector<VwdDataPoint>& points);
    void refreshMaxDataPoints();

    int m_observerKey;
    int m_operationMode;
    QSharedPointer<ChannelView> m_testVoltageView;
    QSharedPointer<ChannelView> m_chargeView;
    QSharedPointer<ChannelView> m_voltageView;
    VwdIntervalManager* m_manager = nullptr;
    PendingMap m_pendingCharge;
    PendingMap m_pendingVoltage;
    QVector<VwdDataPoint> m_maxPoints;
};
