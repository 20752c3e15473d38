#pragma once

// The process's memory as the kernel reports it in /proc/self/status.

#include <QByteArray>
#include <QFile>

namespace BenchSupport {

// A line of /proc/self/status in MB, e.g. "VmRSS" (resident now) or "VmHWM" (resident at its
// peak); 0 where it cannot be read.
inline double processMemoryMb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0.0;
}

// Sets the peak ("VmHWM") back to what is resident now, so that a run's own peak can be read.
inline void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

} // namespace BenchSupport
