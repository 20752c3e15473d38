#pragma once

// A WavoraAdapter in the test's thread, connected to the source peer of tests/peers/wavora, with
// a pump that runs the adapter's request queue as the protocol handler's polls do, and reads of
// the peer's record of received frames.

#include "wavoraadapter.h"

#include "peerprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace WavoraTest {

constexpr int Timeout = 15000;

using Adapter = AbstractHvDeviceAdapter;

inline QString peerScript()
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/wavora/wavora_peer.py");
}

// The command words the peer received, in order, from its record (connection events left out).
inline QList<int> receivedCommands(const PeerProcess& peer)
{
    QList<int> commands;
    for (const QJsonObject& line : peer.records()) {
        if (line.contains(QStringLiteral("cmd")))
            commands.append(line.value(QStringLiteral("cmd")).toInt());
    }
    return commands;
}

// The payloads (as bytes) of every received frame with that command, in order.
inline QList<QByteArray> receivedPayloads(const PeerProcess& peer, int command)
{
    QList<QByteArray> payloads;
    for (const QJsonObject& line : peer.records()) {
        if (line.value(QStringLiteral("cmd")).toInt(-1) == command)
            payloads.append(
                QByteArray::fromHex(line.value(QStringLiteral("data")).toString().toLatin1()));
    }
    return payloads;
}

inline bool peerSawClose(const PeerProcess& peer, const QString& by)
{
    for (const QJsonObject& line : peer.records()) {
        if (line.value(QStringLiteral("event")).toString() == QLatin1String("closed") &&
            line.value(QStringLiteral("by")).toString() == by)
            return true;
    }
    return false;
}

struct Link
{
    explicit Link(const QJsonObject& scenario = {}, double lifetimeSeconds = 60)
        : peer(peerScript(), scenario, lifetimeSeconds)
        , adapter(std::make_unique<WavoraAdapter>())
        , states(adapter.get(), &Adapter::serverState)
        , messages(adapter.get(), &Adapter::message)
        , parametersChanged(adapter.get(), &Adapter::deviceParametersChanged)
    {
        pump.setInterval(50);
        QObject::connect(&pump, &QTimer::timeout, adapter.get(),
                         &WavoraAdapter::processRequestManager);
        pump.start();
    }

    bool start() { return peer.start(); }

    // Opens the connection and waits until the source's identity and limits are read.
    bool connectAndIdentify()
    {
        const int before = parametersChanged.size();
        adapter->open(peer.address());
        return QTest::qWaitFor([&] { return parametersChanged.size() > before; }, Timeout);
    }

    bool waitForCommand(int command, int count = 1)
    {
        return QTest::qWaitFor(
            [&] { return receivedCommands(peer).count(command) >= count; }, Timeout);
    }

    bool waitForState(Adapter::HvDeviceStates state)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QList<QVariant>& args : states) {
                    if (args.at(0).value<Adapter::HvDeviceStates>() == state)
                        return true;
                }
                return false;
            },
            Timeout);
    }

    // The texts of every message so far, error ones or not.
    QStringList messageTexts(bool errors) const
    {
        QStringList texts;
        for (const QList<QVariant>& args : messages) {
            if (args.at(0).toBool() == errors)
                texts.append(args.at(1).toString());
        }
        return texts;
    }

    PeerProcess peer;
    std::unique_ptr<WavoraAdapter> adapter;
    QSignalSpy states;
    QSignalSpy messages;
    QSignalSpy parametersChanged;
    QTimer pump;
};

} // namespace WavoraTest
