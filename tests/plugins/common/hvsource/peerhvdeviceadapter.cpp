/*
 * Turns adapter calls into JSON requests, one per line over TCP, and the peer's lines back into
 * signals. open makes the socket and forgets what the previous connection reported; readyRead then
 * drives readLines, which cuts the byte stream at newlines and passes each object to handleLine.
 * handleLine emits the matching signal and keeps the latest parameters and safety circuit, which
 * the getters return without asking the peer. A connection that ends or fails goes through
 * dropSocket, which leaves m_socket null until the next open.
 */
#include "peerhvdeviceadapter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTcpSocket>

#include <limits>

namespace {

constexpr int WriteOutBoundMs = 2000;
// A peer line longer than this is no line of the protocol.
constexpr int MaxLineBytes = 1 << 20;

// NaN marks a value the peer left out or sent as something other than a number, so a measured 0
// stays distinct from no measurement.
double numberOrNan(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// A missing or short array gives 0 for each absent bound, because reading past the end of a
// QJsonArray yields an undefined value.
QPair<double, double> range(const QJsonValue& value)
{
    const QJsonArray pair = value.toArray();
    return {pair.at(0).toDouble(), pair.at(1).toDouble()};
}

// Null, a missing entry or text in another format gives an invalid QTime, which stands for no
// limit given.
QTime timeOf(const QJsonValue& value)
{
    return value.isString() ? QTime::fromString(value.toString(), QStringLiteral("hh:mm:ss"))
                            : QTime();
}

} // namespace

PeerHvDeviceAdapter::PeerHvDeviceAdapter(QObject* parent)
    : AbstractHvDeviceAdapter(parent)
{}

PeerHvDeviceAdapter::~PeerHvDeviceAdapter()
{
    // abort below discards whatever is still buffered, so pending requests have to go out first.
    // The wait works without an event loop and blocks this thread for at most 2 seconds.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
        m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(WriteOutBoundMs);
    if (m_socket) {
        // abort can emit disconnected; cutting the connections first keeps the lambdas from
        // running on an object under destruction. The socket itself is deleted as a child of the
        // adapter.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QJsonObject PeerHvDeviceAdapter::modeObject(const OperationModeInfo& mode)
{
    return QJsonObject{{"operationMode", int(mode.operationMode())},
                       {"deviceModeName", mode.deviceModeName()},
                       {"hvSourceType", mode.hvSourceType()}};
}

// The inverse of modeObject. Numbers that are missing become -1, which keeps them apart from a 0
// that was sent.
OperationModeInfo PeerHvDeviceAdapter::modeFromObject(const QJsonObject& object)
{
    return OperationModeInfo(OperationMode(object.value("operationMode").toInt(-1)),
                             object.value("deviceModeName").toString(),
                             object.value("hvSourceType").toInt(-1));
}

bool PeerHvDeviceAdapter::isLinkWritable() const
{
    return isConnected();
}

bool PeerHvDeviceAdapter::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

void PeerHvDeviceAdapter::open(QString connectionString)
{
    // Reports of an earlier connection must not pass for those of the new one, so a half-read line
    // and both "has" flags go along with the old socket.
    dropSocket();
    m_buffer.clear();
    m_hasParameters = false;
    m_parameters = DeviceParameters();
    m_hasSafetyCircuit = false;

    // The last colon separates the port, so a host may contain colons itself: "::1:5000" gives
    // host "::1" and port 5000. A colon at position 0 means an empty host and is rejected.
    const int colon = connectionString.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int port = colon > 0 ? connectionString.mid(colon + 1).toInt(&ok) : 0;
    // The range is checked on the int, before the cast to quint16 below, which would turn 70000
    // into 4464.
    if (!ok || port <= 0 || port > 65535) {
        emit networkError(int(QAbstractSocket::HostNotFoundError),
                          QStringLiteral("bad connection string \"%1\"").arg(connectionString));
        emit serverState(HvDeviceUnconnected);
        return;
    }

    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &PeerHvDeviceAdapter::readLines);
    // The socket is dropped before the signal goes out, so a listener that calls open at once does
    // not get its new socket dropped here.
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        dropSocket();
        emit serverState(HvDeviceUnconnected);
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) {
                // The peer ending the connection is its end, reported as Unconnected below
                // and by the disconnection; no transport error.
                if (!m_socket || error == QAbstractSocket::RemoteHostClosedError)
                    return;
                // The error goes out before the Unconnected state, so a listener knows the reason
                // when the state arrives. An error on a socket that is still connected is reported
                // without ending the connection.
                emit networkError(int(error), m_socket->errorString());
                // A socket that never connected reports no disconnection of its own.
                if (m_socket->state() != QAbstractSocket::ConnectedState) {
                    dropSocket();
                    emit serverState(HvDeviceUnconnected);
                }
            });
    m_socket->connectToHost(connectionString.left(colon), quint16(port));
}

