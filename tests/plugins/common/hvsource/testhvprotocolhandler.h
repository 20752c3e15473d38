#pragma once

#include "common/hvsource/abstracthvdeviceprotocolhandler.h"

#include <QMutex>
#include <QStringList>

// The least protocol handler on the framework: it creates a PeerHvDeviceAdapter, clamps the
// target voltage and the test time into the limits it is handed as a source plugin's handler
// does, reports a test started when the source starts it and stopped when it is terminated,
// sets Ready when the source is active, and records every call of its operations (for the
// test thread, under a lock).
class TestHvProtocolHandler : public AbstractHvDeviceProtocolHandler
{
    Q_OBJECT
public:
    explicit TestHvProtocolHandler(QObject* parent = nullptr);

    // "name(arguments)" of every operation called, in order.
    QStringList calls() const;
    // The calls whose text starts with the prefix.
    QStringList calls(const QString& prefix) const;
    void clearCalls();

protected:
    void prepareIntern(const PrepareCmdData& cmdData, const QPair<double, double>& voltageLimits,
                       const QPair<double, double>& currentLimits,
                       const QPair<QTime, QTime>& timeLimits) override;
    void setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData) override;
    void onShotFinished(bool finished) override;
    void onHvEventIntern(HvEvents event) override;
    void onTestDurationIntern(const QTime& remaining) override;
    void onChargingStoppedIntern() override;
    void onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData& data) override;
    void onSocketDisconnectedIntern() override;
    void onConnectedIntern() override;
    void onInspectRequestIntern(InspectRequest request, const QVariantHash& hash) override;
    AbstractHvDeviceAdapter* createAdapter(QObject* parent) override;
    void openIntern(const OpenCmdData& cmdData) override;
    void onStatusFlagChanged(int flag, bool set) override;
    void onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates state,
                             AbstractHvDeviceAdapter::HvDeviceStates previous) override;

private:
    void record(const QString& call);

    mutable QMutex m_mutex;
    QStringList m_calls;
    QPair<double, double> m_voltageLimits{0.0, 0.0};
    double m_maximalCurrent = 0.0;
};
