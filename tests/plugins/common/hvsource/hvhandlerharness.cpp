/*
 * Runs a protocol handler in its own thread against a peer process and records its signals in the
 * test's thread. Calls go out through invoke as queued slot calls, and signals come back as queued
 * events that HandlerRecorder appends to one ordered list. The wait methods poll that list, or the
 * handler's recorded calls, while Qt events are processed; without event processing nothing new
 * reaches the list. start must succeed before the handler can be used, and stop ends handler and
 * thread in a fixed order.
 */
#include "hvhandlerharness.h"

#include <QJsonArray>
#include <QTest>

// Each lambda has the recorder as its context object, so it runs in the recorder's thread and
// m_events needs no lock. Queued delivery copies the arguments, which requires their types to be
// known to Qt's meta type system.
void HandlerRecorder::attach(AbstractHvDeviceProtocolHandler* handler)
{
    using H = AbstractHvDeviceProtocolHandler;
    const auto queued = Qt::QueuedConnection;
    connect(
        handler, &H::opened, this,
        [this](AbstractHvDeviceAdapter::DeviceParameters p) {
            add(QStringLiteral("opened"), {QVariant::fromValue(p)});
        },
        queued);
    connect(
        handler, &H::closed, this, [this](bool u) { add(QStringLiteral("closed"), {u}); }, queued);
    connect(
        handler, &H::started, this, [this] { add(QStringLiteral("started"), {}); }, queued);
    connect(
        handler, &H::stopped, this, [this](bool u) { add(QStringLiteral("stopped"), {u}); },
        queued);
    connect(
        handler, &H::unplannedStop, this,
        [this](UnplannedStop stop, MessageEventData text) {
            // Tests read these by position: cause, detail, switchedOff, then the message data.
            // linkLost below records only the first two.
            add(QStringLiteral("unplannedStop"),
                {int(stop.cause), stop.detail, stop.switchedOff, QVariant::fromValue(text)});
        },
        queued);
    connect(
        handler, &H::linkLost, this,
        [this](UnplannedStop loss) {
            add(QStringLiteral("linkLost"), {int(loss.cause), loss.detail});
        },
        queued);
    connect(
        handler, &H::statusChanged, this,
        [this](StatusChangeEventData e) {
            add(QStringLiteral("statusChanged"), {QVariant::fromValue(e)});
        },
        queued);
    connect(
        handler, &H::measurement, this,
        [this](MeasurementEventData e) {
            add(QStringLiteral("measurement"), {QVariant::fromValue(e)});
        },
        queued);
    connect(
        handler, &H::message, this,
        [this](MessageEventData e) { add(QStringLiteral("message"), {QVariant::fromValue(e)}); },
        queued);
    connect(
        handler, &H::safetyCircuitEvent, this,
        [this](SafetyCircuitEventData e) {
            add(QStringLiteral("safetyCircuitEvent"), {QVariant::fromValue(e)});
        },
        queued);
    connect(
        handler, &H::deviceParameters, this,
        [this](AbstractHvDeviceAdapter::DeviceParameters p) {
            add(QStringLiteral("deviceParameters"), {QVariant::fromValue(p)});
        },
        queued);
    connect(
        handler, &H::inspectEvent, this,
        [this](int id, QVariantHash hash) {
            // The id becomes part of the name, so events can be counted per id;
            // count("inspectEvent") without an id finds none. The arguments keep the id at 0 and
            // the hash at 1, which inspections relies on.
            add(QStringLiteral("inspectEvent %1").arg(id), {id, hash});
        },
        queued);
}

QStringList HandlerRecorder::names() const
{
    QStringList result;
    for (const Event& event : m_events)
        result << event.name;
    return result;
}

// The whole name must match; a prefix does not count.
int HandlerRecorder::count(const QString& name) const
{
    return names().count(name);
}

QList<QVariantList> HandlerRecorder::args(const QString& name) const
{
    QList<QVariantList> result;
    for (const Event& event : m_events) {
        if (event.name == name)
            result << event.args;
    }
    return result;
}

QList<QVariantHash> HandlerRecorder::inspections(int id) const
{
    QList<QVariantHash> result;
    for (const QVariantList& args : args(QStringLiteral("inspectEvent %1").arg(id)))
        result << args.at(1).toHash();
    return result;
}

HvHandlerHarness::HvHandlerHarness(const QJsonObject& scenario, double peerLifetimeSeconds)
    : m_peer(QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/hvsource/hvsource_peer.py"), scenario,
             peerLifetimeSeconds)
{}

HvHandlerHarness::~HvHandlerHarness()
{
    stop();
}

