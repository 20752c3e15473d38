#pragma once

// The first-generation device peer for the benchmarks: started from the source tree on a free
// loopback port, and a bounded wait that keeps the event loop running.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <functional>

namespace BenchCorvane1 {

inline bool startPeer(QProcess& process, quint16* port, const QStringList& extra = {})
{
    process.start(
        QStandardPaths::findExecutable(QStringLiteral("python3")),
        QStringList{QStringLiteral(CORVANE_SOURCE_DIR "/tests/peers/corvane1/corvane1_peer.py"),
                    QStringLiteral("--lifetime"), QStringLiteral("300")} +
            extra);
    if (!process.waitForStarted(10000) || !process.waitForReadyRead(30000))
        return false;
    bool ok = false;
    *port = quint16(process.readLine().trimmed().toUInt(&ok));
    return ok;
}

inline bool waitFor(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer bound;
    bound.start();
    while (!done() && bound.elapsed() < boundMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

} // namespace BenchCorvane1
