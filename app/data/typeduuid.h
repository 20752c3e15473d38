#pragma once

#include <QHash>
#include <QUuid>

// A uuid with a type of its own, so that it travels through queued signals and QVariant under
// its own meta-type name. It converts from and to QUuid freely.
template <typename Self> class TypedUuid : public QUuid
{
public:
    TypedUuid() = default;
    TypedUuid(const QUuid& uuid)
        : QUuid(uuid)
    {}

    friend uint qHash(const Self& uuid, uint seed = 0)
    {
        return qHash(static_cast<const QUuid&>(uuid), seed);
    }
};
