#pragma once

#include <QWidget>

// Base of the device screens of the second-generation PD device: they follow the connection
// and may ask the device to connect or disconnect. The screens' content comes with the screens
// themselves; for now they are empty.
class CorvaneBaseWidget_v2 : public QWidget
{
    Q_OBJECT
public:
    explicit CorvaneBaseWidget_v2(QWidget* parent = nullptr);

signals:
    void connectDevice();
    void disconnectDevice();

public slots:
    virtual void onDeviceConnected();
    virtual void onDeviceDisconnected(int status);
};
