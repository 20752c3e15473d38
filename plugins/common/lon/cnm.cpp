/*
 * Carries LON messages between callers in any thread and a network interface reached over TCP. A
 * send call turns its arguments into an order and returns a handle; the worker thread in run()
 * connects, sends waiting orders, decodes what arrives and settles the orders in recv(). Callers
 * wait in completeRequest() or poll the result, and must free the handle. A tag from a small pool
 * links each sent order to its answer. m_mutex guards orders, tags and state, and functions ending
 * in Locked need it held. m_event wakes the waiting callers.
 */
#include "common/lon/cnm.h"

#include "qxtlogger.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const QString logTag = QStringLiteral("LON");

constexpr quint8 repeatRetry = 0x43;   // repeat-timer code 4, retry count 3
constexpr quint8 transmitTimer = 0x07; // transmit-timer code 7
// The two limits differ because an explicit message puts one code byte before its data and an NV
// message two selector bytes: 32 + 1 and 31 + 2 both come to 33.
constexpr int maxExplicitData = 32;
constexpr int maxNvValue = 31;

void warn(const QString& text)
{
    qxtLog->warning(logTag, text);
}

// Builds an explicit message without an address; the caller adds that. Four data bytes give a
// dataLength of 5, which counts the code byte, and a buffer length of 19. The service type goes to
// bits 5 and 6, and the low four bits stay 0 for the tag that sendNiCOMM() puts in.
ExpAppBuffer explicitMessage(quint8 niCmd, quint8 serviceType, quint8 code, quint8 dataLength,
                             const quint8* data)
{
    int length = dataLength;
    if (length > maxExplicitData) {
        warn(QStringLiteral("explicit message 0x%1 with %2 data bytes cut to %3")
                 .arg(code, 2, 16, QLatin1Char('0'))
                 .arg(length)
                 .arg(maxExplicitData));
        length = maxExplicitData;
    }
    // Without data only the code byte is sent, whatever dataLength says, so the lengths below
    // match what is copied.
    if (!data)
        length = 0;
    ExpAppBuffer buffer;
    buffer.niCmd = niCmd;
    buffer.length = quint8(length + 15);
    buffer.msgHdr.serviceAndTag = quint8((serviceType & 0x03) << 5);
    buffer.msgHdr.completionAndAddressMode = 0x08;
    buffer.msgHdr.dataLength = quint8(length + 1);
    buffer.data[0] = code;
    if (length > 0)
        std::memcpy(buffer.data + 1, data, size_t(length));
    return buffer;
}

// Builds an NV poll or update. Selector bytes 0x12 and 0x34 become 0x92 0x34 in an update and 0xD2
// 0x34 in a poll; bit 0x40 marks the poll. A poll gets service type 3 and is settled by its
// response, an update gets 0 and can be settled by a plain completion.
ExpAppBuffer nvMessage(const Nv& nv, bool poll, const quint8* value)
{
    // A poll carries no value, and an update without a value is sent with its selector alone.
    int length = poll || !value ? 0 : nv.length;
    if (length > maxNvValue) {
        warn(QStringLiteral("NV value of %1 bytes cut to %2").arg(length).arg(maxNvValue));
        length = maxNvValue;
    }
    ExpAppBuffer buffer;
    buffer.niCmd = 0x12;
    buffer.length = quint8(length + 16);
    buffer.msgHdr.serviceAndTag = quint8((poll ? 3 : 0) << 5);
    buffer.msgHdr.completionAndAddressMode = 0x08;
    buffer.msgHdr.dataLength = quint8(length + 2);
    buffer.data[0] = quint8((nv.selectorHi & 0x3F) | (poll ? 0xC0 : 0x80));
    buffer.data[1] = quint8(nv.selectorLo & 0xFF);
    if (length > 0)
        std::memcpy(buffer.data + 2, value, size_t(length));
    return buffer;
}

// Like the other address functions, it writes only the bytes its form uses, so it must get a newly
// built buffer. The node number is cut to seven bits.
void subnetNodeAddress(ExpAppBuffer& buffer, quint8 subnet, quint8 node)
{
    buffer.address[0] = 1;
    buffer.address[1] = node & 0x7F;
    buffer.address[2] = repeatRetry;
    buffer.address[3] = transmitTimer;
    buffer.address[4] = subnet;
}

void neuronIdAddress(ExpAppBuffer& buffer, quint8 subnet, const quint8* neuronId)
{
    buffer.address[0] = 2;
    buffer.address[2] = repeatRetry;
    buffer.address[3] = transmitTimer;
    buffer.address[4] = subnet;
    // Without an ID its six bytes stay as the buffer has them.
    if (neuronId)
        std::memcpy(buffer.address + 5, neuronId, 6);
}

void broadcastAddress(ExpAppBuffer& buffer)
{
    buffer.address[0] = 3;
    buffer.address[2] = repeatRetry;
    buffer.address[3] = transmitTimer;
}

