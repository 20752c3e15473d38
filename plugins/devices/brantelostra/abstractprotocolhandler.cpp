/*
 * Runs the connection to a high-voltage source over a LON link. Packets are sorted by selector on
 * arrival: a watch is answered immediately, while replies wait in m_replies for the refresh tick.
 * The tick checks the time-outs, runs the periodic tasks, matches replies to the open transaction
 * and then sends the next request. RequestManager allows one transaction in flight and serves its
 * queues by priority. m_state goes from Closed through Opening and Opened to Closing and back, and
 * a discharge is given its chance to leave before an opened connection is closed on request.
 */
#include "abstractprotocolhandler.h"

#include "brantelostrainspect.h"
#include "ostralonconfig.h"
#include "protocoldefinitions.h"

#include "common/socketstatename.h"

#include <QDebug>
#include <QThread>
#include <QTimer>

namespace {

using PD = ProtocolDefinitions;

const char* const tag = "[AbstractProtocolHandler]:";

} // namespace

// Queue and transactions.

void AbstractProtocolHandler::RequestManager::reset()
{
    // Called for each new connection: requests left from the last one are dropped, and the next
    // request gets number 1 again.
    m_nextTransaction = 0;
    m_requests.clear();
    m_currentTransaction = 0;
    m_currentRequest = 0;
    m_sentTime = QDateTime();
}

void AbstractProtocolHandler::RequestManager::queue(int priority, const NVD_PDM_TO_VLF& request)
{
    // operator[] creates the list on first use. Within one priority, requests leave in the order
    // they were queued.
    m_requests[priority].append(request);
}

// Takes back every queued prepare and shot first, so that neither can follow the discharge out. A
// request already in flight is not touched, and a discharge already queued is not looked for: two
// calls queue two.
void AbstractProtocolHandler::RequestManager::queueDischarge()
{
    for (auto list = m_requests.begin(); list != m_requests.end();) {
        for (auto it = list->begin(); it != list->end();) {
            if (it->xrnum() != PD::xr_prep && it->xrnum() != PD::xr_shot) {
                ++it;
                continue;
            }
            qDebug().noquote() << tag << "Withdrawn by the discharge request:" << PD::toString(*it);
            it = list->erase(it);
        }
        // An emptied list goes together with its key. takeAndPrepareNextRequest takes from the
        // last list unchecked, and m_requests.isEmpty() has to mean that nothing is queued.
        list = list->isEmpty() ? m_requests.erase(list) : std::next(list);
    }
    queue(PriorityDischarge, NVD_PDM_TO_VLF(PD::xr_hvdis, 0));
}

// True for a request that is in flight as well as for one still queued; the periodic tasks rely on
// this to avoid piling up duplicates.
bool AbstractProtocolHandler::RequestManager::isRequested(int code) const
{
    if (m_currentRequest == code)
        return true;
    for (const QList<NVD_PDM_TO_VLF>& list : m_requests)
        for (const NVD_PDM_TO_VLF& request : list)
            if (request.xrnum() == code)
                return true;
    return false;
}

// Opens a transaction for the request it returns: number, code and send time are recorded here,
// before anything is written. sendCycle calls it with a non-empty queue and no transaction open;
// otherwise it warns, and an open transaction is overwritten.
NVD_PDM_TO_VLF
AbstractProtocolHandler::RequestManager::takeAndPrepareNextRequest(const QDateTime& now)
{
    if (m_requests.isEmpty()) {
        qWarning().noquote() << tag << Q_FUNC_INFO << "Requests empty!";
        return NVD_PDM_TO_VLF();
    }
    if (m_currentTransaction != 0)
        qWarning().noquote() << tag << Q_FUNC_INFO << "Current requests with transactionId"
                             << m_currentTransaction << "not ackowledged!";
    // The map is sorted by ascending key, so the last list has the highest priority.
    auto list = std::prev(m_requests.end());
    NVD_PDM_TO_VLF request = list->takeFirst();
    if (list->isEmpty())
        m_requests.erase(list);
    // Numbers run 1 to 255, then 1 again; never 0.
    const quint8 number = m_nextTransaction == 0 ? 1 : m_nextTransaction;
    request.setTransaction(number);
    m_currentTransaction = number;
    m_currentRequest = request.xrnum();
    // After 255 the quint8 wraps to 0, which the next call turns into 1. Zero cannot be given out,
    // since it marks "no transaction" in m_currentTransaction and a record without a request in
    // matchReply.
    m_nextTransaction = quint8(number + 1);
    m_sentTime = now;
    return request;
}

void AbstractProtocolHandler::RequestManager::endTransaction()
{
    m_currentTransaction = 0;
    m_currentRequest = 0;
}

// Lists the waiting requests in the order they would be sent; the one in flight is not among them.
QList<NVD_PDM_TO_VLF> AbstractProtocolHandler::RequestManager::queued() const
{
    QList<NVD_PDM_TO_VLF> requests;
    for (auto list = m_requests.cend(); list != m_requests.cbegin();)
        requests += *--list;
    return requests;
}

