/*
 * Keeps measured values per channel until they are taken by token. push files a value in the
 * channel's hash under a token from nextToken and appends that token to the push-order queue. take
 * removes the value from the hash but leaves the queue alone until the store is empty, so the
 * queue can hold stale tokens, which later pushes discard. addChannel has to come first, since
 * push and take turn away a channel without a store.
 */
#include "common/hvsource/hvchannelsamples.h"

#include "data/bytearrayptr.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QtEndian>

#include <limits>

HvChannelSamples::HvChannelSamples(QString logTag, int maxPerChannel, Tokens tokens)
    : m_logTag(std::move(logTag))
    , m_maxPerChannel(maxPerChannel)
    , m_tokens(tokens)
{}

int HvChannelSamples::nextToken(Store& store) const
{
    int token = 0;
    if (m_tokens == Tokens::Counted) {
        // At most maxPerChannel tokens are pending, so a free one is near.
        do {
            store.lastToken =
                store.lastToken == std::numeric_limits<int>::max() ? 1 : store.lastToken + 1;
            token = store.lastToken;
        } while (store.samples.contains(token));
        return token;
    }
    do {
        // The upper bound is exclusive and the lower one is 1, so 0 stays free as push's answer
        // for an unknown channel.
        token =
            int(QRandomGenerator::global()->bounded(1u, quint32(std::numeric_limits<int>::max())));
    } while (store.samples.contains(token));
    return token;
}

void HvChannelSamples::addChannel(int channelId)
{
    // Adding a channel again replaces its store, so its pending samples are lost and its counter
    // restarts.
    m_stores.insert(channelId, Store());
}

int HvChannelSamples::push(int channelId, quint64 elapsedMs, float value)
{
    const auto store = m_stores.find(channelId);
    if (store == m_stores.end())
        return 0;
    // A store whose order has grown well past its samples (taken out of order) is compacted.
    while (!store->order.empty() && !store->samples.contains(store->order.front()))
        store->order.pop_front();
    // Stale tokens behind a front that is still pending survive the loop above. With a maximum of
    // 100 and 10 samples pending, the rebuild waits until the queue exceeds 210 entries, so it
    // runs rarely.
    if (store->order.size() > std::size_t(2 * m_maxPerChannel) + store->samples.size()) {
        std::deque<int> kept;
        for (int token : store->order) {
            if (store->samples.contains(token))
                kept.push_back(token);
        }
        store->order.swap(kept);
    }
    if (store->samples.size() >= m_maxPerChannel) {
        if (!store->overflowReported) {
            store->overflowReported = true;
            qWarning().noquote() << m_logTag
                                 << QStringLiteral("samples of channel %1 are not taken; "
                                                   "dropping the oldest beyond %2")
                                        .arg(channelId)
                                        .arg(m_maxPerChannel);
        }
        // A stale token removes nothing, so the loop goes on until one stored sample has made
        // room.
        while (!store->order.empty()) {
            const int oldest = store->order.front();
            store->order.pop_front();
            if (store->samples.remove(oldest))
                break;
        }
    }
    const int token = nextToken(*store);
    store->samples.insert(token, Sample{elapsedMs, value});
    store->order.push_back(token);
    return token;
}

ChannelData HvChannelSamples::take(int channelId, int token, bool* ok)
{
    if (ok)
        *ok = false;
    const auto store = m_stores.find(channelId);
    if (store == m_stores.end())
        return ChannelData();
    const auto sample = store->samples.constFind(token);
    if (sample == store->samples.constEnd())
        return ChannelData();
    ChannelData data;
    data.channel = channelId;
    data.time = double(sample->elapsedMs) / 1000.0;
    char bytes[sizeof(float)];
    qToLittleEndian(sample->value, bytes);
    data.data = ByteArrayPtr::create(bytes, int(sizeof bytes));
    // The erase invalidates the iterator, so the time and bytes are copied out before it.
    store->samples.erase(sample);
    if (store->samples.isEmpty()) {
        // All taken: the store gives its memory back.
        store->samples.squeeze();
        // With no sample left, every queued token is stale. lastToken is kept, so counted tokens
        // carry on rather than repeat those just taken.
        store->order.clear();
        store->order.shrink_to_fit();
        store->overflowReported = false;
    }
    if (ok)
        *ok = true;
    return data;
}

int HvChannelSamples::pending(int channelId) const
{
    const auto store = m_stores.constFind(channelId);
    return store == m_stores.constEnd() ? 0 : store->samples.size();
}
