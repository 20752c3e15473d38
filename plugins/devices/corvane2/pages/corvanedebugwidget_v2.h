#pragma once

#include "pages/corvanebasewidget_v2.h"

#include <QSharedPointer>
#include <QVariantHash>

class DeviceInterface;
class ParameterHandler;

// The debug screen: the device's inspection events and its log file.
class CorvaneDebugWidget_v2 : public CorvaneBaseWidget_v2
{
    Q_OBJECT
public:
    CorvaneDebugWidget_v2(DeviceInterface* device, QSharedPointer<ParameterHandler> dataStore,
                          QSharedPointer<ParameterHandler> deviceStore, QWidget* parent = nullptr);

signals:
    void readLogFile();

public slots:
    void onInspectEvent(int event, const QVariantHash& hash);

private:
    DeviceInterface* m_device;
    QSharedPointer<ParameterHandler> m_dataStore;
    QSharedPointer<ParameterHandler> m_deviceStore;
};
