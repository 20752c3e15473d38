/*
 * Stores the data source pointer as given, null included, without taking ownership.
 */
#include "cables/abstractcablerepositoryobject.h"

AbstractCableRepositoryObject::AbstractCableRepositoryObject(AbstractCableDataSource* dataSource)
    : m_dataSource(dataSource)
{}

AbstractCableRepositoryObject::~AbstractCableRepositoryObject() = default;
