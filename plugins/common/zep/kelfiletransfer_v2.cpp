/*
 * Moves each transfer forward by one request per answer. startTransfer stores the bytes in
 * m_transfers and announces them; after that, onZepPacket picks the routine for an incoming answer
 * from m_answers. A start answer or an acknowledged block leads to sendNextBlock, which sends the
 * next piece or, once the data is used up, asks for the checksum. The id in the first four payload
 * bytes ties an answer to its entry, and finish or a lost connection removes that entry.
 */
#include "common/zep/kelfiletransfer_v2.h"

#include "common/zep/zepsharedcommand.h"

#include <QRandomGenerator>

#include <QtEndian>
#include <array>

#include <qxtlogger.h>

namespace {

const char* const Tag = "[KEL.IO.File]: ";
constexpr int MaximumIdRedraws = 10;

void appendU32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// Reads four bytes without a bounds check, so the answer routines call checkLength first.
quint32 readU32(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// Announcement layout: id at 0, zero at 4, length at 8, checksum at 12, 16 bytes in all.
// processChecksumAnswer reads the device's checksum at the same offset 12.
QByteArray fileInfo(quint32 id, quint32 length, quint32 checksum)
{
    QByteArray bytes;
    bytes.reserve(16);
    appendU32(bytes, id);
    appendU32(bytes, 0);
    appendU32(bytes, length);
    appendU32(bytes, checksum);
    return bytes;
}

// An empty file is complete as soon as it is announced.
double progressOf(int offset, int length)
{
    // Without the special case, length 0 would divide 0.0 by 0.0 and report NaN.
    return length == 0 ? 1.0 : double(offset) / double(length);
}

} // namespace

KelFileTransfer_v2::KelFileTransfer_v2(QObject* parent)
    : AbstractJobHandler_v2(parent)
{
    m_answers.insert(ZepSharedCommand::FileTransferStart, &KelFileTransfer_v2::processStartAnswer);
    m_answers.insert(ZepSharedCommand::FileTransferBlock, &KelFileTransfer_v2::processBlockAnswer);
    m_answers.insert(ZepSharedCommand::FileTransferChecksum,
                     &KelFileTransfer_v2::processChecksumAnswer);
    // The null routine makes onZepPacket ignore this answer, although commands() lists its number.
    m_answers.insert(ZepSharedCommand::FileTransferUnnamedAnswer, nullptr);
}

QList<quint16> KelFileTransfer_v2::commands() const
{
    return {ZepSharedCommand::FileTransferStart, ZepSharedCommand::FileTransferBlock,
            ZepSharedCommand::FileTransferChecksum, ZepSharedCommand::FileTransferUnnamedAnswer};
}

// Table-driven CRC with the reflected polynomial, started with all ones and returned without the
// usual final inversion. "123456789" therefore gives 0x340BC6D9, the complement of the common
// CRC-32 value 0xCBF43926, and empty data gives 0xFFFFFFFF. The table is built on the first call.
quint32 KelFileTransfer_v2::crc32(const char* data, int length)
{
    static const auto table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 0; i < length; ++i)
        crc = table[(crc ^ quint8(data[i])) & 0xFF] ^ (crc >> 8);
    return crc;
}

bool KelFileTransfer_v2::startTransfer(const QByteArray& data, quint32& transferId)
{
    quint32 id = QRandomGenerator::global()->generate();
    // The bound keeps a run of taken ids from looping forever; if the last draw is taken too, the
    // call fails and transferId stays untouched.
    for (int i = 0; i < MaximumIdRedraws && m_transfers.contains(id); ++i)
        id = QRandomGenerator::global()->generate();
    if (m_transfers.contains(id)) {
        qxtLog->debug(Tag, "unable to get new transfer id");
        return false;
    }
    Transfer transfer;
    transfer.data = data;
    m_transfers.insert(id, transfer);
    transferId = id;
    qxtLog->debug(Tag, id, " : transfer added");
    beginTransfer(id);
    return true;
}

void KelFileTransfer_v2::beginTransfer(quint32 id)
{
    auto it = m_transfers.constFind(id);
    if (it == m_transfers.constEnd()) {
        qxtLog->debug(Tag, id, " : invalid transfer id");
        return;
    }
    const QByteArray& data = it->data;
    // Built before the signals below: a receiver may change m_transfers, after which the iterator
    // and the data reference can no longer be used.
    const QByteArray info =
        fileInfo(id, quint32(data.size()), crc32(data.constData(), data.size()));
    qxtLog->debug(Tag, id, " : transfer started");
    emit transferState(0, id, 0.0);
    emit sendZepCommand(ZepSharedCommand::FileTransferStart, info);
}

