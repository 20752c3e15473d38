/*
 * Defines the virtual destructor that lets derived objects be deleted through this base.
 */
#include "cables/abstractrepositoryobject.h"

AbstractRepositoryObject::~AbstractRepositoryObject() = default;
