#pragma once

#include "common/hvsource/testduration.h"
#include "devices/operationmodeinfo.h"

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTime>
#include <QVariantHash>

class QDebug;

// The transport side of an HV source: talks to the source and reports what it learns in the
// framework's terms. Created and owned by the source's protocol handler, it lives in the
// protocol thread, is driven only through its virtual operations and answers only through its
// signals.
class AbstractHvDeviceAdapter : public QObject
{
    Q_OBJECT
public:
    enum HvDeviceStates
    {
        HvDeviceUndefined = 0,
        HvDeviceUnconnected = 1,
        HvDeviceConnected = 2,
        HvDeviceReadyForStart = 3,
        HvDevicePrepare = 4,
        HvDeviceReadyForHvOn = 5,
        HvDeviceActivatingHvSource = 6,
        HvDeviceParameterConfirmation = 7,
        HvDeviceHvSourceActive = 8,
        HvDeviceReadyForShot = 9,
        HvDeviceShotPause = 10,
        HvDeviceDischarging = 11,
        HvDeviceIntermediate = 12,
    };
    Q_ENUM(HvDeviceStates)

    enum SafetyCircuit
    {
        SafetyCircuitUndefined = -1,
        SafetyCircuitNone = 0,
        SafetyCircuitInterlock = 1,
        SafetyCircuitEmergencySwitch = 2,
        SafetyCircuitOther = 3,
    };
    Q_ENUM(SafetyCircuit)

    // One report of measured values. A value the source does not deliver is NaN; a default
    // record holds zeros, so an adapter filling one sets the absent values to NaN itself.
    struct MeasurementData
    {
        double voltage = 0.0;
        double current = 0.0;
        double voltageMean = 0.0;
        double currentMean = 0.0;
        double frequency = 0.0;
        double remainingSeconds = 0.0;
        double capacitance = 0.0;
        bool charging = false;
        bool chargingStopped = false;
    };

    // The limits of one operation mode of the connected source; a missing entry reads as all
    // ranges (0, 0) and null times.
    struct OperationModeParameters
    {
        QPair<double, double> voltageRange{0.0, 0.0};
        QPair<double, double> currentRange{0.0, 0.0};
        QPair<double, double> frequencyRange{0.0, 0.0};
        QPair<QTime, QTime> timeRange;
    };

    struct DeviceParameters
    {
        QString version;
        OperationModeInfo currentMode;
        QHash<OperationModeInfo, OperationModeParameters> modes;
    };

    // The new target voltage first; the other two values are for the source plugin.
    struct ModifyVoltageData
    {
        double voltage = 0.0;
        double second = 0.0;
        double third = 0.0;
    };

    explicit AbstractHvDeviceAdapter(QObject* parent = nullptr);

    virtual void open(QString connectionString) = 0;
    // Without a connection, reports HvDeviceUnconnected at once.
    virtual void close() = 0;
    // Without a connection, reports HvDeviceUnconnected at once.
    virtual void requestState() = 0;
    virtual void requestSafetyCircuit() = 0;
    virtual void requestMeasurement() = 0;
    virtual void setupTest(OperationModeInfo mode, double maximalVoltage, double voltage,
                           double current, TestDuration duration, double frequency) = 0;
    virtual void prepareMode(const OperationModeInfo& mode) = 0;
    virtual void setFrequency(double hertz) = 0;
    virtual void triggerShot() = 0;
    virtual void stopTest() = 0;
    virtual void modifyVoltage(const ModifyVoltageData& data) = 0;
    virtual void requestDeviceState() = 0;
    virtual void prepareOperationMode(OperationModeInfo mode) = 0;
    virtual void requestTestResult() = 0;
    // *ok is false, with a default record, while the source has not identified itself.
    virtual DeviceParameters deviceParameters(bool* ok) = 0;
    virtual SafetyCircuit safetyCircuitState(bool* ok) = 0;
    virtual QString safetyCircuitUserText(bool* ok) = 0;
    virtual void inspectRequest(int requestId, const QVariantHash& hash) = 0;
    // True while a command written now still reaches the source: the link is up and has not
    // failed. The framework tells the operator that the high voltage was switched off only when
    // the switch-off went out on such a link; an adapter that cannot tell keeps the default,
    // which says that the state is unknown.
    virtual bool isLinkWritable() const;

    // True while the high voltage may be on: HV source active, ready for shot, shot pause and
    // discharging.
    static bool isHvActiveState(HvDeviceStates state);
    // The enumerator's name, or "<enumeration>::<value>" for a value without one.
    static QString enumValueText(const char* enumerationName, int value);
    static QString hvDeviceStateText(int state);
    static QString safetyCircuitText(int state);

signals:
    // Every answer that carries a state, also an unchanged one: each is a sign of life.
    void serverState(AbstractHvDeviceAdapter::HvDeviceStates state);
    void safetyCircuit(AbstractHvDeviceAdapter::SafetyCircuit state, QString text);
    void measuredData(AbstractHvDeviceAdapter::MeasurementData data);
    void message(bool isError, QString message, QString language = QStringLiteral("undefined"),
                 QString translatedMessage = QString());
    void deviceParametersChanged();
    void networkError(int error, QString description);
    void inspectEvent(int eventId, QVariantHash hash);
};

QDebug operator<<(QDebug debug, AbstractHvDeviceAdapter::HvDeviceStates state);
// "version <v> modes <n>: <mode> (<min>-<max>V <min>-<max>A <hh:mm:ss>-<hh:mm:ss>); ... current
// mode <mode>"
QDebug operator<<(QDebug debug, const AbstractHvDeviceAdapter::DeviceParameters& parameters);

Q_DECLARE_METATYPE(AbstractHvDeviceAdapter::MeasurementData)
Q_DECLARE_METATYPE(AbstractHvDeviceAdapter::DeviceParameters)
