#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/switchgearentity.h"

#include <QObject>
#include <QString>

// A switchgear type at a cable end; the catalogue is read-only in the program.
class SwitchGear : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
public:
    SwitchGear(const Db::SwitchGearEntity& entity, AbstractCableDataSource* dataSource);
    ~SwitchGear() override;

    bool isStored() const override;
    QUuid id() const override;
    // The catalogue is not edited here: both return false.
    bool reload() override;
    bool save() override;

    const Db::SwitchGearEntity& entity() const { return m_entity; }
    // The translated display name.
    QString name() const;
    // 1 to 4 for the built-in switchgears, 0 for the fallback, 1000 for any other.
    int kind() const;

private:
    Db::SwitchGearEntity m_entity;
};
