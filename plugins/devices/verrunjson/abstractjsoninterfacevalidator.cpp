/*
 * Gives the abstract validator its constructor and its out-of-line destructor.
 */
#include "abstractjsoninterfacevalidator.h"

AbstractJsonInterfaceValidator::AbstractJsonInterfaceValidator(QObject* parent)
    : QObject(parent)
{
}

AbstractJsonInterfaceValidator::~AbstractJsonInterfaceValidator() = default;
