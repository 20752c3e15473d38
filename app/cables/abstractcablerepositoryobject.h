#pragma once

#include "cables/abstractrepositoryobject.h"

class AbstractCableDataSource;

// A repository object that knows the data source which made it and which it asks for the
// objects it refers to.
class AbstractCableRepositoryObject : public AbstractRepositoryObject
{
public:
    explicit AbstractCableRepositoryObject(AbstractCableDataSource* dataSource);
    ~AbstractCableRepositoryObject() override;

    // Not owned; the data source owns this object.
    AbstractCableDataSource* dataSource() const { return m_dataSource; }

private:
    AbstractCableDataSource* m_dataSource = nullptr;
};
