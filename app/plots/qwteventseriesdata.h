#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QVector>
#include <qwt_series_data.h>

#include <vector>

// A point series keyed by event id and kept in the order of the events' flags (then ids), so that
// each group of equal flags is one contiguous index range.
//
// The events live in one flat table with an id index beside it. The flag order is a separate
// index that is rebuilt only when it is read after a change: events whose flags changed or that
// are new are sorted on their own and merged into the order that still holds for the others, so a
// change of a few events among many costs one linear pass, not a sort of all of them.
class QwtEventSeriesData : public QwtSeriesData<QPointF>
{
public:
    struct Event
    {
        int id = 0;
        int flags = 0;
        QPointF point;
        // Carried for the owner, e.g. the class an event came with; never part of the order.
        int tag = 0;
    };

    QwtEventSeriesData();

    size_t size() const override;
    QPointF sample(size_t i) const override;
    // Every sample in index order, for readers that walk them all.
    const QVector<QPointF>& samples() const
    {
        ensureIndex();
        return m_points;
    }
    QRectF boundingRect() const override;

    void setEvent(int id, int flags, const QPointF& point, int tag = 0);
    void setFlags(int id, int flags);
    // Replaces all events, as clear() and setEvent() of each would; a later duplicate id wins.
    // Events that are given again unchanged keep their place in the order. False when nothing
    // changed.
    bool setEvents(const QVector<Event>& events);
    void removeEvents(const QVector<int>& ids);
    // The bounds setEvents() gives for the events held (grown from the empty rectangle by each
    // of them), where a removal left the tight ones.
    void regrowBounds();
    void clear();

    // (flags, count) in ascending flags; the groups partition the index order.
    QList<QPair<int, int>> flagGroups() const;
    QList<int> ids() const;
    // Id of the event at an index of the key order.
    int idAt(int index) const;
    bool contains(int id) const { return m_slots.find(id) >= 0; }
    // Row of the event in events(), or -1; the row `hint` is tried first.
    int rowOf(int id, int hint) const
    {
        return hint >= 0 && hint < m_events.size() && m_events.at(hint).id == id ? hint
                                                                                 : m_slots.find(id);
    }
    int flagsOf(int id) const;
    int tagOf(int id) const;
    int count() const { return m_events.size(); }
    // The events in the table's own order (not the flag order).
    const QVector<Event>& events() const { return m_events; }
    // Counts every change; rewrites() counts those that did more than add events at the end of
    // the table, so that while it stays the same, the rows a reader saw keep their events.
    quint64 revision() const { return m_revision; }
    quint64 rewrites() const { return m_rewrites; }
    // Where a symbol appeared or went: the point and flags an event has or had, and whether it
    // came with them (a symbol that appeared may have gone again since).
    struct Footprint
    {
        QPointF point;
        int flags = 0;
        int id = 0;
        bool appeared = false;
    };
    // The footprints of every change after `revision`; false when they are no longer all known
    // (too many since, or the series was cleared).
    bool footprintsSince(quint64 revision, std::vector<Footprint>& footprints) const;

private:
    // Open addressing from id to the event's row in m_events.
    class SlotIndex
    {
    public:
        int find(int id) const;
        void insert(int id, int slot);
        void clear();
        void reserve(int count);

    private:
        int bucketOf(int id) const;
        void rehash(int buckets);

        struct Bucket
        {
            int id;
            // Row + 1; 0 marks a free bucket.
            int row;
        };
        QVector<Bucket> m_buckets;
        int m_used = 0;
        int m_shift = 32;
    };

    int appendEvent(const Event& event);
    void rewrite()
    {
        ++m_revision;
        ++m_rewrites;
    }
    void note(const QPointF& point, int flags, int id, bool appeared);
    void changeFlags(int slot, int flags);
    void markDirty(int slot);
    void grow(const QPointF& point);
    void recomputeBounds();
    // Makes the surviving events the table and rebuilds the id index; newRows gives each row
    // held before its row in the new table, or -1 where it went.
    void takeCompacted(QVector<Event>& kept, const QVector<int>& newRows);
    void ensureIndex() const;

    QVector<Event> m_events;
    quint64 m_revision = 0;
    quint64 m_rewrites = 0;
    struct Noted
    {
        quint64 revision;
        Footprint footprint;
    };
    // At least this many, and as many as two per event held, so that a filter step that gives
    // back half of the events stays known.
    static constexpr int MaxNoted = 4096;
    // Every change after m_notedFrom, oldest first.
    std::vector<Noted> m_noted;
    quint64 m_notedFrom = 0;
    SlotIndex m_slots;
    QMap<int, int> m_flagCounts;

    // Rows whose place in the order is unknown; m_dirty holds a 1 for each of them.
    mutable QVector<int> m_dirtySlots;
    mutable QVector<char> m_dirty;
    // Scratch of setEvents(): which of the rows held before were given again.
    QVector<char> m_seen;
    // Scratch of setEvents(): the row of each event given, and the row each takes in a new
    // table (-1 until placed).
    QVector<int> m_givenSlots;
    QVector<int> m_newRows;
    mutable bool m_orderValid = true;
    mutable bool m_fullSort = false;
    mutable bool m_indexValid = true;
    mutable QVector<int> m_order;
    mutable QVector<QPointF> m_points;
    mutable QVector<int> m_pointIds;
};
