#pragma once

// The device object at the PD device peer: made with the peer's address, opened, and settled
// (every answer to what the connection sequence sent has reached the device object).

#include "device/corvane_v2.h"
#include "devicepeer.h"

#include <QObject>
#include <QtTest>

#include <memory>

inline std::unique_ptr<Corvane_v2> makeDevice(const DevicePeer& peer)
{
    auto device = std::make_unique<Corvane_v2>();
    device->initialize();
    device->setParameterValue(1171, peer.address());
    return device;
}

// Reads a block nothing else reads (digital channel 6) twice through the device and waits for
// each answer in this thread: every status report queued before the first has reached the device
// object by then, and whatever command the device sent in reply has reached the peer before the
// second.
inline bool settleDevice(Corvane_v2& device, int timeoutMs = 15000)
{
    for (int round = 0; round < 2; ++round) {
        bool answered = false;
        QObject context;
        QObject::connect(
            device.deviceStore().data(),
            QOverload<int, int>::of(&AbstractParameterContainer::parameterStatusChanged), &context,
            [&answered](int id, int) {
                if (id == 1161)
                    answered = true;
            },
            Qt::QueuedConnection);
        emit device.requestParameter({1161});
        if (!QTest::qWaitFor([&answered] { return answered; }, timeoutMs))
            return false;
    }
    return true;
}

// Opens and waits until the connection sequence has ended and the device store has settled.
inline bool openAndSettle(Corvane_v2& device, int timeoutMs = 15000)
{
    device.open();
    if (!QTest::qWaitFor([&] { return device.openState() == 2; }, timeoutMs))
        return false;
    return QTest::qWaitFor([&] { return device.deviceStore()->changedParameters().isEmpty(); },
                           timeoutMs);
}