// Sends at most one request per call. A request that its rule refuses in the present state is
// dropped, not kept for later, and the loop tries the next one: in st_active a queued prepare is
// lost, because its rule admits st_setpar alone. Whoever still needs a dropped request has to
// queue it again.
void AbstractProtocolHandler::RequestManager::sendCycle(int sourceState, bool errorFlag,
                                                        const QDateTime& now,
                                                        const RequestRules& rules,
                                                        const Writer& write, const Tracer& trace)
{
    while (!isTransactionInFlight() && !m_requests.isEmpty()) {
        const NVD_PDM_TO_VLF request = takeAndPrepareNextRequest(now);
        const QString text = PD::toString(request);
        qDebug().noquote() << tag << "Try to send" << text;
        const RequestRule rule = rules.value(request.xrnum());
        // An empty state set means that the request may go in every state.
        const bool stateRefuses = !rule.states.isEmpty() && !rule.states.contains(sourceState);
        if (stateRefuses || (errorFlag && !rule.whileError)) {
            // The dropped request has used up its number: if it had 5, the next one goes out as 6.
            endTransaction();
            continue;
        }
        if (request.xrnum() != PD::xr_watch && trace)
            trace(text);
        qDebug().noquote() << tag << "Send" << text;
        if (write)
            write(request);
        // The transaction stays open until matchReply ends it, whether or not the write succeeded;
        // with no reply, the request time-out in onRefreshTimer takes over.
        return;
    }
}

// Decides whether a record belongs to the present exchange. With transaction 7 in flight, a record
// numbered 7 with xe_requ_on restarts the time-out, one with xe_requ_ok ends the transaction, and
// one numbered 6 is traced and skipped. Number 0 is accepted at any time and leaves the open
// transaction alone.
AbstractProtocolHandler::RequestManager::ReplyMatch
AbstractProtocolHandler::RequestManager::matchReply(const NVD_VLF_TO_PDM& record,
                                                    const QDateTime& now, const Tracer& trace)
{
    if (record.xrnum() != PD::xr_watch && trace)
        trace(PD::toString(record));
    ReplyMatch match;
    const quint8 transaction = record.transaction();
    const quint8 event = record.event();
    const bool current = transaction == m_currentTransaction;
    if (transaction == 0) {
        match.accepted = true;
    } else if (current && event == PD::xe_requ_on) {
        match.accepted = true;
        m_sentTime = now; // the source still works on it: the request time-out starts again
    } else if (current &&
               (event == PD::xe_requ_no || event == PD::xe_requ_ko || event == PD::xe_requ_ok)) {
        match.accepted = true;
        endTransaction();
    }
    // Judged by the event alone, so a record whose number does not match queues a discharge too.
    // This path does not go through xrHvdis and leaves m_dischargeWanted unchanged.
    if (event == PD::xe_requ_no || event == PD::xe_requ_ko)
        queueDischarge();
    // Set independently of accepted, so callers have to check accepted first.
    match.acknowledged = event == PD::xe_requ_ok;
    if (!match.accepted && trace)
        trace(QStringLiteral("Reply with invalid transaction %1. Skip!").arg(transaction));
    return match;
}

// The handler.

