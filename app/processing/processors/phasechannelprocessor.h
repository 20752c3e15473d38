#pragma once

#include "data/jobs/channelchangeset.h"
#include "data/timespan.h"

#include <QSharedPointer>

class AbstractChannel;
class Data;

namespace Processors {
namespace Base {

// Computes an output channel's data for a span from an input channel and appends it.
class VirtualChannelProcessor
{
public:
    virtual ~VirtualChannelProcessor() = default;

    void setInputChannel(AbstractChannel* channel) { m_input = channel; }
    void setOutputChannel(AbstractChannel* channel) { m_output = channel; }

    // The change set of what was appended; empty when a channel is missing, the span is declined
    // or the append fails.
    ChannelChangeSet process(const Timespan& timespan);

protected:
    AbstractChannel* input() const { return m_input; }
    AbstractChannel* output() const { return m_output; }
    // Appends the output for the span and returns the span appended; the null span for none.
    virtual Timespan processSpan(const Timespan& timespan) = 0;

private:
    AbstractChannel* m_input = nullptr;
    AbstractChannel* m_output = nullptr;
};

} // namespace Base

// Derives the phase channel from the raw voltage channel. This form appends one chunk of phase
// angles per span, a linear ramp over one period per chunk, until the signal processing
// replaces it with the real phase detection.
class PhaseChannelProcessor : public Base::VirtualChannelProcessor
{
public:
    PhaseChannelProcessor() = default;

    void setOperationMode(int operationMode) { m_operationMode = operationMode; }
    void setStore(const QSharedPointer<Data>& store) { m_store = store; }
    int operationMode() const { return m_operationMode; }

protected:
    Timespan processSpan(const Timespan& timespan) override;

private:
    int m_operationMode = -1;
    QSharedPointer<Data> m_store;
};

} // namespace Processors
