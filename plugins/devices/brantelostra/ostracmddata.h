#pragma once

// The connection parameters that the Ostra device hands to its protocol handler, and the
// source's capabilities that come back once the source is initialised.

#include "devices/operationmodeinfo.h"

#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QTime>

class OstraOpenCmdData
{
public:
    OstraOpenCmdData() = default;
    OstraOpenCmdData(const QString& connectionString, int interfaceType)
        : m_connectionString(connectionString)
        , m_interface(interfaceType)
    {}

    // The device's setting "LonConnectionString": the host of the LON network interface.
    QString connectionString() const { return m_connectionString; }
    // The LON interface type of the setting "LonInterface".
    int interfaceType() const { return m_interface; }

private:
    QString m_connectionString;
    int m_interface = 0;
};

class OstraOpenedEventData
{
public:
    OstraOpenedEventData() = default;

    QPair<int, int> version() const { return m_version; }
    void setVersion(int major, int minor) { m_version = {major, minor}; }
    int languageVersion() const { return m_languageVersion; }
    void setLanguageVersion(int version) { m_languageVersion = version; }
    QList<OperationModeInfo> operationModes() const { return m_operationModes; }
    void setOperationModes(const QList<OperationModeInfo>& modes) { m_operationModes = modes; }
    int variant() const { return m_variant; }
    void setVariant(int variant) { m_variant = variant; }
    // Amperes.
    QPair<double, double> currentRange() const { return m_currentRange; }
    void setCurrentRange(const QPair<double, double>& range) { m_currentRange = range; }
    // Volts.
    QPair<double, double> voltageRange() const { return m_voltageRange; }
    void setVoltageRange(const QPair<double, double>& range) { m_voltageRange = range; }
    QPair<QTime, QTime> timeRange() const { return m_timeRange; }
    void setTimeRange(const QPair<QTime, QTime>& range) { m_timeRange = range; }

private:
    QPair<int, int> m_version{0, 0};
    int m_languageVersion = 0;
    QList<OperationModeInfo> m_operationModes;
    int m_variant = 0;
    QPair<double, double> m_currentRange{0.0, 0.0};
    QPair<double, double> m_voltageRange{0.0, 0.0};
    QPair<QTime, QTime> m_timeRange;
};

Q_DECLARE_METATYPE(OstraOpenCmdData)
Q_DECLARE_METATYPE(OstraOpenedEventData)
