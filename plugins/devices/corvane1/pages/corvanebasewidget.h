#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class ParameterHandler;

// Base of the pages of the first-generation PD device. A page never reaches the protocol: it
// reads and writes the device's parameter store, which it shares with the device object, and
// learns of every status change there (1 a written value waits for the device, 0 confirmed, -1
// refused or unchanged). The device tells it of the connection through the two slots below; the
// page asks for a connection through its two signals.
class CorvaneBaseWidget : public QWidget
{
    Q_OBJECT
public:
    CorvaneBaseWidget(ParameterHandler* parameterHandler, QWidget* parent = nullptr);
    ~CorvaneBaseWidget() override;

    // Runs onParameterStatusChanged with status 0 for every id 1000 to 1161, ascending, so that
    // the controls show what the store holds.
    void refreshParameters();

signals:
    void connectDevice();
    void disconnectDevice();

public slots:
    virtual void onDeviceConnected() = 0;
    virtual void onDeviceDisconnected(int status) = 0;
    virtual void onParameterStatusChanged(int parameterId, int status) = 0;

protected:
    // Null once the store has gone with its device.
    QPointer<ParameterHandler> parameterHandler;
    const QString connectedText;
    const QString notConnectedText;
};
