/*
 * Routes measurement packets from hardware channels to the chunk creator of the matching logical
 * channel and hands finished chunks to the program. Slices are collected by
 * onChannelDataAvailable, a termination turns them into tokens, each token is announced by signal,
 * and takeChannelData trades it for the data. m_creators is keyed by logical channel and owns the
 * creators; m_creatorsByHwChannel holds the same pointers by hardware channel without owning them.
 */
#include "device/corvane_v2.h"

#include "device/corvanechunkcreator_v2.h"

#include <qxtlogger.h>

namespace {
const char Tag[] = "[KEL2]:";
}

void Corvane_v2::createChunkCreator(int channelId)
{
    // A channel without a creator yields nullptr, which delete ignores. After a replacement the
    // routing table still holds the old pointer until buildHardwareRouting has run.
    delete m_creators.value(channelId);
    m_creators.insert(channelId, new CorvaneChunkCreator_v2(channelId));
}

void Corvane_v2::buildHardwareRouting()
{
    // Built from scratch so that a hardware channel that left the mapping loses its route. A
    // mapped channel without a creator is entered as nullptr, which the packet handlers check for.
    m_creatorsByHwChannel.clear();
    for (auto it = m_hwChannelMapping.constBegin(); it != m_hwChannelMapping.constEnd(); ++it)
        m_creatorsByHwChannel.insert(it.key(), m_creators.value(it.value(), nullptr));
    emit validHwChannels(m_creatorsByHwChannel.keys());
}

void Corvane_v2::onChannelDataAvailable(int hwChannelId, quint64, quint64 packetTimeStamp,
                                        const QByteArray& data)
{
    CorvaneChunkCreator_v2* creator = m_creatorsByHwChannel.value(hwChannelId, nullptr);
    if (!creator)
        return;
    const int dropped = creator->addSlice(packetTimeStamp, data);
    if (dropped == 0 || m_overflowReported.contains(creator->channel()))
        return;
    // Reported once per channel and measurement; further drops of the same channel are only
    // logged at debug level.
    m_overflowReported.insert(creator->channel());
    ChannelInfo info;
    channelInfo(creator->channel(), info);
    const QString text = tr("Measurement data of channel %1 (%2) waited too long and the oldest "
                            "data were dropped.")
                             .arg(info.name)
                             .arg(creator->channel());
    qxtLog->warning(Tag, Q_FUNC_INFO, text, "slices dropped:", dropped);
    notifyWarning(text, -1);
}

void Corvane_v2::onChannelDataTermination(int hwChannelId, quint64 triggerTimeStamp,
                                          quint64 packetTimeStamp)
{
    // The finished chunks are announced before the measurement state is requested again.
    processChunk(hwChannelId, triggerTimeStamp, packetTimeStamp);
    emit requestParameter({1010});
}

void Corvane_v2::processChunk(int hwChannelId, quint64 triggerTimeStamp, quint64 packetTimeStamp)
{
    CorvaneChunkCreator_v2* creator = m_creatorsByHwChannel.value(hwChannelId, nullptr);
    if (!creator) {
        qxtLog->debug(Tag, Q_FUNC_INFO, "no handler for channel", hwChannelId);
        return;
    }
    const int channelId = m_hwChannelMapping.value(hwChannelId, 0);
    const QList<int> tokens =
        creator->takeChunks(triggerTimeStamp, packetTimeStamp, m_chunkVerbose);
    for (int token : tokens)
        emit channelDataAvailable(channelId, token);
}

ChannelData Corvane_v2::takeChannelData(int channelId, int token, bool* ok)
{
    CorvaneChunkCreator_v2* creator = m_creators.value(channelId, nullptr);
    if (!creator) {
        qxtLog->warning(Tag, QStringLiteral("channel (id %1) not available.").arg(channelId));
        if (ok)
            *ok = false;
        return ChannelData();
    }
    bool found = false;
    ChannelData chunk = creator->takeChunk(token, &found);
    // A chunk without data counts as not available: the caller gets a default ChannelData and
    // false in ok, which may be null.
    if (!chunk.data) {
        qxtLog->warning(Tag, QStringLiteral("channel (id %1) data (token %2) not available.")
                                 .arg(channelId)
                                 .arg(token));
        if (ok)
            *ok = false;
        return ChannelData();
    }
    qxtLog->debug(Tag, Q_FUNC_INFO, "channel", channelId, "token", token);
    if (ok)
        *ok = true;
    chunk.channel = channelId;
    return chunk;
}
