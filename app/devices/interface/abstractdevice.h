#pragma once

#include "core/statustype.h"
#include "data/channelinfo.h"
#include "data/parameterinfo.h"
#include "devices/interface/deviceinterface.h"

#include <QHash>
#include <QObject>

// Base of every device object. It lives once in the shared core library, which the program and
// every plugin link, so both sides share its defaults, its registries and one meta-object.
class AbstractDevice : public QObject, public DeviceInterface
{
    Q_OBJECT
    Q_INTERFACES(DeviceInterface)
public:
    explicit AbstractDevice(QObject* parent = nullptr);

    // Called after a parameter or a channel was registered; the description is already stored.
    virtual void parameterRegistered(int parameterId);
    virtual void createChunkCreator(int channelId);

    // Fill the registries, normally from initialize(); channels first, since a parameter may
    // name a channel. Registration happens in the thread that owns the device and is not locked.
    // A refused registration (repeated channel id, channel without phase, parameter with both
    // channel and phase, visible id already registered, unknown channel) logs a warning, runs
    // no hook and changes nothing. The parameter repeat test asks the object's own parameters(),
    // so a hidden id may be registered again; its description is then replaced.
    bool registerChannel(int id, const QString& name, int phaseId, int semantic, int type,
                         const QString& unit, double sampleRate, const QString& description,
                         bool isTransient);
    bool registerParameter(int id, const QString& name, int semantic, const QString& unit,
                           int channelId, int phaseId, int unitSemantic, const QString& description,
                           int decimalPlaces, bool isReadOnly, bool isHidden, bool isTransient);
    // No unit, channel, phase or description; 6 decimal places, writable, not transient.
    bool registerParameterSimple(int id, const QString& name, int semantic, bool isHidden);
    // Hidden parameters included.
    bool hasParameter(int parameterId) const;
    // Replaces the registered description of the id; false for an unknown id. Emits nothing.
    bool updateParameterInfo(int parameterId, const ParameterInfo& info);

    // A warning for the operator, acknowledged with the token when it is 0 or more.
    void notifyWarning(const QString& text, int token);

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
