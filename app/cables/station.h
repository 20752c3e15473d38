#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/stationentity.h"

#include <QImage>
#include <QObject>
#include <QString>

// A substation at one end of a cable: name, city, description and picture.
class Station : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
public:
    Station(const Db::StationEntity& entity, AbstractCableDataSource* dataSource);
    ~Station() override;

    bool isStored() const override;
    QUuid id() const override;
    bool reload() override;
    bool save() override;

    const Db::StationEntity& entity() const { return m_entity; }
    // Taking over the very record already held does nothing; city and picture changes brought
    // in this way are announced by `changed` only.
    void setEntity(const Db::StationEntity& entity);

    QString name() const;
    QString city() const;
    QString description() const;
    // The stored picture, or the default picture when none is stored.
    QImage image() const;
    bool isDefaultImage() const;
    // The picture of a station without one of its own, decoded once and shared.
    static QImage defaultImage();

    void setName(const QString& name);
    void setCity(const QString& city);
    void setDescription(const QString& description);
    void setImage(const QImage& image);

signals:
    void changed(const QUuid& id);
    void descriptionChanged();
    void imageChanged();
    void nameChanged();
    void cityChanged();

private:
    Db::StationEntity m_entity;
};
