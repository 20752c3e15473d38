#pragma once

#include "common/hvsource/abstracthvdeviceadapter.h"
#include "common/hvsource/abstracthvdeviceprotocolhandler.h"
#include "common/hvsource/hvcommanddata.h"
#include "common/hvsource/hveventdata.h"
#include "common/hvsource/unplannedstop.h"
#include "devices/interface/abstractdevice.h"
#include "devices/operationmodeinfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QVariant>

#include <functional>

class HvTestRoutine;
class QThread;

// The device object base of a protocol-driven HV test source. It runs the source's protocol
// handler in a thread of its own and reaches it only by queued calls of its slots by name;
// it keeps the open state (throttling open requests), the standard HV-source parameters with
// their set and change handlers, starts, stops and disengages tests, and feeds the optional
// test routine. Everything particular to one source is left to the derived class's hooks.
class HvSourcesBase : public AbstractDevice
{
    Q_OBJECT
public:
    enum ParameterId
    {
        ParamOperationMode = 1000,
        ParamOperationModeInfo = 1001,
        ParamLastOperationMode = 1002,
        ParamConnectionString = 1003,
        ParamCurrent = 1004,
        ParamVoltage = 1005,
        ParamNominalVoltageSet = 1006,
        ParamMaximalNominalTestVoltage = 1007,
        ParamTestDuration = 1008,
        ParamRemainingTime = 1009,
        ParamRemainingShots = 1010,
        ParamCableOperatingVoltage = 1011,
        ParamHvSourceType = 1012,
        ParamTestRoutineSteps = 1013,
        ParamTestRoutineState = 1014,
        ParamTestRoutineStep = 1015,
        ParamTestRoutineStepCount = 1016,
        ParamMaximalUserTestVoltage = 1017,
    };

    // Decides whether and how the stored value changes; true when it changed. *ok (may be
    // null) tells whether the new value was acceptable.
    using SetHandler =
        std::function<bool(const QVariant& newValue, QVariant& storedValue, bool* ok)>;
    // Runs after a change, with the stored value and the id.
    using ChangeHandler = std::function<void(const QVariant& value, int parameterId)>;
    using Step = QPair<int, double>;

    HvSourcesBase(int openDelay, QObject* parent = nullptr);
    ~HvSourcesBase() override;

    bool initialize() override;
    bool shutdown() override;
    // What the inspection records of each kind that tells a state (every kind but the log
    // lines) said last, key by key, by kind: a debug page made later shows them as one made
    // before them does.
    QList<QPair<int, QVariantHash>> lastInspectEvents() const;
    bool isOpen() const override;
    int openState() const override;
    void open() override;
    void close() override;
    int deviceSemantic() const override;
    double minimumTestVoltage() const override;
    double maximumTestVoltage() const override;
    ChannelData takeChannelData(int channelId, int token, bool* ok) override;
    QString phaseName(int phaseIndex) const override;
    QVariant parameterValue(int parameterId) const override;
    int setParameterValue(int parameterId, const QVariant& value) override;
    QVariantHash settings() const override;
    void setSettings(const QVariantHash& settings) override;
    void resetSettings() override;
    QPixmap icon() const override;
    bool isReady() const override;
    bool isStarted() const override;
    void setPartnerReady(bool ready) override;
    void start() override;
    void stop(bool relax) override;
    void disengage() override;

    void parameterRegistered(int parameterId) override;

    bool hasOpenState(int state) const { return m_openState == state; }
    // The status flags and the safety-circuit code of the source's last reports, for the
    // control view model.
    StatusFlags currentStatusFlags() const { return statusFlags; }
    int currentSafetyCircuit() const { return safetyCircuit; }
    // The routine steps held in "Steps of test routine".
    QList<Step> testRoutineFromVariant() const;
    HvTestRoutine* currentTestRoutine() const { return testRoutine; }

