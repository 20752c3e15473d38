#include "devices/measurementmanager.h"

MeasurementManager::MeasurementManager(QObject* parent)
    : AbstractManager(4, parent)
{}

bool MeasurementManager::initialize()
{
    return true;
}

void MeasurementManager::shutdown() {}

void MeasurementManager::notificationAcknowledged(int) {}
