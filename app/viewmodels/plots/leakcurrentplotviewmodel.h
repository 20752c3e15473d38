#pragma once

#include "data/jobs/abstractjob.h"
#include "data/timespan.h"
#include "processing/kernels/floatdatakernel.h"
#include "viewmodels/abstractplotviewmodel.h"

#include <QHash>
#include <QPointF>
#include <QSharedPointer>
#include <QVector>
#include <QWeakPointer>

class AbstractChannel;
class ChannelView;

// The views of one followed measurement.
struct LeakCurrentEntry
{
    QSharedPointer<ChannelView> voltageView;
    QSharedPointer<ChannelView> currentView;
};

// Follows the mean HV source voltage and current of every followed measurement of one phase,
// each over its whole length, and tells the plot when a curve has to be drawn anew.
class LeakCurrentPlotViewModel : public AbstractPlotViewModel
{
    Q_OBJECT
public:
    explicit LeakCurrentPlotViewModel(QObject* parent = nullptr);
    ~LeakCurrentPlotViewModel() override;

    QVector<QPointF> voltagePoints(int key) const;
    QVector<QPointF> currentPoints(int key) const;

    double timeOffset() const override;
    const Timespan& viewTimespan() const override;

    bool addMeasurement(DataContainerObserver& observer) override;
    void removeMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;

signals:
    void voltageChanged(int key, int phaseId);
    // Declared for the plot, which may connect to them; this model has no use for chunk spans.
    void voltageChunkTimeSpansChanged(int key, int phaseId);
    void voltageRemoved(int key, int phaseId);
    void currentChanged(int key, int phaseId);
    void currentChunkTimeSpansChanged(int key, int phaseId);
    void currentRemoved(int key, int phaseId);

public slots:
    void onVoltageViewChanged(int token);
    void onCurrentViewChanged(int token);
    // The model always shows whole channels; spans are ignored.
    void setViewTimespan(const Timespan& timespan);
    void setViewTimespan(const Timespan& timespan, double timeOffset) override;

private:
    QHash<int, LeakCurrentEntry*> m_entries;
    Timespan m_nullTimespan;
};

// Reads every sample of a float channel over a span on the background worker and hands them over
// as plot points. It holds the channel weakly: a channel deleted or reloaded while the job waits
// in the queue fails the precondition instead of being read.
class FloatDataExtractor : public AbstractJob
{
    Q_OBJECT
public:
    FloatDataExtractor(const QSharedPointer<AbstractChannel>& channel, const Timespan& timespan,
                       int phaseId);

    bool checkPrecondition() const override;
    bool execute() override;

signals:
    void dataExtracted(QVector<QPointF> values, int phaseId);

private:
    QWeakPointer<AbstractChannel> m_channel;
    Timespan m_timespan;
    int m_phaseId;
    FloatDataKernel m_kernel;
};
