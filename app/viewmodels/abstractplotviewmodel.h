#pragma once

#include "data/channelkey.h"
#include "data/datacontaineruuid.h"
#include "data/parameterinfo.h"
#include "data/timespan.h"
#include "viewmodels/abstractviewmodel.h"
#include "viewmodels/measurementfilter.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QVariant>

class AbstractChannel;
class Cable;
class ChannelViewRepository;
class DataContainer;
class DataContainerObserver;
class Measurement;
class Parameter;
class Task;
class TaskObserver;

// Base of every plot view model. It follows a task for one cable phase, the task's cable, the
// task's calibrated Length and Velocity and a chosen set of the task's measurements, gives every
// followed measurement an observer key of its own and hands the channel and parameter events of
// those containers to the concrete model. It also computes the time width a plot of the whole
// cable needs. GUI thread only.
class AbstractPlotViewModel : public AbstractViewModel
{
    Q_OBJECT
public:
    explicit AbstractPlotViewModel(QObject* parent = nullptr);
    ~AbstractPlotViewModel() override;

    // The time width of the whole trace in seconds.
    virtual double width() const;
    // 2 × the configured pre-measuring cable length ÷ the cable velocity; 0 without velocity.
    virtual double preMeasuringCableRuntime() const;
    // 2 × cable length ÷ cable velocity.
    virtual double runtime() const;
    virtual void setPreMeasuringCableIncluded(bool included);
    virtual double timeOffset() const = 0;
    virtual const Timespan& viewTimespan() const = 0;

public slots:
    void setViewTimespan(const Timespan& timespan);
    virtual void setViewTimespan(const Timespan& timespan, double timeOffset) = 0;

public:
    // The events of the followed containers; isTask is true exactly for the task's own (observer
    // key -1).
    virtual void parameterAdded(DataContainer& container, int observerKey,
                                QSharedPointer<const Parameter> parameter, bool isTask);
    virtual void parameterChanged(DataContainer& container, int observerKey, ParameterKey key,
                                  ParameterInfo info, QVariant value, bool isTask);
    virtual void parameterRemoving(int observerKey, QSharedPointer<const Parameter> parameter,
                                   bool isTask);
    virtual void channelAdded(DataContainer& container, int observerKey,
                              QSharedPointer<const AbstractChannel> channel, bool isTask) = 0;
    virtual void channelRemoving(int observerKey, QSharedPointer<const AbstractChannel> channel,
                                 bool isTask) = 0;
    // Registers the model's channel and parameter filters on the observer of a measurement
    // before the observer sees it; false refuses the measurement.
    virtual bool addMeasurement(DataContainerObserver& observer) = 0;
    // The observer follows its measurement now.
    virtual void measurementAdded(DataContainerObserver& observer);
    // The measurement's channels and parameters were reported removing before this.
    virtual void removeMeasurement(DataContainerObserver& observer) = 0;

public slots:
    virtual void computeCableParams();

public:
    // Follows the task for the phase and, of its measurements, those that match at least one
    // filter; the observers report what they reported of the old choice as removing first.
    void setTask(Task* task, int phase, const QSet<MeasurementFilter>& filters);
    void setTask(Task* task, int phase, const MeasurementFilter& filter);
    // Follows exactly the given measurements of the task.
    void setTask(Task* task, QSet<Measurement*> measurements, int phase);
    void setUseCalibratedCableData(bool use);
    // The length (m) and full velocity (m/s) to scale with in place of the cable's and the
    // task's: those of a calibration being recorded, which finds them. Not both positive: the
    // cable's (or task's) again.
    void setMeasuredCableData(double length, double velocity);

    int phase() const { return m_phase; }
    double cableLength() const { return m_cableLength; }
    double totalCableLength() const { return m_totalCableLength; }
    double cableVelocity() const { return m_cableVelocity; }
    // The measurement the observer of the key follows; null for -1 and unknown keys.
    DataContainer* dataContainer(int observerKey) const;
    DataContainer* dataContainerOfChannel(const ChannelKey& key) const;
    DataContainerObserver* observer(int observerKey) const;

signals:
    void phaseChanged();
    void widthChanged(double newRuntime);

protected:
    // The program's channel view repository; null once the core is gone.
    static ChannelViewRepository* channelViewRepository();

public slots:
    void onCableIdChanged(const QUuid& cableId);
    void onParameterAdded(const ParameterKey& parameterKey, int observerKey);
    void onParameterChanged(const ParameterKey& parameterKey, const ParameterInfo& paramInfo,
                            const QVariant& value, int observerKey);
    void onParameterRemoving(const ParameterKey& parameterKey, int observerKey);
    void onChannelAdded(const ChannelKey& channelKey, int observerKey);
    void onChannelRemoving(const ChannelKey& channelKey, int observerKey);
    void onMeasurementAdded(const MeasurementUuid& measurementUuid, int observerKey);
    void onMeasurementRemoving(const MeasurementUuid& measurementUuid, int observerKey);

private:
    void followTask(Task* task, int phase);
    // The followed container of the key; null when none (or the task is gone).
    DataContainer* containerOfKey(int observerKey) const;
    static QSharedPointer<const Parameter> parameterOf(DataContainer* container,
                                                       const ParameterKey& key);
    static QSharedPointer<const AbstractChannel> channelOf(DataContainer* container,
                                                           const ChannelKey& key);
    // A calibrated Length or Velocity of the task for the model's phase.
    void setCalibration(const Parameter& parameter, double value);
    // Lets go of the measurement followed under the key: the observer reports its removals,
    // the concrete model drops the measurement, and the key goes back to the pool.
    void dropMeasurement(int observerKey);

    int m_phase = -1;
    QPointer<Cable> m_cable;
    QHash<DataContainer*, int> m_containerKeys;
    QHash<ChannelKey, int> m_channelKeys;
    QHash<int, QSharedPointer<DataContainerObserver>> m_observers;
    TaskObserver* m_taskObserver;
    bool m_preMeasuringCableIncluded = false;
    bool m_useCalibratedCableData = true;
    double m_width = 0.0;
    double m_runtime = 0.0;
    double m_cableLength = 0.0;
    double m_totalCableLength = 0.0;
    double m_calibratedLength = 0.0;
    double m_cableVelocity = 0.0;
    double m_calibratedVelocity = 0.0;
    double m_measuredLength = 0.0;
    double m_measuredVelocity = 0.0;
    int m_cableParameterPhase = -1;
};
