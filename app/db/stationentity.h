#pragma once

#include "db/abstractentity.h"

#include <QImage>
#include <QString>

namespace Cables::Entities {
class Station;
}

namespace Db {

// A substation at one end of a cable; any number of cables may share it.
class StationEntity : public AbstractEntity
{
public:
    // A fresh record in state New that takes the id as given, a null one included.
    explicit StationEntity(const QUuid& id = QUuid());
    explicit StationEntity(EntityPointer entity);
    StationEntity(const StationEntity& other);
    StationEntity& operator=(const StationEntity& other);
    ~StationEntity() override;

    QString name() const;
    void setName(const QString& name);
    QString city() const;
    void setCity(const QString& city);
    QString description() const;
    void setDescription(const QString& description);
    QImage image() const;
    void setImage(const QImage& image);

    std::shared_ptr<Cables::Entities::Station> station() const;
};

} // namespace Db
