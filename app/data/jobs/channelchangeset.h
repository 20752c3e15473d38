#pragma once

#include "data/channelkey.h"
#include "data/timespan.h"

#include <QHash>
#include <QList>
#include <QMap>

// One recorded change of a channel's data.
struct ChannelChange
{
    ChannelKey channelKey;
    // Every change the program makes has kind 0.
    int kind = 0;
    Timespan timespan;
    // False only in the empty record.
    bool valid = false;

    ChannelChange() = default;
    ChannelChange(const ChannelKey& key, int changeKind, const Timespan& span)
        : channelKey(key)
        , kind(changeKind)
        , timespan(span)
        , valid(true)
    {}
};

// Which channels changed over which spans and which parameters changed, carried from the step
// that makes a change to the steps that follow it (reprocessing, storing, view refreshes).
// Overlapping spans of one channel are kept apart; only an exact repetition is dropped.
class ChannelChangeSet
{
public:
    ChannelChangeSet& add(const ChannelChange& change);
    ChannelChangeSet& addParameter(const ParameterKey& key);
    ChannelChangeSet& merge(const ChannelChangeSet& other);

    int size() const { return m_changes.size(); }
    // The empty record for an index out of range.
    ChannelChange at(int index) const;
    const QList<ParameterKey>& parameterKeys() const { return m_parameterKeys; }

private:
    QList<ChannelChange> m_changes;
    // Timespan's ordering compares both bounds exactly, so a map key matches only an identical
    // span, unlike Timespan's fuzzy equality.
    QHash<ChannelKey, QMap<Timespan, int>> m_index;
    QList<ParameterKey> m_parameterKeys;
};
