#pragma once

// Starts the first-generation PD device peer for one test and reads back what it received.

#include "peerprocess.h"

#include <QJsonObject>
#include <QStringList>

class DevicePeer : public PeerProcess
{
public:
    explicit DevicePeer(const QJsonObject& scenario = {}, double lifetimeSeconds = DefaultLifetime)
        : PeerProcess(QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane1/corvane1_peer.py"),
                      scenario, lifetimeSeconds)
    {}

    // "0f41" or "0f27:01000000" for each frame received, in order.
    QStringList frames() const
    {
        QStringList result;
        for (const QJsonObject& line : records()) {
            QString text = line.value(QStringLiteral("hex")).toString();
            const QString payload = line.value(QStringLiteral("payload")).toString();
            if (!payload.isEmpty())
                text += QLatin1Char(':') + payload;
            result.append(text);
        }
        return result;
    }

    // The reasons of the frames whose layout the peer refused.
    QStringList refusals() const
    {
        QStringList result;
        for (const QJsonObject& line : records()) {
            if (line.contains(QStringLiteral("refused")))
                result.append(line.value(QStringLiteral("refused")).toString());
        }
        return result;
    }
};
