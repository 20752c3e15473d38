#pragma once

// Fixtures of the view service tests: a data container with channels of chosen type, rate and
// chunk layout, fed through the background worker as a device feeds it, and views of its
// channels that the worker fills.

#include "../core/coretestsupport.h"
#include "../data/containertestsupport.h"

#include "data/data.h"
#include "data/datacontainer.h"
#include "devices/interface/channeldata.h"
#include "devices/manageddeviceuuid.h"
#include "viewmodels/abstractchannelview.h"

#include <QByteArray>
#include <QSignalSpy>
#include <QVector>
#include <QtTest>

#include <limits>
#include <memory>

namespace ViewTest {

constexpr double Largest = std::numeric_limits<double>::max();

// A container without entity whose jobs run on the core's background worker.
struct Fixture
{
    Fixture()
        : container(std::make_unique<DataContainer>(nullptr, nullptr))
    {}

    ChannelKey addChannel(int type, int semantic, double sampleRate, int phase = 0,
                          const ManagedDeviceUuid& device = ManagedDeviceUuid())
    {
        ChannelInfo info;
        info.id = nextId++;
        info.name = QStringLiteral("Channel %1").arg(info.id);
        info.type = type;
        info.semantic = semantic;
        info.phaseId = phase;
        info.sampleRate = sampleRate;
        AbstractChannel* channel = container->addChannel(info, device);
        return channel ? channel->key() : ChannelKey();
    }

    AbstractChannelPtr channel(const ChannelKey& key) const
    {
        return container->data()->channel(key);
    }

    // Queues one chunk of samples from begin on, as a device delivery.
    template <typename T>
    void append(const ChannelKey& key, double begin, const QVector<T>& samples)
    {
        ChannelData data;
        data.time = begin;
        data.data =
            makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                           int(samples.size() * int(sizeof(T)))));
        container->appendChannelData(key, data);
    }

    std::unique_ptr<DataContainer> container;
    int nextId = 1;
};

// Samples i * step + offset, converted to T.
template <typename T> QVector<T> ramp(int count, double step = 1.0, double offset = 0.0)
{
    QVector<T> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = T(offset + i * step);
    return samples;
}

// Waits until the worker ran everything queued so far and the view's queued dataChanged, if any,
// reached this thread.
inline bool settle()
{
    if (!waitForWorker())
        return false;
    QCoreApplication::processEvents();
    return true;
}

} // namespace ViewTest
