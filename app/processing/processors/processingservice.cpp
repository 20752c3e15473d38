#include "processing/processors/processingservice.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/pdlocatorparams.h"

#include <QDebug>

namespace {

constexpr int PdRawSemantic = 1;
constexpr int PrPdSemantic = 10008;

} // namespace

ChannelChangeSet ProcessingService::processChannel(const QSharedPointer<Data>& controllerData,
                                                   const Timespan& timespan,
                                                   AbstractChannel& channel,
                                                   const QSharedPointer<Data>& containerData,
                                                   int containerSemantic)
{
    Processor processor;
    {
        QMutexLocker locker(&m_mutex);
        processor = m_testProcessors.value(channel.semantic());
    }
    if (processor)
        return processor(controllerData, timespan, channel, containerData, containerSemantic);
    return ChannelChangeSet();
}

void ProcessingService::setTestProcessor(int channelSemantic, const Processor& processor)
{
    QMutexLocker locker(&m_mutex);
    if (processor)
        m_testProcessors.insert(channelSemantic, processor);
    else
        m_testProcessors.remove(channelSemantic);
}

void ProcessingService::setTestParameterProcessor(const ParameterProcessor& processor)
{
    QMutexLocker locker(&m_mutex);
    m_testParameterProcessor = processor;
}

ChannelChangeSet ProcessingService::setupData(const Data& containerData, bool polarityCheck)
{
    ChannelChangeSet changes;
    for (const AbstractChannel* channel : containerData.findChannels(3, PdRawSemantic, -1)) {
        const int phase = channel->channelInfo().phaseId;
        PdLocatorParams params;
        params.additionalCableLength = ParameterHelper::additionalLength(containerData, phase);
        params.cableLength = ParameterHelper::cableLength(containerData, phase);
        params.cableVelocity = ParameterHelper::cableVelocity(containerData, phase);
        params.setPolarityCheck(polarityCheck);
        bool ok = false;
        changes.merge(
            ParameterHelper::setPdLocatorParams(containerData, channel->key(), params, &ok));
        if (!ok)
            qDebug().noquote() << "[ParameterProcessing]: "
                               << "Pd Locator parmaters where not set! Maybe DeviceUuid is "
                                  "missing.";
    }
    return changes;
}

ChannelChangeSet ProcessingService::resetController(const Data& containerData,
                                                    const Data& controllerData, bool calibration)
{
    ChannelChangeSet changes;
    for (const Parameter* source : containerData.findParameters(3, -1, -1)) {
        Parameter* target = controllerData.findParameter(source->key());
        if (!target)
            continue;
        target->setValue(source->value());
        changes.addParameter(target->key());
    }
    if (calibration) {
        const QList<const Parameter*> factors =
            controllerData.findParameters(3, ParameterSemanticCalibrationFactor, -1);
        for (const Parameter* factor : factors) {
            Parameter* target = controllerData.findParameter(factor->key());
            target->setValue(1.0);
            changes.addParameter(target->key());
        }
    }
    return changes;
}

ChannelChangeSet ProcessingService::processParameter(const ParameterKey& key, const Data& data,
                                                     bool calibration)
{
    const Parameter* parameter = data.findParameter(key);
    if (!parameter) {
        qWarning() << "[ProcessingService]:"
                   << "Parameter is 0!";
        return ChannelChangeSet();
    }
    ParameterProcessor testProcessor;
    {
        QMutexLocker locker(&m_mutex);
        testProcessor = m_testParameterProcessor;
    }
    if (testProcessor)
        return testProcessor(key, data, calibration);
    switch (parameter->parameterInfo().semantic) {
    case ParameterSemanticNominalCharge:
    case ParameterSemanticActualCharge:
        return calibration ? recomputeCalibration(*parameter, data) : ChannelChangeSet();
    case ParameterSemanticFrequency:
    case ParameterSemanticDeviceQuantity20:
    case ParameterSemanticDeviceQuantity21:
    case ParameterSemanticDeviceQuantity22:
    case ParameterSemanticChannelQuantity23:
        return recomputeCapacitance(*parameter, data);
    case ParameterSemanticPdExtinctionVoltageTime:
        return calibration ? ChannelChangeSet() : recomputeExtinctionVoltage(*parameter, data);
    default:
        return ChannelChangeSet();
    }
}

ChannelChangeSet ProcessingService::recomputeCalibration(const Parameter&, const Data&)
{
    return ChannelChangeSet();
}

ChannelChangeSet ProcessingService::recomputeCapacitance(const Parameter&, const Data&)
{
    return ChannelChangeSet();
}

ChannelChangeSet ProcessingService::recomputeExtinctionVoltage(const Parameter&, const Data&)
{
    return ChannelChangeSet();
}

FloatChannel* ProcessingService::floatChannel(const Data& data, const QUuid& device, int semantic,
                                              int phaseId)
{
    QList<AbstractChannel*> all;
    data.findChannel(device, semantic, -1, phaseId, &all);
    return all.isEmpty() ? nullptr : dynamic_cast<FloatChannel*>(all.first());
}

PrPdChannel* ProcessingService::prPdChannel(const Data& data, const QUuid& device, int phaseId)
{
    QList<AbstractChannel*> all;
    data.findChannel(device, PrPdSemantic, -1, phaseId, &all);
    return all.isEmpty() ? nullptr : dynamic_cast<PrPdChannel*>(all.first());
}
