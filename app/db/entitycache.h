#pragma once

#include <QHash>
#include <QList>
#include <QUuid>

#include <memory>

namespace Db {

// The wrappers a repository keeps, keyed by id. The repository owns them; the pointers it hands
// out stay valid until the entry is removed or the cache is rebuilt by the next load.
template <class W> class EntityCache
{
public:
    W* find(const QUuid& id) const
    {
        const auto it = m_entries.constFind(id);
        return it == m_entries.constEnd() ? nullptr : it.value().get();
    }
    bool contains(const QUuid& id) const { return m_entries.contains(id); }

    W* insert(const QUuid& id, const W& wrapper)
    {
        auto copy = std::make_shared<W>(wrapper);
        m_entries.insert(id, copy);
        return copy.get();
    }

    std::shared_ptr<W> take(const QUuid& id) { return m_entries.take(id); }
    void clear() { m_entries.clear(); }

    QList<W*> all() const
    {
        QList<W*> result;
        result.reserve(m_entries.size());
        for (const auto& entry : m_entries)
            result.append(entry.get());
        return result;
    }

    // After a successful write: the cached wrapper takes the saved one unless it is stored and
    // equal already; with `addMissing` a wrapper not cached yet is cached.
    void bringInLine(const QUuid& id, const W& saved, bool addMissing)
    {
        W* cached = find(id);
        if (!cached) {
            if (addMissing)
                insert(id, saved);
            return;
        }
        if (!(cached->isStored() && *cached == saved))
            *cached = saved;
    }

private:
    QHash<QUuid, std::shared_ptr<W>> m_entries;
};

} // namespace Db
