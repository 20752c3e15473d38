#pragma once

// The damped-AC source as one device of the program. It owns the parameter store and the
// controller object, which runs in a worker thread of its own and is driven only by queued
// signals; the controller's process-flow reports become the device's open state, status flags
// and started, ready and stopped reports.

#include "dampexcodes.h"

#include "common/hvsource/hvchannelsamples.h"
#include "common/hvsource/hveventdata.h"
#include "devices/interface/abstractdevice.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVariantHash>

#include <functional>

class ControlWidget;
class DischargeDialog;
class HvTestRoutine;
class ParameterHandler;
class QThread;
class QWidget;

class DampexWrapper : public AbstractDevice
{
    Q_OBJECT
public:
    enum ConnectionState
    {
        ConnectionStateDisconnected = 0,
        ConnectionStateConnecting = 1,
        ConnectionStateConnected = 2,
        ConnectionStateDisconnecting = 3,
    };

    // How long shutdown and destruction wait for the controller's thread.
    static constexpr int ShutdownBoundMs = 3000;

    // Makes the controller object: a QObject with the controller's signals and slots (connected
    // by their signatures) and the invokable supportedLonModules().
    using ControllerFactory = std::function<QObject*(ParameterHandler*)>;

    explicit DampexWrapper(QObject* parent = nullptr);
    DampexWrapper(const ControllerFactory& factory, QObject* parent = nullptr);
    ~DampexWrapper() override;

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

    // The value of 1123 as a safety-circuit record, 0 when it is none.
    SafetyCircuitEventData safetyCircuitState() const;
    // The steps of 1013 as the test routine takes them.
    QList<QPair<int, double>> testRoutineSteps() const;
    // The control panel with a new view model and test routine; null when it is not offered.
    ControlWidget* createControlWidget();
    HvTestRoutine* testRoutine() const { return m_testRoutine; }
    int pendingSamples(int channelId) const { return m_samples.pending(channelId); }

    ParameterHandler* parameterHandler() const { return m_parameterHandler; }
    Q_INVOKABLE QObject* controller() const { return m_controller; }
    QThread* workerThread() const { return m_workerThread; }
    Q_INVOKABLE QList<int> lonModules() const { return m_lonModules; }
    StatusChangeEventData statusFlags() const { return m_statusFlags; }

signals:
    void handlerOpen();
    void handlerClose();
    void handlerStart();
    void handlerStop(bool relax);
    void handlerShutdown();
    void handlerDischargedByUser(bool acknowlegded);
    void configLonModule(int module);
    void debugSignalText(const QString& text);
    void initChildThreads();
    void statusChangeEvent(StatusChangeEventData eventData);
    void safetyCircuitEvent(SafetyCircuitEventData eventData);

public slots:
    void onChannelData(int channelId, quint64 timestamp, float data);
    void onProtocolProcessFlow(InfoProcessFlow info, const QVariantHash& data);
    void onParametersChanged(const QList<int>& parameterList);
    void onParameterStatusChanged(int parameterId, int status);
    void onDischargeDialogDestroyed(int result);
    void onConfigLonModuleChanged(int module);
    void onTestroutineEnd();

private:
    void processOpenState(ConnectionState state);
    void showDischargeDialog();
    void setLastOperationMode(OperationMode mode);
    void setFlag(StatusFlag flag, bool on);
    void registerParameters();
    // Ends the worker thread once the controller has taken everything queued to it; false when
    // it did not end within the bound.
    bool endWorkerThread();

    const QString m_logPrefix = QStringLiteral("[Dampex]:");
    ParameterHandler* m_parameterHandler;
    int m_openState = ConnectionStateDisconnected;
    int m_channelPhaseId = 0;
    QHash<int, QPair<int, QString>> m_statusMessages;
    QObject* m_controller = nullptr;
    QThread* m_workerThread = nullptr;
    QList<int> m_lonModules;
    QHash<int, QString> m_infoNames;
    int m_lastOperationMode = OperationModeUndefined;
    StatusChangeEventData m_statusFlags;
    bool m_serviceMode = false;
    HvChannelSamples m_samples;
    HvTestRoutine* m_testRoutine = nullptr;
    // Screens are destroyed when they close: both are guarded.
    QPointer<QWidget> m_dischargeDialogParent;
    QPointer<ControlWidget> m_panel;
    QPointer<DischargeDialog> m_dischargeDialog;
    // The dialog shown whose answer is not yet passed on (compared only, never used).
    const QObject* m_unansweredDialog = nullptr;
    bool m_shutDown = false;
    // The controller could not be ended in its own thread and is left alone.
    bool m_controllerAbandoned = false;
};
