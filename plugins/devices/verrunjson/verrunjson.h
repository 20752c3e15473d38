#pragma once

#include "common/hvsource/hvchannelsamples.h"
#include "common/hvsource/hvinspect.h"
#include "common/hvsource/hvsourcesbase.h"

#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QPointer>
#include <QTime>

#include <atomic>

class ControlWidget;
class VerrunJsonProtocolHandler;

using SettingsItems = QVariantHash;

// The test van as one HV source of the program: it offers the modes the van reports (once its
// software version is accepted) with the limits of the selected one, takes the set voltage into
// those limits, turns measured values into parameters and channel samples and the van's messages
// into notifications. The protocol work runs in VerrunJsonProtocolHandler in the base's protocol
// thread.
class VerrunJson : public HvSourcesBase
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
    enum ParameterId
    {
        ParamLoadCapacitance = 1101,
        ParamSerialNumber = 1102,
        ParamFrequency = 1103,
    };

    static constexpr int minimumOpenIntervalMs = 7500;
    static constexpr int maxSamplesPerChannel = 100000;
    // One sample of a channel lasts this long (10 a second).
    static constexpr int samplePeriodMs = 100;
    // How much later than it came a measured value may be recorded.
    static constexpr int maximalSampleShiftMs = 1000;
    // The GUI thread waits this long for the protocol thread at a shutdown.
    static constexpr int shutdownBoundMs = 5000;

    explicit VerrunJson(QObject* parent = nullptr);
    ~VerrunJson() override;

    bool shutdown() override;
    int maximumVoltage() const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    bool hasWidget(int widgetKind) const override;
    void createWidget(int widgetKind, QLayout* layout) override;
    QPixmap icon() const override;
    QPair<int, QString> statusMessage(int statusCode) const override;
    void acknowledge(int token) override;

    void inspectRequest(InspectRequest request, QVariantHash data);
    QPair<double, double> currentRange() const { return m_currentRange; }
    QPair<double, double> voltageRange() const { return m_voltageRange; }
    QPair<QTime, QTime> timeRange() const { return m_timeRange; }
    QList<OperationModeInfo> operationModeList() const { return operationModes; }
    QString language() const { return m_language; }
    void setParameterSemantic(int parameterId, int semantic);
    int pendingSamples(int channelId) const { return m_samples.pending(channelId); }
    // The sample store: a token above 0 for a stored sample, 0 for an unknown channel.
    int appendSample(int channelId, quint64 elapsedMs, float value);

    // "SV=[v6.2.0 B3]" and later are accepted.
    static bool isVersionAccepted(const QString& versionText);
    static QString extractVersionField(const QString& text, const QString& key);
    static bool isVersionInRange(QString version, QString minimum, QString maximum);
    static bool isVersionAtLeast(const QString& a, const QString& b);
    static bool isBuildAtLeast(const QString& x, const QString& y);

    // For tests only: a shortened shot pause and HV-off guard for the protocol handler.
    void setTestTimings(int shotPauseMs, int hvOffGuardMs);
    // For tests only: the protocol handler once it exists.
    VerrunJsonProtocolHandler* handler() const;

signals:
    void inspectEvent(int eventId, QVariantHash hash);
    void statusChangeEvent(StatusChangeEventData eventData);
    void deviceParametersChanged();
    void paramsLocked(bool locked);
    void hvOn(bool on);
    void safetyCircuitEvent(SafetyCircuitEventData eventData);
    void serialNumberChanged(QString serialNumber);
    void operationModeListChanged();

public slots:
    void onSettingsChanged(SettingsItems settings);
    void onSerialNumberChanged(QString serialNumber);
    void onConnect();
    void onDisconnect();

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
    QString linkLostText(const UnplannedStop& loss) const override;
    QString sourceName() const override;
    void onProtocolDeviceParametersIntern(
        const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters) override;
    void initSettingsDescriptors() override;
    void initChannels() override;
    void initProtocolIntern() override;
    bool initializeIntern() override;
    AbstractHvDeviceProtocolHandler* createProtocol() override;
    OperationModeInfo findOperationModeInfo(const OperationModeInfo& wanted,
                                            const OperationModeInfo& fallback) override;
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

private:
    void reset();
    void processDeviceParameters(const AbstractHvDeviceAdapter::DeviceParameters& parameters);
    bool isTestRunning() const;
    void adjustOperationModeToDeviceParameters(
        const AbstractHvDeviceAdapter::DeviceParameters& parameters);
    void operationModeInfoChanged(const QVariant& value, int parameterId);
    bool nominalVoltageSetHandler(const QVariant& newValue, QVariant& storedValue, bool* ok);
    bool valueSetHandler(const char* function, const QVariant& newValue, QVariant& storedValue,
                         bool* ok);
    void loadCapacitanceChanged(const QVariant& value, int parameterId);
    void frequencyChanged(const QVariant& value, int parameterId);
    void appendMeasured(int channelId, double value);
    // Ends the protocol thread after the close already queued: the last bytes leave, the link
    // ends in order, and the GUI thread waits at most shutdownBoundMs.
    void endProtocol();
    void queueContextEventsUpdate();
    void updateContextEvents();
    bool invoke(const char* method, const char* failure,
                QGenericArgument first = QGenericArgument(),
                QGenericArgument second = QGenericArgument());

    QString m_language = QStringLiteral("undefined");
    QPair<double, double> m_currentRange{0.0, 0.0};
    QPair<double, double> m_voltageRange{0.0, 0.0};
    QPair<QTime, QTime> m_timeRange;
    const QDateTime m_referenceTime;
    HvChannelSamples m_samples;
    // The time of the last value recorded per channel, in ms since m_referenceTime.
    QHash<int, qint64> m_lastSampleMs;
    bool m_fasterThanRecordedTold = false;
    bool m_versionAccepted = false;
    QString m_refusedVersion;
    // The frequency shown last, for the text of the next change.
    double m_shownFrequency = 0.1;
    bool m_shutDown = false;
    bool m_contextEvents = false;
    std::atomic_bool m_contextEventsUpdateQueued{false};
    // The control panel built last; a new one takes its view model away first.
    QPointer<ControlWidget> m_panel;
};
