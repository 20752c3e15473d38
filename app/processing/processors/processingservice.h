#pragma once

#include "data/jobs/channelchangeset.h"

#include <QHash>
#include <QMutex>
#include <QSharedPointer>

#include <functional>

#include "data/channelkey.h"
#include "data/channels/typedchannel.h"

class AbstractChannel;
class Data;
class Parameter;
class PrPdChannel;
class Timespan;
struct ProcessingContext;

// Picks the processor for a channel or parameter that a job delivers and runs it. Holds no
// processing state; the test hooks let job tests put processors of their own in place.
class ProcessingService
{
public:
    // A processor for one channel semantic: (controller data, span, channel, container data,
    // container semantic) -> what it changed.
    using Processor =
        std::function<ChannelChangeSet(const QSharedPointer<Data>&, const Timespan&,
                                       AbstractChannel&, const QSharedPointer<Data>&, int)>;

    // A recomputation after a parameter change: (key, store, calibration) -> what it changed.
    using ParameterProcessor =
        std::function<ChannelChangeSet(const ParameterKey&, const Data&, bool)>;

    ProcessingService() = default;

    // Recomputes the derived data of the channel over the span by the processor of the
    // channel's semantic; an empty set when no processor is known for it.
    ChannelChangeSet processChannel(const QSharedPointer<Data>& controllerData,
                                    const Timespan& timespan, AbstractChannel& channel,
                                    const QSharedPointer<Data>& containerData,
                                    int containerSemantic);

    // Writes the PD-locator parameter of every raw PD channel of the store from its phase's
    // cable parameters (additional length, length, velocity) and the polarity check.
    ChannelChangeSet setupData(const Data& containerData, bool polarityCheck);
    // Gives every parameter of the controller store the value of the container parameter under
    // the same key; with calibration every calibration factor of the controller store becomes 1.
    ChannelChangeSet resetController(const Data& containerData, const Data& controllerData,
                                     bool calibration);
    // Recomputes what depends on the changed parameter, chosen by its semantic.
    ChannelChangeSet processParameter(const ParameterKey& key, const Data& data, bool calibration);

    // The test-voltage frequency for a device: the Frequency parameter of its (last listed)
    // raw voltage channel, 0 when there is none.
    static double voltageFrequency(const Data& data, const QUuid& device);

    // The channel of the device, semantic and phase as the processors need it; null when it is
    // missing or of another type.
    static FloatChannel* floatChannel(const Data& data, const QUuid& device, int semantic,
                                      int phaseId);
    static PrPdChannel* prPdChannel(const Data& data, const QUuid& device, int phaseId);

    // Lets tests put a processor of their own in place for a channel semantic; an empty
    // function removes it. Called from any thread; processChannel runs on the worker.
    void setTestProcessor(int channelSemantic, const Processor& processor);
    // The same for the recomputation after a parameter change, for every semantic.
    void setTestParameterProcessor(const ParameterProcessor& processor);

private:
    ChannelChangeSet processPdRaw(ProcessingContext& context);
    ChannelChangeSet processChargeRaw(ProcessingContext& context);
    ChannelChangeSet processVoltageRaw(ProcessingContext& context);
    ChannelChangeSet processChargeOverflow(ProcessingContext& context);
    ChannelChangeSet processCharge(ProcessingContext& context);
    ChannelChangeSet processPdEvents(ProcessingContext& context);
    ChannelChangeSet processPd(ProcessingContext& context);
    ChannelChangeSet processVoltage(ProcessingContext& context);
    ChannelChangeSet processSensitivity(ProcessingContext& context);
    ChannelChangeSet reportChannel(ProcessingContext& context);

    QMutex m_mutex;
    QHash<int, Processor> m_testProcessors;
    ParameterProcessor m_testParameterProcessor;
};
