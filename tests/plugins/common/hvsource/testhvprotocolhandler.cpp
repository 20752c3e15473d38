/*
 * Writes each hook call as a line of text into m_calls and, for a few hooks, then acts through the
 * base class. prepareIntern() stores the limits that setTargetVoltageIntern() clamps against
 * later, so it has to run first: until then both limits are 0 and any target becomes 0. Source
 * events are turned into started, stopped and the ready flag. m_calls is read from another thread
 * and is touched only under m_mutex, while the stored limits are used by the hooks alone and have
 * no lock.
 */
#include "testhvprotocolhandler.h"

#include "peerhvdeviceadapter.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// With limits 1000 and 30000, a value of 500 gives 1000 and 40000 gives 30000. With crossed limits
// 5000 and 3000, a value of 4000 is first raised to 5000 and then cut to 3000.
double clamp(double value, const QPair<double, double>& limits)
{
    // The upper limit wins when the limits cross: never above the maximum.
    return std::min(std::max(value, limits.first), limits.second);
}

QString number(double value)
{
    // Up to ten significant digits without trailing zeros, so 9000.0 is recorded as "9000".
    return QString::number(value, 'g', 10);
}

} // namespace

TestHvProtocolHandler::TestHvProtocolHandler(QObject* parent)
    : AbstractHvDeviceProtocolHandler(parent)
{}

QStringList TestHvProtocolHandler::calls() const
{
    // The returned list is a snapshot: a later record() does not change the copy the caller holds.
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QStringList TestHvProtocolHandler::calls(const QString& prefix) const
{
    QStringList result;
    // Filters the snapshot from calls(), which does its own locking. Taking m_mutex here as well
    // would deadlock, as it is not recursive.
    for (const QString& call : calls()) {
        if (call.startsWith(prefix))
            result << call;
    }
    return result;
}

void TestHvProtocolHandler::clearCalls()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}

void TestHvProtocolHandler::record(const QString& call)
{
    QMutexLocker lock(&m_mutex);
    m_calls << call;
}

void TestHvProtocolHandler::prepareIntern(const PrepareCmdData& cmdData,
                                          const QPair<double, double>& voltageLimits,
                                          const QPair<double, double>& currentLimits,
                                          const QPair<QTime, QTime>& timeLimits)
{
    // Records the voltage as requested, before clamping. The seven texts are filled in by one
    // arg() call, so a percent sign in the mode's text cannot be taken for a place marker.
    record(QStringLiteral("prepareIntern(%1, %2, %3, [%4,%5], [%6,%7])")
               .arg(cmdData.operationModeInfo().toString(), number(cmdData.voltage()),
                    number(cmdData.voltageRange()), number(voltageLimits.first),
                    number(voltageLimits.second), timeLimits.first.toString("hh:mm:ss"),
                    timeLimits.second.toString("hh:mm:ss")));
    // Kept because a later target voltage command is handled with nothing but its voltage.
    m_voltageLimits = voltageLimits;
    m_maximalCurrent = currentLimits.second;
    TestDuration duration = cmdData.testDuration();
    // A duration that is not a time passes unchanged. A missing or zero upper limit counts as no
    // limit; clamping to it would cut every test to nothing.
    if (duration.type().testFlag(TestDuration::TestDurationTime) && timeLimits.second.isValid() &&
        timeLimits.second > QTime(0, 0)) {
        // With limits 00:01:00 and 02:00:00, a request of 03:00:00 becomes 02:00:00 and one of
        // 00:00:30 becomes 00:01:00.
        const QTime time = std::min(std::max(duration.time(), timeLimits.first), timeLimits.second);
        duration = TestDuration(time);
    }
    setupTest(cmdData.operationModeInfo(), voltageLimits.second,
              clamp(cmdData.voltage(), voltageLimits), m_maximalCurrent, duration, 0.0);
}

void TestHvProtocolHandler::setTargetVoltageIntern(const SetTargetVoltageCmdData& cmdData)
{
    record(QStringLiteral("setTargetVoltageIntern(%1)").arg(number(cmdData.voltage())));
    modifyVoltage(clamp(cmdData.voltage(), m_voltageLimits), m_maximalCurrent);
}

void TestHvProtocolHandler::onShotFinished(bool finished)
{
    record(QStringLiteral("onShotFinished(%1)").arg(finished));
}

void TestHvProtocolHandler::onHvEventIntern(HvEvents event)
{
    // The event is recorded by its number. Events other than the three handled below leave nothing
    // but this entry.
    record(QStringLiteral("onHvEventIntern(%1)").arg(int(event)));
    // As a source's handler: the test starts with the source's start and ends when it is
    // terminated; the source is ready once active.
    if (event == HvEventStarting)
        emit started();
    else if (event == HvEventSourceActive)
        setStatusFlag(StatusReady);
    else if (event == HvEventTerminated)
        emit stopped(false);
}

void TestHvProtocolHandler::onTestDurationIntern(const QTime& remaining)
{
    record(QStringLiteral("onTestDurationIntern(%1)").arg(remaining.toString("hh:mm:ss")));
}

void TestHvProtocolHandler::onChargingStoppedIntern()
{
    record(QStringLiteral("onChargingStoppedIntern()"));
}

void TestHvProtocolHandler::onMeasuredDataIntern(AbstractHvDeviceAdapter::MeasurementData&)
{
    record(QStringLiteral("onMeasuredDataIntern()"));
}

void TestHvProtocolHandler::onSocketDisconnectedIntern()
{
    record(QStringLiteral("onSocketDisconnectedIntern()"));
}

void TestHvProtocolHandler::onConnectedIntern()
{
    record(QStringLiteral("onConnectedIntern()"));
}

void TestHvProtocolHandler::onInspectRequestIntern(InspectRequest request, const QVariantHash&)
{
    record(QStringLiteral("onInspectRequestIntern(%1)").arg(int(request)));
}

AbstractHvDeviceAdapter* TestHvProtocolHandler::createAdapter(QObject* parent)
{
    record(QStringLiteral("createAdapter()"));
    return new PeerHvDeviceAdapter(parent);
}

void TestHvProtocolHandler::openIntern(const OpenCmdData& cmdData)
{
    record(QStringLiteral("openIntern(%1)").arg(cmdData.connectionString()));
}

void TestHvProtocolHandler::onStatusFlagChanged(int flag, bool set)
{
    // The third value is the flag as the handler reports it during this call, so a test can
    // compare it with the announced one.
    record(QStringLiteral("onStatusFlagChanged(%1, %2, %3)")
               .arg(flag)
               .arg(set)
               .arg(testStatusFlag(flag)));
}

void TestHvProtocolHandler::onServerStateIntern(AbstractHvDeviceAdapter::HvDeviceStates state,
                                                AbstractHvDeviceAdapter::HvDeviceStates previous)
{
    record(QStringLiteral("onServerStateIntern(%1, %2)").arg(int(state)).arg(int(previous)));
}
