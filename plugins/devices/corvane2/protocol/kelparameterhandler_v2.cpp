/*
 * Carries parameter values between the store and the device in both directions. A status change in
 * the store ends in set commands, one for each block of parameters that share a command; a good
 * answer to a set triggers a read, and the answer to the read writes the values into the store.
 * The codec knows the commands and the packet layout, while this class decides the order of
 * sending and what happens on failure. Parameters that cannot be set or that the device rejects go
 * back to the store through refuse, with an invalid value and -1.
 */
#include "protocol/kelparameterhandler_v2.h"

#include "device/corvanewrapper_v2.h"
#include "protocol/pdzep_v2.h"

#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL.Params]";
}

KelParameterHandler_v2::KelParameterHandler_v2(QSharedPointer<ParameterHandler> store,
                                               QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_store(std::move(store))
    , m_codec(new PdZep_v2(m_store, this))
{
    // A queued connection can carry this hash only once its type is registered under the name the
    // signal uses.
    qRegisterMetaType<QHash<int, int>>("QHash<int,int>");
    if (m_store) {
        connect(m_store.data(),
                QOverload<const QHash<int, int>&>::of(
                    &AbstractParameterContainer::parameterStatusChanged),
                this, &KelParameterHandler_v2::onDeviceParameterStatusChanged);
    }
}

QList<quint16> KelParameterHandler_v2::commands() const
{
    return m_codec->knownCommands();
}

void KelParameterHandler_v2::onDeviceParameterStatusChanged(const QHash<int, int>& changes)
{
    QStringList listed;
    QList<int> pending;
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it) {
        listed.append(QString::number(it.key()));
        // Only entries with the value 1 go on to be sent; the others are just logged.
        if (it.value() == 1)
            pending.append(it.key());
    }
    qxtLog->debug(Tag, Q_FUNC_INFO, listed.join(QStringLiteral(", ")));
    changeParameterIntern(pending);
}

void KelParameterHandler_v2::refuse(const QList<int>& parameterIds)
{
    if (!m_store)
        return;
    for (int id : parameterIds)
        m_store->update(id, QVariant(), -1);
}

void KelParameterHandler_v2::changeParameterIntern(const QList<int>& parameterIds)
{
    QList<int> kept;
    for (int id : parameterIds) {
        if (m_codec->hasCommand(id, true))
            kept.append(id);
        else
            refuse({id});
    }
    // Parameters of one block travel in one packet, so one id stands for them. The sort gives a
    // sending order by command, since the ids come out of a QHash in no defined order.
    QList<int> representatives = m_codec->blockRepresentatives(kept, true);
    m_codec->sortByCommand(representatives);
    for (int representative : qAsConst(representatives)) {
        bool commandOk = false;
        bool payloadOk = false;
        const quint16 command = m_codec->setCommand(representative, &commandOk);
        const QByteArray payload = m_codec->composeSet(representative, &payloadOk);
        if (commandOk && payloadOk) {
            emit sendZepCommand(command, payload);
            continue;
        }
        qxtLog->debug(Tag, Q_FUNC_INFO, "parameter set failed", "parameter",
                      CorvaneWrapper_v2::parameterName(representative), "command", commandOk,
                      "data", payloadOk);
        // The failed packet stood for its whole block, so the other changed parameters in it are
        // refused too; otherwise they would get no result.
        QList<int> block = m_codec->sameBlockParameters(representative, true, kept);
        if (!block.contains(representative))
            block.append(representative);
        refuse(block);
    }
}

void KelParameterHandler_v2::requestParameter(int parameterId)
{
    bool commandOk = false;
    bool payloadOk = false;
    const quint16 command = m_codec->getCommand(parameterId, &commandOk);
    const QByteArray payload = m_codec->composeGet(parameterId, &payloadOk);
    if (commandOk && payloadOk) {
        emit sendZepCommand(command, payload);
        return;
    }
    // An unsupported read is only logged and leaves the store as it is, unlike a failed set.
    qxtLog->debug(Tag, Q_FUNC_INFO, "parameter", CorvaneWrapper_v2::parameterName(parameterId),
                  " not supported");
}

void KelParameterHandler_v2::requestParameters(const QList<int>& parameterIds)
{
    for (int representative : m_codec->blockRepresentatives(parameterIds, false))
        requestParameter(representative);
}

void KelParameterHandler_v2::onZepPacket(quint16 command, quint16, quint16 ackCode,
                                         const QByteArray& cmdData)
{
    const QList<int> ids = m_codec->parametersOfPacket(command, cmdData);
    // Checked before the kind of command, so a failed set is not read back and a failed read is
    // not decoded.
    if (m_codec->ackStatus(ackCode) != 0) {
        QString names;
        for (int id : ids)
            names += CorvaneWrapper_v2::parameterName(id) + QStringLiteral(", ");
        qxtLog->debug(Tag, Q_FUNC_INFO, "acknowledge failure, params", names);
        refuse(ids);
        return;
    }
    // The answer to a set is not decoded: the block is read back and the read confirms it.
    if (m_codec->isSetCommand(command)) {
        requestParameter(ids.isEmpty() ? 0 : ids.first());
        return;
    }
    const PdZep_v2::Pairs pairs = m_codec->parameterData(command, cmdData);
    // No pairs means that the packet could not be translated, so its parameters are refused rather
    // than left without an outcome.
    if (pairs.isEmpty()) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "error translating packet", "command",
                      QString::number(command, 16), "data", QString::fromLatin1(cmdData.toHex()));
        refuse(ids);
        return;
    }
    for (const auto& pair : pairs) {
        if (m_store)
            m_store->update(pair.first, pair.second, 0);
        else
            qxtLog->debug(Tag, Q_FUNC_INFO, "device parameter pointer is null!");
    }
}
