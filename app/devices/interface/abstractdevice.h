#pragma once

#include "core/statustype.h"
#include "data/channelinfo.h"
#include "data/parameterinfo.h"
#include "devices/interface/deviceinterface.h"

#include <QHash>
#include <QObject>

// Base of every device object, compiled into the program and the plugins alike so that its
// defaults and signal signatures match on both sides.
class AbstractDevice : public QObject, public DeviceInterface
{
    Q_OBJECT
    Q_INTERFACES(DeviceInterface)
public:
    explicit AbstractDevice(QObject* parent = nullptr);

    virtual void onParameterRegistered(int parameterId);
    virtual void onChannelRegistered(int channelId);

    QString serialNumber() const override;
    QString deviceId() const override;
    QList<int> channels() const override;
    bool channelInfo(int channelId, ChannelInfo& info) const override;
    bool parameterInfo(int parameterId, ParameterInfo& info) const override;
    QList<int> parameters() const override;
    bool isOpenAndStartable() const override;

signals:
    void opened();
    void openStateChanged(int newState);
    void closed(int status);
    void channelDataAvailable(int channelId, int token);
    void openAndStartableChanged(bool openAndStartable);
    void started();
    void ready(bool ready);
    void stopped(int status = 0);
    void parameterStatusChanged(int parameterId, int status);
    void parameterChanged(const QList<int>& parameterIds);
    void statusCode(int status);
    void notification(StatusType statusCode, const QString& text, int token = -1);

public slots:
    void setStartable(bool startable);
    void onOpen();
    void onClose();
    void refreshOpenAndStartable();

protected:
    QHash<int, ChannelInfo> m_channels;
    QHash<int, ParameterInfo> m_parameters;

private:
    bool m_openAndStartable = false;
    bool m_startable = true;
};
