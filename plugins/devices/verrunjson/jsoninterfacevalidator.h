#pragma once

#include "abstractjsoninterfacevalidator.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

// Checks documents against the shapes of the test-van messages. Only the main object's keys are
// restricted; inside a content object unknown keys are ignored. A check goes on after a finding
// so that one call reports every violation it reaches, except where a nested check runs only
// when everything before it in its parent passed.
class JsonInterfaceValidator : public AbstractJsonInterfaceValidator
{
    Q_OBJECT
public:
    explicit JsonInterfaceValidator(QObject* parent = nullptr);
    ~JsonInterfaceValidator() override;

    QString interfaceVersion() const override;
    bool isSupportedVersion(const QString& version) const override;
    bool isValid(const QByteArray& data) override;
    bool isValid(const QJsonDocument& document) override;

private:
    using Check = bool (JsonInterfaceValidator::*)(const QJsonValue&, const QString&);
    using TypeTable = QHash<QString, QJsonValue::Type>;

    bool isValidMainObject(const QJsonObject& object);
    bool areValidKeys(const QJsonObject& object, const QStringList& validKeys);
    bool isChildren(const QJsonObject& object, QStringList& requiredKeys, const QString& name);
    bool isChildrenTypes(const QJsonObject& object, TypeTable& types, const QString& name);
    QString createLogName(const QString& parent, const QString& key) const;
    QJsonValue valueOfType(const QJsonObject& object, const QString& key, QJsonValue::Type type);

    // The object test that opens every content check, followed by its required members and
    // types. False without looking further when the value is no object.
    bool checkObject(const QJsonValue& value, const QString& name, const char* notAnObject,
                     QStringList required, TypeTable types);

    bool isValidCommandDoStart(const QJsonValue& value, const QString& name);
    bool isValidCommandGetModeInfo(const QJsonValue& value, const QString& name);
    bool isValidCommandSetMode(const QJsonValue& value, const QString& name);
    bool isValidCommandSetVoltage(const QJsonValue& value, const QString& name);
    bool isValidCommandSetHistory(const QJsonValue& value, const QString& name);
    bool isValidContentCable(const QJsonValue& value, const QString& name);
    bool isValidContentStation(const QJsonValue& value, const QString& name);
    bool isValidContentTester(const QJsonValue& value, const QString& name);
    bool isValidContentSetVoltageCurrent(const QJsonValue& value, const QString& name);
    bool isValidContentSetFrequency(const QJsonValue& value, const QString& name);
    bool isValidInfoDeviceInfo(const QJsonValue& value, const QString& name);
    bool isValidContentHvDevices(const QJsonValue& value, const QString& name);
    bool isValidInfoDeviceState(const QJsonValue& value, const QString& name);
    bool isValidInfoModeInfo(const QJsonValue& value, const QString& name);
    bool isValidContentValueRange(const QJsonValue& value, const QString& name);
    bool isValidInfoSafetyCircuit(const QJsonValue& value, const QString& name);
    bool isValidContentSafteyCircuitElement(const QJsonValue& value, const QString& name);
    bool isValidInfoMeasuring(const QJsonValue& value, const QString& name);
    bool isValidInfoTestResult(const QJsonValue& value, const QString& name);
    bool isValidInfoError(const QJsonValue& value, const QString& name);
    bool isValidContentVersions(const QJsonValue& value, const QString& name);
    bool isValidContentMode(const QJsonValue& value, const QString& name);
    bool isValidContentName(const QJsonValue& value, const QString& name);

    QHash<QString, Check> m_checks;
};
