/*
 * Runs a real CNm against a scripted peer process, so that a test can judge both what the link
 * reports and what the peer recorded. The scenario's framing picks the interface type, and
 * anything but "slta" gives RNI. open() starts the peer first because the link needs its port, and
 * openReady() goes on until the start-up is in the record. Orders then go through nm, while the
 * record queries read the peer's records afresh on each call.
 */
#pragma once

// A CNm linked to the interface peer over loopback, with the peer's record at hand.

#include "peerprocess.h"

#include "common/lon/cnm.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

namespace lontest {

const QString peerScript =
    QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/lon/lon_interface_peer.py");

class Link
{
public:
    explicit Link(const QJsonObject& scenario, double lifetime = PeerProcess::DefaultLifetime)
        : peer(peerScript, scenario, lifetime)
        , type(scenario.value("framing").toString() == "slta" ? CNm::RemoteSLTA : CNm::RemoteRNI)
    {}
    // Ends the link's thread before the members are destroyed. nm is declared last and so goes
    // before the peer.
    ~Link() { nm.stop(); }

    bool open()
    {
        if (!peer.start())
            return false;
        nm.openNetworkInterface(type, QStringLiteral("127.0.0.1"), peer.port());
        nm.start();
        return QTest::qWaitFor([this] { return nm.getConnectState() == CNm::Connected; }, 15000);
    }

    // Opens and waits until the start-up commands have gone through (0x60 recorded).
    bool openReady()
    {
        return open() && waitForRecord([](const QJsonObject& r) { return cmdIs(r, 0x60); });
    }

    static bool cmdIs(const QJsonObject& record, int cmd)
    {
        return record.value("kind").toString() == "message" && record.value("cmd").toInt() == cmd;
    }

    // Looks through the whole record on each pass, so a match from before the call ends the wait
    // at once.
    template <typename Predicate> bool waitForRecord(Predicate predicate, int boundMs = 10000)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QJsonObject& record : peer.records())
                    if (predicate(record))
                        return true;
                return false;
            },
            boundMs);
    }

    // A negative code takes every message. With a code given, messages recorded without one read
    // as -1 and are left out.
    QList<QJsonObject> messages(int code = -1)
    {
        QList<QJsonObject> result;
        for (const QJsonObject& record : peer.records()) {
            if (record.value("kind").toString() != "message")
                continue;
            if (code < 0 || record.value("code").toInt(-1) == code)
                result.append(record);
        }
        return result;
    }

    QStringList layoutErrors()
    {
        QStringList errors;
        for (const QJsonObject& record : peer.records())
            if (record.value("kind").toString() == "error")
                errors << record.value("error").toString();
        return errors;
    }

    // Waits, woken by the link's event, until the order is decided.
    Result waitResult(qint32 handle, int boundMs = 10000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Taken before the result is read, so that a change between the check and the wait is
            // not slept through.
            const quint64 ticket = nm.event().ticket();
            const Result result = nm.getOrderResult(handle);
            if (result != ResultPending || clock.elapsed() > boundMs)
                return result;
            nm.event().wait(ticket);
        }
    }

    qint32 queryStatus(quint8 node, quint8 service = 3)
    {
        return nm.snd_mgnt_cmd(0x51, 1, node, 0, nullptr, service);
    }

    PeerProcess peer;
    CNm::NetworkInterface type;
    CNm nm;
};

} // namespace lontest
