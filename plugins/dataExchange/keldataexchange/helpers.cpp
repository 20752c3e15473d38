#include "helpers.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const char* const Tag = "[Helpers]: ";
constexpr qint64 CopyChunk = qint64(1) << 20;

void fail(bool* ok)
{
    if (ok)
        *ok = false;
}

// The digest read in pieces, so that a large file is never held whole; empty when the file
// cannot be read.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}

} // namespace

namespace Helpers {

bool isCopyableEntry(const QFileInfo& entry)
{
    // A link would pull in files from wherever it points; a named pipe would block the copy.
    if (entry.isSymLink()) {
        qWarning() << "Skipped symbolic link" << entry.absoluteFilePath();
        return false;
    }
    if (!entry.isFile() && !entry.isDir()) {
        qWarning() << "Skipped special file" << entry.absoluteFilePath();
        return false;
    }
    return true;
}

bool copyFile(const QString& source, const QString& target, CopyControl* control)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // Written unnamed in the target's folder and given its name only when whole, so that a
    // failed copy never leaves a partial file under the name; the name is never taken from a
    // file that is there. Staged copies reach the disk with the import's commit, not one by one.
    QTemporaryFile out(QFileInfo(target).absolutePath() + QStringLiteral("/.copy"));
    if (!out.open())
        return false;
    QByteArray chunk;
    while (!in.atEnd()) {
        if (control && control->stopped())
            return false;
        chunk = in.read(CopyChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return false;
        if (out.write(chunk) != chunk.size())
            return false;
        if (control && control->written)
            control->written(chunk.size());
    }
    if (!out.flush() || !out.rename(target))
        return false;
    out.setAutoRemove(false);
    return true;
}

bool placeFile(const QString& source, const QString& target, bool* ok, CopyControl* control)
{
    if (copyFile(source, target, control))
        return true;
    if (control && control->stopped()) {
        fail(ok);
        return false;
    }
    if (!QFileInfo::exists(target)) {
        fail(ok);
        qWarning() << "Could not copy file" << source;
        return false;
    }
    // Another copy put the file there meanwhile: it counts when it holds the same.
    if (!ok)
        return false;
    const QString sourceFolder = QFileInfo(source).absolutePath();
    const QByteArray sourceDigest = digestOf(source);
    const QByteArray targetDigest = digestOf(target);
    if (sourceDigest.isEmpty() || targetDigest.isEmpty()) {
        fail(ok);
        qWarning() << Tag << "Could not read file" << (sourceDigest.isEmpty() ? source : target)
                   << "to create hash";
        return false;
    }
    if (sourceDigest == targetDigest) {
        qInfo() << Tag << "No need to copy file" << sourceFolder << "to" << target
                << ". They are identical.";
    } else {
        fail(ok);
        qWarning() << Tag << "Could not copy file" << sourceFolder << "to" << target;
    }
    return false;
}

namespace {

QStringList copyFolderBelow(const QString& source, const QString& targetParent, bool* ok,
                            QStringList* skipped, const QString& prefix, CopyControl* control)
{
    if (control && control->stopped()) {
        fail(ok);
        return {};
    }
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isDir()) {
        fail(ok);
        qWarning() << Tag << "Could not find source folder" << sourceInfo.absoluteFilePath();
        return {};
    }
    const QString name = sourceInfo.fileName();
    const QDir parent(targetParent);
    const QString target = parent.absoluteFilePath(name);
    if (!QFileInfo(target).isDir() && !QDir().mkpath(target)) {
        fail(ok);
        qWarning() << Tag << "Could not create target folder" << name << "at"
                   << parent.absolutePath();
        return {};
    }
    const QString below = prefix + name + QLatin1Char('/');
    const auto left = [&](const QFileInfo& entry) {
        if (skipped)
            skipped->append(below + entry.fileName());
    };

    QStringList copied;
    const QDir sourceDir(sourceInfo.absoluteFilePath());
    const QFileInfoList files = sourceDir.entryInfoList(
        QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& file : files) {
        if (!isCopyableEntry(file) || !file.isFile()) {
            left(file);
            continue;
        }
        const QString targetFile = QDir(target).absoluteFilePath(file.fileName());
        if (QFileInfo::exists(targetFile))
            continue;
        if (control && control->stopped()) {
            fail(ok);
            return copied;
        }
        if (placeFile(file.absoluteFilePath(), targetFile, ok, control))
            copied.append(targetFile);
    }

    const QFileInfoList folders =
        sourceDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& folder : folders) {
        if (isCopyableEntry(folder))
            copied +=
                copyFolderBelow(folder.absoluteFilePath(), target, ok, skipped, below, control);
        else
            left(folder);
    }
    return copied;
}

} // namespace

QStringList copyFolder(const QString& source, const QString& targetParent, bool* ok,
                       QStringList* skipped, CopyControl* control)
{
    return copyFolderBelow(source, targetParent, ok, skipped, QString(), control);
}

qint64 folderBytes(const QString& folder, const CopyControl* control)
{
    if (control && control->stopped())
        return 0;
    const QDir dir(folder);
    qint64 bytes = 0;
    const QFileInfoList files = dir.entryInfoList(
        QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& file : files) {
        if (!file.isSymLink() && file.isFile())
            bytes += file.size();
    }
    const QFileInfoList folders = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& below : folders) {
        if (!below.isSymLink())
            bytes += folderBytes(below.absoluteFilePath(), control);
    }
    return bytes;
}

} // namespace Helpers