AbstractProtocolHandler::AbstractProtocolHandler(QObject* parent)
    : QObject(parent)
    , m_refreshTimer(new QTimer(this))
    , m_openTimer(new QTimer(this))
    , m_closeTimer(new QTimer(this))
    , m_disconnectTimer(new QTimer(this))
    , m_linkFactory([] { return new LonSocketLink; })
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // Qt can carry these types through queued connections, as used between threads, only once they
    // are registered.
    qRegisterMetaType<BrantelOstraInspectEvent>("BrantelOstraInspectEvent");
    qRegisterMetaType<BrantelOstraInspectRequest>("BrantelOstraInspectRequest");
    qRegisterMetaType<OstraOpenCmdData>("OstraOpenCmdData");
    qRegisterMetaType<MeasurementEventData>("MeasurementEventData");
    qRegisterMetaType<MessageEventData>("MessageEventData");
    qRegisterMetaType<OstraOpenedEventData>("OstraOpenedEventData");
    qRegisterMetaType<OperationModeInfo>("OperationModeInfo");
    qRegisterMetaType<SafetyCircuitEventData>("SafetyCircuitEventData");
    qRegisterMetaType<StatusChangeEventData>("StatusChangeEventData");

    // The refresh timer repeats; the other three fire once per start and put an upper bound on
    // opening, closing and the link's own disconnect.
    m_refreshTimer->setInterval(refreshMs);
    m_openTimer->setSingleShot(true);
    m_openTimer->setInterval(openTimeoutMs);
    m_closeTimer->setSingleShot(true);
    m_closeTimer->setInterval(closeTimeoutMs);
    m_disconnectTimer->setSingleShot(true);
    m_disconnectTimer->setInterval(disconnectBoundMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &AbstractProtocolHandler::onRefreshTimer);
    connect(m_openTimer, &QTimer::timeout, this, &AbstractProtocolHandler::onOpenTimeout);
    connect(m_closeTimer, &QTimer::timeout, this, &AbstractProtocolHandler::onCloseTimeout);
    connect(m_disconnectTimer, &QTimer::timeout, this, &AbstractProtocolHandler::giveUpLink);

    // The states in which a discharge is let through. taskWatchWhileHv has a set of its own, with
    // st_turnoff in place of st_prepare.
    const QSet<int> hvStates{PD::st_prepare, PD::st_enable, PD::st_turnon, PD::st_active,
                             PD::st_charged};
    // Each rule says whether the request may go while the source reports an error, and in which
    // states. A shot, for example, needs st_charged and no error, whereas a discharge passes
    // despite an error but only in hvStates.
    m_requestRules = {
        {PD::xr_watch, {true, {}}},
        {PD::xr_init, {false, {PD::st_setpar}}},
        {PD::xr_prep, {false, {PD::st_setpar}}},
        {PD::xr_hvdis, {true, hvStates}},
        {PD::xr_shot, {false, {PD::st_charged}}},
        {PD::xr_dsequ, {false, {PD::st_active, PD::st_charged}}},
        {PD::xr_clear, {true, {}}},
        {PD::xr_quit, {false, {PD::st_setpar}}},
        {PD::xr_poll, {true, {}}},
        {PD::xr_rstrt, {true, {PD::st_close}}},
    };
    // Keyed by the selector's two bytes. The size stored beside each method is checked before the
    // call, so the methods can build their records from the data without checking it again.
    m_receivers = {
        {{NVD_WATCH::selectorHi, NVD_WATCH::selectorLo},
         {&AbstractProtocolHandler::onWatch, NVD_WATCH::size}},
        {{NVD_VLF_TO_PDM::selectorHi, NVD_VLF_TO_PDM::selectorLo},
         {&AbstractProtocolHandler::onReply, NVD_VLF_TO_PDM::size}},
        {{NVD_MDATA::selectorHi, NVD_MDATA::selectorLo},
         {&AbstractProtocolHandler::onMeasuredData, NVD_MDATA::size}},
    };
    // Period in milliseconds, then the time of the last run. Starting from 0 makes every task due
    // on the first tick.
    m_tasks = {{&AbstractProtocolHandler::taskTryInit, 2000, 0},
               {&AbstractProtocolHandler::taskWatchWhileHv, 1000, 0},
               {&AbstractProtocolHandler::taskPollWhileError, 2000, 0}};
}

// Nothing is sent from here: a connection is ended by shutdown(), in the handler's thread.
AbstractProtocolHandler::~AbstractProtocolHandler() = default;

QDateTime AbstractProtocolHandler::now() const
{
    return m_clock();
}

// Creates the link on first use, and again after giveUpLink has cleared m_link.
OstraLonLink* AbstractProtocolHandler::link()
{
    if (!m_link)
        connectLink(m_linkFactory());
    return m_link;
}

void AbstractProtocolHandler::connectLink(OstraLonLink* link)
{
    // Made in the handler's thread, so the link's timers and threads belong to it.
    link->setParent(this);
    m_link = link;
    using L = OstraLonLink;
    connect(link, &L::connected, this, &AbstractProtocolHandler::onSocketConnected);
    connect(link, &L::disconnected, this, &AbstractProtocolHandler::onSocketDisconnected);
    connect(link, &L::readyRead, this, &AbstractProtocolHandler::onSocketReadyRead);
    connect(link, &L::error, this, &AbstractProtocolHandler::onSocketError);
    connect(link, &L::stateChanged, this, &AbstractProtocolHandler::onSocketStateChanged);
}

void AbstractProtocolHandler::resetConnectionRecord()
{
    // lastActivity starts at the connect time so that the activity time-out has a valid start
    // before the first packet; connectTime lets receivePackets skip packets from before this
    // connection.
    const QDateTime time = now();
    m_connection = ConnectionRecord();
    m_connection.lastActivity = time;
    m_connection.connectTime = time;
}

void AbstractProtocolHandler::trace(const QString& text)
{
    emit inspectEvent(InspectEventOstraLonTrace, {{QStringLiteral("text"), text}});
}

void AbstractProtocolHandler::sendMessage(int kind, const QString& text)
{
    emit message(MessageEventData(kind, text));
}

bool AbstractProtocolHandler::writePacket(quint8 selectorHi, quint8 selectorLo,
                                          const QByteArray& data)
{
    return link()->write(
        LonSocketData(QDateTime::currentDateTime(), LonDataSelector(selectorHi, selectorLo), data));
}

// Goes straight to the link, past the request queue: it opens no transaction and no reply is
// awaited. When packSetpoint refuses the values, nothing is written and false is returned.
bool AbstractProtocolHandler::writeSetpoint(double voltage, double current)
{
    NVD_SDATA setpoint;
    QString why;
    if (!OstraNv::packSetpoint(voltage, current, setpoint, &why)) {
        qWarning().noquote() << tag << Q_FUNC_INFO << "Setpoint refused:" << why;
        return false;
    }
    trace(PD::toString(setpoint));
    return writePacket(NVD_SDATA::selectorHi, NVD_SDATA::selectorLo, setpoint.toByteArray());
}

// Receive path.