void groupAddress(ExpAppBuffer& buffer, quint8 size, quint8 group, quint8 member)
{
    // The top bit marks the group form and the rest holds the size: a group of 5 gives 0x85.
    buffer.address[0] = quint8(0x80 | size);
    buffer.address[1] = member & 0x3F;
    buffer.address[2] = repeatRetry;
    buffer.address[3] = transmitTimer;
    buffer.address[4] = group & 0x0F;
}

QString interfaceName(CNm::NetworkInterface type)
{
    switch (type) {
    case CNm::Undefined:
        return QStringLiteral("Undefined");
    case CNm::Local:
        return QStringLiteral("Local");
    case CNm::RemoteSLTA:
        return QStringLiteral("RemoteSLTA");
    case CNm::RemoteRNI:
        return QStringLiteral("RemoteRNI");
    case CNm::LDV:
        return QStringLiteral("LDV");
    }
    return QString::number(int(type));
}

} // namespace

CNm::CNm()
{
    // All tags start out free. Each must fit into four bits, since sendNiCOMM() stores it in the
    // low half of serviceAndTag.
    for (quint8 tag = 0; tag < tagCount; ++tag)
        tags.append(tag);
    m_clock.start();
}

CNm::~CNm()
{
    // stop() goes first, because run() works with the socket that closeSocket() deletes.
    stop();
    closeSocket();
}

// Only records the request; run() picks it up and does the connecting, so the caller learns the
// outcome from getConnectState(). A call is ignored once an interface type is set or while the
// state is not Idle.
void CNm::openNetworkInterface(NetworkInterface type, const QString& host, quint16 port)
{
    QMutexLocker lock(&m_mutex);
    if (m_interface != Undefined || m_state != Idle)
        return;
    switch (type) {
    case RemoteSLTA:
    case RemoteRNI:
        m_host = host;
        m_port = port;
        m_interface = type;
        break;
    case LDV:
        m_host = host;
        m_port = 0;
        m_interface = type;
        break;
    case Local:
        m_interface = type;
        m_unsupported = QStringLiteral("The network interface type Local is not supported");
        break;
    default:
        m_unsupported = QStringLiteral("The network interface type %1 is not supported")
                            .arg(interfaceName(type));
        break;
    }
    // Unsupported types take this way as well: run() turns them into LinkError, so a caller
    // watching the state sees the failure. As no socket exists then, getSocketErrorString()
    // returns the text stored above.
    m_state = OpenRequested;
}

void CNm::closeNetworkInterface()
{
    QMutexLocker lock(&m_mutex);
    if (m_state == Idle || m_state == CloseRequested)
        return;
    // Noted before the state is overwritten. On a live link the open orders fail here at once and
    // their waiters are woken, because the link loops end with this state and no answer would be
    // handled any more.
    const bool wasConnected = m_state == Connected;
    m_state = CloseRequested;
    if (wasConnected) {
        failPendingLocked();
        m_event.signal();
    }
}

CNm::ConnectState CNm::getConnectState() const
{
    QMutexLocker lock(&m_mutex);
    return m_state;
}

CNm::NetworkInterface CNm::getNetworkInterface() const
{
    QMutexLocker lock(&m_mutex);
    return m_interface;
}

int CNm::getSocketError() const
{
    QMutexLocker lock(&m_mutex);
    // -1 stands for no socket as well as for a socket without an error so far.
    return m_socket ? m_socketError : -1;
}

QString CNm::getSocketErrorString() const
{
    QMutexLocker lock(&m_mutex);
    if (m_socket)
        return m_socketErrorString;
    return m_unsupported;
}

// The returned handle must go to completeRequest() or freeOrderNiCOMM() in the end; until then the
// order stays stored, even after it is settled. This holds for all the send functions below.
qint32 CNm::snd_mgnt_cmd(quint8 code, quint8 subnet, quint8 node, quint8 dataLength,
                         const quint8* data, quint8 serviceType)
{
    COrder order;
    order.buffer = explicitMessage(0x12, serviceType, code, dataLength, data);
    subnetNodeAddress(order.buffer, subnet, node);
    return appendOrder(order);
}

qint32 CNm::snd_mgnt_cmd_bc(quint8 code, quint8 dataLength, const quint8* data, quint8 serviceType)
{
    COrder order;
    order.buffer = explicitMessage(0x12, serviceType, code, dataLength, data);
    broadcastAddress(order.buffer);
    return appendOrder(order);
}

qint32 CNm::snd_mgnt_cmd_nid(quint8 code, quint8 subnet, const quint8* neuronId, quint8 dataLength,
                             const quint8* data, quint8 serviceType)
{
    COrder order;
    order.buffer = explicitMessage(0x12, serviceType, code, dataLength, data);
    neuronIdAddress(order.buffer, subnet, neuronId);
    return appendOrder(order);
}

