/*
 * Compares file paths and copies files in pieces of 256 KiB, so the memory needed does not grow
 * with the file.
 */
#include "data/filecopy.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

bool isSameFilePath(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    if (first.exists() && second.exists())
        return first.canonicalFilePath() == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

bool copyFileReplacing(const QString& source, const QString& target,
                       QFileDevice::Permissions permissions, QString* error)
{
    QString reason;
    QFile in(source);
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly)) {
        reason = in.errorString();
    } else if (!out.open(QIODevice::WriteOnly)) {
        reason = out.errorString();
    } else {
        if (permissions)
            out.setPermissions(permissions);
        bool complete = true;
        while (complete && !in.atEnd()) {
            const QByteArray chunk = in.read(256 * 1024);
            // An empty read before the end means that reading failed, and a short count that
            // writing did; either one ends the loop.
            complete = !chunk.isEmpty() && out.write(chunk) == chunk.size();
        }
        if (!complete) {
            // The input is asked first, because after a failed read the output has no error of its
            // own to report.
            reason = in.error() != QFileDevice::NoError ? in.errorString() : out.errorString();
            out.cancelWriting();
        } else if (!out.commit()) {
            reason = out.errorString();
        } else {
            return true;
        }
    }
    // Every failing branch above ends up here with its reason set.
    if (error)
        *error = reason;
    return false;
}