void AbstractProtocolHandler::receivePackets(const QList<LonSocketData>& packets)
{
    for (const LonSocketData& packet : packets) {
        // Packets stamped before the connect belong to an earlier connection and must not change
        // the state of this one.
        if (m_connection.connectTime.isValid() && packet.timestamp() < m_connection.connectTime)
            continue;
        const LonDataSelector selector = packet.selector();
        const auto receiver = m_receivers.constFind({selector.node(), selector.nv()});
        if (receiver == m_receivers.cend())
            continue;
        if (packet.data().size() != receiver->second) {
            QString name;
            // The temporary QDebug writes the selector's debug form into name and is flushed when
            // the statement ends.
            QDebug(&name) << selector;
            qWarning().noquote() << tag << "Nv for" << name << "has invalid length!";
            continue;
        }
        (this->*receiver->first)(packet.data());
    }
    // Updated even when every packet was skipped: the activity time-out measures silence on the
    // link, not the use of the data.
    m_connection.lastActivity = now();
}

void AbstractProtocolHandler::onWatch(const QByteArray& data)
{
    const NVD_WATCH watch(data);
    trace(PD::toString(watch));
    // The first watch after a connect tells the source's version and options for the
    // connection; later ones only their count.
    if (!m_connection.watchKept) {
        m_connection.watchKept = true;
        m_connection.watch = watch;
    }
    const OstraNv::AnnouncedVersion announced = OstraNv::announcedVersion(
        m_connection.watch.majorVersion(), m_connection.watch.minorVersion());
    // The answer repeats the count of the watch just received, but takes the version from the one
    // kept. It is written from the receive path, so an open transaction does not hold it back.
    const NVD_ALIVE_X alive(watch.count(), announced.major, announced.minor);
    trace(PD::toString(alive));
    writePacket(NVD_ALIVE_X::selectorHi, NVD_ALIVE_X::selectorLo, alive.toByteArray());
}

// Stored only; the tick matches the records in order of arrival, after its time-out checks and
// periodic tasks.
void AbstractProtocolHandler::onReply(const QByteArray& data)
{
    m_replies.append(NVD_VLF_TO_PDM(data));
}

// Requests.

void AbstractProtocolHandler::queueRequest(int priority, quint8 xrnum, quint8 xflags)
{
    m_requestManager.queue(priority, NVD_PDM_TO_VLF(xrnum, xflags));
}

void AbstractProtocolHandler::xrPoll()
{
    qDebug().noquote() << tag << Q_FUNC_INFO;
    queueRequest(PriorityPoll, PD::xr_poll);
}

void AbstractProtocolHandler::xrClear()
{
    queueRequest(PriorityClear, PD::xr_clear);
}

void AbstractProtocolHandler::xrHvdis()
{
    // Wanted until the source acknowledges it or a new test is prepared: a discharge that its
    // rule drops while a prepare is still on its way (the source not yet in an HV state) is
    // sent again once the source gets there.
    m_dischargeWanted = true;
    // From here on the test counts as ended on request, so failTest no longer reports a stop for
    // it.
    m_offRequested = true;
    m_requestManager.queueDischarge();
}

// Runs a send cycle outside the tick. False means that nothing was written: a transaction is in
// flight, the queue is empty, every request was dropped, or the link refused the write.
bool AbstractProtocolHandler::sendCycleNow()
{
    bool written = false;
    m_requestManager.sendCycle(
        m_connection.sourceState, m_connection.errorFlag, now(), m_requestRules,
        [this, &written](const NVD_PDM_TO_VLF& request) {
            written = writePacket(NVD_PDM_TO_VLF::selectorHi, NVD_PDM_TO_VLF::selectorLo,
                                  request.toByteArray());
        },
        [this](const QString& t) { trace(t); });
    return written;
}

// Reports an unplanned end of a test, at most once per test, and returns true if it did. Nothing
// happens when no test runs or when the discharge was already asked for. xrPrep clears both flags
// for the next test.
bool AbstractProtocolHandler::failTest(UnplannedStopCause cause, const QString& detail,
                                       SwitchOff switchOff)
{
    if (m_testFailed || m_offRequested || !isTestRunning())
        return false;
    // Set before anything is sent or emitted, so that a nested call returns at the check above.
    m_testFailed = true;
    bool switchedOff = false;
    switch (switchOff) {
    case SwitchOff::Queued:
        xrHvdis();
        // Ahead of every other request; it leaves on this tick unless a transaction is out.
        if (!m_requestManager.isTransactionInFlight())
            sendCycleNow();
        switchedOff = true;
        break;
    case SwitchOff::AtOnce:
        xrHvdis();
        // sendCycle sends nothing while a transaction is in flight; without this the discharge
        // would wait for a reply that may never come.
        m_requestManager.abandonTransaction();
        // Also true if nothing was written because the source is in a state outside the discharge
        // rule, such as st_setpar, where the rule drops the request.
        switchedOff =
            sendCycleNow() || !m_requestRules.value(PD::xr_hvdis).states.contains(deviceState());
        break;
    case SwitchOff::LinkGone:
        // Whatever was queued goes with the link; a source still at high voltage when it is
        // back is switched off then.
        m_offRequested = true;
        break;
    }
    qWarning().noquote() << tag << "Test failed:" << unplannedStopCauseText(cause) << detail
                         << (switchedOff ? "- HV switched off" : "- HV state unknown");
    emit unplannedStop(int(cause), detail, switchedOff);
    return true;
}

