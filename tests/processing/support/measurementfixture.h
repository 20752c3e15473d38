#pragma once

// A measurement built the way the program builds one: a data container with a measurement
// controller and one PD device whose raw channels (PD, charge, voltage, overflow) exist for the
// phases 0, 1 and 2; the controller's set-up creates the derived channels and kernels, and its
// own store mirrors the container's parameters. Deliveries go through the container, so they
// are stored and processed by the background worker as in a measurement.
//
// Include after "../../core/coretestsupport.h" and "../../data/containertestsupport.h".

#include "data/channels/pdeventchannel.h"
#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/jobs/measurementcontroller.h"
#include "data/parameters/parameterhelper.h"
#include "db/datacontainerentity.h"
#include "processing/processors/processingservice.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace ProcessingFixture {

constexpr int PdRaw = 1;
constexpr int ChargeRaw = 2;
constexpr int VoltageRaw = 3;
constexpr int ChargeOverflow = 5;

constexpr double PdRate = 1.25e8;
constexpr double ChargeRate = 1.0e4;
constexpr double VoltageRate = 1.0e4;

// Keeps every chunk in memory (freed data stay for an hour unless forced out); the processing
// tests need no files.
class MemoryMeasurementController : public MeasurementController
{
public:
    AbstractChannelBackend* createBackend(const Db::DataContainerEntity&,
                                          const ManagedDeviceUuid& device,
                                          const ChannelInfo& info) override
    {
        return new NullBackend(ChannelKey(DataContainerUuid(), device, info.id), true, 3600000);
    }
};

inline ChannelInfo rawInfo(int semantic, int phase)
{
    ChannelInfo info;
    info.id = semantic * 10 + phase;
    info.name = QStringLiteral("Raw %1 / %2").arg(semantic).arg(phase);
    info.type = semantic == ChargeOverflow ? 6 : 2;
    info.semantic = semantic;
    info.phaseId = phase;
    info.sampleRate = semantic == PdRaw        ? PdRate
                      : semantic == VoltageRaw ? VoltageRate
                                               : ChargeRate;
    return info;
}

inline ChannelData delivery(double begin, const std::vector<float>& samples)
{
    ChannelData data;
    data.time = begin;
    data.data = makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.data()),
                                               int(samples.size() * sizeof(float))));
    return data;
}

inline ChannelData bytesDelivery(double begin, const QByteArray& bytes)
{
    ChannelData data;
    data.time = begin;
    data.data = makeSharedByteArray(bytes);
    return data;
}

struct Measurement
{
    // Container-level parameters are added before the controller copies them.
    explicit Measurement(int containerSemantic = DataContainerSemanticMeasurement,
                         int operationMode = 6)
        : device(QUuid::createUuid())
    {
        auto* entity = new Db::DataContainerEntity;
        entity->setPath(QStringLiteral("M_processing"));
        entity->setSemantic(containerSemantic);
        container.reset(new DataContainer(new MemoryMeasurementController, entity));
        for (int phase = 0; phase < 3; ++phase) {
            for (const int semantic : {PdRaw, ChargeRaw, VoltageRaw, ChargeOverflow})
                container->addChannel(rawInfo(semantic, phase), device);
        }
        container->controller()->setupData(container.get());
        ParameterHelper::addOperationMode(container.get(), operationMode);
        ParameterHelper::addDetectLevel(container.get(), 0.0);
        for (int phase = 0; phase < 3; ++phase) {
            ParameterHelper::addCableLength(container.get(), phase, 1000.0);
            ParameterHelper::addCableVelocity(container.get(), phase, 1.6e8);
            ParameterHelper::addAdditionalLength(container.get(), phase, 0.0);
        }
        // The locator parameters of the raw PD channels follow the cable data just added.
        QVERIFY(waitForWorker());
        inWorker([&] { CoreContext::instance()->processingService()->setupData(*data(), true); });
        syncController();
    }

    // The controller's store takes the container's parameters again (as after every change).
    void syncController()
    {
        QVERIFY(waitForWorker());
        container->controller()->addParameters(container.get());
        QVERIFY(waitForWorker());
    }

    QSharedPointer<Data> data() const { return container->data(); }
    QSharedPointer<Data> controllerData() const
    {
        return container->controller()->controllerData();
    }
    ChannelKey key(int semantic, int phase = 1) const
    {
        QList<AbstractChannel*> all;
        data()->findChannel(device, semantic, -1, phase, &all);
        return all.isEmpty() ? ChannelKey() : all.first()->key();
    }
    AbstractChannel* channel(int semantic, int phase = 1) const
    {
        return data()->findChannel(key(semantic, phase));
    }
    FloatChannel* floatChannel(int semantic, int phase = 1) const
    {
        return dynamic_cast<FloatChannel*>(channel(semantic, phase));
    }
    void deliver(int semantic, double begin, const std::vector<float>& samples, int phase = 1)
    {
        container->appendChannelData(key(semantic, phase), delivery(begin, samples));
    }
    // A container parameter or a parameter of the raw channel's device and phase.
    void setParameter(int semantic, const QVariant& value, int phase = -1, int channelId = -1)
    {
        inWorker([&] {
            for (Parameter* parameter : data()->findParameters(3, semantic, phase)) {
                if (channelId == -1 || parameter->parameterInfo().belongsToChannel(channelId))
                    parameter->setValue(value);
            }
        });
    }

    std::unique_ptr<DataContainer> container;
    ManagedDeviceUuid device;
};

// All values of a float channel in the span, in time order.
inline std::vector<float> samplesOf(const FloatChannel& channel, const Timespan& span)
{
    std::vector<float> values;
    for (const Chunk* chunk : channel.chunksIn(span)) {
        if (!chunk)
            continue;
        const auto* typed = static_cast<const FloatChunk*>(chunk);
        for (int i = 0; i < typed->count(); ++i)
            values.push_back(*typed->element(i));
    }
    return values;
}

inline unsigned long long total(const SpbMatrix<unsigned int>* matrix)
{
    unsigned long long sum = 0;
    for (size_t i = 0; matrix && i < matrix->size(); ++i)
        sum += matrix->data[i];
    return sum;
}

} // namespace ProcessingFixture
