#pragma once

#include "cables/abstractcablerepositoryobject.h"
#include "db/terminationentity.h"

#include <QObject>
#include <QString>

// A cable termination type; the catalogue is read-only in the program.
class Terminator : public QObject, public AbstractCableRepositoryObject
{
    Q_OBJECT
public:
    Terminator(const Db::TerminationEntity& entity, AbstractCableDataSource* dataSource);
    ~Terminator() override;

    bool isStored() const override;
    QUuid id() const override;
    // The catalogue is not edited here: both return false.
    bool reload() override;
    bool save() override;

    const Db::TerminationEntity& entity() const { return m_entity; }
    // The translated display name.
    QString name() const;

private:
    Db::TerminationEntity m_entity;
};
