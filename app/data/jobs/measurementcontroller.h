#pragma once

#include "data/jobs/datacontainercontroller.h"
#include "data/pdeventid.h"

#include <QList>
#include <QSharedPointer>

class PrPdDataFilter;

// The controller of tasks and measurements. Beyond turning requests into jobs it knows what a
// measurement is made of: the derived channels, parameters and kernels of each raw device
// channel, where channel data is stored, and what to recompute after a parameter change.
class MeasurementController : public DataContainerController
{
public:
    MeasurementController() = default;

    QSet<int> deviceSemantics(const DataContainer& container) override;
    void setupData(DataContainer* container) override;
    void linkChannels(DataContainer* container) override;
    // Transient channels stay in memory; stored ones get their channel data file in the
    // container's folder, but only when the path guard accepts that folder: a folder path that
    // came from outside must never make the program write elsewhere.
    AbstractChannelBackend* createBackend(const Db::DataContainerEntity& entity,
                                          const ManagedDeviceUuid& device,
                                          const ChannelInfo& info) override;
    void addParameters(DataContainer* container) override;
    void assignParameters(QSharedPointer<Data> containerData, DataContainer* source,
                          const QList<QPair<ParameterKey, ParameterKey>>& pairs,
                          int containerSemantic) override;
    void assignParameter(QSharedPointer<Data> containerData, const ParameterKey& key,
                         DataContainer* source, const ParameterKey& sourceKey,
                         int containerSemantic) override;
    void setParameters(QSharedPointer<Data> containerData,
                       const QList<QPair<ParameterKey, QVariant>>& values,
                       int containerSemantic) override;
    void setParameter(QSharedPointer<Data> containerData, const ParameterKey& key,
                      const QVariant& value, int containerSemantic) override;

    // PD-event edits; each calls the channel-change hook once after queueing.
    void moveEventsTo(const Db::DataContainerEntity& entity, QSharedPointer<Data> containerData,
                      const ChannelKey& key, const QList<PdEventId>& events, bool end);
    void removeEvents(const Db::DataContainerEntity& entity, QSharedPointer<Data> containerData,
                      const ChannelKey& key, const QList<PdEventId>& events);
    void setEventClass(const Db::DataContainerEntity& entity, QSharedPointer<Data> containerData,
                       const ChannelKey& key, const QList<PdEventId>& events, int setBits,
                       int keepMask);
    void setEventPosition(const Db::DataContainerEntity& entity, QSharedPointer<Data> containerData,
                          const ChannelKey& key, PdEventId event, double position, bool first);

    // PRPD reprocessing.
    QSharedPointer<JobHandle> processLsPrPd(QSharedPointer<Data> containerData,
                                            const ChannelKey& key, const PrPdDataFilter& filter);
    QSharedPointer<JobHandle> processPrPd(QSharedPointer<Data> containerData, const ChannelKey& key,
                                          double window);

    // The name of a channel's data file: "ch_" + device uuid + "_" + id + ".dat".
    static QString channelFileName(const ManagedDeviceUuid& device, int channelId);

    // While one lives in a thread, the channels made there for one folder share one judgement
    // of that folder: a measurement's channels are added together, by the dozen, and each
    // judgement walks the folder's path on disk. Made around such a batch, in one call.
    class FolderJudgementScope
    {
    public:
        FolderJudgementScope();
        ~FolderJudgementScope();
        FolderJudgementScope(const FolderJudgementScope&) = delete;
        FolderJudgementScope& operator=(const FolderJudgementScope&) = delete;

    private:
        bool m_outermost = false;
    };

private:
    void updateParameters(const QSharedPointer<Data>& containerData,
                          const QList<ParameterKey>& keys, int containerSemantic);
    // Calibrations (container semantics 2 and 3) recompute calibration factors.
    static bool isCalibration(int containerSemantic);
};
