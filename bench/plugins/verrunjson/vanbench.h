#pragma once

// What the van benchmarks against the van peer share: the peer and the device readied for a sine
// test on it, a bounded wait that keeps the event loop going, and the new lines of the peer's
// record.

#include "verrunjson.h"

#include "devices/operationmode.h"
#include "devices/operationmodeinfo.h"
#include "peerprocess.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QJsonObject>
#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>
#include <memory>

namespace VanBench {

inline bool waitFor(const std::function<bool()>& condition, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(200);
    }
    return true;
}

// The new lines of the peer's record since the last call.
class RecordTail
{
public:
    explicit RecordTail(const QString& path)
        : m_file(path)
    {}

    bool sawDocument(const char* command)
    {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return false;
        m_pending += m_file.readAll();
        bool seen = false;
        for (int end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
            const QByteArray line = m_pending.left(end);
            m_pending.remove(0, end + 1);
            if (line.contains("\"doc\"") && line.contains(command))
                seen = true;
        }
        return seen;
    }

private:
    QFile m_file;
    QByteArray m_pending;
};

// The van peer on the plain link with a Wavora ready for a sine test, quick to raise and to
// discharge, reporting Measuring every measuringMs; null when it did not start.
inline std::unique_ptr<PeerProcess> startPeer(int measuringMs, double lifetimeSeconds)
{
    auto peer = std::make_unique<PeerProcess>(
        QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/vanpeer.py"),
        QJsonObject{{QStringLiteral("transport"), QStringLiteral("raw")},
                    {QStringLiteral("measuring_ms"), measuringMs},
                    {QStringLiteral("step_ms"), 20},
                    {QStringLiteral("discharge_ms"), 20},
                    {QStringLiteral("state"),
                     QJsonObject{{QStringLiteral("HvDevice"), QStringLiteral("Wavora")},
                                 {QStringLiteral("Mode"), QStringLiteral("Sinus")},
                                 {QStringLiteral("State"), QStringLiteral("ReadyForStart")}}}},
        lifetimeSeconds);
    if (!peer->start())
        return nullptr;
    return peer;
}

// Opens an initialized device on the peer and sets up a sine test at 20 kV; null when done,
// otherwise what failed.
inline const char* openForSineTest(VerrunJson& device, const PeerProcess& peer)
{
    device.setSettings({{QStringLiteral("ConnectionString"), "raw:" + peer.address()}});
    device.open();
    if (!waitFor([&] { return device.openState() == 2; }, 20000))
        return "the van did not open";
    device.setParameterValue(
        HvSourcesBase::ParamOperationModeInfo,
        QVariant::fromValue(OperationModeInfo(OperationModeSinus, "Wavora", 5)));
    if (!waitFor([&] { return device.voltageRange().second > 0.0; }, 20000))
        return "the van reported no voltage range";
    device.setParameterValue(HvSourcesBase::ParamNominalVoltageSet, 20000.0);
    return nullptr;
}

} // namespace VanBench
