#pragma once

// The reference the exchange benchmarks set beside their figures: a folder copied file by
// file in one thread, as a plain recursive copy does.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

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

} // namespace BenchSupport
