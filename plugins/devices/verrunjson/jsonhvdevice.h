#pragma once

#include "common/hvsource/abstracthvdeviceadapter.h"
#include "devices/operationmode.h"
#include "devices/operationmodeinfo.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

// The test van as the plugin knows it: the latest content of every information message since the
// connection was made, merged into one JSON object, and the readers that turn it into the HV
// source framework's records. Readers never change the context and fall back to defaults for
// anything the van left out.
class JsonHvDevice : public QObject
{
    Q_OBJECT
public:
    using Adapter = AbstractHvDeviceAdapter;
    using ModeTable = QHash<OperationModeInfo, Adapter::OperationModeParameters>;

    explicit JsonHvDevice(QObject* parent = nullptr);

    void clear();
    // Merges the main object of a received text; any other text leaves the context as it is.
    void updateDeviceContext(QByteArray data);
    // Merges one main object already parsed, with the same rules.
    void updateDeviceContext(const QJsonObject& object);
    // The context as indented JSON text.
    QByteArray toJson() const;
    const QJsonObject& context() const { return m_context; }

    // False, with the record untouched, until the van has described itself.
    bool deviceParameters(Adapter::DeviceParameters& parameters) const;
    Adapter::HvDeviceStates deviceState(bool* found) const;
    // Valid only while a mode is active and the van reports a damped-AC substate.
    Adapter::HvDeviceStates dacState(bool* found) const;
    OperationModeInfo currentOperationModeInfo() const;
    QString modeName(OperationMode mode) const;
    // {"HvDevice", "Mode"} of the first HV device offering the mode, or an empty object.
    QJsonObject modeObject(OperationMode mode) const;
    Adapter::MeasurementData measurementData(const QJsonValue& value, bool* ok) const;
    Adapter::SafetyCircuit safetyCircuit(bool* ok) const;
    QString safetyCircuitText(bool* ok) const;
    // Only the first open element counts. A report that cannot be read counts as open, with
    // invalidSafetyCircuitText(), never as closed.
    Adapter::SafetyCircuit safetyCircuitFromJson(const QJsonValue& value, QString* text,
                                                 bool* ok) const;
    QString messageText(const QJsonValue& value, bool* ok) const;

    ModeTable modeInfosFromDeviceInfo(const QJsonObject& deviceInfo) const;
    ModeTable modeInfosFromModeInfo(const QJsonValue& modeInfo) const;
    void modeInfoFromModeInfoEntry(const QJsonObject& entry, OperationModeInfo& info,
                                   Adapter::OperationModeParameters& parameters) const;
    QJsonValue updateModeInfo(const QJsonValue& oldValue, const QJsonValue& newValue) const;

    static OperationMode operationModeFromString(const QString& text);
    // The van's text of a mode, empty for a mode the van does not know.
    static QString operationModeText(OperationMode mode);
    static Adapter::HvDeviceStates hvDeviceStateFromState(const QString& text, bool* found);
    static Adapter::HvDeviceStates hvDeviceStateFromSubstate(const QString& text, bool* found);
    static int hvSourceTypeFromDeviceName(const QString& name);
    static Adapter::SafetyCircuit safetyCircuitFromElementId(const QString& id);
    static QString invalidSafetyCircuitText();

private:
    QJsonObject m_context;
};