// Differs from the others in its niCmd, 0x22 instead of 0x12, and sets nothing of the address but
// its first byte.
qint32 CNm::snd_mgnt_cmd_to_me(quint8 code, quint8 dataLength, const quint8* data,
                               quint8 serviceType)
{
    COrder order;
    order.buffer = explicitMessage(0x22, serviceType, code, dataLength, data);
    order.buffer.address[0] = 2;
    return appendOrder(order);
}

qint32 CNm::snd_nv_poll_sn(quint8 subnet, quint8 node, const Nv& nv)
{
    COrder order;
    order.buffer = nvMessage(nv, true, nullptr);
    subnetNodeAddress(order.buffer, subnet, node);
    return appendOrder(order);
}

qint32 CNm::snd_nv_update_sn(quint8 subnet, quint8 node, const Nv& nv, const quint8* value)
{
    COrder order;
    order.buffer = nvMessage(nv, false, value);
    subnetNodeAddress(order.buffer, subnet, node);
    return appendOrder(order);
}

qint32 CNm::snd_nv_update_gp(quint8 groupSize, quint8 group, quint8 member, const Nv& nv,
                             const quint8* value)
{
    COrder order;
    order.buffer = nvMessage(nv, false, value);
    groupAddress(order.buffer, groupSize, group, member);
    return appendOrder(order);
}

// Stores the order for the worker thread. Counter and insertion share one lock, so two threads
// cannot get the same handle. Nothing wakes the worker: readInterface() looks for new orders
// between its short waits. An order given before the link is up stays pending until it can be
// sent.
qint32 CNm::appendOrder(const COrder& order)
{
    QMutexLocker lock(&m_mutex);
    ++m_handleCounter;
    auto stored = ordersNiCOMM.insert(m_handleCounter, order);
    // A lost link sends nothing more; the order fails at once rather than wait for ever.
    if (m_state == LinkError || m_state == CloseRequested)
        stored->failedResult();
    return qint32(m_handleCounter);
}

// These commands have no handle, so the caller gets no result. They are sent ahead of the orders
// in ordersNiCOMM.
void CNm::enqueueNoQueueCmd(quint8 command)
{
    COrder order;
    order.buffer.niCmd = command;
    order.buffer.length = 0;
    QMutexLocker lock(&m_mutex);
    ordersNoQueue.append(order);
}

Result CNm::getOrderResult(qint32 handle) const
{
    // Once the thread has ended nothing more is settled, so every handle reads as failed,
    // including one that had succeeded. A handle that was freed or never given reads as failed
    // too.
    if (isFinished())
        return ResultFailed;
    QMutexLocker lock(&m_mutex);
    const auto it = ordersNiCOMM.constFind(quint32(handle));
    return it == ordersNiCOMM.constEnd() ? ResultFailed : it->getResult();
}

// Holds the answer only after a response has set ResultOk, since the response then replaces the
// request in the buffer. Before that, the order's own request bytes come back. An unknown handle
// gives a message that was not filled.
ExplicitMsg CNm::getOrderData(qint32 handle) const
{
    ExplicitMsg message;
    QMutexLocker lock(&m_mutex);
    const auto it = ordersNiCOMM.constFind(quint32(handle));
    if (it != ordersNiCOMM.constEnd())
        std::memcpy(&message, it->buffer.data, sizeof message);
    return message;
}

void CNm::freeOrderNiCOMM(qint32 handle)
{
    QMutexLocker lock(&m_mutex);
    const auto it = ordersNiCOMM.find(quint32(handle));
    if (it == ordersNiCOMM.end())
        return;
    // An order given up while it is under way still occupies its tag; without this the pool would
    // lose one tag for each such order. It must happen before the erase, because returnTagLocked()
    // looks the order up by its handle.
    if (it->getResult() == ResultPending && it->sent)
        returnTagLocked(handle);
    m_sentAt.remove(quint32(handle));
    ordersNiCOMM.erase(it);
}

bool CNm::GetNextReceivedNv(UnprocessedNV& nv)
{
    QMutexLocker lock(&m_mutex);
    if (receivedNvs.isEmpty())
        return false;
    nv = receivedNvs.takeFirst();
    return true;
}

// Waits until the order is settled, then frees it whatever the outcome, so the handle must not be
// used afterwards. The response is written only on success. If the worker is not running, a
// pending order fails at once instead of waiting.
bool CNm::completeRequest(qint32 handle, ExplicitMsg* response, const CProcess* waiter)
{
    Result result = ResultPending;
    for (;;) {
        // The ticket is drawn before the result is read, so that a signal arriving between the
        // test and the wait is not missed.
        const quint64 ticket = m_event.ticket();
        result = getOrderResult(handle);
        if (result != ResultPending)
            break;
        if (!isRunning() || isStopRequested() || (waiter && waiter->isStopRequested())) {
            result = ResultFailed;
            break;
        }
        m_event.wait(ticket);
    }
    if (result == ResultOk && response)
        *response = getOrderData(handle);
    freeOrderNiCOMM(handle);
    return result == ResultOk;
}

