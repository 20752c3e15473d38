#include "exchange/dataexchangemanager.h"

DataExchangeManager::DataExchangeManager(QObject* parent)
    : AbstractManager(2, parent)
{}

bool DataExchangeManager::initialize()
{
    return true;
}

void DataExchangeManager::shutdown() {}

void DataExchangeManager::notificationAcknowledged(int) {}
