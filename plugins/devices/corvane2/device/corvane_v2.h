#pragma once

#include "common/parameterhandler.h"
#include "devices/interface/abstractdevice.h"

#include <QHash>
#include <QPair>
#include <QSharedPointer>

// One second-generation PD measuring device. It keeps its values in two stores shared with the
// protocol side and the device screens: the device store for what lives in the device (the
// catalogue's device parameters) and the data store for plugin-side settings and user
// parameters. Lives in the GUI thread.
class Corvane_v2 : public AbstractDevice
{
    Q_OBJECT
public:
    // Where the device is looked for until the operator configures its address.
    static const char FactoryNetworkAddress[];

    explicit Corvane_v2(QObject* parent = nullptr);
    ~Corvane_v2() override;

    QSharedPointer<ParameterHandler> dataStore() const { return m_dataStore; }
    QSharedPointer<ParameterHandler> deviceStore() const { return m_deviceStore; }

    bool initialize() override;
    bool shutdown() override;
    bool isOpen() const override;
    int openState() const override;
    void open() override;
    void close() override;
    int deviceSemantic() const override;
    int maximumVoltage() const override;
    double minimumTestVoltage() const override;
    double maximumTestVoltage() const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    // Read from the data store when it holds the id, else from the device store.
    QVariant parameterValue(int parameterId) const override;
    // Written into the store that holds the id; -1 when neither does.
    int setParameterValue(int parameterId, const QVariant& value) override;
    QVariantHash settings() const override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    void setSettings(const QVariantHash& settings) override;
    void resetSettings() override;
    bool hasWidget(int widgetKind) const override;
    void createWidget(int widgetKind, QLayout* layout) override;
    QPixmap icon() const override;
    bool isReady() const override;
    bool isStarted() const override;
    QPair<int, QString> statusMessage(int statusCode) const override;
    void setPartnerReady(bool ready) override;
    void start() override;
    void stop(bool relax) override;
    void disengage() override;
    void acknowledge(int token) override;

    // The catalogue.
    void registerChannels(int phaseId);
    void registerSettings();
    void registerParameters();
    // Files a new id in the store its semantic asks for: device parameters in the device store,
    // group headings nowhere, everything else in the data store; each with an empty value.
    void parameterRegistered(int parameterId) override;

    // Pass a settings value on to the parameter when it is present and converts.
    void applySettingAsUInt(int parameterId, const QString& key, const QVariantHash& settings);
    void applySettingAsString(int parameterId, const QString& key, const QVariantHash& settings);

protected:
    bool registerParameterGroup(int id, const QString& name);
    bool registerDeviceParameter(int id, const QString& name, const QString& baseunit,
                                 int channelId, int phaseId, int unitSemantic,
                                 const QString& description, int decimalPlaces);
    bool registerSetting(int id, const QString& name, int semantic, const QString& baseunit,
                         int channelId, int phaseId, int unitSemantic, const QString& description,
                         int decimalPlaces, bool isReadOnly, bool isTransient);

private:
    void fillStatusMessages();

    int m_openState = 0;
    QHash<int, QPair<int, QString>> m_statusMessages;
    QSharedPointer<ParameterHandler> m_dataStore;
    QSharedPointer<ParameterHandler> m_deviceStore;
};
