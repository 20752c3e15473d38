#pragma once

// The first-generation device object at the device peer: made with the peer's address, opened,
// and settled (every answer to what the connection sequence sent has reached the device).

#include "device/corvane.h"
#include "devicepeer.h"

#include <QObject>
#include <QtTest>

#include <memory>

inline std::unique_ptr<Corvane> makeDevice(const DevicePeer& peer)
{
    auto device = std::make_unique<Corvane>();
    device->initialize();
    device->setParameterValue(1151, peer.address());
    return device;
}

// Reads a block nothing else reads (digital channel 7) twice and waits for each answer: every
// report queued before the first has reached the device by then, and whatever the device sent
// in reply has reached the peer before the second.
inline bool settleDevice(Corvane& device, int timeoutMs = 15000)
{
    for (int round = 0; round < 2; ++round) {
        bool answered = false;
        QObject context;
        QObject::connect(
            device.store().data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), &context,
            [&answered](int id, int) {
                if (id == 1146)
                    answered = true;
            },
            Qt::QueuedConnection);
        emit device.requestParameter({1146});
        if (!QTest::qWaitFor([&answered] { return answered; }, timeoutMs))
            return false;
    }
    return true;
}

inline bool openAndSettle(Corvane& device, int timeoutMs = 15000)
{
    device.open();
    if (!QTest::qWaitFor([&] { return device.openState() == 2; }, timeoutMs))
        return false;
    if (!QTest::qWaitFor([&] { return device.store()->changedParameters().isEmpty(); }, timeoutMs))
        return false;
    return settleDevice(device, timeoutMs);
}

// What the device told the program, in order.
class DeviceEvents : public QObject
{
public:
    explicit DeviceEvents(Corvane* device)
    {
        connect(device, &AbstractDevice::opened, this, [this] { log.append("opened"); });
        connect(device, &AbstractDevice::started, this, [this] { log.append("started"); });
        connect(device, &AbstractDevice::stopped, this,
                [this](int code) { log.append(QStringLiteral("stopped(%1)").arg(code)); });
        connect(device, &AbstractDevice::closed, this,
                [this](int code) { log.append(QStringLiteral("closed(%1)").arg(code)); });
        connect(device, &AbstractDevice::ready, this, [this](bool on) {
            log.append(QStringLiteral("ready(%1)").arg(on ? "true" : "false"));
        });
        connect(device, &AbstractDevice::notification, this,
                [this](StatusType type, const QString& text, int) {
                    notifications.append({int(type), text});
                });
        connect(device, &AbstractDevice::channelDataAvailable, this,
                [this](int channel, int token) {
                    announced.append({channel, token});
                });
        connect(device, &Corvane::startableChanged, this,
                [this](bool on) { startable.append(on); });
        connect(device, &AbstractDevice::openStateChanged, this,
                [this](int state) { openStates.append(state); });
    }
    QStringList log;
    QList<QPair<int, QString>> notifications;
    QList<QPair<int, int>> announced;
    QList<bool> startable;
    QList<int> openStates;

    QList<int> tokens(int channel) const
    {
        QList<int> result;
        for (const auto& entry : announced) {
            if (entry.first == channel)
                result.append(entry.second);
        }
        return result;
    }
};