// False means the peer did not start; no handler or thread exists then, and stop has nothing to
// do.
bool HvHandlerHarness::start(const AbstractHvDeviceProtocolHandler::ProtocolTimings& timings)
{
    if (!m_peer.start())
        return false;
    // Created without a parent, because moveToThread refuses an object that has one.
    m_handler = new TestHvProtocolHandler;
    // Timings and recorder are set up while the handler still belongs to this thread and its new
    // thread is not running, so no signal can be missed.
    m_handler->setTimings(timings);
    m_recorder.attach(m_handler);
    m_handler->moveToThread(&m_thread);
    m_thread.start();
    return true;
}

// True means only that the call was queued, not that the slot has run. The slot is given by its
// bare name, and the argument types must match its signature.
bool HvHandlerHarness::invoke(const char* slot, QGenericArgument a, QGenericArgument b)
{
    return QMetaObject::invokeMethod(m_handler, slot, Qt::QueuedConnection, a, b);
}

bool HvHandlerHarness::open()
{
    return invoke("open", Q_ARG(OpenCmdData, OpenCmdData(m_peer.address())));
}

bool HvHandlerHarness::openAndWait(int boundMs)
{
    // Counting first keeps an earlier opened from satisfying this wait: with one already recorded,
    // it waits for the second.
    const int before = m_recorder.count(QStringLiteral("opened"));
    return open() && waitForCount(QStringLiteral("opened"), before + 1, boundMs);
}

bool HvHandlerHarness::waitForCount(const QString& name, int count, int boundMs)
{
    return QTest::qWaitFor([&] { return m_recorder.count(name) >= count; }, boundMs);
}

bool HvHandlerHarness::waitForCall(const QString& prefix, int count, int boundMs)
{
    return QTest::qWaitFor([&] { return m_handler->calls(prefix).size() >= count; }, boundMs);
}

bool HvHandlerHarness::barrier(int boundMs)
{
    constexpr int BarrierId = 7777;
    // A new number for each barrier keeps the marker of an earlier one from ending this wait. The
    // first call sends {"inspect": 7777, "hash": {"barrier": 1}}, the second the same with 2. The
    // markers stay in the recorder as "inspectEvent 7777".
    const int marker = ++m_barriers;
    if (!control(QStringLiteral("send {\"inspect\": %1, \"hash\": {\"barrier\": %2}}")
                     .arg(BarrierId)
                     .arg(marker)))
        return false;
    return QTest::qWaitFor(
        [&] {
            const QList<QVariantHash> markers = m_recorder.inspections(BarrierId);
            return !markers.isEmpty() &&
                   markers.last().value(QStringLiteral("barrier")).toInt() == marker;
        },
        boundMs);
}

// Records without a "line" object, or with an empty one, are passed over. An empty op selects all
// remaining requests.
QList<QJsonObject> peerRequests(const PeerProcess& peer, const QString& op)
{
    QList<QJsonObject> result;
    for (const QJsonObject& record : peer.records()) {
        const QJsonObject line = record.value(QStringLiteral("line")).toObject();
        if (line.isEmpty())
            continue;
        if (op.isEmpty() || line.value(QStringLiteral("op")).toString() == op)
            result << line;
    }
    return result;
}

QList<QJsonObject> HvHandlerHarness::requests(const QString& op) const
{
    return peerRequests(m_peer, op);
}

QStringList HvHandlerHarness::operations() const
{
    QStringList result;
    for (const QJsonObject& line : requests())
        result << line.value(QStringLiteral("op")).toString();
    return result;
}

QStringList HvHandlerHarness::refusals() const
{
    QStringList result;
    for (const QJsonObject& record : m_peer.records()) {
        if (record.contains(QStringLiteral("refused")))
            result << record.value(QStringLiteral("refused")).toString();
    }
    return result;
}

// Can be called repeatedly: m_handler is null after the first call, and also when start failed.
void HvHandlerHarness::stop()
{
    if (!m_handler)
        return;
    if (m_thread.isRunning()) {
        // Must come before quit, since the blocking call needs the handler's event loop to run the
        // slot and would otherwise wait forever. It must not be made from the protocol thread
        // itself.
        QMetaObject::invokeMethod(m_handler, "shutdown", Qt::BlockingQueuedConnection);
        m_thread.quit();
        if (!m_thread.wait(30000)) {
            // Deleting a handler whose thread still runs would crash the test run.
            qWarning("protocol thread did not end");
            m_handler = nullptr;
            return;
        }
    }
    // The thread has ended by now, so no slot of the handler can be running during the deletion.
    delete m_handler;
    m_handler = nullptr;
}
