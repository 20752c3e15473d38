#pragma once

// The reference the exchange benchmarks set beside their figures: a folder copied file by
// file in one thread, as a plain recursive copy does.

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace BenchSupport {

// Copies every file below `from` into `to`, keeping the relative paths; false at the first
// file that could not be copied.
inline bool copyFileByFile(const QString& from, const QString& to)
{
    const QDir source(from);
    const QDir target(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString copy = target.filePath(source.relativeFilePath(file));
        QDir().mkpath(QFileInfo(copy).absolutePath());
        if (!QFile::copy(file, copy))
            return false;
    }
    return true;
}

// The plain-copy benchmark's loop: every iteration copies `from` into a fresh temporary folder.
// Gives the mean seconds of one copy, or a negative value when a copy failed (the benchmark is
// then marked as failed).
inline double timePlainCopy(benchmark::State& state, const QString& from)
{
    double seconds = 0;
    for (auto _ : state) {
        QTemporaryDir target;
        QElapsedTimer timer;
        timer.start();
        if (!copyFileByFile(from, target.path())) {
            state.SkipWithError("copy failed");
            return -1;
        }
        seconds += timer.nsecsElapsed() / 1e9;
    }
    return seconds / state.iterations();
}

} // namespace BenchSupport