void KelFileTransfer_v2::sendNextBlock(quint32 id)
{
    auto it = m_transfers.constFind(id);
    if (it == m_transfers.constEnd()) {
        qxtLog->debug(Tag, id, " : invalid transfer id");
        return;
    }
    const int length = it->data.size();
    // Sending does not move the offset; processBlockAnswer does that once the block is
    // acknowledged. A file of 150000 bytes goes out as 65000, 65000 and 20000 bytes at offsets 0,
    // 65000 and 130000, and the call after that asks for the checksum.
    if (it->offset < length) {
        const int n = qMin(it->blockSize, length - it->offset);
        QByteArray payload;
        payload.reserve(8 + n);
        appendU32(payload, id);
        appendU32(payload, quint32(it->offset));
        payload.append(it->data.constData() + it->offset, n);
        emit sendZepCommand(ZepSharedCommand::FileTransferBlock, payload);
        qxtLog->debug(Tag, id, " : transfering");
        return;
    }
    // An empty file gets here straight from its start answer, without any block.
    qxtLog->debug(Tag, "file transfered ", id, " request checksum");
    QByteArray payload;
    appendU32(payload, id);
    emit sendZepCommand(ZepSharedCommand::FileTransferChecksum, payload);
}

// Takes the progress before erasing the entry and emits afterwards, so receivers already find the
// transfer gone from transferCount(). An unknown id is ignored without a signal, so a transfer is
// reported as finished at most once.
void KelFileTransfer_v2::finish(quint32 id, qint32 status)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    const double progress = progressOf(it->offset, it->data.size());
    m_transfers.erase(it);
    emit transferState(status, id, progress);
}

bool KelFileTransfer_v2::checkLength(const char* routine, const QByteArray& datagram,
                                     int minimum) const
{
    if (datagram.size() >= minimum)
        return true;
    qxtLog->debug(Tag, routine, " invalid data length ", datagram.size());
    return false;
}

void KelFileTransfer_v2::onZepPacket(quint16 command, quint16 stateCode, quint16 acknowledge,
                                     const QByteArray& datagram)
{
    const AnswerRoutine routine = m_answers.value(command, nullptr);
    if (routine)
        (this->*routine)(stateCode, acknowledge, datagram);
}

void KelFileTransfer_v2::onConnectionChanged(bool newState)
{
    // The entries go without a transferState signal, and a late answer for one of them finds no
    // id.
    if (!newState && !m_transfers.isEmpty()) {
        qxtLog->debug(Tag, "connection lost, released transfers ", m_transfers.size());
        m_transfers.clear();
    }
}

void KelFileTransfer_v2::processStartAnswer(quint16, quint16 acknowledge,
                                            const QByteArray& datagram)
{
    if (!checkLength(Q_FUNC_INFO, datagram, 4))
        return;
    const quint32 id = readU32(datagram, 0);
    if (acknowledge != 0)
        finish(id, 3);
    else
        sendNextBlock(id);
}

void KelFileTransfer_v2::processBlockAnswer(quint16, quint16 acknowledge,
                                            const QByteArray& datagram)
{
    if (!checkLength(Q_FUNC_INFO, datagram, 8))
        return;
    const quint32 id = readU32(datagram, 0);
    // The offset in the answer feeds only the reported progress; the entry's own offset decides
    // what is sent next.
    const quint32 offset = readU32(datagram, 4);
    auto it = m_transfers.find(id);
    if (it == m_transfers.end()) {
        qxtLog->debug(Tag, "invalid transfer id ", id);
        return;
    }
    if (acknowledge != 0) {
        finish(id, 3);
        return;
    }
    const int length = it->data.size();
    // The clamp runs on unsigned values, before the cast to int, so a huge offset reports 1.0
    // instead of turning negative. Offset 65000 of 130000 bytes reports 0.5.
    emit transferState(1, id, progressOf(int(qMin<quint32>(offset, quint32(length))), length));
    // The signal's receivers run in this thread and may have changed the table.
    it = m_transfers.find(id);
    if (it == m_transfers.end())
        return;
    // Adds the same amount that sendNextBlock took for the acknowledged block, so the offset lands
    // exactly on the length: 130000 + 20000 = 150000.
    it->offset += qMin(it->blockSize, length - it->offset);
    sendNextBlock(id);
}

// Only the comparison of the two checksums decides between 2 and 3; the state and acknowledge
// codes are not looked at.
void KelFileTransfer_v2::processChecksumAnswer(quint16, quint16, const QByteArray& datagram)
{
    if (!checkLength(Q_FUNC_INFO, datagram, 16))
        return;
    const quint32 id = readU32(datagram, 0);
    const quint32 received = readU32(datagram, 12);
    auto it = m_transfers.constFind(id);
    if (it == m_transfers.constEnd()) {
        qxtLog->debug(Tag, "invalid transfer id ", id);
        return;
    }
    const quint32 local = crc32(it->data.constData(), it->data.size());
    qxtLog->debug(Tag, "file transfer ", id, " checksum send ", local, " checksum received ",
                  received);
    finish(id, local == received ? 2 : 3);
}
