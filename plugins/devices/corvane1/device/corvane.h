#pragma once

#include "common/parameterhandler.h"
#include "devices/interface/abstractdevice.h"

#include <QList>
#include <QSharedPointer>
#include <QVariantHash>

// One first-generation PD measuring device. Every setting and reading is a numbered parameter
// held in one value store that the protocol side and the device screens share; device-side
// values are written only in parametrizing mode, plugin-side ones at any time. Lives in the GUI
// thread.
class Corvane : public AbstractDevice
{
    Q_OBJECT
public:
    // Where the device is looked for until the operator configures its address.
    static const char FactoryNetworkAddress[];

    explicit Corvane(QObject* parent = nullptr);
    ~Corvane() override;

    QSharedPointer<ParameterHandler> store() const { return m_store; }
    // Every registered id but the group headers, in registration order.
    QList<int> parameterIds() const { return m_parameterIds; }
    // The ids whose values mirror the device, in registration order.
    QList<int> deviceParameterIds() const { return m_deviceParameterIds; }

    bool isExpertMode() const { return m_expertMode; }
    bool hasServiceAccess() const { return m_serviceAccess; }
    bool hasProductionAccess() const { return m_productionAccess; }
    bool hasDevelopAccess() const { return m_developAccess; }
    bool isParametrizing() const { return m_parametrizing; }

    void registerParameters();
    void initUserDefaults();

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
    QVariant parameterValue(int parameterId) const override;
    // Device-side ids outside parametrizing mode are refused (-1); everything else goes to the
    // store, and a plugin-side setting is committed at once.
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

signals:
    void expertMode(bool enabled);

protected:
    // Gives every registered id its store entry and files it in the id lists.
    void parameterRegistered(int parameterId) override;

private slots:
    void onParameterStatusChanged(int parameterId, int status);

private:
    enum class SettingType
    {
        String,
        UInt,
        Bool,
        List,
    };
    void applySetting(int parameterId, const char* key, SettingType type,
                      const QVariantHash& settings);
    void onParameterChangePending(int parameterId);

    QSharedPointer<ParameterHandler> m_store;
    QList<int> m_parameterIds;
    QList<int> m_deviceParameterIds;
    bool m_expertMode = false;
    bool m_serviceAccess = false;
    bool m_productionAccess = false;
    bool m_developAccess = false;
    bool m_parametrizing = false;
};
