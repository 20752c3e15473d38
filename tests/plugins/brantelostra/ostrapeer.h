#pragma once

// The Ostra handler against the source peer behind the LON interface peer, through the real LON
// stack: the peer with a scenario of source options, links that reach the port the peer chose,
// and what the peer recorded of the program's network variables.

#include "abstractprotocolhandler.h"
#include "brantelostrainspect.h"
#include "ostralonlink.h"
#include "peerprocess.h"
#include "protocoldefinitions.h"

#include "common/lon/lonsocket.h"

#include <QJsonObject>
#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QtTest>

#include <functional>

// The LON stack's port seam for tests.
class LonSocketProbe
{
public:
    static void setPort(LonSocket& socket, quint16 port) { socket.m_portOverride = port; }
};

namespace OstraPeer {

const QString Script =
    QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/brantelostra/brantelostra_peer.py");

// The LON start-up runs dozens of management transactions: on a busy machine that takes a while.
constexpr int ConnectTimeout = 60000;
constexpr int Timeout = 20000;

inline QJsonObject scenario(const QJsonObject& source)
{
    return {{QStringLiteral("framing"), QStringLiteral("rni")},
            {QStringLiteral("keepalive_ms"), 500},
            {QStringLiteral("source"), source}};
}

// Links of the handler's connections, each on the peer's port.
inline AbstractProtocolHandler::LinkFactory linksTo(quint16 port)
{
    return [port] {
        auto* link = new LonSocketLink;
        LonSocketProbe::setPort(link->socket(), port);
        return link;
    };
}

// The peer's records, each with its place in the whole record.
struct Entry
{
    int index = -1;
    QJsonObject record;
};

inline QList<Entry> entries(const PeerProcess& peer,
                            const std::function<bool(const QJsonObject&)>& keep)
{
    QList<Entry> result;
    const QList<QJsonObject> records = peer.records();
    for (int i = 0; i < records.size(); ++i)
        if (keep(records.at(i)))
            result.append({i, records.at(i)});
    return result;
}

// The requests (NVD_PDM_TO_VLF) the source received, in arrival order.
inline QList<Entry> requests(const PeerProcess& peer)
{
    return entries(peer, [](const QJsonObject& r) {
        return r.value(QStringLiteral("kind")).toString() == QLatin1String("ostra") &&
               r.value(QStringLiteral("nv")).toString() == QLatin1String("NVD_PDM_TO_VLF");
    });
}

inline QList<int> requestCodes(const PeerProcess& peer)
{
    QList<int> codes;
    for (const Entry& entry : requests(peer))
        codes << entry.record.value(QStringLiteral("xrnum")).toInt();
    return codes;
}

// The place of the first request with the code in the whole record; -1 for none.
inline int firstRequest(const PeerProcess& peer, int code)
{
    for (const Entry& entry : requests(peer))
        if (entry.record.value(QStringLiteral("xrnum")).toInt() == code)
            return entry.index;
    return -1;
}

// The place of the first end of a connection after the given place; -1 for none.
inline int disconnectAfter(const PeerProcess& peer, int index)
{
    for (const Entry& entry : entries(peer, [](const QJsonObject& r) {
             return r.value(QStringLiteral("kind")).toString() == QLatin1String("disconnected");
         }))
        if (entry.index > index)
            return entry.index;
    return -1;
}

inline QStringList layoutErrors(const PeerProcess& peer)
{
    QStringList errors;
    for (const Entry& entry : entries(peer, [](const QJsonObject& r) {
             return r.value(QStringLiteral("kind")).toString() == QLatin1String("error");
         }))
        errors << entry.record.value(QStringLiteral("error")).toString();
    return errors;
}

// The texts of the inspect events of the id, and the messages of the status type.
inline QStringList texts(const QSignalSpy& spy, int id)
{
    QStringList result;
    for (const QList<QVariant>& event : spy)
        if (event.at(0).toInt() == id)
            result << event.at(1).toHash().value(QStringLiteral("text")).toString();
    return result;
}

inline QStringList messages(const QSignalSpy& spy, int statusType)
{
    QStringList result;
    for (const QList<QVariant>& event : spy) {
        const auto data = event.at(0).value<MessageEventData>();
        if (data.statusType() == statusType)
            result << data.message();
    }
    return result;
}

// A handler in the test's thread on links to the source peer.
template <class Handler> struct HandlerAtPeer
{
    explicit HandlerAtPeer(const QJsonObject& source = {},
                           double lifetime = PeerProcess::DefaultLifetime)
        : peer(Script, scenario(source), lifetime)
        , opened(&handler, &AbstractProtocolHandler::opened)
        , closed(&handler, &AbstractProtocolHandler::closed)
        , messages(&handler, &AbstractProtocolHandler::message)
        , inspect(&handler, &AbstractProtocolHandler::inspectEvent)
    {}

    bool start()
    {
        if (!peer.start())
            return false;
        handler.setLinkFactory(linksTo(peer.port()));
        handler.open(OstraOpenCmdData(QStringLiteral("127.0.0.1"), 3));
        return true;
    }
    bool open()
    {
        return start() && QTest::qWaitFor([this] { return !opened.isEmpty(); }, ConnectTimeout);
    }
    // The source at high voltage, as the handler sees it: it watches the source then.
    bool hvOn()
    {
        return peer.control(QStringLiteral("src hv-on")) &&
               QTest::qWaitFor(
                   [this] { return handler.deviceState() == ProtocolDefinitions::st_active; },
                   Timeout);
    }

    PeerProcess peer;
    Handler handler;
    QSignalSpy opened;
    QSignalSpy closed;
    QSignalSpy messages;
    QSignalSpy inspect;
};

} // namespace OstraPeer
