#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointF>
#include <QVector>
#include <qwt_series_data.h>

// A point series keyed by event id and kept in the order of the events' flags (then ids), so that
// each group of equal flags is one contiguous index range.
//
// Index access goes through a flat copy of the ordered table that is rebuilt once after a change;
// walking the map from its start for every index would make drawing quadratic.
class QwtEventSeriesData : public QwtSeriesData<QPointF>
{
public:
    QwtEventSeriesData();

    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;

    void setEvent(int id, int flags, const QPointF& point);
    void setFlags(int id, int flags);
    void removeEvents(const QVector<int>& ids);
    void clear();

    // (flags, count) in ascending flags; the groups partition the index order.
    QList<QPair<int, int>> flagGroups() const;
    QList<int> ids() const;
    // Id of the event at an index of the key order.
    int idAt(int index) const;
    bool contains(int id) const { return m_eventFlags.contains(id); }
    int flagsOf(int id) const { return m_eventFlags.value(id); }

private:
    void ensureIndex() const;

    QMap<QPair<int, int>, QPointF> m_events;
    QHash<int, int> m_eventFlags;
    QMap<int, int> m_flagCounts;

    mutable QVector<QPointF> m_points;
    mutable QVector<int> m_pointIds;
    mutable bool m_indexValid = false;
};
