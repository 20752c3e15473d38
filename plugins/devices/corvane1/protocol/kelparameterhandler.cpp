/*
 * Turns parameter ids into ZEP commands and ZEP answers back into parameter values, with the PdZep
 * codec doing the mapping between the two. Lists of ids are first reduced to one representative
 * per block, and the resulting commands leave through sendZepCommand. Answers enter at
 * onZepPacket, which reports a failure, follows a confirmed set with a read of the same block, or
 * emits the decoded values.
 */
#include "protocol/kelparameterhandler.h"

#include "device/corvaneparameters.h"
#include "protocol/pdzep.h"

#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL.Params]";
} // namespace

KelParameterHandler::KelParameterHandler(AbstractParameterContainer* parameters, QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_codec(new PdZep(parameters, this))
{}

QList<quint16> KelParameterHandler::commands() const
{
    return m_codec->knownCommands();
}

void KelParameterHandler::refuse(const QList<int>& parameterIds)
{
    for (int id : parameterIds)
        emit parameterChanged(id, QVariant(), -1);
}

void KelParameterHandler::requestParameter(int parameterId)
{
    // Both the command and its payload must be available before anything is sent. An unsupported
    // id ends in a log line here, without a parameterChanged.
    bool commandOk = false;
    bool payloadOk = false;
    const quint16 command = m_codec->getCommand(parameterId, &commandOk);
    const QByteArray payload = m_codec->composeGet(parameterId, &payloadOk);
    if (commandOk && payloadOk) {
        emit sendZepCommand(command, payload);
        return;
    }
    qxtLog->warning(Tag, Q_FUNC_INFO, "parameter", parameterName(parameterId), " not supported");
}

void KelParameterHandler::requestParameters(const QList<int>& parameterIds)
{
    for (int representative : m_codec->blockRepresentatives(parameterIds, false))
        requestParameter(representative);
}

void KelParameterHandler::changeParameters(const QList<int>& parameterIds)
{
    // An id without a set command is refused at once and kept out of the grouping, so it cannot
    // hold back the writable ones.
    QList<int> writes;
    for (int id : parameterIds) {
        if (m_codec->hasCommand(id, true))
            writes.append(id);
        else
            refuse({id});
    }
    QList<int> representatives = m_codec->blockRepresentatives(writes, true);
    m_codec->sortByCommand(representatives);
    for (int representative : qAsConst(representatives)) {
        if (changeParameterIntern(representative))
            continue;
        // A block that cannot be sent fails for the requested ids in it, not just for the one that
        // stood for them. Blocks sent earlier stay sent, and the loop goes on with the next.
        QList<int> block = m_codec->sameBlockParameters(representative, true, writes);
        if (!block.contains(representative))
            block.append(representative);
        refuse(block);
    }
}

bool KelParameterHandler::changeParameterIntern(int parameterId)
{
    bool commandOk = false;
    bool payloadOk = false;
    const quint16 command = m_codec->setCommand(parameterId, &commandOk);
    QByteArray payload;
    if (commandOk)
        payload = m_codec->composeSet(parameterId, &payloadOk);
    if (commandOk && payloadOk) {
        emit sendZepCommand(command, payload);
        return true;
    }
    qxtLog->debug(Tag, Q_FUNC_INFO, "parameter set failed", "parameter", parameterName(parameterId),
                  "command", commandOk, "data", payloadOk);
    return false;
}

void KelParameterHandler::onZepPacket(quint16 command, quint16, quint16 ackCode,
                                      const QByteArray& cmdData)
{
    // Resolved before the acknowledge check, because the failure, read-back and refusal branches
    // all need the ids.
    const QList<int> ids = m_codec->parametersOfPacket(command, cmdData);
    if (m_codec->ackStatus(ackCode) != 0) {
        QString names;
        for (int id : ids)
            names += parameterName(id) + QStringLiteral(", ");
        qxtLog->warning(Tag, "acknowledge failure, params", names);
        refuse(ids);
        return;
    }
    // The answer to a set is not decoded: the block is read back and the read confirms it.
    if (m_codec->isSetCommand(command)) {
        requestParameter(ids.isEmpty() ? 0 : ids.first());
        return;
    }
    const PdZepBase::Pairs pairs = m_codec->parameterData(command, cmdData);
    // No pairs means the codec could not decode the data, so the ids are reported as failed
    // instead of being left without an answer.
    if (pairs.isEmpty()) {
        qxtLog->warning(Tag, "error translating packet", "command", QString::number(command, 16),
                        "data", QString::fromLatin1(cmdData.toHex()));
        refuse(ids);
        return;
    }
    for (const auto& pair : pairs)
        emit parameterChanged(pair.first, pair.second, 0);
}
