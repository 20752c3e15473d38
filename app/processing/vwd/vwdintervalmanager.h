#pragma once

#include "data/timespan.h"
#include "processing/vwd/vwddatapoint.h"
#include "processing/vwd/vwdfilterinterval.h"

#include <QMap>
#include <QObject>
#include <QSharedPointer>

// Cuts a withstand test into test-voltage periods and sorts paired samples into them. The
// subclasses decide when the current period is over.
class VwdIntervalManager : public QObject
{
    Q_OBJECT
public:
    using IntervalMap = QMap<double, QSharedPointer<VwdFilterInterval>>;

    // How many of the newest intervals can still receive points and change their result.
    static constexpr int RecentIntervalCount = 5;

    explicit VwdIntervalManager(QObject* parent = nullptr);

    bool addDataPoint(const VwdDataPoint& point);
    QSharedPointer<VwdFilterInterval> lastInterval() const;
    const IntervalMap& intervals() const { return m_intervals; }

    virtual bool isIntervalFinished(const TestVoltageChunk& chunk, double zeroCrossingTime) = 0;

public slots:
    void manageTestVoltageIntervals(TestVoltageChunk testVoltageChunk, Timespan chunkTimespan,
                                    double zeroCrossingTime);

private:
    bool createInterval(double start, bool startIt);
    void startInterval(double start, const QSharedPointer<VwdFilterInterval>& interval);
    bool finishCurrentInterval(const Timespan& span);

    IntervalMap m_intervals;
};

// Damped-AC modes: a period ends with the next chunk once the current one holds a point.
class VwdIntervalManagerDefault : public VwdIntervalManager
{
    Q_OBJECT
public:
    using VwdIntervalManager::VwdIntervalManager;
    bool isIntervalFinished(const TestVoltageChunk& chunk, double zeroCrossingTime) override;
};

// Sine modes: a period ends at every later zero crossing of the test voltage.
class VwdIntervalManagerWavor : public VwdIntervalManager
{
    Q_OBJECT
public:
    using VwdIntervalManager::VwdIntervalManager;
    bool isIntervalFinished(const TestVoltageChunk& chunk, double zeroCrossingTime) override;

private:
    double m_lastZeroCrossingTime = 0.0;
};

// Cosine-rectangular modes: a period ends at a chunk whose slope runs the same way as the one
// before, and otherwise at every second chunk.
class VwdIntervalManagerCrSlope : public VwdIntervalManager
{
    Q_OBJECT
public:
    using VwdIntervalManager::VwdIntervalManager;
    bool isIntervalFinished(const TestVoltageChunk& chunk, double zeroCrossingTime) override;

private:
    int m_lastSlopeFalling = -1;
    quint8 m_chunkCounter = 0;
};
