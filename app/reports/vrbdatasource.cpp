/*
 * Keeps the parameters in the base class; write reports success without doing anything.
 */
#include "reports/vrbdatasource.h"

VrbDataSource::VrbDataSource(const QVariantMap& parameters)
    : AbstractReportDataSource(QString(), TypeVrb, parameters)
{}

bool VrbDataSource::write()
{
    return true;
}