// Prints the fill levels of the queues and the tag pool for diagnosis; it tests nothing and does
// not end the program.
void CNm::asserti() const
{
    QMutexLocker lock(&m_mutex);
    std::printf("\nassert:");
    std::printf("\n  tags.count(): %i", int(tags.count()));
    std::printf("\n  receivedNvs.count(): %i", int(receivedNvs.count()));
    std::printf("\n  ordersNoQueue.count(): %i", int(ordersNoQueue.count()));
    std::printf("\n  ordersNiCOMM.count(): %i", int(ordersNiCOMM.count()));
    std::fflush(stdout);
}

// Wakes the callers in completeRequest(), which then see the stop request.
void CNm::wakeForStop()
{
    m_event.signal();
}

// Handles one state per pass. State and type are copied under the lock and acted on without it,
// since the functions called here take the mutex themselves. The link loops return only when the
// link, the state or a stop request ends them.
void CNm::run()
{
    while (!isStopRequested()) {
        ConnectState state;
        NetworkInterface type;
        {
            QMutexLocker lock(&m_mutex);
            state = m_state;
            type = m_interface;
        }
        switch (state) {
        case OpenRequested:
            if (type == RemoteRNI || type == RemoteSLTA) {
                connectToInterface();
            } else {
                QMutexLocker lock(&m_mutex);
                // Tested again because closeNetworkInterface() may have changed the state since it
                // was copied; a close request must not be overwritten by LinkError.
                if (m_state == OpenRequested) {
                    m_state = LinkError;
                    warn(QStringLiteral("network interface %1 cannot be opened")
                             .arg(interfaceName(type)));
                }
            }
            break;
        case Connected:
            m_lastTransmission = m_clock.elapsed();
            if (type == RemoteRNI)
                runRemoteRNI();
            else
                runRemoteSLTA();
            break;
        case CloseRequested: {
            // Called before the lock is taken, because closeSocket() locks the same mutex.
            closeSocket();
            QMutexLocker lock(&m_mutex);
            if (m_state == CloseRequested)
                m_state = Idle;
            break;
        }
        case Idle:
        case LinkError:
            break;
        }
        if (!pause(passPauseMs))
            break;
    }
    {
        // Orders still open when the thread ends get no answer, so they fail here, and the signal
        // at the end wakes those waiting for them.
        QMutexLocker lock(&m_mutex);
        failPendingLocked();
    }
    closeSocket();
    m_event.signal();
}

void CNm::connectToInterface()
{
    QString host;
    quint16 port;
    {
        QMutexLocker lock(&m_mutex);
        host = m_host;
        port = m_port;
    }
    // The socket is created in the worker thread because a Qt socket belongs to the thread that
    // makes it, and its waits and reads run here.
    auto* socket = new QTcpSocket;
    {
        QMutexLocker lock(&m_mutex);
        delete m_socket;
        m_socket = socket;
        m_socketError = -1;
        m_socketErrorString.clear();
    }

    // waitForConnected would abandon the attempt at the end of each slice, so the wait runs a
    // local event loop in slices that test the stop and close requests.
    QEventLoop loop;
    QTimer slice;
    slice.setInterval(CEvent::waitSliceMs);
    // The timer ends loop.exec() at each slice, so the conditions of the loop below are tested
    // even when the socket reports nothing.
    connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    slice.start();
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    QElapsedTimer waited;
    waited.start();
    auto closeRequested = [this] {
        QMutexLocker lock(&m_mutex);
        return m_state != OpenRequested;
    };
    // After connectToHost() the unconnected state means that the attempt has failed, so it ends
    // the wait just as success does.
    while (socket->state() != QAbstractSocket::ConnectedState &&
           socket->state() != QAbstractSocket::UnconnectedState &&
           waited.elapsed() < connectWaitMs && !isStopRequested() && !closeRequested())
        loop.exec();
    slice.stop();
    // The socket lives on after this function, the local event loop does not.
    socket->disconnect(&loop);

    QMutexLocker lock(&m_mutex);
    if (socket->state() == QAbstractSocket::ConnectedState) {
        // Small frames and one-byte acknowledgements: without this a frame written right after
        // an acknowledgement waits for the interface's delayed TCP acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // If a close request came in meanwhile, the state stays as it is and the next pass of
        // run() closes the socket.
        if (m_state == OpenRequested) {
            m_state = Connected;
            // enqueueNoQueueCmd() locks the same mutex and would block for ever if it were still
            // held here.
            lock.unlock();
            // The order counts: the reset stays at the head until the interface answers it, and
            // only then does the flushCancel go out.
            if (m_interface == RemoteRNI)
                enqueueNoQueueCmd(NiCmd::reset);
            enqueueNoQueueCmd(NiCmd::flushCancel);
            qxtLog->info(
                logTag,
                QStringLiteral("connected to the network interface at %1:%2").arg(host).arg(port));
        }
        return;
    }
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        m_socketError = socket->error();
        m_socketErrorString = socket->errorString();
    } else {
        socket->abort();
        m_socketError = QAbstractSocket::SocketTimeoutError;
        m_socketErrorString = isStopRequested()
                                  ? QStringLiteral("Connecting stopped")
                                  : QStringLiteral("Connecting to %1:%2 timed out after %3 ms")
                                        .arg(host)
                                        .arg(port)
                                        .arg(waited.elapsed());
    }
    // A close request made while connecting is handled by the next pass.
    if (m_state == OpenRequested) {
        m_state = LinkError;
        warn(QStringLiteral("cannot connect to the network interface at %1:%2: %3")
                 .arg(host)
                 .arg(port)
                 .arg(m_socketErrorString));
    }
}

