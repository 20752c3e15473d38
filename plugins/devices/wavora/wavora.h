#pragma once

#include "common/hvsource/hvchannelsamples.h"
#include "common/hvsource/hvinspect.h"
#include "common/hvsource/hvsourcesbase.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QTime>

class ConfigWidget;
class WavoraProtocolHandler;

// The VLF sine source as one device of the program: it offers the modes and limits the source
// reports (filtered by the booster accessory), takes the nominal voltage in 100 V steps, hands
// measured voltage and current on as parameters and channel samples, and stops a start whose
// safety circuit is not known to be closed. The protocol work runs in WavoraProtocolHandler in
// the base's protocol thread.
class Wavora : public HvSourcesBase
{
    Q_OBJECT
public:
    enum ChannelId
    {
        ChannelVoltage = 1000,
        ChannelCurrent = 1001,
        ChannelVoltageMean = 1002,
        ChannelCurrentMean = 1003,
    };

    static constexpr int minimumOpenIntervalMs = 7500;
    // Samples a channel keeps until they are taken; about seven hours at 4 per second.
    static constexpr int maxSamplesPerChannel = 100000;
    static constexpr int safetyStopDelayMs = 1000;

    explicit Wavora(QObject* parent = nullptr);
    ~Wavora() override;

    int maximumVoltage() const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    bool hasWidget(int widgetKind) const override;
    void createWidget(int widgetKind, QLayout* layout) override;
    QPixmap icon() const override;
    QPair<int, QString> statusMessage(int statusCode) const override;
    void setPartnerReady(bool ready) override;
    void acknowledge(int token) override;

    QPair<double, double> voltageRange(const OperationModeInfo& mode) const;
    QPair<double, double> currentRange() const;
    QPair<QTime, QTime> timeRange() const;
    QList<OperationModeInfo> operationModeList() const;
    StatusChangeEventData lastStatus() const { return StatusChangeEventData(statusFlags); }
    SafetyCircuitEventData lastSafetyCircuit() const
    {
        return SafetyCircuitEventData(safetyCircuit);
    }
    void inspectRequest(int requestId, const QVariantHash& hash);

    bool serviceMode() const { return m_service; }
    bool productionMode() const { return m_production; }
    bool developMode() const { return m_develop; }
    bool boosterConnected() const { return m_booster; }

    // The channel sample store: a token above 0 for a stored sample, 0 for an unknown channel.
    int pushChannelData(int channelId, quint64 elapsedMs, float value);
    // Samples of the channel not yet taken.
    int pendingSamples(int channelId) const;

    // For tests only: the protocol handler's shortened timers and the safety stop's delay.
    void setTestTimings(int measurementRequestMs, int shotPauseMs, int delayedHvOffMs,
                        int safetyStopMs);
    // For tests only: the protocol handler once it exists.
    WavoraProtocolHandler* handler() const;
    // The configuration page, wired to this device.
    ConfigWidget* createConfigurationPage();

signals:
    void inspectEvent(int eventId, QVariantHash hash);
    void statusChangeEvent(StatusChangeEventData eventData);
    void deviceParametersChanged();
    void safetyCircuitEvent(SafetyCircuitEventData eventData);
    void receivedFile(QFileInfo info);
    void receivedDate(uint timestamp);
    void operationModeListChanged();

public slots:
    void onSettingsChanged(const QVariantHash& settings);
    void onConnect();
    void onDisconnect();
    void onDownloadAllFiles();
    void onDownloadFilesOfDay(QDateTime date = QDateTime::currentDateTime());
    void onDownloadDatesOfHistory();
    void onTestboostChanged(bool available);
    void onSafetyCircuit();

protected:
    QVariantHash settingsIntern() const override;
    void setSettingsIntern(const QVariantHash& settings) override;
    void resetSettingsIntern() override;
    void startIntern() override;
    void stopIntern(bool relax) override;
    void disengageIntern() override;
    void shutdownIntern() override;
    void openIntern() override;
    void onProtocolStatusChangedIntern(const StatusChangeEventData& eventData) override;
    void onProtocolSafetyCircuitEventIntern(const SafetyCircuitEventData& eventData) override;
    QString onProtocolMessageIntern(const MessageEventData& eventData) override;
    void onProtocolMeasurementIntern(const MeasurementEventData& eventData) override;
    void onProtocolStartedIntern() override;
    void onProtocolStoppedIntern(bool unexpected) override;
    void onProtocolOpenedIntern(
        const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters) override;
    void onProtocolClosedIntern(bool unexpected) override;
    void onProtocolDeviceParametersIntern(
        const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters) override;
    void initSettingsDescriptors() override;
    void initChannels() override;
    void initProtocolIntern() override;
    bool initializeIntern() override;
    QString sourceName() const override;
    AbstractHvDeviceProtocolHandler* createProtocol() override;
    OperationModeInfo findOperationModeInfo(const OperationModeInfo& wanted,
                                            const OperationModeInfo& fallback) override;

private:
    void processDeviceParameters(const AbstractHvDeviceAdapter::DeviceParameters& parameters);
    void operationModeInfoChanged(const QVariant& value, int parameterId);
    bool nominalVoltageSetHandler(const QVariant& value, QVariant& stored, bool* handled);
    void resetValues();
    void resetOperationModeList();
    void setParameterSemantic(int parameterId, int semantic);
    quint64 elapsedMs() const;
    void pushMeasured(int channelId, double value);

    AbstractHvDeviceAdapter::DeviceParameters m_deviceParameters;
    QDateTime m_created;
    HvChannelSamples m_channelData;
    bool m_service = false;
    bool m_production = false;
    bool m_develop = false;
    bool m_booster = false;
    // A safety report of this connection said the circuit is closed.
    bool m_circuitClosed = false;
    int m_safetyStopDelayMs = safetyStopDelayMs;
    int m_testMeasurementRequestMs = 0;
    int m_testShotPauseMs = 0;
    int m_testDelayedHvOffMs = 0;
};
