#pragma once

// One Ostra 40, Ostra 60 or Mivex 30 high-voltage source as a device of the program. The device
// does no network traffic itself: its protocol handler runs in a worker thread of the device's
// own and is reached only by queued calls of its slots by name, and it answers by queued
// signals. The device keeps what the program and the HV control page see of the source: the
// parameters, four measured-value channels, the offered modes, the ranges of the open
// connection, the status flags and the safety circuit; in the noise mode it runs without the
// source.

#include "abstractprotocolhandler.h"
#include "ostracmddata.h"

#include "common/hvsource/hvchannelsamples.h"
#include "common/hvsource/hvcommanddata.h"
#include "common/hvsource/hveventdata.h"
#include "devices/interface/abstractdevice.h"
#include "devices/operationmodeinfo.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QPair>
#include <QSharedPointer>
#include <QTime>
#include <QVariant>

#include <functional>

class ControlViewModel;
class HvTestRoutine;
class QThread;

class BrantelOstra : public AbstractDevice
{
    Q_OBJECT

public:
    enum ParameterId
    {
        ParamOperationMode = 1000,
        ParamCurrent = 1001,
        ParamVoltage = 1002,
        ParamNominalVoltageSet = 1003,
        ParamTestDuration = 1004,
        ParamRemainingTime = 1005,
        ParamRemainingShots = 1006,
        ParamCableOperationVoltage = 1007,
        ParamHvSourceType = 1008,
        ParamTestRoutineSteps = 1009,
        ParamTestRoutineState = 1010,
        ParamTestRoutineStep = 1011,
        ParamTestRoutineStepCount = 1012,
        ParamMaximalUserTestVoltage = 1013,
    };
    enum ChannelId
    {
        ChannelVoltage = 1000,
        ChannelCurrent = 1001,
        ChannelVoltageMean = 1002,
        ChannelCurrentMean = 1003,
    };
    enum OpenState
    {
        StateClosed = 0,
        StateOpening = 1,
        StateOpened = 2,
        StateClosing = 3,
    };

    // How long shutdown waits for the worker thread to end.
    static constexpr int shutdownBoundMs = 15000;
    // Samples a channel keeps until they are taken, as the other HV sources do.
    static constexpr int maxSamplesPerChannel = 100000;

    using HandlerFactory = std::function<AbstractProtocolHandler*()>;

    explicit BrantelOstra(QObject* parent = nullptr);
    ~BrantelOstra() override;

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

    void parameterRegistered(int parameterId) override;

    // For the debug page: a request to the protocol handler.
    void inspectRequest(BrantelOstraInspectRequest request, const QVariantHash& hash);

    // For the control view model.
    QList<OperationModeInfo> operationModeInfos() const;
    // The mode a value of parameter 1000 holds (-1 for none, 0 when its conversion fails), ok
    // false when it holds none.
    static OperationMode operationModeOf(const QVariant& value, bool* ok);
    QPair<double, double> currentRange() const { return m_currentRange; }
    QPair<double, double> testVoltageRange() const { return m_testVoltageRange; }
    QPair<QTime, QTime> timeRange() const { return m_timeRange; }
    StatusFlags statusFlags() const { return m_sourceState.statusFlags; }
    int safetyCircuitState() const { return m_sourceState.safetyCircuit; }
    QList<QPair<int, double>> testRoutineSteps() const;

    // For tests only: the handler the next initialize creates, the shutdown bound, the handler
    // and its thread, and the samples waiting in a channel.
    void setHandlerFactory(const HandlerFactory& factory) { m_handlerFactory = factory; }
    void setShutdownBoundMs(int ms) { m_shutdownBoundMs = ms; }
    AbstractProtocolHandler* protocolHandler() const { return m_protocol; }
    // The handler as the program's tests reach it through the loaded plugin.
    Q_INVOKABLE QObject* protocolHandlerObject() const { return m_protocol; }
    QThread* workerThread() const { return m_thread; }
    int pendingSamples(int channelId) const { return m_samples.pending(channelId); }

signals:
    void statusChangeEvent(StatusChangeEventData eventData);
    void safetyCircuitEvent(SafetyCircuitEventData eventData);
    void inspectEvent(int eventId, QVariantHash hash);

public slots:
    void onProtocolOpened(OstraOpenedEventData eventData);
    void onProtocolClosed(bool unexpected);
    void onProtocolStarted();
    void onProtocolStopped(bool unexpected);
    void onProtocolStatusChange(StatusChangeEventData eventData);
    void onProtocolMeasurement(MeasurementEventData eventData);
    void onProtocolMessage(MessageEventData eventData);
    void onProtocolSafetyCircuitEvent(SafetyCircuitEventData eventData);
    void onSettingsChanged(QVariantHash settings);
    void onTestroutineEnd();
    // The handler could not give the source the target voltage of a write of the set voltage.
    void onProtocolTargetVoltageRefused(SetTargetVoltageCmdData cmdData);
    // The running test ended without the operator asking (an UnplannedStopCause).
    void onProtocolUnplannedStop(int cause, QString detail, bool switchedOff);

private:
    using SetHandler = bool (BrantelOstra::*)(const QVariant& newValue, QVariant& value, bool* ok);
    using ChangedHandler = void (BrantelOstra::*)(const QVariant& value, int parameterId);

    struct SourceState
    {
        QString connectionString;
        int lonInterface = 0;
        StatusFlags statusFlags;
        int safetyCircuit = 0;
    };

    void registerChannels();
    void registerParameters();
    void createProtocolHandler();
    void stopProtocolHandler();
    void resetState();
    void setOpenState(int state);
    void startIntern();
    void changeStatus(StatusFlags flags);
    bool invoke(const char* slot, const char* failure, QGenericArgument first = QGenericArgument(),
                QGenericArgument second = QGenericArgument());
    void storeMeasured(int channelId, double value);
    OperationModeInfo offeredMode(int mode) const;
    void setParameterSemantic(int parameterId, int semantic);
    void ensureControlViewModel();

    bool operationModeSetHandler(const QVariant& newValue, QVariant& value, bool* ok);
    bool nominalVoltageSetHandler(const QVariant& newValue, QVariant& value, bool* ok);
    void operationModeChangedHandler(const QVariant& value, int parameterId);
    void actualVoltageChangedHandler(const QVariant& value, int parameterId);

    SourceState m_sourceState;
    QDateTime m_createdAt;
    // Sample times: milliseconds since the device was made, on the monotonic clock.
    QElapsedTimer m_sinceCreated;
    HvChannelSamples m_samples;
    QThread* m_thread;
    AbstractProtocolHandler* m_protocol = nullptr;
    HandlerFactory m_handlerFactory;
    int m_shutdownBoundMs = shutdownBoundMs;
    // One view model and one test routine per device, shared by all its control pages.
    QSharedPointer<ControlViewModel> m_controlViewModel;
    HvTestRoutine* m_testRoutine = nullptr;
    int m_openState = StateClosed;
    bool m_dischargePending = false;
    bool m_startPending = false;
    QPair<double, double> m_currentRange{0.0, 0.0};
    QPair<double, double> m_testVoltageRange{0.0, 0.0};
    QPair<QTime, QTime> m_timeRange;
    QHash<int, OperationModeInfo> m_operationModes;
    QHash<int, SetHandler> m_setHandlers;
    QHash<int, QList<ChangedHandler>> m_changedHandlers;
    QHash<int, QVariant> m_values;
    QVariantHash m_settings;
    // The set voltage before the last one handed to the running test; restored when the
    // handler refuses it.
    QVariant m_nominalVoltageBeforeTarget;
};