// Closes without the waiting time of close(): the tick closes the link as soon as no discharge is
// queued or in flight, at the latest after dischargeBoundMs. A caller that needs a discharge
// queues it first, or the next tick may close at once.
void AbstractProtocolHandler::closeAfterDischarge()
{
    m_state = Closing;
    m_closeStarted = now();
    m_closeWhenSettled = true;
    m_closeTimer->stop();
}

// Makes up for a discharge that sendCycle dropped: one dropped in st_setpar is queued again when
// the given state is st_prepare. The isRequested check prevents a second one while the first is
// queued or in flight.
void AbstractProtocolHandler::resendWantedDischarge(int state)
{
    if (m_dischargeWanted && m_requestRules.value(PD::xr_hvdis).states.contains(state) &&
        !m_requestManager.isRequested(PD::xr_hvdis)) {
        qDebug().noquote() << tag << "Discharge wanted in" << PD::stateText(state)
                           << "- sent again";
        m_requestManager.queueDischarge();
    }
}

void AbstractProtocolHandler::xrQuit()
{
    queueRequest(PriorityDefault, PD::xr_quit);
}

void AbstractProtocolHandler::xrShot()
{
    queueRequest(PriorityDefault, PD::xr_shot);
}

// Packs and queues a prepare request. If packPrepare refuses the values, false is returned before
// any flag changes, so a discharge that is still wanted stays wanted.
bool AbstractProtocolHandler::xrPrep(int operationMode, double voltage, const QTime& time,
                                     double dischargeVoltage, double dischargeSequence)
{
    NVD_PDM_TO_VLF request;
    QString why;
    if (!OstraNv::packPrepare(operationMode, voltage, time, dischargeVoltage, dischargeSequence,
                              request, &why)) {
        qWarning().noquote() << tag << Q_FUNC_INFO << "Prepare request refused:" << why;
        return false;
    }
    m_requestManager.queue(PriorityDefault, request);
    // Left set, it would let resendWantedDischarge switch off the test being prepared here.
    m_dischargeWanted = false;
    // A new test: nothing has ended it yet.
    m_offRequested = false;
    m_testFailed = false;
    return true;
}

// Slots of the device.

void AbstractProtocolHandler::open(OstraOpenCmdData cmdData)
{
    if (m_state != Closed)
        return;
    m_state = Opening;
    const LonSocketConfig config = OstraLon::networkConfiguration(cmdData.interfaceType());
    // Bounds the whole opening, from the connect to the accepted init reply; onInitReply stops it.
    m_openTimer->start();
    m_closeTimer->stop();
    link()->open(cmdData.connectionString(), config);
}

// Ends the connection in a way that depends on m_state. While still Opening, the link is closed
// directly. When Opened, discharge and quit are queued, and the ticks go on sending until
// m_closeTimer fires.
void AbstractProtocolHandler::close()
{
    qDebug().noquote() << tag << Q_FUNC_INFO;
    switch (m_state) {
    case Opening:
        m_openTimer->stop();
        closeSocket();
        break;
    case Opened:
        m_state = Closing;
        m_closeStarted = now();
        // Kept false until onCloseTimeout, so that a quickly settled discharge does not close the
        // link before the quit request has had time to leave.
        m_closeWhenSettled = false;
        m_closeTimer->start();
        xrHvdis();
        xrQuit();
        break;
    case Closing:
    case Closed:
        break;
    }
}

void AbstractProtocolHandler::prepare(PrepareCmdData cmdData)
{
    if (m_state == Opened)
        prepareIntern(cmdData, m_connection.voltageRange, m_connection.currentRange,
                      m_connection.timeRange);
}

void AbstractProtocolHandler::discharge()
{
    if (m_state == Opened)
        xrHvdis();
}

void AbstractProtocolHandler::setTargetVoltage(SetTargetVoltageCmdData cmdData)
{
    if (m_state != Opened) {
        emit targetVoltageRefused(cmdData);
        return;
    }
    // Only the device's own write is handed back when refused: the debug page's requests
    // change no parameter of the device.
    m_targetFromDevice = true;
    setTargetVoltageIntern(cmdData);
    m_targetFromDevice = false;
}

void AbstractProtocolHandler::clearError()
{
    if (m_state != Opened)
        return;
    qDebug().noquote() << tag << Q_FUNC_INFO;
    xrClear();
}

