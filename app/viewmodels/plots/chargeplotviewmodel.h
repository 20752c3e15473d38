#pragma once

#include "data/channelkey.h"
#include "data/timespan.h"
#include "devices/operationmode.h"
#include "plots/plotcursor.h"
#include "viewmodels/abstractplotviewmodel.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointF>
#include <QSharedPointer>
#include <QVector>

class ChannelView;

// What the charge plots show of one followed measurement.
struct ChargeContext
{
    QSharedPointer<ChannelView> voltageView;
    QSharedPointer<ChannelView> chargeView;
    QSharedPointer<PlotCursor> pdExtinctionVoltageTimeCursor;
    ParameterKey pdExtinctionVoltageTimeKey;
    ParameterKey pdExtinctionVoltageKey;
    ParameterKey operationModeKey;
    double zeroCrossingTime = 0.0;
    OperationMode operationMode = OperationMode(-1);
    double detectLevel = 0.0;
};

// Feeds the charge and test-voltage plots of one phase: per followed measurement the reduced
// charge and voltage curves, its operation mode, detect level and zero-crossing time, and a
// cursor at the PD extinction voltage time that writes the time back when it is dragged.
class ChargePlotViewModel : public AbstractPlotViewModel
{
    Q_OBJECT
public:
    explicit ChargePlotViewModel(QObject* parent = nullptr);
    ~ChargePlotViewModel() override;

    using AbstractPlotViewModel::setViewTimespan;
    void setViewTimespan(const Timespan& timespan, double timeOffset, bool force);

    const QVector<QPointF>& chargeByKey(int key) const;
    const QVector<QPointF>& voltageByKey(int key) const;
    const QList<Timespan>& chargeChunkTimeSpansByKey(int key) const;
    double detectLevel(int key) const;
    int operationMode(int key) const;
    double zeroCrossingTime(int key) const;
    QPair<PlotCursor*, CursorType> pdExtinctionVoltageTimeCursor(int key) const;
    QList<int> keys() const;

    double timeOffset() const override;
    const Timespan& viewTimespan() const override;

    bool addMeasurement(DataContainerObserver& observer) override;
    void removeMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;
    void parameterAdded(DataContainer& container, int observerKey,
                        QSharedPointer<const Parameter> parameter, bool isTask) override;
    void parameterChanged(DataContainer& container, int observerKey, ParameterKey key,
                          ParameterInfo info, QVariant value, bool isTask) override;
    void parameterRemoving(int observerKey, QSharedPointer<const Parameter> parameter,
                           bool isTask) override;

signals:
    void chargeChanged(int key, int phaseId);
    void chargeChunkTimeSpansChanged(int key, int phaseId);
    void chargeRemoved(int key, int phaseId);
    void operationModeChanged(OperationMode mode);
    void voltageChanged(int key, int phaseId);
    void voltageChunkTimeSpansChanged(int key, int phaseId);
    void voltageRemoved(int key, int phaseId);
    void voltageFrequencyChanged(double voltageFrequency);
    void zeroCrossingTimeChanged(int key, int phaseId);
    void pdExtinctionVoltageTimeCursorAdded(int key, int phaseId);
    void pdExtinctionVoltageTimeCursorRemoving(int key, int phaseId);

public slots:
    void setViewTimespan(const Timespan& timespan, double timeOffset) override;
    void onChargeViewChanged(int token);
    void onChargeViewChunkTimeSpansChanged(int token);
    void onVoltageViewChanged(int token);
    void onVoltageViewChunkTimeSpansChanged(int token);
    void onPdExtinctionVoltageCursorPositionChanged(double time);

protected:
    QSharedPointer<ChargeContext> context(int key) const { return m_contexts.value(key); }
    // A new view of the channel, connected to the charge or the voltage slots.
    QSharedPointer<ChannelView> createView(DataContainer& container, const ChannelKey& channelKey,
                                           int key, bool charge);

private:
    QHash<int, QSharedPointer<ChargeContext>> m_contexts;
    Timespan m_viewTimespan{0.0, 0.0};
    double m_timeOffset = 0.0;
    // Getters hand out references; these stand for "nothing there" and for copies taken from
    // the views, which stay valid until the next call of the same getter.
    mutable QVector<QPointF> m_chargeCopy;
    mutable QVector<QPointF> m_voltageCopy;
    mutable QList<Timespan> m_spansCopy;
};

// The charge plot model of voltage-withstand measurements: it shows the VWD-filtered charge and
// voltage channels over their whole length.
class VwdPlotViewModel : public ChargePlotViewModel
{
    Q_OBJECT
public:
    explicit VwdPlotViewModel(QObject* parent = nullptr);

    bool addMeasurement(DataContainerObserver& observer) override;
    void channelAdded(DataContainer& container, int observerKey,
                      QSharedPointer<const AbstractChannel> channel, bool isTask) override;
    void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                         bool isTask) override;
};
