/*
 * Sends the measurement commands and dispatches the device's packets through a table from command
 * code to member routine. start(), stop() and transfer() each emit a command and an interim state,
 * and the matching answer routine emits the state that follows. Data packets go to the unpacker,
 * whose signals are passed on unchanged. setValidChannels() rewrites the table entry for PD
 * packets, so it decides how later packets are read.
 */
#include "protocol/kelmeasurementhandler.h"

#include "protocol/rawdataunpacker.h"

#include <qxtlogger.h>

#include <algorithm>

namespace {
const char Tag[] = "[KEL.MH]:";
constexpr quint16 StartMeasurement = 0x0F00;
constexpr quint16 StopMeasurement = 0x0F01;
constexpr quint16 StartTransferData = 0x0F02;
constexpr quint16 DiscardData = 0x0F06;
constexpr quint16 PdDataPacket = 0x0F5E;
constexpr quint16 QTvDataPacket = 0x0F5F;

bool containsAny(const QList<int>& channels, int first, int last)
{
    // Both ends are included, and an empty list gives false.
    return std::any_of(channels.cbegin(), channels.cend(),
                       [first, last](int channel) { return channel >= first && channel <= last; });
}

} // namespace

KelMeasurementHandler::KelMeasurementHandler(QObject* parent)
    : AbstractJobHandler_v2(parent)
    , m_unpacker(new RawDataUnpacker(this))
{
    m_responses.insert(StartMeasurement, &KelMeasurementHandler::startAnswer);
    m_responses.insert(StopMeasurement, &KelMeasurementHandler::stopAnswer);
    m_responses.insert(StartTransferData, &KelMeasurementHandler::transferAnswer);
    m_responses.insert(PdDataPacket, &KelMeasurementHandler::pdData);
    m_responses.insert(QTvDataPacket, &KelMeasurementHandler::qtvData);
    connect(m_unpacker, &RawDataUnpacker::channelData, this, &KelMeasurementHandler::channelData);
    connect(m_unpacker, &RawDataUnpacker::channelDataTermination, this,
            &KelMeasurementHandler::channelDataTermination);
}

QList<quint16> KelMeasurementHandler::commands() const
{
    // Matches the keys of the response table. DiscardData is absent because no routine handles an
    // answer to it.
    return {StartMeasurement, StopMeasurement, StartTransferData, PdDataPacket, QTvDataPacket};
}

void KelMeasurementHandler::start()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    // Reset before the command goes out, so the counts cover one measurement.
    m_pdPackets = 0;
    m_qtvPackets = 0;
    emit sendZepCommand(StartMeasurement, QByteArray());
    // An interim state: startAnswer() follows with 3 when the acknowledge code is 0, otherwise
    // with 0 and error -1.
    emit measurementState(2, 0);
}

void KelMeasurementHandler::stop()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(StopMeasurement, QByteArray());
    emit measurementState(1, 0);
}

void KelMeasurementHandler::transfer()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(StartTransferData, QByteArray());
    emit measurementState(4, 0);
}

void KelMeasurementHandler::discard()
{
    qxtLog->debug(Tag, Q_FUNC_INFO);
    emit sendZepCommand(DiscardData, QByteArray());
}

void KelMeasurementHandler::setValidChannels(const QList<int>& hardwareChannels)
{
    m_pdChannelsValid = containsAny(hardwareChannels, 0, 2);
    m_dualChannelsValid = containsAny(hardwareChannels, 3, 4);
    m_qtvChannelsValid = containsAny(hardwareChannels, 5, 14);
    // An insert replaces the entry under the same key. Channels 0 and 3 together first set pdData
    // and then dualChannelData, so this order makes the dual layout win. With channel 5 alone
    // neither branch runs and the earlier layout stays.
    if (m_pdChannelsValid)
        m_responses.insert(PdDataPacket, &KelMeasurementHandler::pdData);
    if (m_dualChannelsValid)
        m_responses.insert(PdDataPacket, &KelMeasurementHandler::dualChannelData);
}

void KelMeasurementHandler::onZepPacket(quint16 command, quint16 stateCode, quint16 ackCode,
                                        const QByteArray& cmdData)
{
    // An unknown command yields a null routine, which must be caught before the call through the
    // member pointer.
    const Routine routine = m_responses.value(command, nullptr);
    if (!routine) {
        qxtLog->warning(Tag, Q_FUNC_INFO, "no handler for command", command);
        return;
    }
    (this->*routine)(command, stateCode, ackCode, cmdData);
}

void KelMeasurementHandler::startAnswer(quint16, quint16, quint16 ackCode, const QByteArray&)
{
    qxtLog->debug(Tag, "processed command StartMeasurement");
    if (ackCode == 0)
        emit measurementState(3, 0);
    else
        emit measurementState(0, -1);
}

void KelMeasurementHandler::stopAnswer(quint16, quint16, quint16, const QByteArray&)
{
    qxtLog->debug(Tag, "processed command StopMeasurement");
    qxtLog->debug(Tag, "PD packets", m_pdPackets, "QTV packets", m_qtvPackets);
    // Sent whatever the acknowledge code says, unlike in startAnswer().
    emit measurementState(0, 0);
}

void KelMeasurementHandler::transferAnswer(quint16, quint16, quint16, const QByteArray&)
{
    qxtLog->debug(Tag, "processed command StartTransferData");
    // Repeats the state transfer() has already emitted; the acknowledge code is not examined.
    emit measurementState(4, 0);
}

void KelMeasurementHandler::pdData(quint16, quint16, quint16, const QByteArray& data)
{
    // Only packets for which the unpacker returns 0 are counted.
    if (m_unpacker->unpackPdData(data) == 0)
        ++m_pdPackets;
}

void KelMeasurementHandler::dualChannelData(quint16, quint16, quint16, const QByteArray& data)
{
    // Packets in this layout leave the PD counter unchanged, so the count logged at stop covers
    // the other layout only.
    m_unpacker->unpackDualChannelData(data);
}

void KelMeasurementHandler::qtvData(quint16, quint16, quint16, const QByteArray& data)
{
    // The flag starts as false, so Q/TV packets are dropped uncounted until setValidChannels() has
    // been given a channel from 5 to 14.
    if (!m_qtvChannelsValid)
        return;
    if (m_unpacker->unpackQtvData(data) == 0)
        ++m_qtvPackets;
}