// The pointer is taken out under the lock and deleted outside it, so that the getters find either
// a usable socket or none.
void CNm::closeSocket()
{
    QTcpSocket* socket;
    {
        QMutexLocker lock(&m_mutex);
        socket = m_socket;
        m_socket = nullptr;
    }
    if (!socket)
        return;
    socket->abort();
    delete socket;
}

bool CNm::checkSocket()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return true;
    QMutexLocker lock(&m_mutex);
    // Only a link still in use turns into an error. After a close request the loss is expected,
    // and a link already marked as lost is not reported twice.
    if (m_state == Connected)
        setLinkErrorLocked(m_socket ? m_socket->errorString()
                                    : QStringLiteral("The connection is gone"));
    return false;
}

// Waits up to dataWaitMs for data. False means that the link is gone; true with empty bytes means
// that the time is up, a stop was requested or, if canSend is set, an order is ready to go.
bool CNm::readInterface(QByteArray& bytes, bool canSend)
{
    if (!checkSocket())
        return false;
    QElapsedTimer waited;
    waited.start();
    bool data = m_socket->bytesAvailable() > 0;
    while (!data && !(canSend && hasSomethingToSend()) && !isStopRequested()) {
        const qint64 left = dataWaitMs - waited.elapsed();
        if (left <= 0)
            break;
        // Waits in short slices because a new order does not interrupt the wait on the socket. A
        // false result can mean a timeout or a lost link, and checkSocket() tells them apart.
        data = m_socket->waitForReadyRead(int(qMin<qint64>(left, dataSliceMs)));
        if (!checkSocket())
            return false;
    }
    if (data)
        bytes = m_socket->read(readChunk);
    return true;
}

// Follows the conditions of sendNoQueue() and sendNiCOMM(): a command at the head that awaits its
// answer blocks everything, and without a free tag no order can go. If it said true in such a
// case, readInterface() would return at once each time and the loop would spin.
bool CNm::hasSomethingToSend() const
{
    QMutexLocker lock(&m_mutex);
    if (!ordersNoQueue.isEmpty()) {
        const COrder& first = ordersNoQueue.first();
        return first.getResult() == ResultPending && !first.sent;
    }
    if (tags.isEmpty())
        return false;
    for (const COrder& order : ordersNiCOMM)
        if (!order.sent && order.getResult() == ResultPending)
            return true;
    return false;
}

// A partly accepted frame counts as a lost link, since the rest would be missing from the stream.
// A failure here can change the state and fail all open orders, so callers have to test m_state
// again before going on.
bool CNm::writeLocked(const QByteArray& bytes)
{
    if (!m_socket || m_state != Connected)
        return false;
    const qint64 written = m_socket->write(bytes);
    m_socket->flush();
    if (written != bytes.size() || m_socket->state() != QAbstractSocket::ConnectedState) {
        setLinkErrorLocked(m_socket->errorString());
        return false;
    }
    m_lastTransmission = m_clock.elapsed();
    return true;
}

// Keeps the socket object, so that its error can still be asked for. The state ends the link loop;
// the open orders fail at once and their waiters are woken.
void CNm::setLinkErrorLocked(const QString& why)
{
    m_state = LinkError;
    if (m_socket) {
        m_socketError = m_socket->error();
        m_socketErrorString = why;
    }
    warn(QStringLiteral("network interface link lost: %1").arg(why));
    failPendingLocked();
    m_event.signal();
}

void CNm::failPendingLocked()
{
    // Settled orders keep their result, and failed ones stay stored until their owner frees the
    // handle. Only a sent order has a tag to give back.
    for (auto it = ordersNiCOMM.begin(); it != ordersNiCOMM.end(); ++it) {
        if (it->getResult() != ResultPending)
            continue;
        if (it->sent)
            returnTagLocked(qint32(it.key()));
        it->failedResult();
    }
    ordersNoQueue.clear();
}

