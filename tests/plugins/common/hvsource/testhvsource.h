#pragma once

#include "common/hvsource/abstracthvdeviceprotocolhandler.h"
#include "common/hvsource/hvsourcesbase.h"

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariantHash>

class TestControlViewModel;
class TestHvProtocolHandler;

// The framework's own test source: an HvSourcesBase with part one's TestHvProtocolHandler
// behind it, talking to the generic HV source peer. It declares the signals a source's view
// model listens to, fills its operation modes from the device parameters, and, as a source
// plugin does, hands a new set voltage during a test to the handler as "setTargetVoltage".
// Its control widget (type 2) is the framework's panel with TestControlViewModel and a test
// routine. The connection string comes from the setting "ConnectionString".
class TestHvSource : public HvSourcesBase
{
    Q_OBJECT
public:
    explicit TestHvSource(int openDelay = 7500,
                          const AbstractHvDeviceProtocolHandler::ProtocolTimings& timings = {},
                          QObject* parent = nullptr);

    int maximumVoltage() const override;
    void setEnvironment(const AbstractQueryObject& environment) override;
    bool hasWidget(int widgetKind) const override;
    void createWidget(int widgetKind, QLayout* layout) override;
    QPair<int, QString> statusMessage(int statusCode) const override;
    void acknowledge(int token) override;

    // The control panel with its view model and a new test routine, added to the layout.
    TestControlViewModel* buildControlPanel(QLayout* layout);

    // The source's modes and their voltage, current and time ranges, as it reported them.
    QList<OperationModeInfo> modes() const { return operationModes; }
    AbstractHvDeviceAdapter::OperationModeParameters limits(const OperationModeInfo& mode) const;
    // The hooks called, in order ("startIntern", "stopIntern(true)", ...).
    QStringList hooks() const { return m_hooks; }
    // The parameter ids in the order they were registered.
    QList<int> registered() const { return m_registered; }
    void parameterRegistered(int parameterId) override;
    void clearHooks() { m_hooks.clear(); }
    using HvSourcesBase::hasOpenState;
    // A request of a debug page to the protocol handler.
    void inspect(InspectRequest request, const QVariantHash& hash);
    // The protocol handler (it lives in its own thread; its call record is locked).
    TestHvProtocolHandler* handler() const;
    // Fixes the clock of the open throttle; an invalid moment returns to the real clock.
    void setClock(const QDateTime& moment) { m_clock = moment; }

signals:
    void statusChangeEvent(StatusChangeEventData eventData);
    void safetyCircuitEvent(SafetyCircuitEventData eventData);
    void deviceParametersChanged();
    void operationModeListChanged();
    void inspectEvent(int eventId, QVariantHash hash);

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
    AbstractHvDeviceProtocolHandler* createProtocol() override;
    OperationModeInfo findOperationModeInfo(const OperationModeInfo& wanted,
                                            const OperationModeInfo& fallback) override;
    QDateTime currentDateTime() const override;

private:
    void takeParameters(const AbstractHvDeviceAdapter::DeviceParameters& parameters);

    AbstractHvDeviceProtocolHandler::ProtocolTimings m_timings;
    QVariantHash m_settings;
    QHash<OperationModeInfo, AbstractHvDeviceAdapter::OperationModeParameters> m_limits;
    QStringList m_hooks;
    QDateTime m_clock;
    QList<int> m_registered;
};