    void registerSetHandler(int parameterId, const SetHandler& handler);
    void registerChangeHandler(int parameterId, const ChangeHandler& handler);
    bool operationModeInfoSetHandler(const QVariant& newValue, QVariant& storedValue, bool* ok);
    bool lastOperationModeInfoSetHandler(const QVariant& newValue, QVariant& storedValue, bool* ok);
    OperationModeInfo firstNonNoiseOperationMode() const;

public slots:
    void onProtocolOpened(AbstractHvDeviceAdapter::DeviceParameters deviceParameters);
    void onProtocolClosed(bool unexpected);
    void onProtocolStarted();
    void onProtocolStopped(bool unexpected);
    // A stop the operator did not ask for: reported once, as a failure with its cause.
    void onProtocolUnplannedStop(UnplannedStop stop, MessageEventData sourceText);
    // The open connection ended by itself while no test ran.
    void onProtocolLinkLost(UnplannedStop loss);
    void onProtocolStatusChanged(StatusChangeEventData eventData);
    void onProtocolSafetyCircuitEvent(SafetyCircuitEventData eventData);
    void onProtocolMessage(MessageEventData eventData);
    void onProtocolMeasurement(MeasurementEventData eventData);
    void onProtocolDeviceParameters(AbstractHvDeviceAdapter::DeviceParameters deviceParameters);
    void onTestroutineEnd();

protected:
    virtual QVariantHash settingsIntern() const = 0;
    virtual void setSettingsIntern(const QVariantHash& settings) = 0;
    virtual void resetSettingsIntern() = 0;
    virtual void startIntern() = 0;
    virtual void stopIntern(bool relax) = 0;
    virtual void disengageIntern() = 0;
    virtual void shutdownIntern() = 0;
    virtual void openIntern() = 0;
    virtual void onProtocolStatusChangedIntern(const StatusChangeEventData& eventData) = 0;
    virtual void onProtocolSafetyCircuitEventIntern(const SafetyCircuitEventData& eventData) = 0;
    // The notification text of a message; an empty text sends none.
    virtual QString onProtocolMessageIntern(const MessageEventData& eventData) = 0;
    virtual void onProtocolMeasurementIntern(const MeasurementEventData& eventData) = 0;
    virtual void onProtocolStartedIntern() = 0;
    virtual void onProtocolStoppedIntern(bool unexpected) = 0;
    virtual void
    onProtocolOpenedIntern(const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters) = 0;
    virtual void onProtocolClosedIntern(bool unexpected) = 0;
    // The operator's notice of an open connection that ended by itself while no test ran; an
    // empty text (the default) shows nothing.
    virtual QString linkLostText(const UnplannedStop& loss) const;
    // The source's name in the log lines of its unplanned stops.
    virtual QString sourceName() const;
    virtual void onProtocolDeviceParametersIntern(
        const AbstractHvDeviceAdapter::DeviceParameters& deviceParameters) = 0;
    virtual void initSettingsDescriptors() = 0;
    virtual void initChannels() = 0;
    virtual void initProtocolIntern() = 0;
    virtual bool initializeIntern() = 0;
    virtual AbstractHvDeviceProtocolHandler* createProtocol() = 0;
    // The entry of operationModes matching wanted (same operation mode, preferably the same
    // device mode name), else fallback.
    virtual OperationModeInfo findOperationModeInfo(const OperationModeInfo& wanted,
                                                    const OperationModeInfo& fallback) = 0;

    void initProtocol();
    void initParameters();
    void setOpenState(int state, int status);
    // The refusal of a start: with the condition true, logs the message (when not empty) and
    // emits started and stopped(-1). Returns the condition.
    bool stopHvIf(bool condition, const QString& message);
    // Queued call of a handler slot by name; false (with the warning) when it cannot be made.
    bool invokeHandler(const char* method, QGenericArgument first = QGenericArgument(),
                       QGenericArgument second = QGenericArgument());
    void setRoutine(HvTestRoutine* routine);
    // The clock of the open throttle.
    virtual QDateTime currentDateTime() const;
    // Ends the protocol thread behind the calls already queued to the handler, which is deleted
    // in its thread; waits at most boundMs. A thread that does not end in time is left, with its
    // objects, to the process end (logged): deleting what it still runs would crash. Afterwards
    // no thread or handler is held, so the destructor does not wait again.
    bool endProtocolThread(unsigned long boundMs);

    const QString logTag = QStringLiteral("[HvSourceBase]");
    HvTestRoutine* testRoutine = nullptr;
    QList<OperationModeInfo> operationModes;
    QHash<int, QVariant> values;
    AbstractHvDeviceProtocolHandler* protocolHandler = nullptr;
    StatusFlags statusFlags;
    int safetyCircuit = 0;

private:
    void onVoltageForRoutine(const QVariant& value);
    void keepInspectEvent(int eventId, const QVariantHash& hash);
    // The maximal test voltage a start may ask for: parameter 1007 lowered to the other open
    // devices' maximum voltages; 0 leaves the mode's own limit.
    double startVoltageRange(double maximalTestVoltage) const;

    int m_openState = 0;
    int m_openDelay;
    QDateTime m_lastOpenRequest;
    QHash<int, SetHandler> m_setHandlers;
    QHash<int, QList<ChangeHandler>> m_changeHandlers;
    QThread* m_protocolThread = nullptr;
    QMap<int, QVariantHash> m_lastInspectEvents;
    bool m_awaitingHvOff = false;
    bool m_startPending = false;
    // A test of the source (not the noise pseudo-test) was started and its stop is not out yet;
    // the one stop of it has been reported.
    bool m_testRunning = false;
    bool m_stopReported = false;
    // started went out and no stopped has followed it yet.
    bool m_startAnnounced = false;
};
