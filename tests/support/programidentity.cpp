/*
 * Sets three process-wide Qt values in one call; default-constructed locales made afterwards are
 * C.
 */
#include "programidentity.h"

#include <QCoreApplication>
#include <QLocale>

void setUpProgramIdentity()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Brantel"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane"));
    QLocale::setDefault(QLocale::c());
}
