#include "abstractprotocolhandler.h"

#include "brantelostrainspect.h"
#include "protocoldefinitions.h"

#include <QDebug>
#include <QThread>

namespace {

using PD = ProtocolDefinitions;

const char* const tag = "[AbstractProtocolHandler]:";

} // namespace

// Queue and transactions.

void AbstractProtocolHandler::RequestManager::reset()
{
    m_nextTransaction = 0;
    m_requests.clear();
    m_currentTransaction = 0;
    m_currentRequest = 0;
    m_sentTime = QDateTime();
}

void AbstractProtocolHandler::RequestManager::queue(int priority, const NVD_PDM_TO_VLF& request)
{
    m_requests[priority].append(request);
}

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
        list = list->isEmpty() ? m_requests.erase(list) : std::next(list);
    }
    queue(PriorityDischarge, NVD_PDM_TO_VLF(PD::xr_hvdis, 0));
}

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
    auto list = std::prev(m_requests.end());
    NVD_PDM_TO_VLF request = list->takeFirst();
    if (list->isEmpty())
        m_requests.erase(list);
    // Numbers run 1 to 255, then 1 again; never 0.
    const quint8 number = m_nextTransaction == 0 ? 1 : m_nextTransaction;
    request.setTransaction(number);
    m_currentTransaction = number;
    m_currentRequest = request.xrnum();
    m_nextTransaction = quint8(number + 1);
    m_sentTime = now;
    return request;
}

void AbstractProtocolHandler::RequestManager::endTransaction()
{
    m_currentTransaction = 0;
    m_currentRequest = 0;
}

QList<NVD_PDM_TO_VLF> AbstractProtocolHandler::RequestManager::queued() const
{
    QList<NVD_PDM_TO_VLF> requests;
    for (auto list = m_requests.cend(); list != m_requests.cbegin();)
        requests += *--list;
    return requests;
}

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
        const bool stateRefuses = !rule.states.isEmpty() && !rule.states.contains(sourceState);
        if (stateRefuses || (errorFlag && !rule.whileError)) {
            endTransaction();
            continue;
        }
        if (request.xrnum() != PD::xr_watch && trace)
            trace(text);
        qDebug().noquote() << tag << "Send" << text;
        if (write)
            write(request);
        return;
    }
}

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
    if (event == PD::xe_requ_no || event == PD::xe_requ_ko)
        queueDischarge();
    match.acknowledged = event == PD::xe_requ_ok;
    if (!match.accepted && trace)
        trace(QStringLiteral("Reply with invalid transaction %1. Skip!").arg(transaction));
    return match;
}

// Requests of the handler.

AbstractProtocolHandler::AbstractProtocolHandler(QObject* parent)
    : QObject(parent)
{
    const QSet<int> hvStates{PD::st_prepare, PD::st_enable, PD::st_turnon, PD::st_active,
                             PD::st_charged};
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
    m_receivers = {
        {{NVD_WATCH::selectorHi, NVD_WATCH::selectorLo},
         {&AbstractProtocolHandler::onWatch, NVD_WATCH::size}},
        {{NVD_VLF_TO_PDM::selectorHi, NVD_VLF_TO_PDM::selectorLo},
         {&AbstractProtocolHandler::onReply, NVD_VLF_TO_PDM::size}},
        {{NVD_MDATA::selectorHi, NVD_MDATA::selectorLo},
         {&AbstractProtocolHandler::onMeasuredData, NVD_MDATA::size}},
    };
}

void AbstractProtocolHandler::resetConnectionRecord()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_connection = ConnectionRecord();
    m_connection.lastActivity = now;
    m_connection.connectTime = now;
}

void AbstractProtocolHandler::trace(const QString& text)
{
    emit inspectEvent(InspectEventOstraLonTrace, {{QStringLiteral("text"), text}});
}

bool AbstractProtocolHandler::writePacket(quint8 selectorHi, quint8 selectorLo,
                                          const QByteArray& data)
{
    const LonSocketData packet(QDateTime::currentDateTime(),
                               LonDataSelector(selectorHi, selectorLo), data);
    return m_writePacket && m_writePacket(packet);
}

void AbstractProtocolHandler::receivePackets(const QList<LonSocketData>& packets)
{
    for (const LonSocketData& packet : packets) {
        if (m_connection.connectTime.isValid() && packet.timestamp() < m_connection.connectTime)
            continue;
        const LonDataSelector selector = packet.selector();
        const auto receiver = m_receivers.constFind({selector.node(), selector.nv()});
        if (receiver == m_receivers.cend())
            continue;
        if (packet.data().size() != receiver->length) {
            QString name;
            QDebug(&name) << selector;
            qWarning().noquote() << tag << "Nv for" << name << "has invalid length!";
            continue;
        }
        (this->*receiver->handle)(packet.data());
    }
    m_connection.lastActivity = QDateTime::currentDateTime();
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
    const NVD_ALIVE_X alive(watch.count(), announced.major, announced.minor);
    trace(PD::toString(alive));
    writePacket(NVD_ALIVE_X::selectorHi, NVD_ALIVE_X::selectorLo, alive.toByteArray());
}

void AbstractProtocolHandler::onReply(const QByteArray& data)
{
    m_replies.append(NVD_VLF_TO_PDM(data));
}

void AbstractProtocolHandler::onMeasuredData(const QByteArray& data)
{
    Q_UNUSED(data)
}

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
    m_requestManager.queueDischarge();
}

void AbstractProtocolHandler::xrQuit()
{
    queueRequest(PriorityDefault, PD::xr_quit);
}

void AbstractProtocolHandler::xrShot()
{
    queueRequest(PriorityDefault, PD::xr_shot);
}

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
    return true;
}

// Slots of the device's requests and of the socket.

void AbstractProtocolHandler::open(OstraOpenCmdData cmdData)
{
    Q_UNUSED(cmdData)
}

void AbstractProtocolHandler::close() {}

void AbstractProtocolHandler::prepare(PrepareCmdData cmdData)
{
    Q_UNUSED(cmdData)
}

void AbstractProtocolHandler::discharge() {}

void AbstractProtocolHandler::setTargetVoltage(SetTargetVoltageCmdData cmdData)
{
    Q_UNUSED(cmdData)
}

void AbstractProtocolHandler::clearError() {}

void AbstractProtocolHandler::inspectRequest(BrantelOstraInspectRequest request, QVariantHash hash)
{
    Q_UNUSED(request)
    Q_UNUSED(hash)
}

void AbstractProtocolHandler::onSocketConnected() {}

void AbstractProtocolHandler::onSocketDisconnected() {}

void AbstractProtocolHandler::onSocketReadyRead() {}

void AbstractProtocolHandler::onSocketError(QAbstractSocket::SocketError socketError,
                                            QString errorMessage)
{
    Q_UNUSED(socketError)
    Q_UNUSED(errorMessage)
}

void AbstractProtocolHandler::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    Q_UNUSED(state)
}

void AbstractProtocolHandler::onOpenTimeout() {}

void AbstractProtocolHandler::onCloseTimeout() {}

void AbstractProtocolHandler::onRefreshTimer() {}

void AbstractProtocolHandler::shutdown()
{
    // Deferred deletes of a thread are delivered as it finishes: the handler goes with it.
    deleteLater();
    QThread::currentThread()->quit();
}