void AbstractProtocolHandler::inspectRequest(BrantelOstraInspectRequest request, QVariantHash hash)
{
    switch (request) {
    case InspectRequestOstraPrepare: {
        TestDuration duration;
        // The value is in minutes: 2 gives 00:02:00. It takes precedence over a shot count, and
        // without either the duration stays default-built.
        if (hash.contains(QStringLiteral("time")))
            duration = TestDuration(QTime(0, 0).addSecs(60 * hash.value("time").toInt()));
        else if (hash.contains(QStringLiteral("shotcount")))
            duration = TestDuration(hash.value(QStringLiteral("shotcount")).toInt());
        const PrepareCmdData cmdData(OperationModeInfo(hash.value(QStringLiteral("mode")).toInt()),
                                     hash.value(QStringLiteral("targetVoltage")).toDouble(), 0.0,
                                     duration);
        prepare(cmdData);
        break;
    }
    case InspectRequestOstraDischarge:
        discharge();
        break;
    case InspectRequestOstraSetTargetVoltage:
        // Checked here because the internal method is called directly; prepare() and discharge()
        // check the state themselves.
        if (m_state == Opened)
            setTargetVoltageIntern(
                SetTargetVoltageCmdData(hash.value(QStringLiteral("targetVoltage")).toDouble()));
        break;
    case InspectRequestOstraPoll:
        // Queued whatever the state. A request queued while Closed is discarded by the reset in
        // onSocketConnected.
        xrPoll();
        break;
    case InspectRequestOstraClear:
        qDebug().noquote() << tag << "InspectRequestOstraClear";
        xrClear();
        break;
    case InspectRequestOstraError:
        queueRequest(PriorityDefault, PD::xr_test, PD::tst_en);
        break;
    }
}

// m_targetFromDevice is true just while setTargetVoltage is inside setTargetVoltageIntern, so a
// refusal is handed back only if it is raised within that call.
void AbstractProtocolHandler::refuseTargetVoltage(const SetTargetVoltageCmdData& cmdData)
{
    if (m_targetFromDevice)
        emit targetVoltageRefused(cmdData);
}

bool AbstractProtocolHandler::voltageRangeInverted() const
{
    // Can occur because onInitReply cuts the maximum to the source's own limit: a minimum of 1000
    // V with a limit of 0.5 kV gives 1000 to 500.
    return m_connection.voltageRange.first > m_connection.voltageRange.second;
}

// Slots of the link.

void AbstractProtocolHandler::onSocketConnected()
{
    // A connect that arrives after the opening was given up must not start the tick.
    if (m_state != Opening)
        return;
    resetConnectionRecord();
    m_requestManager.reset();
    m_dischargeWanted = false;
    m_offRequested = false;
    m_testFailed = false;
    m_foundHvSwitchedOff = false;
    m_linkError.clear();
    // Records of an earlier connection are not acted on.
    m_replies.clear();
    // m_state is still Opening: the tick now runs taskTryInit until onInitReply accepts an answer.
    m_refreshTimer->start();
}

void AbstractProtocolHandler::onSocketDisconnected()
{
    qDebug().noquote() << tag << Q_FUNC_INFO;
    // An end during Opening or Closing is an expected outcome and is reported to closed() as such.
    const bool unexpected = m_state != Opening && m_state != Closing;
    // Called while m_state still has its old value, with the text that onSocketError kept as the
    // detail.
    if (unexpected)
        failTest(UnplannedStopCause::LinkLost, m_linkError, SwitchOff::LinkGone);
    onConnectionLost();
    // The state is changed and the timers are stopped before the signals go out, so that a slot
    // calling open() from closed() finds Closed and keeps the timers it starts.
    m_state = Closed;
    m_openTimer->stop();
    m_refreshTimer->stop();
    m_closeTimer->stop();
    m_disconnectTimer->stop();
    m_closeStarted = QDateTime();
    m_closeWhenSettled = false;
    emit startableChanged(false);
    emit closed(unexpected);
    if (m_shutdownRequested)
        finishShutdown();
}

void AbstractProtocolHandler::giveUpLink()
{
    if (m_state != Closing || !m_link)
        return;
    // The link never reported its end: it goes on closing on its own, and the next connection
    // gets a new one.
    qWarning().noquote() << tag << "The LON link did not report its end within" << disconnectBoundMs
                         << "ms; it is given up";
    OstraLonLink* old = m_link;
    m_link = nullptr;
    // Cuts every signal from the old link to the handler; its late disconnected would otherwise
    // end the next connection.
    old->disconnect(this);
    connect(old, &OstraLonLink::disconnected, old, &QObject::deleteLater);
    // Deletes the old link even if it never reports its end. The link is the context of the timer,
    // so the call lapses if it is already gone.
    QTimer::singleShot(dischargeBoundMs, old, &QObject::deleteLater);
    onSocketDisconnected();
}

void AbstractProtocolHandler::onSocketReadyRead()
{
    receivePackets(link()->readPackets());
}

// Does not close anything: the text is kept for onSocketDisconnected, which passes it to failTest.
void AbstractProtocolHandler::onSocketError(QAbstractSocket::SocketError socketError,
                                            QString errorMessage)
{
    Q_UNUSED(socketError)
    m_linkError = errorMessage;
    emit inspectEvent(InspectEventOstraSocketError, {{QStringLiteral("text"), errorMessage}});
    sendMessage(MessageError, tr("Connection problem"));
}

void AbstractProtocolHandler::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    emit inspectEvent(InspectEventOstraSocketState,
                      {{QStringLiteral("text"), socketStateName(int(state))}});
}

void AbstractProtocolHandler::onOpenTimeout()
{
    if (m_state == Opening)
        closeSocket();
}

// Ends the waiting time that close() started. If the discharge is still unsettled, the closing is
// left to the tick.
void AbstractProtocolHandler::onCloseTimeout()
{
    if (m_state != Closing)
        return;
    // The discharge goes out before the link is closed.
    if (dischargeSettled())
        closeSocket();
    else
        m_closeWhenSettled = true;
}