// May run inside one of the socket's own signals, hence deleteLater instead of delete. m_socket is
// cleared and the signals are disconnected before abort, so the disconnected it can emit does not
// lead back here. Bytes not yet written are lost.
void PeerHvDeviceAdapter::dropSocket()
{
    if (!m_socket)
        return;
    QTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void PeerHvDeviceAdapter::close()
{
    // Also covers a connection attempt still under way: it is aborted, and Unconnected is reported
    // here because no disconnected signal will reach the adapter.
    if (!isConnected()) {
        dropSocket();
        emit serverState(HvDeviceUnconnected);
        return;
    }
    // The peer is told before the socket closes; disconnectFromHost waits for pending bytes to be
    // written, whereas abort would discard them.
    send(QJsonObject{{"op", "close"}});
    m_socket->flush();
    // The disconnected signal reports the end.
    m_socket->disconnectFromHost();
}

// True means the request is in the socket's buffer, not that the peer has it. Compact JSON escapes
// line breaks within strings, so the appended newline is the only one and ends the request.
bool PeerHvDeviceAdapter::send(const QJsonObject& request)
{
    if (!isConnected())
        return false;
    m_socket->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    return true;
}

// Without a connection the answer is given at once as Unconnected, so a caller polling the state
// still hears something. requestDeviceState does the same; the other requests are dropped
// silently.
void PeerHvDeviceAdapter::requestState()
{
    if (!send(QJsonObject{{"op", "requestState"}}))
        emit serverState(HvDeviceUnconnected);
}

void PeerHvDeviceAdapter::requestSafetyCircuit()
{
    send(QJsonObject{{"op", "requestSafetyCircuit"}});
}

void PeerHvDeviceAdapter::requestMeasurement()
{
    send(QJsonObject{{"op", "requestMeasurement"}});
}

void PeerHvDeviceAdapter::setupTest(OperationModeInfo mode, double maximalVoltage, double voltage,
                                    double current, TestDuration duration, double frequency)
{
    // The time of day serves as a length, counted from midnight: 00:01:30 gives 90 seconds.
    // Without the time flag it is 0.
    const int seconds = duration.type().testFlag(TestDuration::TestDurationTime)
                            ? QTime(0, 0).secsTo(duration.time())
                            : 0;
    // The shot count takes precedence when both flags are set: type is then 2, though the seconds
    // are still sent. Time alone gives 1, neither flag 0.
    const int type = duration.type().testFlag(TestDuration::TestDurationShotCount) ? 2
                     : duration.type().testFlag(TestDuration::TestDurationTime)    ? 1
                                                                                   : 0;
    send(QJsonObject{{"op", "setupTest"},
                     {"mode", modeObject(mode)},
                     {"maximalVoltage", maximalVoltage},
                     {"voltage", voltage},
                     {"current", current},
                     {"duration", QJsonObject{{"type", type},
                                              {"seconds", qMax(0, seconds)},
                                              {"shotCount", qMax(0, duration.shotCount())}}},
                     {"frequency", frequency}});
}

void PeerHvDeviceAdapter::prepareMode(const OperationModeInfo& mode)
{
    send(QJsonObject{{"op", "prepareMode"}, {"mode", modeObject(mode)}});
}

void PeerHvDeviceAdapter::setFrequency(double hertz)
{
    send(QJsonObject{{"op", "setFrequency"}, {"hertz", hertz}});
}

void PeerHvDeviceAdapter::triggerShot()
{
    send(QJsonObject{{"op", "triggerShot"}});
}

void PeerHvDeviceAdapter::stopTest()
{
    send(QJsonObject{{"op", "stopTest"}});
}

void PeerHvDeviceAdapter::modifyVoltage(const ModifyVoltageData& data)
{
    send(QJsonObject{{"op", "modifyVoltage"},
                     {"voltage", data.voltage},
                     {"second", data.second},
                     {"third", data.third}});
}

void PeerHvDeviceAdapter::requestDeviceState()
{
    if (!send(QJsonObject{{"op", "requestDeviceState"}}))
        emit serverState(HvDeviceUnconnected);
}

void PeerHvDeviceAdapter::prepareOperationMode(OperationModeInfo mode)
{
    send(QJsonObject{{"op", "prepareOperationMode"}, {"mode", modeObject(mode)}});
}

void PeerHvDeviceAdapter::requestTestResult()
{
    send(QJsonObject{{"op", "requestTestResult"}});
}

// ok stays false until a parameters report has arrived since the last open. The end of a
// connection does not reset it, so the last report remains readable until the next open.
AbstractHvDeviceAdapter::DeviceParameters PeerHvDeviceAdapter::deviceParameters(bool* ok)
{
    if (ok)
        *ok = m_hasParameters;
    return m_hasParameters ? m_parameters : DeviceParameters();
}

// ok has to be checked: open clears the flag but not the stored state and text, which may still be
// those of an earlier connection.
AbstractHvDeviceAdapter::SafetyCircuit PeerHvDeviceAdapter::safetyCircuitState(bool* ok)
{
    if (ok)
        *ok = m_hasSafetyCircuit;
    return m_safetyCircuit;
}

QString PeerHvDeviceAdapter::safetyCircuitUserText(bool* ok)
{
    if (ok)
        *ok = m_hasSafetyCircuit;
    return m_safetyText;
}

void PeerHvDeviceAdapter::inspectRequest(int requestId, const QVariantHash& hash)
{
    send(QJsonObject{
        {"op", "inspectRequest"}, {"id", requestId}, {"hash", QJsonObject::fromVariantHash(hash)}});
}

// TCP keeps no line boundaries, so one read may hold several lines or part of one. From {"state":
// 1}, a newline and {"saf, the first object is handled and the rest waits in m_buffer for the next
// read.
void PeerHvDeviceAdapter::readLines()
{
    while (m_socket && m_socket->bytesAvailable() > 0) {
        m_buffer += m_socket->readAll();
        int end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            // Removed before the line is handled, because a slot reacting to it may call open,
            // which clears m_buffer.
            m_buffer.remove(0, end + 1);
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            // Valid JSON that is not an object, such as an array, is reported as unreadable too;
            // blank lines are skipped.
            if (document.isObject())
                handleLine(document.object());
            else if (!line.trimmed().isEmpty())
                emit message(
                    true,
                    QStringLiteral("unreadable line from the source: %1").arg(error.errorString()));
            // A slot called from handleLine or message may have closed the connection, and the
            // loop condition outside must not carry on with the remaining lines.
            if (!m_socket)
                return;
        }
        // Complete lines are already gone from the buffer, so this measures only the unfinished
        // one. The limit is 1048576 bytes and keeps a peer that sends no newline from filling the
        // memory.
        if (m_buffer.size() > MaxLineBytes) {
            emit message(true, QStringLiteral("line from the source too long"));
            m_buffer.clear();
        }
    }
}

