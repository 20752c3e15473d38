#pragma once

// Starts the PD device peer for one test and reads back what it received.

#include "peerprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include <cmath>

// A damped sine as the peer's 32-bit test-voltage words at 100 kHz (full scale 2^31), a record
// whose frequency the test-voltage model can find.
inline QJsonArray dampedSineWords(double frequency, int samples)
{
    QJsonArray words;
    for (int i = 0; i < samples; ++i) {
        const double t = i / 1e5;
        const double value = std::exp(-3.0 * t) * std::sin(2.0 * M_PI * frequency * t);
        words.append(qint64(std::lround(value * 1073741824.0 / 256.0)) * 256);
    }
    return words;
}

// The identification of a device with protocol, firmware and software the program accepts.
inline QJsonObject supportedIdentity()
{
    return QJsonObject{
        {"protocol", 2}, {"firmware", 23}, {"software", 11}, {"hardware", 4}, {"device_type", 0}};
}

struct PeerFrame
{
    int command;
    QByteArray payload;
    // Why the peer refused the frame's layout; empty when it matched.
    QString refused;
};

// The PD device peer: its frames as records, and its hold and release control lines.
class DevicePeer : public PeerProcess
{
public:
    explicit DevicePeer(const QJsonObject& scenario = {}, double lifetimeSeconds = DefaultLifetime)
        : PeerProcess(QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane2/corvane2_peer.py"),
                      scenario, lifetimeSeconds)
    {}

    // Holds the answers to a command until release: the peer records such frames as they arrive
    // but answers none of them. True once the peer has taken the order.
    bool hold(int command) { return control(QStringLiteral("hold ") + hex(command)); }
    // Answers the held frames of the command in arrival order, and later ones at once.
    bool release(int command) { return control(QStringLiteral("release ") + hex(command)); }
    bool releaseAll() { return control(QStringLiteral("release all")); }

    // Every frame the peer received so far, in order.
    QList<PeerFrame> frames() const
    {
        QList<PeerFrame> result;
        for (const QJsonObject& line : records()) {
            result.append(
                {line.value(QStringLiteral("cmd")).toInt(),
                 QByteArray::fromHex(line.value(QStringLiteral("payload")).toString().toLatin1()),
                 line.value(QStringLiteral("refused")).toString()});
        }
        return result;
    }

    // "0f24:00 length 5, not 8" for each frame whose layout the peer refused.
    QStringList refusals() const
    {
        QStringList result;
        for (const PeerFrame& frame : frames()) {
            if (!frame.refused.isEmpty())
                result.append(hex(frame.command) + QLatin1Char(':') +
                              QString::fromLatin1(frame.payload.left(1).toHex()) +
                              QLatin1Char(' ') + frame.refused);
        }
        return result;
    }

    // "0f24:00" for each frame, for readable comparisons.
    QStringList commands(int from = 0) const
    {
        QStringList result;
        const QList<PeerFrame> all = frames();
        for (int i = from; i < all.size(); ++i) {
            QString text = QString::number(all[i].command, 16).rightJustified(4, '0');
            if (!all[i].payload.isEmpty())
                text += QLatin1Char(':') + QString::fromLatin1(all[i].payload.left(1).toHex());
            result.append(text);
        }
        return result;
    }

private:
    static QString hex(int command)
    {
        return QString::number(command, 16).rightJustified(4, QLatin1Char('0'));
    }
};
