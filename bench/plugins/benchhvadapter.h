#pragma once

// A transport adapter for the HV source benchmarks: it opens at once, names one sine mode, and,
// once started, sends a given number of measurements at a steady rate from the protocol thread.
// Timers are late on a busy machine: every report due by now goes out, so the rate holds on
// average. Each report is made by the benchmark from its sequence number and its moment (ms).
// Also the percentile of the latencies the benchmarks report.

#include "common/hvsource/abstracthvdeviceadapter.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

inline double benchNowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The value below which the share p of the values lie (the nearest-rank percentile).
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(std::ceil(p * values.size())) - 1);
    return values[index];
}

class BenchHvAdapter : public AbstractHvDeviceAdapter
{
public:
    using Maker = std::function<MeasurementData(qint64 sequence, double sentAtMs)>;

    // With startAtOpen the reports begin with the open, else with prepareMode.
    BenchHvAdapter(QObject* parent, Maker make, qint64 reports, int perSecond, bool startAtOpen)
        : AbstractHvDeviceAdapter(parent)
        , m_make(std::move(make))
        , m_reports(reports)
        , m_perSecond(perSecond)
        , m_startAtOpen(startAtOpen)
    {}

    void open(QString) override
    {
        emit serverState(HvDeviceConnected);
        emit serverState(HvDeviceReadyForStart);
        m_timer = new QTimer(this);
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(1);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { catchUp(); });
        if (m_startAtOpen)
            startReports();
    }
    void close() override
    {
        if (m_timer)
            m_timer->stop();
        emit serverState(HvDeviceUnconnected);
    }
    void prepareMode(const OperationModeInfo&) override
    {
        if (!m_startAtOpen)
            startReports();
    }
    void requestDeviceState() override { emit serverState(HvDeviceReadyForStart); }
    DeviceParameters deviceParameters(bool* ok) override
    {
        *ok = true;
        DeviceParameters parameters;
        parameters.version = QStringLiteral("bench");
        parameters.currentMode = OperationModeInfo(OperationModeSinus, QStringLiteral("VLF"), 1);
        OperationModeParameters limits;
        limits.voltageRange = {1000.0, 40000.0};
        limits.currentRange = {0.0, 0.05};
        parameters.modes.insert(parameters.currentMode, limits);
        return parameters;
    }
    SafetyCircuit safetyCircuitState(bool* ok) override
    {
        *ok = true;
        return SafetyCircuitNone;
    }
    QString safetyCircuitUserText(bool* ok) override
    {
        *ok = true;
        return QString();
    }
    // Nothing else reaches a source on the bench.
    void requestState() override {}
    void requestSafetyCircuit() override {}
    void requestMeasurement() override {}
    void setupTest(OperationModeInfo, double, double, double, TestDuration, double) override {}
    void setFrequency(double) override {}
    void triggerShot() override {}
    void stopTest() override {}
    void modifyVoltage(const ModifyVoltageData&) override {}
    void prepareOperationMode(OperationModeInfo) override {}
    void requestTestResult() override {}
    void inspectRequest(int, const QVariantHash&) override {}

private:
    void startReports()
    {
        m_clock.start();
        m_timer->start();
    }

    void catchUp()
    {
        const qint64 due = std::min<qint64>(m_reports, m_clock.elapsed() * m_perSecond / 1000);
        while (m_sent < due) {
            emit measuredData(m_make(m_sent, benchNowMs()));
            ++m_sent;
        }
        if (m_sent >= m_reports)
            m_timer->stop();
    }

    Maker m_make;
    qint64 m_reports;
    int m_perSecond;
    bool m_startAtOpen;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_clock;
    qint64 m_sent = 0;
};
