#pragma once

#include "devices/interface/channeldata.h"

#include <QHash>
#include <QString>

#include <deque>

// The measured values of an HV source waiting to be taken, per channel, under random non-zero
// tokens unique within their channel. A channel whose samples are never taken keeps at most the
// given number; beyond it the oldest is dropped, with one warning per overflow episode.
class HvChannelSamples
{
public:
    explicit HvChannelSamples(QString logTag, int maxPerChannel = 100000);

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
    };

    QString m_logTag;
    int m_maxPerChannel;
    QHash<int, Store> m_stores;
};
