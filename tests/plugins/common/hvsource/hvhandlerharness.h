#pragma once

#include "peerprocess.h"
#include "testhvprotocolhandler.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QThread>
#include <QVariantList>

#include <memory>

// The requests the peer received, in order, optionally only those of one operation.
QList<QJsonObject> peerRequests(const PeerProcess& peer, const QString& op = QString());

// Receives every signal of a protocol handler in the test's thread, queued, as a real device
// object does, and keeps them in order.
class HandlerRecorder : public QObject
{
    Q_OBJECT
public:
    struct Event
    {
        QString name;
        QVariantList args;
    };

    void attach(AbstractHvDeviceProtocolHandler* handler);

    const QList<Event>& events() const { return m_events; }
    // The names of the signals in order, "inspectEvent" as "inspectEvent <id>".
    QStringList names() const;
    int count(const QString& name) const;
    // The arguments of each emission of the signal, in order.
    QList<QVariantList> args(const QString& name) const;
    // The hashes of the inspection events of the id.
    QList<QVariantHash> inspections(int id) const;
    void clear() { m_events.clear(); }

private:
    void add(const QString& name, const QVariantList& args) { m_events.append({name, args}); }

    QList<Event> m_events;
};

// The generic HV source peer and a TestHvProtocolHandler in a protocol thread of its own; the
// handler's slots are called by name with queued calls, as a device object does. The
// destructor shuts the handler down and joins the thread before anything is deleted.
class HvHandlerHarness
{
public:
    explicit HvHandlerHarness(const QJsonObject& scenario = {}, double peerLifetimeSeconds = 60);
    ~HvHandlerHarness();

    // Starts the peer and the protocol thread with the handler on the given timings.
    bool start(const AbstractHvDeviceProtocolHandler::ProtocolTimings& timings = {});

    PeerProcess& peer() { return m_peer; }
    TestHvProtocolHandler* handler() const { return m_handler; }
    HandlerRecorder& recorder() { return m_recorder; }
    QThread& thread() { return m_thread; }

    // Queued call of the handler's slot.
    bool invoke(const char* slot, QGenericArgument a = QGenericArgument(),
                QGenericArgument b = QGenericArgument());
    // Opens the connection to the peer.
    bool open();
    // Opens and waits, bounded, for opened.
    bool openAndWait(int boundMs = 15000);
    // Waits, bounded, until the signal has been received that many times in all.
    bool waitForCount(const QString& name, int count, int boundMs = 15000);
    // Waits, bounded, until the handler has recorded a call starting with the prefix that many
    // times in all.
    bool waitForCall(const QString& prefix, int count = 1, int boundMs = 15000);
    // Sends a control line to the peer (see tests/peers/hvsource/hvsource_peer.py).
    bool control(const QString& line) { return m_peer.control(line); }
    // Has the peer send a marker through the adapter and the handler and waits, bounded, until
    // it arrives here: everything the peer sent before it has been handled and received.
    bool barrier(int boundMs = 15000);

    // The requests the peer received, in order, optionally only those of one operation.
    QList<QJsonObject> requests(const QString& op = QString()) const;
    // The operations of the requests the peer received, in order.
    QStringList operations() const;
    // The peer's reasons for every request it refused.
    QStringList refusals() const;

    // Shuts the handler down and joins the thread; the destructor does it when not done yet.
    void stop();

private:
    PeerProcess m_peer;
    QThread m_thread;
    TestHvProtocolHandler* m_handler = nullptr;
    HandlerRecorder m_recorder;
    int m_barriers = 0;
};
