/*
 * Describes the substation at a cable end by name, city, description, image and geographic point.
 * The point can be linked as an object or by its id alone. Conversion to and from JSON goes
 * through the static factory and toJson.
 */
#pragma once

#include "cables/cables_global.h"
#include "cables/interfaces/iserializeable.h"
#include "cables/interfaces/istation.h"

#include <ferraentity/entity.h>

#include <QJsonObject>

#include <memory>

namespace Cables::Entities {

struct StationPrivate;

// The substation at one end of a cable.
class CABLES_EXPORT Station : public Ferra::Entities::Entity,
                              public Interfaces::IStation,
                              public Interfaces::ISerializeable,
                              public std::enable_shared_from_this<Station>
{
public:
    Station();
    ~Station() override;

    static std::shared_ptr<Station> fromJson(QJsonObject json);
    QJsonObject toJson() override;

    const QUuid& Id() const override;

    const QString& Name() const override;
    std::shared_ptr<Interfaces::IPoint> Point() override;
    const QString& City() const override;
    const QString& Description() const override;
    // Returns a reference, so copy the image if it has to outlive the station; QImage shares its
    // pixels, which keeps the copy cheap.
    const QImage& Image() override;
    void SetName(const QString& name) override;
    void SetPoint(std::shared_ptr<Interfaces::IPoint> point) override;
    void SetCity(const QString& city) override;
    void SetImage(const QImage& image) override;
    // The spelling has to match IStation, otherwise override fails to compile.
    void SetDescrition(const QString& description) override;

    const QUuid& PointId() const;
    void SetPointId(const QUuid& id);

private:
    const std::unique_ptr<StationPrivate> d;
};

} // namespace Cables::Entities
