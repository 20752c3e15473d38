#pragma once

#include "data/channelkey.h"
#include "data/datacontainer.h"
#include "data/datacontaineruuid.h"
#include "data/pdeventid.h"

#include <QHash>
#include <QPair>
#include <QSharedPointer>
#include <QVariant>

namespace Db {
class MeasurementEntity;
}

class AbstractChannel;
class JobHandle;
class PrPdDataFilter;
class MeasurementController;
class MeasurementNode;
class Parameter;

// One recorded measurement of a task, kept in its own folder inside the task folder. It prepares
// its derived channels and parameters and saves itself into the measurement file through a job.
class Measurement : public DataContainer
{
    Q_OBJECT
public:
    // A new, never saved measurement in the folder given relative to the data folder.
    explicit Measurement(const QString& path, QObject* parent = nullptr);
    // A stored measurement.
    Measurement(const Db::MeasurementEntity& entity, QObject* parent = nullptr);
    Measurement(const Db::MeasurementEntity& entity, const Data& data, QObject* parent = nullptr);
    ~Measurement() override;

    MeasurementUuid uuid() const { return MeasurementUuid(entityId()); }
    // Loaded from the database, as opposed to made since the program started.
    bool isStored() const;
    // Saved by this program run or loaded: its data are on disk.
    virtual bool isSaved() const { return m_saved; }
    // Queues the save; true once queued. The outcome arrives in onMeasurementUpdateFinished.
    bool save() override;
    // From save() until its job has reported.
    bool isSaveInFlight() const { return m_saveInFlight; }
    // The last save job failed; the folder keeps its ".tmp" mark for recovery.
    bool lastSaveFailed() const { return m_saveFailed; }
    // Neither a save is running nor did the last one fail: automatic clean-up may delete it
    // when it is not stored.
    bool mayBeDiscarded() const { return !m_saveInFlight && !m_saveFailed; }

    // references maps a phase (1000 = all phases) to the measurement whose calibration values
    // a new measurement takes over.
    void prepare(const QHash<int, const Measurement*>& references);

    bool isCalibration() const;
    bool isSensitivityCheck() const;
    int operationMode() const;
    bool isVwd() const;
    void setVwd(int vwd);
    bool isLeakCurrent() const;
    void setLeakCurrent(bool leakCurrent);
    void setRoutineState(int state);
    void setTestRoutineSteps(const QList<QPair<int, double>>& steps);
    Parameter* testVoltageParameter() const;
    // The VWD channels to show: the filtered pair once it holds data, else the raw pair.
    QPair<AbstractChannel*, AbstractChannel*> vwdChannels(int phase) const;
    // The same of a store, for a reader on the thread that owns its channels.
    static QPair<const AbstractChannel*, const AbstractChannel*> vwdChannels(const Data& store,
                                                                             int phase);
    ChannelKey prPdChannelKey(int phase) const;
    void applySensitivityFilterSettings(const QList<QPair<int, QVariant>>& settings);

    // PRPD reprocessing of the phase, for the kinds that have PRPD and a PRPD channel there;
    // a null handle otherwise.
    QSharedPointer<JobHandle> reprocessPrPd(int phase, double value);
    QSharedPointer<JobHandle> reprocessLsPrPd(int phase, const PrPdDataFilter& settings);

    // PD-event edits, run on the worker.
    void setEventPosition(const ChannelKey& key, PdEventId event, double position, int first);
    // Both masks are reduced to the six class bits an operator and the system may set.
    void setEventClass(const ChannelKey& key, const QList<PdEventId>& events, int setBits,
                       int keepMask);
    // Each event's classification becomes (classification AND keepMask) OR value, over every
    // class bit: the system bits an operator cannot set must survive a user classification.
    void setEventClassification(const ChannelKey& key, const QList<PdEventId>& events, int value,
                                int keepMask);
    void moveEventsTo(const ChannelKey& key, const QList<PdEventId>& events, bool end);
    void removeEvents(const ChannelKey& key, const QList<PdEventId>& events);

    // The tree the save job writes: devices, channels and every non-transient parameter.
    QSharedPointer<MeasurementNode> createNode() const;

signals:
    void saved(MeasurementUuid uuid);
    void destroyed(Measurement* pMeasurement);

public slots:
    void onMeasurementUpdateFinished(bool result);

private:
    void addNewMeasurementParameters();
    // Every constructor makes a measurement controller.
    MeasurementController* measurementController() const;
    void takeCalibrationFrom(const Measurement& reference, int sourcePhase, int targetPhase);

    int m_dataSource;
    bool m_saved;
    bool m_saveInFlight = false;
    bool m_saveFailed = false;
};
