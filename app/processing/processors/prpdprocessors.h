#pragma once

#include "data/channelkey.h"
#include "data/jobs/channelchangeset.h"
#include "data/timespan.h"
#include "processing/kernels/prpddatafilter.h"

#include <QList>
#include <QScopedPointer>
#include <QString>

class AbstractChannel;
class Data;
class PrPdChannel;

namespace Processors {

class ChargeChannelProcessor;

// One call of a PRPD entry point, as the entry points record it for tests of the jobs.
struct PrPdProcessorCall
{
    QString processor;
    ChannelKey key;
    Timespan timespan;
    double detectLevel = 0.0;
};

// The calls of the PRPD entry points since the last clear, in order; safe from any thread.
QList<PrPdProcessorCall> prPdProcessorCalls();
void clearPrPdProcessorCalls();

// Builds the PRPD of selected events with the LS-PRPD merge kernel; also loads phase data for
// the re-processing of the PRPD.
class LsPrPdChannelProcessor
{
public:
    LsPrPdChannelProcessor() = default;
    virtual ~LsPrPdChannelProcessor();

    void setData(const Data* data) { m_data = data; }
    void setFilter(const PrPdDataFilter& filter) { m_filter = filter; }
    void setPhaseChannel(AbstractChannel* channel) { m_phaseChannel = channel; }
    void setPrPdChannel(PrPdChannel* channel) { m_prPdChannel = channel; }

    // Reads the phase chunks that begin with the span (within offset) or intersect it; true
    // when any read succeeded.
    bool preparePhase(const Timespan& timespan, double offset);
    void processFilter(const QList<Timespan>& timespans);

private:
    const Data* m_data = nullptr;
    PrPdDataFilter m_filter;
    AbstractChannel* m_phaseChannel = nullptr;
    PrPdChannel* m_prPdChannel = nullptr;
};

// Feeds the PRPD merge kernel: live with the charge and phase just derived (mergeHistogram), or
// in a re-processing that first derives charge and loads phase itself (process).
class PrPdChannelProcessor
{
public:
    PrPdChannelProcessor();
    virtual ~PrPdChannelProcessor();

    void setTimeOffset(double offset) { m_timeOffset = offset; }
    void setDetectLevel(double level);
    void setChargeRawChannel(AbstractChannel* channel);
    void setChargeChannel(AbstractChannel* channel);
    void setCalibrationFactor(double factor);
    void setPhaseChannel(AbstractChannel* channel) { m_lsPrPd.setPhaseChannel(channel); }
    void setData(const Data* data);
    void setPrPdChannel(PrPdChannel* channel) { m_prPdChannel = channel; }

    bool prepareCharge(const Timespan& timespan);
    void process(const Timespan& timespan);
    void mergeHistogram(const Timespan& timespan);

private:
    // Owned through a pointer so that the charge processors can embed this class.
    QScopedPointer<ChargeChannelProcessor> m_charge;
    LsPrPdChannelProcessor m_lsPrPd;
    double m_timeOffset = 0.0;
    double m_detectLevel = 0.0;
    AbstractChannel* m_chargeRawChannel = nullptr;
    const Data* m_data = nullptr;
    PrPdChannel* m_prPdChannel = nullptr;
};

// Publishes the PRPD merge kernel's result chosen by the detect level in the PrPd channel.
class PrPdPushProcessor
{
public:
    PrPdPushProcessor() = default;
    virtual ~PrPdPushProcessor();

    void setChannelKey(const ChannelKey& key) { m_channelKey = key; }
    void setData(const Data* data) { m_data = data; }
    void setDetectLevel(double level) { m_detectLevel = level; }
    void setPhase(int phase) { m_phase = phase; }
    ChannelChangeSet push();

private:
    ChannelKey m_channelKey;
    const Data* m_data = nullptr;
    double m_detectLevel = 0.0;
    int m_phase = -1;
};

// Publishes the LS-PRPD merge kernel's result in the PrPd channel.
class LsPrPdPushProcessor
{
public:
    LsPrPdPushProcessor() = default;
    virtual ~LsPrPdPushProcessor();

    void setChannelKey(const ChannelKey& key) { m_channelKey = key; }
    void setData(const Data* data) { m_data = data; }
    void setPhase(int phase) { m_phase = phase; }
    ChannelChangeSet push();

private:
    ChannelKey m_channelKey;
    const Data* m_data = nullptr;
    int m_phase = -1;
};

// Entry points of the PRPD jobs, on the worker.
ChannelChangeSet processPrPdTimespan(const Data& controllerData, const Data& data,
                                     PrPdChannel& prPdChannel, const Timespan& timespan,
                                     double detectLevel);
ChannelChangeSet processLsPrPd(const Data& data, PrPdChannel& prPdChannel,
                               const PrPdDataFilter& filter);
ChannelChangeSet pushPrPd(const Data& data, const PrPdChannel& prPdChannel, double detectLevel);
ChannelChangeSet pushLsPrPd(const Data& data, const PrPdChannel& prPdChannel);

} // namespace Processors
