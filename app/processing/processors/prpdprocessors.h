#pragma once

#include "data/channelkey.h"
#include "data/jobs/channelchangeset.h"
#include "data/timespan.h"
#include "processing/kernels/prpddatafilter.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class AbstractChannel;
class Data;
class PrPdChannel;

namespace Processors {

// One call of a PRPD processor, as the processors record it.
struct PrPdProcessorCall
{
    QString processor;
    ChannelKey key;
    Timespan timespan;
    double window = 0.0;
};

// The calls the PRPD processors made since the last clear, in order; safe from any thread.
QList<PrPdProcessorCall> prPdProcessorCalls();
void clearPrPdProcessorCalls();

// One pass of a PRPD channel over a span of raw charge: loads the raw charge of the span and
// merges it into the channel's merge kernel, into the second result when window is above 0.
// The binning by phase arrives with the PRPD processing; until then the pass counts the chunks
// it merged in a 1 x 1 matrix, which is enough for the reprocessing jobs to work against.
class PrPdChannelProcessor
{
public:
    PrPdChannelProcessor(const QSharedPointer<Data>& controllerData,
                         const QSharedPointer<Data>& containerData, PrPdChannel& channel,
                         double window);
    virtual ~PrPdChannelProcessor();

    ChannelChangeSet process(const Timespan& timespan);

private:
    QSharedPointer<Data> m_controllerData;
    QSharedPointer<Data> m_containerData;
    PrPdChannel& m_channel;
    double m_window;
};

// Writes the merge kernel's result selected by window into the PRPD channel.
class PrPdPushProcessor
{
public:
    PrPdPushProcessor(const ChannelKey& key, double window,
                      const QSharedPointer<Data>& containerData, int phaseId);
    virtual ~PrPdPushProcessor();

    ChannelChangeSet process();

private:
    ChannelKey m_key;
    double m_window;
    QSharedPointer<Data> m_containerData;
    int m_phaseId;
};

// Rebuilds the LS-PRPD merge kernel's result over the filter's events.
class LsPrPdChannelProcessor
{
public:
    LsPrPdChannelProcessor(const QSharedPointer<Data>& containerData, PrPdChannel& channel,
                           AbstractChannel* phaseChannel, const PrPdDataFilter& filter);
    virtual ~LsPrPdChannelProcessor();

    ChannelChangeSet process();

private:
    QSharedPointer<Data> m_containerData;
    PrPdChannel& m_channel;
    AbstractChannel* m_phaseChannel;
    PrPdDataFilter m_filter;
};

// Writes the LS-PRPD merge kernel's result into the PRPD channel.
class LsPrPdPushProcessor
{
public:
    LsPrPdPushProcessor(const ChannelKey& key, const QSharedPointer<Data>& containerData,
                        int phaseId);
    virtual ~LsPrPdPushProcessor();

    ChannelChangeSet process();

private:
    ChannelKey m_key;
    QSharedPointer<Data> m_containerData;
    int m_phaseId;
};

} // namespace Processors
