/*
 * Collects channel changes in the order they were added, with an index beside the list that
 * recognises a repetition without scanning it.
 */
#include "data/jobs/channelchangeset.h"

#include <QDebug>

ChannelChangeSet& ChannelChangeSet::add(const ChannelChange& change)
{
    auto channel = m_index.find(change.channelKey);
    if (channel != m_index.end()) {
        const auto entry = channel->constFind(change.timespan);
        if (entry != channel->constEnd() && entry.value() == change.kind)
            return *this;
    }
    // List and index must grow together. The index keeps one kind per span, the latest, and later
    // additions are compared with that one.
    m_changes.append(change);
    m_index[change.channelKey].insert(change.timespan, change.kind);
    return *this;
}

ChannelChangeSet& ChannelChangeSet::addParameter(const ParameterKey& key)
{
    m_parameterKeys.append(key);
    return *this;
}

ChannelChangeSet& ChannelChangeSet::merge(const ChannelChangeSet& other)
{
    // A copy first: merging a set into itself must see the entries as they were.
    const ChannelChangeSet source = other;
    for (const ChannelChange& change : source.m_changes)
        add(change);
    // Unlike the changes, parameter keys are not checked for repetition: merging a set that holds
    // one key into itself leaves two.
    m_parameterKeys.append(source.m_parameterKeys);
    return *this;
}

ChannelChange ChannelChangeSet::at(int index) const
{
    if (index < 0 || index >= m_changes.size()) {
        qDebug() << "[ChannelChangeSet]:"
                 << "Index out of range" << index;
        return ChannelChange();
    }
    return m_changes.at(index);
}
