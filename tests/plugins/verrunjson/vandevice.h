#pragma once

// The test-van device object with its protocol thread, opened against the van peer, with spies
// on what it tells the program.

#include "vanpeerlink.h"
#include "verrunjson.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace VanDevice {

using namespace VanPeer;

// The device with a clock of its own, so that reopening within the open throttle's 7500 ms can
// be tested without waiting for it.
class Device : public VerrunJson
{
public:
    explicit Device(bool initialized = true)
    {
        if (initialized)
            initialize();
    }
    void advanceClock(qint64 ms) { m_clock = m_clock.addMSecs(ms); }
    bool startable() const { return isOpenAndStartable(); }

protected:
    QDateTime currentDateTime() const override { return m_clock; }

private:
    QDateTime m_clock = QDateTime::currentDateTime();
};

inline QStringList texts(const QSignalSpy& notices, int status = -1)
{
    QStringList result;
    for (const QList<QVariant>& call : notices) {
        if (status < 0 || int(call.at(0).value<StatusType>()) == status)
            result.append(call.at(1).toString());
    }
    return result;
}

inline QList<int> modeValues(const QList<OperationModeInfo>& modes)
{
    QList<int> values;
    for (const OperationModeInfo& mode : modes)
        values.append(int(mode.operationMode()));
    std::sort(values.begin(), values.end());
    return values;
}

struct Van
{
    explicit Van(const QJsonObject& scenario = {}, bool raw = true)
        : peer(script(),
               [&] {
                   QJsonObject s = scenario;
                   if (!s.contains(QStringLiteral("transport")))
                       s.insert(QStringLiteral("transport"),
                                raw ? QStringLiteral("raw") : QStringLiteral("framed"));
                   return s;
               }())
        , notices(&device, &AbstractDevice::notification)
        , openStates(&device, &AbstractDevice::openStateChanged)
        , samples(&device, &AbstractDevice::channelDataAvailable)
        , safety(&device, &VerrunJson::safetyCircuitEvent)
        , raw(raw)
    {}

    QString address() const { return (raw ? QStringLiteral("raw:") : QString()) + peer.address(); }

    bool start()
    {
        if (!peer.start())
            return false;
        device.setSettings({{QStringLiteral("ConnectionString"), address()},
                            {QStringLiteral("Language"), QStringLiteral("en")}});
        return true;
    }

    bool open()
    {
        if (!start())
            return false;
        device.open();
        return waitFor([&] { return device.openState() == 2; });
    }

    bool control(const QString& line) { return peer.control(line); }

    PeerProcess peer;
    Device device;
    QSignalSpy notices;
    QSignalSpy openStates;
    QSignalSpy samples;
    QSignalSpy safety;
    bool raw;
};

} // namespace VanDevice
