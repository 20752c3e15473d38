#pragma once

#include <QObject>
#include <QPointer>

class DataContainer;

// Follows one data container for a view model or controller; every report carries the owner's
// key, so that an owner with several observers can tell them apart.
class DataContainerObserver : public QObject
{
    Q_OBJECT
public:
    explicit DataContainerObserver(int observerKey, QObject* parent = nullptr);
    ~DataContainerObserver() override;

    int observerKey() const { return m_observerKey; }
    // The observed container; null when none or when it was destroyed.
    DataContainer* dataContainer() const { return m_container.data(); }
    void setDataContainer(DataContainer* container);

private slots:
    void onDestroyed(DataContainer* dataContainer);

private:
    const int m_observerKey;
    QPointer<DataContainer> m_container;
};