void CNm::returnTagLocked(qint32 handle)
{
    const auto it = ordersNiCOMM.constFind(quint32(handle));
    if (it == ordersNiCOMM.constEnd())
        return;
    const quint8 tag = it->buffer.msgHdr.tag();
    // A tag must not get into the pool twice, or two orders could be under way with the same tag
    // and take each other's answers. A held tag stays out altogether.
    if (!m_heldTags.contains(tag) && !tags.contains(tag))
        tags.append(tag);
    m_sentAt.remove(quint32(handle));
}

// For a request decided by its response: the completion may still follow. If the tag were free
// already, that completion could be taken for the next order's, so it is set aside until the
// completion comes or orderTimeoutMs has passed.
void CNm::lingerTagLocked(qint32 handle)
{
    const auto it = ordersNiCOMM.constFind(quint32(handle));
    if (it == ordersNiCOMM.constEnd())
        return;
    m_lingeringTags.insert(it->buffer.msgHdr.tag(), m_clock.elapsed());
    m_sentAt.remove(quint32(handle));
}

void CNm::expireOrdersLocked()
{
    const qint64 now = m_clock.elapsed();
    for (auto it = m_lingeringTags.begin(); it != m_lingeringTags.end();) {
        if (now - it.value() < orderTimeoutMs) {
            ++it;
            continue;
        }
        if (!m_heldTags.contains(it.key()) && !tags.contains(it.key()))
            tags.append(it.key());
        it = m_lingeringTags.erase(it);
    }
    bool expired = false;
    // An order that has waited orderTimeoutMs or longer fails, and its tag is held instead of
    // freed, because a late answer could otherwise settle a newer order with the same tag. Its
    // send time is removed, so it expires only once.
    for (auto it = m_sentAt.begin(); it != m_sentAt.end();) {
        if (now - it.value() < orderTimeoutMs) {
            ++it;
            continue;
        }
        const auto order = ordersNiCOMM.find(it.key());
        if (order != ordersNiCOMM.end() && order->getResult() == ResultPending) {
            const quint8 tag = order->buffer.msgHdr.tag();
            order->failedResult();
            m_heldTags.insert(tag);
            expired = true;
            warn(QStringLiteral("order %1 with tag %2 unanswered after %3 ms; the tag is held "
                                "back")
                     .arg(it.key())
                     .arg(tag)
                     .arg(orderTimeoutMs));
        }
        it = m_sentAt.erase(it);
    }
    // Every tag now belongs to an order that got no answer, so nothing more could be sent.
    // setLinkErrorLocked() wakes the waiters itself, hence the else.
    if (m_heldTags.size() >= tagCount)
        setLinkErrorLocked(QStringLiteral("The network interface does not answer"));
    else if (expired)
        m_event.signal();
}

// Sends these commands strictly one after the other: while the head awaits its answer the result
// is Blocked, which also keeps the callers from sending other orders.
CNm::CouldSend CNm::sendNoQueue()
{
    if (ordersNoQueue.isEmpty())
        return NothingToSend;
    COrder& order = ordersNoQueue.first();
    if (order.getResult() != ResultPending || order.sent)
        return Blocked;
    const bool written =
        m_interface == RemoteSLTA ? send_SLTA(order.buffer) >= 0 : send_RNI(order.buffer) >= 0;
    // The failed write may have emptied ordersNoQueue through failPendingLocked(), so order must
    // not be touched from here on.
    if (!written)
        return Blocked;
    order.sent = 1;
    // The flushCancel is not waited for and leaves the queue on sending. Others stay until
    // handle_NoQueueCmd() sees their answer.
    if (order.buffer.niCmd == NiCmd::flushCancel)
        ordersNoQueue.removeFirst();
    return Sent;
}

// Sends at most one order per call, so the link loop gets back to reading between two frames.
CNm::CouldSend CNm::sendNiCOMM()
{
    for (auto it = ordersNiCOMM.begin(); it != ordersNiCOMM.end(); ++it) {
        if (tags.isEmpty())
            return Blocked;
        if (it->sent || it->getResult() != ResultPending)
            continue;
        const quint8 tag = tags.takeLast();
        // The tag replaces the low four bits only: a service byte of 0x60 with tag 5 becomes 0x65.
        it->buffer.msgHdr.serviceAndTag = quint8((it->buffer.msgHdr.serviceAndTag & 0xF0) | tag);
        const bool written =
            m_interface == RemoteSLTA ? send_SLTA(it->buffer) >= 0 : send_RNI(it->buffer) >= 0;
        if (!written) {
            // The order is not marked as sent yet, so failPendingLocked() has not given this tag
            // back and it has to be done here.
            tags.append(tag);
            return Blocked;
        }
        it->sent = 1;
        m_sentAt.insert(it.key(), m_clock.elapsed());
        return Sent;
    }
    return NothingToSend;
}

