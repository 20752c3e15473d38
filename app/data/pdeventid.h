#pragma once

#include <QDebug>
#include <QMetaType>

// Identity of one PD event inside its PD-event channel. Only the default value is null; equality
// looks at the number alone, so the default equals PdEventId(0).
class PdEventId
{
public:
    PdEventId() = default;
    PdEventId(int id)
        : m_isNull(false)
        , m_id(id)
    {}

    bool isNull() const { return m_isNull; }
    int id() const { return m_id; }

    bool operator==(const PdEventId& other) const { return m_id == other.m_id; }
    bool operator!=(const PdEventId& other) const { return m_id != other.m_id; }

private:
    bool m_isNull = true;
    qint32 m_id = 0;
};

inline uint qHash(const PdEventId& id, uint seed = 0)
{
    return qHash(id.id(), seed);
}

inline QDebug operator<<(QDebug debug, const PdEventId& id)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "PdEventId [" << id.id() << "]";
    return debug;
}

Q_DECLARE_METATYPE(PdEventId)
