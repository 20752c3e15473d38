#include "data/parameters/parameterviewrepository.h"

ParameterViewRepository::ParameterViewRepository(QObject* parent)
    : QObject(parent)
{}