// A discharge that was merely written is not settled: it counts as requested until a reply ends
// its transaction. One that its rule dropped is settled.
bool AbstractProtocolHandler::dischargeSettled() const
{
    return !m_requestManager.isRequested(PD::xr_hvdis);
}

// The tick stops here, so queued requests are no longer sent. The handler then waits in Closing
// for the link's disconnected signal, or for m_disconnectTimer to call giveUpLink.
void AbstractProtocolHandler::closeSocket()
{
    qDebug().noquote() << tag << Q_FUNC_INFO;
    m_state = Closing;
    m_refreshTimer->stop();
    m_closeStarted = QDateTime();
    m_closeWhenSettled = false;
    // Started before close(): should the link report its end from within that call,
    // onSocketDisconnected has to find the timer running to stop it.
    m_disconnectTimer->start();
    link()->close();
}

void AbstractProtocolHandler::shutdown()
{
    // Makes onSocketDisconnected finish the shutdown, which is why nothing more is needed while
    // Closing.
    m_shutdownRequested = true;
    switch (m_state) {
    case Closed:
        finishShutdown();
        break;
    case Opened:
        close();
        break;
    case Opening:
        closeSocket();
        break;
    case Closing:
        break;
    }
}

void AbstractProtocolHandler::finishShutdown()
{
    // Deferred deletes of a thread are delivered as it finishes: the handler goes with it.
    deleteLater();
    // Ends the thread it is called in, so shutdown() has to run in the handler's own thread.
    QThread::currentThread()->quit();
}

// The refresh tick.

void AbstractProtocolHandler::onRefreshTimer()
{
    // One pass in a fixed order: time-outs, periodic tasks, replies, the next request, then a
    // pending close. Tasks and replies come before sending, so a request they queue can leave on
    // the same tick, and a reply that ends a transaction frees the way for the next request.
    if (m_state == Closed)
        return;
    const QDateTime time = now();
    if (m_connection.lastActivity.msecsTo(time) > activityTimeoutMs) {
        trace(QStringLiteral("ActivityTimeout"));
        // The link still takes writes: the discharge goes out before it is closed.
        failTest(UnplannedStopCause::NoAnswer, tr("%1 s").arg(activityTimeoutMs / 1000.0),
                 SwitchOff::AtOnce);
        closeSocket();
        return;
    }
    // Counts from the send time, which matchReply moves forward on each xe_requ_on, so a source
    // that reports being busy is not cut off.
    if (m_requestManager.isTransactionInFlight() &&
        m_requestManager.sentTime().msecsTo(time) > m_requestTimeoutMs) {
        qDebug().noquote() << tag << Q_FUNC_INFO;
        trace(QStringLiteral("RequestTimeout"));
        failTest(UnplannedStopCause::NoAnswer, tr("%1 s").arg(m_requestTimeoutMs / 1000.0),
                 SwitchOff::AtOnce);
        closeSocket();
        return;
    }
    for (PeriodicTask& task : m_tasks) {
        const qint64 nowMs = time.toMSecsSinceEpoch();
        // With a period of 2000 and a last run at 10000, the task is due again from 12000 on.
        if (nowMs - task.lastRunMs < task.periodMs)
            continue;
        task.lastRunMs = nowMs;
        (this->*task.run)();
    }
    while (!m_replies.isEmpty()) {
        // Taken out before it is processed, so the list may change during processing.
        const NVD_VLF_TO_PDM record = m_replies.takeFirst();
        const RequestManager::ReplyMatch match =
            m_requestManager.matchReply(record, time, [this](const QString& t) { trace(t); });
        if (match.accepted)
            processRecord(record, match.acknowledged);
        if (m_state == Closed || !m_refreshTimer->isActive())
            return; // the record closed the connection or stopped the tick
    }
    m_requestManager.sendCycle(
        m_connection.sourceState, m_connection.errorFlag, time, m_requestRules,
        [this](const NVD_PDM_TO_VLF& request) {
            writePacket(NVD_PDM_TO_VLF::selectorHi, NVD_PDM_TO_VLF::selectorLo,
                        request.toByteArray());
        },
        [this](const QString& t) { trace(t); });
    // m_closeStarted is valid only after close() or closeAfterDischarge(); closeSocket() clears
    // it.
    if (m_state != Closing || !m_closeStarted.isValid())
        return;
    // While m_closeWhenSettled is false the closing is left to onCloseTimeout, but the
    // dischargeBoundMs limit applies in both cases.
    if (m_closeWhenSettled && dischargeSettled()) {
        closeSocket();
    } else if (m_closeStarted.msecsTo(time) > dischargeBoundMs) {
        trace(QStringLiteral("DischargeNotConfirmed"));
        sendMessage(MessageError, tr("The HV source did not acknowledge the discharge request."));
        closeSocket();
    }
}

// Periodic tasks.

