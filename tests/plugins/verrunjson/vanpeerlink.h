#pragma once

// Reads of the test-van peer's record (tests/peers/vanpeer.py in its listening mode): the
// documents and frames it received and sent, in order, and bounded waits on them.

#include "peerprocess.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

namespace VanPeer {

constexpr int Timeout = 15000;

inline QString script()
{
    return QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/vanpeer.py");
}

// The entries of the record that hold the key, each as its value (refused ones left out unless
// asked for).
inline QList<QJsonValue> entries(const PeerProcess& peer, const QString& key,
                                 bool withRefused = false)
{
    QList<QJsonValue> values;
    for (const QJsonObject& line : peer.records()) {
        if (line.contains(key) && (withRefused || !line.contains(QStringLiteral("refused"))))
            values.append(line.value(key));
    }
    return values;
}

inline QList<QJsonObject> documents(const PeerProcess& peer)
{
    QList<QJsonObject> docs;
    for (const QJsonValue& value : entries(peer, QStringLiteral("doc")))
        docs.append(value.toObject());
    return docs;
}

inline QList<QJsonObject> frames(const PeerProcess& peer)
{
    QList<QJsonObject> result;
    for (const QJsonValue& value : entries(peer, QStringLiteral("frame")))
        result.append(value.toObject());
    return result;
}

inline QList<QJsonObject> refusals(const PeerProcess& peer)
{
    QList<QJsonObject> result;
    for (const QJsonObject& line : peer.records()) {
        if (line.contains(QStringLiteral("refused")))
            result.append(line);
    }
    return result;
}

inline QJsonObject frame(int cmd, qint64 id, int type, const QString& dataHex = QString())
{
    return QJsonObject{{QStringLiteral("cmd"), cmd},
                       {QStringLiteral("id"), id},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("data"), dataHex}};
}

inline QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Spins the event loop until the condition holds or the bound is over.
inline bool waitFor(const std::function<bool()>& condition, int boundMs = Timeout)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

inline bool receivedDocument(const PeerProcess& peer, const QJsonObject& doc)
{
    return documents(peer).contains(doc);
}

} // namespace VanPeer
