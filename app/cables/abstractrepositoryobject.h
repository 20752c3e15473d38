#pragma once

#include <QUuid>

// What every stored cable-model object offers: its id, whether its record is in the database,
// and asking its owner to re-read or store it.
class AbstractRepositoryObject
{
public:
    virtual ~AbstractRepositoryObject();

    // The record exists and is unchanged or modified; false for new, deleted or missing ones.
    virtual bool isStored() const = 0;
    // The null id when the record is missing.
    virtual QUuid id() const = 0;
    // True when the object took over fresh data from the database.
    virtual bool reload() = 0;
    virtual bool save() = 0;
};
