#include "data/datacontainerobserver.h"

#include "data/datacontainer.h"

DataContainerObserver::DataContainerObserver(int observerKey, QObject* parent)
    : QObject(parent)
    , m_observerKey(observerKey)
{}

DataContainerObserver::~DataContainerObserver() = default;

void DataContainerObserver::setDataContainer(DataContainer* container)
{
    if (m_container == container)
        return;
    if (m_container)
        disconnect(m_container, &DataContainer::destroyed, this,
                   &DataContainerObserver::onDestroyed);
    m_container = container;
    if (m_container)
        connect(m_container, &DataContainer::destroyed, this, &DataContainerObserver::onDestroyed,
                Qt::UniqueConnection);
}

void DataContainerObserver::onDestroyed(DataContainer* dataContainer)
{
    if (dataContainer == m_container.data())
        m_container = nullptr;
}
