#pragma once

#include "data/timespan.h"
#include "processing/vwd/vwddatapoint.h"

#include <QObject>
#include <QVector>

// One test-voltage period of a withstand test and the paired samples that fell into it. The
// timespan stays open (end = largest double) until the next period begins.
class VwdFilterInterval : public QObject
{
    Q_OBJECT
public:
    explicit VwdFilterInterval(const Timespan& timespan, QObject* parent = nullptr);

    // False for a negative time, a point already held or a time outside the timespan.
    bool addDataPoint(const VwdDataPoint& point);
    int removeDataPoint(const VwdDataPoint& point);
    // The earliest of the largest charges; time -1 when the interval holds no point.
    VwdDataPoint maxChargeDataPoint() const;

    void start(const Timespan& timespan);
    void finish(const Timespan& timespan);

    QVector<VwdDataPoint> dataPoints() const { return m_dataPoints; }
    Timespan timespan() const { return m_timespan; }
    bool isStarted() const { return m_started; }
    bool isFinished() const { return m_finished; }

signals:
    void intervalStarted(double startTime);

private:
    QVector<VwdDataPoint> m_dataPoints;
    Timespan m_timespan;
    bool m_started = false;
    bool m_finished = false;
};