// The callers test only the sign: negative means that the frame was not written. The same holds
// for send_SLTA().
int CNm::send_RNI(const ExpAppBuffer& buffer)
{
    const QByteArray frame = LonFraming::rniFrame(buffer);
    return writeLocked(frame) ? frame.size() - 4 : -1;
}

int CNm::send_SLTA(const ExpAppBuffer& buffer)
{
    const QByteArray frame = m_sltaSender.send(buffer);
    return writeLocked(frame) ? frame.size() - 4 : -1;
}

// Serves the link until it is lost, closed or stopped. Each pass checks timeouts and the
// keep-alive, then reads; it sends only when nothing arrived and the decoder is between two
// frames. The decoder is reset first, so that half a frame from an earlier connection does not
// spoil the first new one.
void CNm::runRemoteRNI()
{
    m_rni.reset();
    bool firstPass = true;
    while (!isStopRequested()) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_state != Connected)
                break;
            expireOrdersLocked();
            // A keep-alive goes out on the first pass and whenever nothing has been written for
            // longer than keepAliveMs; any other frame puts it off.
            if (firstPass || m_clock.elapsed() - m_lastTransmission > keepAliveMs)
                writeLocked(LonFraming::rniKeepAlive());
            // Both the expiry and the write above can have ended the link.
            if (m_state != Connected)
                break;
        }
        firstPass = false;
        QByteArray bytes;
        if (!readInterface(bytes, m_rni.state() == 0))
            break;
        if (!bytes.isEmpty()) {
            for (const char byte : bytes) {
                switch (m_rni.feed(quint8(byte))) {
                case LonFraming::RniDecoder::Event::Message:
                    // recv() takes the mutex itself, so it must not be held here.
                    recv(&m_rni.buffer());
                    break;
                case LonFraming::RniDecoder::Event::Dropped:
                    warn(m_rni.dropReason());
                    break;
                default:
                    break;
                }
            }
        } else if (m_rni.state() == 0) {
            QMutexLocker lock(&m_mutex);
            if (m_state == Connected && sendNoQueue() == NothingToSend)
                sendNiCOMM();
        }
    }
}

// Works like the RNI loop, but here frames are acknowledged: while the last one sent is unanswered
// no other is sent, and each complete frame received is answered with an ACK or a NAK.
void CNm::runRemoteSLTA()
{
    m_sltaSender.reset();
    m_slta.reset();
    int idle = 0;
    while (!isStopRequested()) {
        {
            QMutexLocker lock(&m_mutex);
            if (m_state != Connected)
                break;
            expireOrdersLocked();
            if (m_state != Connected)
                break;
        }
        QByteArray bytes;
        if (!readInterface(bytes,
                           !m_sltaSender.awaitingAck() && m_slta.state() == LonFraming::DS_None))
            break;
        if (!bytes.isEmpty()) {
            for (const char byte : bytes) {
                switch (m_slta.feed(quint8(byte))) {
                case LonFraming::SltaDecoder::Event::Message: {
                    // The message is copied and acknowledged before it is handled, so the
                    // interface does not wait for the handling. The inner block releases the mutex
                    // that recv() needs.
                    const ExpAppBuffer buffer = m_slta.buffer();
                    {
                        QMutexLocker lock(&m_mutex);
                        writeLocked(QByteArray(1, char(LonFraming::sltaAck)));
                    }
                    recv(&buffer);
                    break;
                }
                case LonFraming::SltaDecoder::Event::Oversize: {
                    QMutexLocker lock(&m_mutex);
                    // Acknowledged although it is dropped: a NAK would ask for the same frame
                    // again, and it would be too long again.
                    writeLocked(QByteArray(1, char(LonFraming::sltaAck)));
                    warn(QStringLiteral("SLTA frame with %1 data bytes exceeds the buffer; dropped")
                             .arg(m_slta.dataBytes()));
                    break;
                }
                case LonFraming::SltaDecoder::Event::BadFrame: {
                    QMutexLocker lock(&m_mutex);
                    writeLocked(QByteArray(1, char(LonFraming::sltaNak)));
                    break;
                }
                case LonFraming::SltaDecoder::Event::Ack:
                    m_sltaSender.acknowledged();
                    break;
                case LonFraming::SltaDecoder::Event::Nak: {
                    QMutexLocker lock(&m_mutex);
                    const QByteArray again = m_sltaSender.retransmission();
                    // An empty frame means that there is nothing to repeat.
                    if (!again.isEmpty())
                        writeLocked(again);
                    break;
                }
                case LonFraming::SltaDecoder::Event::None:
                    break;
                }
            }
        } else if (!m_sltaSender.awaitingAck() && m_slta.state() == LonFraming::DS_None) {
            QMutexLocker lock(&m_mutex);
            if (m_state != Connected)
                continue;
            CouldSend sent = sendNoQueue();
            if (sent == NothingToSend)
                sent = sendNiCOMM();
            if (sent == Sent)
                idle = 0;
        } else if (++idle > sltaIdleLimit) {
            m_sltaSender.abandon();
            m_slta.reset();
            idle = 0;
        }
    }
}

