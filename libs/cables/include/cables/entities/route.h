#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iroute.h"
#include "cables/interfaces/iserializeable.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct RoutePrivate;

// The path of a cable. The point ids and the point objects are two lists kept apart: the JSON
// form carries the ids, whoever loads the points sets the objects.
class CABLES_EXPORT Route : public Ferra::Entities::Entity,
                            public Interfaces::IRoute,
                            public Interfaces::ISerializeable,
                            public std::enable_shared_from_this<Route>
{
public:
    Route();
    ~Route() override;

    static std::shared_ptr<Route> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    QList<std::shared_ptr<Interfaces::IPoint>> Points() override;
    std::shared_ptr<Interfaces::ICable> Cable() override;
    void SetPoints(QList<std::shared_ptr<Interfaces::IPoint>>& points) override;
    void SetCable(std::shared_ptr<Interfaces::ICable> cable) override;

    const QUuid& CableId() const;
    void SetCableId(const QUuid& id);
    QList<QUuid> PointIds();
    void SetPointIds(const QList<QUuid>& ids);

private:
    const std::unique_ptr<RoutePrivate> d;
};

} // namespace Cables::Entities
