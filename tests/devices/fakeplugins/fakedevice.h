/*
 * Puts the device interface the program uses and the control interface the tests use on one
 * object, so a test can cast a device to FakeDeviceControl and steer it. A concrete fake passes
 * its semantic and maximum voltage to the constructor and adds its channels and parameters in
 * registerAll(), which runs from initialize(). What a test sets beforehand and what the program
 * asks later meet in the members below, so a behaviour has to be set before the call it should
 * shape.
 */
#pragma once

#include "fakedevicecontrol.h"

#include "devices/interface/abstractdevice.h"

#include <QHash>
#include <QPair>

// Common part of the fake devices: a device that does what the test tells it through
// FakeDeviceControl and records what the program asks of it.
class FakeDevice : public AbstractDevice, public FakeDeviceControl
{
    Q_OBJECT
    Q_INTERFACES(FakeDeviceControl)
public:
    FakeDevice(int deviceSemantic, int maximumVoltage, QObject* parent);
    ~FakeDevice() override;

    static QList<QObject*> liveDevices();
    static void setSerialNumberOfNewDevices(const QString& serialNumber);

    QString serialNumber() const override;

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
    // The pair of channel id and token has to match an announced delivery. For a pair never
    // announced, such as (1, 1) on a new device, *ok becomes false and the returned record carries
    // no data.
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    QVariant parameterValue(int parameterId) const override;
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

    // The interface gives delayMs a default of 0, but this override does not repeat it. A call
    // through FakeDeviceControl may leave the delay out, while one through FakeDevice has to name
    // it.
    void setOpenBehaviour(int behaviour, int delayMs) override;
    void setStartBehaviour(int behaviour, int delayMs) override;
    void setStopBehaviour(int behaviour, int delayMs) override;
    void reportOpened() override;
    void reportStopped(int status) override;
    void reportClosed(int status) override;
    void sendNotification(StatusType statusType, const QString& text, int token) override;
    QList<int> acknowledgedTokens() const override;
    void changeParameter(int parameterId, const QVariant& value) override;
    void announceChannelData(int channelId, int token, const ChannelData& data) override;
    int pendingChannelData() const override;
    QStringList calls() const override;
    void setJournal(QStringList* journal) override;
    QVariantMap environment() const override { return m_environment; }
    void setPhaseNames(const QStringList& names) override;
    void setWidgetKinds(const QList<int>& kinds) override;
    void setTestVoltageRange(double minimum, double maximum) override;
    void streamMeanValues(double begin, const QVector<float>& voltage,
                          const QVector<float>& current, int token) override;
    void setHvChannelsEnabled(bool enabled) override { m_hvChannelsEnabled = enabled; }
    void setReportsReady(bool reports) override { m_reportsReady = reports; }

protected:
    // The device's channels and parameters, registered from initialize().
    virtual void registerAll() = 0;
    // The HV source reads this in registerAll(), so a test has to switch the channels off before
    // initialize(). The setter changes nothing but the flag.
    bool hvChannelsEnabled() const { return m_hvChannelsEnabled; }

private:
    void record(const QString& call);
    void setOpenState(int state, int status);
    void enterStarted();
    void enterStopped(int status);

    // Fixed for the device's life: the PD fake passes 1 and 5000 V, the HV fake 0 and 62000 V.
    const int m_deviceSemantic;
    const int m_maximumVoltage;
    // Reported while the settings hold no serial number.
    const QString m_builtInSerial;
    int m_openState = 0;
    bool m_started = false;
    // Holds a FakeDeviceControl::Behaviour value, as do the start and stop members. The delays are
    // in milliseconds.
    int m_openBehaviour = AtOnce;
    int m_openDelay = 0;
    int m_startBehaviour = AtOnce;
    int m_startDelay = 0;
    int m_stopBehaviour = AtOnce;
    int m_stopDelay = 0;
    QVariantHash m_settings;
    QVariantMap m_environment;
    QHash<int, QVariant> m_values;
    // Keyed by channel id and token, so one channel can have several deliveries waiting under
    // different tokens.
    QHash<QPair<int, int>, ChannelData> m_pending;
    QList<int> m_acknowledged;
    QStringList m_calls;
    // Belongs to the test, not to the device. It has to outlive the device, because "destroyed" is
    // still appended at the end.
    QStringList* m_journal = nullptr;
    QStringList m_phaseNames;
    QList<int> m_widgetKinds;
    double m_minimumTestVoltage = -1.0;
    double m_maximumTestVoltage = -1.0;
    bool m_hvChannelsEnabled = true;
    bool m_reportsReady = false;
};
