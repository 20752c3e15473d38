#pragma once

#include "devices/interface/channeldata.h"

#include <QHash>
#include <QString>

#include <deque>

// The measured values of an HV source waiting to be taken, per channel, under non-zero tokens
// unique within their channel: random ones, or counted ones (a positive number per channel that
// wraps to 1 and skips tokens still pending, so drawing one always ends at once). A channel
// whose samples are never taken keeps at most the given number; beyond it the oldest is
// dropped, with one warning per overflow episode. The value's bytes are little-endian.
class HvChannelSamples
{
public:
    enum class Tokens
    {
        Random,
        Counted,
    };

    explicit HvChannelSamples(QString logTag, int maxPerChannel = 100000,
                              Tokens tokens = Tokens::Random);

    void addChannel(int channelId);
    // The token of the stored sample, 0 for a channel without a store.
    int push(int channelId, quint64 elapsedMs, float value);
    // The sample as ChannelData (time in seconds, the float's bytes) and removes it; *ok false
    // for a token that was never issued or was taken already.
    ChannelData take(int channelId, int token, bool* ok);
    int pending(int channelId) const;

private:
    struct Sample
    {
        quint64 elapsedMs = 0;
        float value = 0.0f;
    };
    struct Store
    {
        QHash<int, Sample> samples;
        // Tokens in push order; taken ones leave the front as they come up.
        std::deque<int> order;
        bool overflowReported = false;
        int lastToken = 0;
    };

    int nextToken(Store& store) const;

    QString m_logTag;
    int m_maxPerChannel;
    Tokens m_tokens;
    QHash<int, Store> m_stores;
};