void AbstractProtocolHandler::taskTryInit()
{
    qDebug().noquote() << tag << Q_FUNC_INFO;
    if (m_state != Opening)
        return;
    // The poll may go in every state and despite an error, unlike the init request below.
    if (!m_requestManager.isRequested(PD::xr_poll))
        xrPoll();
    // xr_init needs st_setpar and no error, and is dropped otherwise. It is therefore queued again
    // on each run until answered, together with a clear, since an error flag would block it.
    if (!m_requestManager.isRequested(PD::xr_init)) {
        qDebug().noquote() << tag << "! m_requestManager.isRequested(xr_init)";
        xrClear();
        queueRequest(PriorityInit, PD::xr_init);
    }
}

void AbstractProtocolHandler::taskWatchWhileHv()
{
    static const QSet<int> hvStates{PD::st_enable, PD::st_turnon, PD::st_active, PD::st_charged,
                                    PD::st_turnoff};
    // One watch at a time: slow answers must not pile them up.
    if (hvStates.contains(m_connection.sourceState) && !m_requestManager.isRequested(PD::xr_watch))
        queueRequest(PriorityWatch, PD::xr_watch);
}

void AbstractProtocolHandler::taskPollWhileError()
{
    // No new poll while one is queued or in flight, however slowly the source answers.
    if (m_state != Opened || !m_connection.errorFlag || m_requestManager.isRequested(PD::xr_poll))
        return;
    qDebug().noquote() << tag << Q_FUNC_INFO;
    xrPoll();
}

// Initialisation of the source, the reply to xr_init.

void AbstractProtocolHandler::onInitReply(bool acknowledged, const NVD_VLF_TO_PDM& record)
{
    // Version and options come from the kept watch, so an init reply that arrives before the first
    // watch is ignored, and taskTryInit asks again.
    if (!acknowledged || m_state != Opening || m_connection.initialised || !m_connection.watchKept)
        return;
    const NVD_WATCH& watch = m_connection.watch;
    const int major = watch.majorVersion();
    const int minor = watch.minorVersion();
    if (!OstraNv::announcedVersion(major, minor).supported) {
        sendMessage(MessageError, tr("Device version %1.%2 not supported!").arg(major).arg(minor));
        closeSocket();
        return;
    }
    // The state is Opened before any signal goes out, so a slot that reacts to opened() can
    // already prepare a test.
    m_state = Opened;
    m_openTimer->stop();
    m_connection.initReply = record;
    m_connection.initialised = true;
    m_deviceVersion = {major, minor};

    const int variant = PD::voltageVariant(watch.svar(), major);
    const QPair<double, double> variantVoltages = PD::voltageRange(variant);
    m_connection.currentRange = PD::currentRange(variant);
    // The limit arrives in kV and the range is in V: for a variant range of 1000 to 60000 V, a
    // limit of 50 gives 1000 to 50000 V.
    m_connection.voltageRange = {variantVoltages.first,
                                 qMin(variantVoltages.second, record.kvlim() * 1000.0)};
    m_connection.timeRange = PD::timeRange(variant);
    // The connection stays open; the operator is only told.
    if (voltageRangeInverted()) {
        // Every setpoint would be clamped up to the minimum, above what the source takes.
        sendMessage(MessageError,
                    tr("The voltage limit of the HV source (%1 kV) is below its minimum test "
                       "voltage (%2 V). No test can be prepared.")
                        .arg(record.kvlim())
                        .arg(variantVoltages.first));
    }
    QList<OperationModeInfo> modes;
    QVariantList modeList;
    for (OperationMode mode : PD::operationModes(watch.sopt(), watch.svar(), major)) {
        modes << OperationModeInfo(mode);
        modeList << QVariant::fromValue(OperationModeInfo(mode));
    }

    // Generic because the range pairs may differ in type; fromValue wraps whichever type the pair
    // holds.
    const auto range = [](const auto& pair) {
        return QVariantHash{{QStringLiteral("min"), QVariant::fromValue(pair.first)},
                            {QStringLiteral("max"), QVariant::fromValue(pair.second)}};
    };
    emit inspectEvent(InspectEventOstraModel,
                      {{QStringLiteral("text"), PD::variantText(watch.svar())}});
    emit inspectEvent(InspectEventOstraVersion,
                      {{QStringLiteral("major"), major}, {QStringLiteral("minor"), minor}});
    emit inspectEvent(InspectEventOstraLanguageVersion, {{QStringLiteral("major"), watch.lver()}});
    emit inspectEvent(InspectEventOstraVoltageRange, range(m_connection.voltageRange));
    emit inspectEvent(InspectEventOstraCurrentRange, range(m_connection.currentRange));
    emit inspectEvent(InspectEventOstraTimeRange, range(m_connection.timeRange));
    emit inspectEvent(InspectEventOstraModeList, {{QStringLiteral("list"), modeList}});

    OstraOpenedEventData data;
    data.setVersion(major, minor);
    data.setLanguageVersion(watch.lver());
    data.setOperationModes(modes);
    data.setVariant(variant);
    data.setCurrentRange(m_connection.currentRange);
    data.setVoltageRange(m_connection.voltageRange);
    data.setTimeRange(m_connection.timeRange);
    // Sent before startableChanged, so listeners have the ranges and modes before they learn that
    // a start is possible.
    emit opened(data);
    emit startableChanged(true);
}
