#pragma once

#include "data/channelkey.h"
#include "data/jobs/abstractjob.h"
#include "data/timespan.h"
#include "processing/kernels/prpddatafilter.h"

#include <QList>
#include <QSharedPointer>

class Data;
class PrPdMergeKernel;

namespace Jobs {

// Reprocesses a PRPD channel over all stored raw charge, one child job per raw charge chunk,
// then pushes the merged result into the channel and refreshes its views. window above 0
// rebuilds the second merged result, otherwise the first, and only when there is none yet.
class PrPdProcess : public AbstractJob
{
    Q_OBJECT
public:
    PrPdProcess(const QSharedPointer<Data>& containerData,
                const QSharedPointer<Data>& controllerData, const ChannelKey& key, double window);

    bool execute() override;
    // Called from whichever thread cancels while the worker may be merging: it reads only what
    // was fixed at construction and the kernel's thread-safe result flag.
    bool onCancel() override;

private:
    QSharedPointer<Data> m_containerData;
    QSharedPointer<Data> m_controllerData;
    ChannelKey m_key;
    double m_window;
    bool m_hasChannel;
    QSharedPointer<PrPdMergeKernel> m_mergeKernel;
};

// Merges the raw charge of one chunk span into the PRPD merge kernel and releases the input
// data the pass loaded.
class PrPdTimespanProcess : public AbstractJob
{
    Q_OBJECT
public:
    PrPdTimespanProcess(const QSharedPointer<Data>& containerData,
                        const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                        const Timespan& timespan, double window);

    bool execute() override;

    const Timespan& timespan() const { return m_timespan; }

private:
    QSharedPointer<Data> m_containerData;
    QSharedPointer<Data> m_controllerData;
    ChannelKey m_key;
    Timespan m_timespan;
    double m_window;
};

// Writes the merged PRPD selected by window into the channel.
class PrPdPushData : public AbstractJob
{
    Q_OBJECT
public:
    PrPdPushData(const QSharedPointer<Data>& containerData, const ChannelKey& key, double window);

    bool checkPrecondition() const override;
    bool execute() override;

private:
    QSharedPointer<Data> m_containerData;
    ChannelKey m_key;
    double m_window;
};

// Rebuilds the LS-PRPD of a channel from the filter's events, then releases the phase channel,
// pushes the result and refreshes the channel's views. Without its kernel the channel's pattern
// is dropped, so that the views show no pattern instead of the unrestricted one.
class LsPrPdProcess : public AbstractJob
{
    Q_OBJECT
public:
    LsPrPdProcess(const QSharedPointer<Data>& containerData,
                  const QSharedPointer<Data>& controllerData, const ChannelKey& key,
                  const PrPdDataFilter& filter);

    bool execute() override;

private:
    QSharedPointer<Data> m_containerData;
    QSharedPointer<Data> m_controllerData;
    ChannelKey m_key;
    PrPdDataFilter m_filter;
};

// Writes the LS-PRPD result into the channel.
class LsPrPdPushData : public AbstractJob
{
    Q_OBJECT
public:
    LsPrPdPushData(const QSharedPointer<Data>& containerData, const ChannelKey& key);

    bool checkPrecondition() const override;
    bool execute() override;

private:
    QSharedPointer<Data> m_containerData;
    ChannelKey m_key;
};

// Releases what a reprocessing loaded: the container's unused chunk data, and the freed data of
// the input channels at once rather than after the cache time-out.
class PrPdFreeAfterReprocess : public AbstractJob
{
    Q_OBJECT
public:
    PrPdFreeAfterReprocess(const QSharedPointer<Data>& containerData,
                           const QList<ChannelKey>& inputs);

    bool execute() override;

private:
    QSharedPointer<Data> m_containerData;
    QList<ChannelKey> m_inputs;
};

} // namespace Jobs