// Sorts a decoded message to its handler and wakes the waiters afterwards, outside the lock.
// Messages that change no order and no queue return early, without a wake-up. The caller must not
// hold the mutex.
void CNm::recv(const ExpAppBuffer* buffer)
{
    if (!buffer)
        return;
    const quint8 command = buffer->command();
    if (command == NiCmd::niCOMM) {
        QMutexLocker lock(&m_mutex);
        if (buffer->queue() == NiCmd::niRESPONSE)
            handle_QueueCmd_niCOMM_niRESPONSE(buffer->msgHdr, buffer->data);
        else if (buffer->queue() == NiCmd::niINCOMING)
            handle_QueueCmd_niCOMM_niINCOMING(buffer->msgHdr, buffer->data);
        else
            return;
    } else if (command == NiCmd::niNETMGMT) {
        handle_QueueCmd_niNETMGMT(*buffer);
        return;
    } else {
        QMutexLocker lock(&m_mutex);
        handle_NoQueueCmd(*buffer);
    }
    m_event.signal();
}

// An answer repeats the command it belongs to, so only a match with the head removes it and lets
// sendNoQueue() go on. Anything else is ignored.
void CNm::handle_NoQueueCmd(const ExpAppBuffer& buffer)
{
    if (!ordersNoQueue.isEmpty() && ordersNoQueue.first().buffer.niCmd == buffer.niCmd &&
        ordersNoQueue.first().getResult() == ResultPending)
        ordersNoQueue.removeFirst();
}

void CNm::handle_QueueCmd_niCOMM_niRESPONSE(const MsgHdr& header, const quint8* data)
{
    auto order = ordersNiCOMM.begin();
    for (; order != ordersNiCOMM.end(); ++order) {
        // Settled orders remain stored with their old tag until they are freed, so the tag alone
        // is not enough to find the right one.
        if (order->getResult() == ResultPending && order->sent &&
            order->buffer.msgHdr.tag() == header.tag())
            break;
    }
    if (order == ordersNiCOMM.end()) {
        // The completion of a request that its first response decided: the tag is free now.
        const auto lingering = m_lingeringTags.find(header.tag());
        if (lingering != m_lingeringTags.end() &&
            (header.completionCode() == 1 || header.completionCode() == 2)) {
            m_lingeringTags.erase(lingering);
            if (!m_heldTags.contains(header.tag()) && !tags.contains(header.tag()))
                tags.append(header.tag());
        }
        return;
    }
    const qint32 handle = qint32(order.key());
    switch (header.completionCode()) {
    case 1:
        // Completion code 1 settles only orders of service type 0, such as NV updates, for which
        // no response is awaited.
        if (order->buffer.msgHdr.serviceType() != 0)
            return; // a request is completed by its response
        returnTagLocked(handle);
        order->okResult();
        return;
    case 2:
        returnTagLocked(handle);
        order->failedResult();
        return;
    default:
        break;
    }
    const quint8 code = data[0];
    // Success is a code with the top bit set, as in an NV response, or one from 0x20 to 0x3F;
    // codes up to 0x1F are failures. So 0x92 and 0x21 succeed and 0x01 fails, while 0x52 is no
    // answer at all and leaves the order pending until a real one or the timeout.
    const bool success = (code & 0x80) || (code >= 0x20 && code <= 0x3F);
    if (!success && code > 0x1F)
        return;
    if (order->buffer.msgHdr.serviceType() == 0)
        returnTagLocked(handle);
    else
        lingerTagLocked(handle);
    if (success) {
        order->okResult();
        // The response takes the place of the request for getOrderData(). The caller holds the
        // mutex, so nobody sees the result set while the old data is still there.
        std::memcpy(order->buffer.data, data, sizeof(ExplicitMsg));
    } else {
        order->failedResult();
    }
}

void CNm::handle_QueueCmd_niCOMM_niINCOMING(const MsgHdr& header, const quint8* data)
{
    Q_UNUSED(header)
    if (data[0] & 0x40)
        return; // a poll request of another node: the host answers none
    // The leading bytes are copied as they came, selector first, and wait in order of arrival for
    // GetNextReceivedNv().
    UnprocessedNV nv;
    std::memcpy(&nv, data, sizeof nv);
    receivedNvs.append(nv);
}

// Discards the message; recv() neither locks nor wakes anyone for it.
void CNm::handle_QueueCmd_niNETMGMT(const ExpAppBuffer& buffer)
{
    Q_UNUSED(buffer)
}
