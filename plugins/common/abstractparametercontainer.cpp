/*
 * Builds the common base of the parameter stores; behaviour comes from subclasses.
 */
#include "common/abstractparametercontainer.h"

AbstractParameterContainer::AbstractParameterContainer(QObject* parent)
    : QObject(parent)
{}