// One line carries one report: the first key found in this order decides, and further report keys
// in the same line are ignored. A line with none of these keys is dropped without a message.
void PeerHvDeviceAdapter::handleLine(const QJsonObject& line)
{
    if (line.contains("state")) {
        emit serverState(HvDeviceStates(line.value("state").toInt()));
    } else if (line.contains("safety")) {
        // State, text and flag are stored before the signal, so a slot that calls the getters sees
        // the values it is being told about.
        m_safetyCircuit = SafetyCircuit(line.value("safety").toInt(-1));
        m_safetyText = line.value("text").toString();
        m_hasSafetyCircuit = true;
        emit safetyCircuit(m_safetyCircuit, m_safetyText);
    } else if (line.contains("measured")) {
        const QJsonObject values = line.value("measured").toObject();
        MeasurementData data;
        // A report may be partial: {"voltage": 1000} gives a voltage of 1000, NaN for the other
        // numbers and false for both charging flags.
        data.voltage = numberOrNan(values.value("voltage"));
        data.current = numberOrNan(values.value("current"));
        data.voltageMean = numberOrNan(values.value("voltageMean"));
        data.currentMean = numberOrNan(values.value("currentMean"));
        data.frequency = numberOrNan(values.value("frequency"));
        data.remainingSeconds = numberOrNan(values.value("remainingSeconds"));
        data.capacitance = numberOrNan(values.value("capacitance"));
        data.charging = values.value("charging").toBool();
        data.chargingStopped = values.value("chargingStopped").toBool();
        emit measuredData(data);
    } else if (line.contains("message")) {
        emit message(line.value("error").toBool(), line.value("message").toString(),
                     line.value("language").toString(QStringLiteral("undefined")),
                     line.value("translated").toString());
    } else if (line.contains("parameters")) {
        const QJsonObject parameters = line.value("parameters").toObject();
        DeviceParameters result;
        result.version = parameters.value("version").toString();
        result.currentMode = modeFromObject(parameters.value("currentMode").toObject());
        for (const QJsonValue& entry : parameters.value("modes").toArray()) {
            const QJsonObject mode = entry.toObject();
            OperationModeParameters limits;
            limits.voltageRange = range(mode.value("voltageRange"));
            limits.currentRange = range(mode.value("currentRange"));
            limits.frequencyRange = range(mode.value("frequencyRange"));
            const QJsonArray times = mode.value("timeRange").toArray();
            limits.timeRange = {timeOf(times.at(0)), timeOf(times.at(1))};
            result.modes.insert(modeFromObject(mode.value("mode").toObject()), limits);
        }
        // The report is built completely before it replaces the old one, and the signal carries no
        // data, so its listeners fetch the new parameters through deviceParameters.
        m_parameters = result;
        m_hasParameters = true;
        emit deviceParametersChanged();
    } else if (line.contains("inspect")) {
        emit inspectEvent(line.value("inspect").toInt(),
                          line.value("hash").toObject().toVariantHash());
    }
}
