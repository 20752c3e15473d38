#pragma once

// Compares file trees by content: every entry below a folder (hidden ones and links included)
// with its relative path, its kind and its bytes (a link by its target, never followed).

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QStringList>

namespace TreeHash {

// Relative path to "d" for a folder, "l:<target>" for a link, "f:<sha-256>" for a file, "s" for
// a special file (never opened). Empty for a folder that does not exist.
inline QMap<QString, QString> entries(const QString& root)
{
    QMap<QString, QString> result;
    if (!QFileInfo(root).isDir())
        return result;
    const QDir base(root);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = base.relativeFilePath(path);
        if (info.isSymLink()) {
            result.insert(relative, QStringLiteral("l:") + info.symLinkTarget());
        } else if (info.isDir()) {
            result.insert(relative, QStringLiteral("d"));
        } else if (!info.isFile()) {
            // A named pipe or device: opening it could block, its kind is what counts.
            result.insert(relative, QStringLiteral("s"));
        } else {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            result.insert(relative, QStringLiteral("f:") + QString::fromLatin1(hash.result().toHex()));
        }
    }
    return result;
}

// One hash over the whole tree.
inline QByteArray of(const QString& root)
{
    const QMap<QString, QString> all = entries(root);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (auto it = all.constBegin(); it != all.constEnd(); ++it) {
        hash.addData(it.key().toUtf8());
        hash.addData("\0", 1);
        hash.addData(it.value().toUtf8());
        hash.addData("\n", 1);
    }
    return hash.result().toHex();
}

// The contents of every file below the folder, wherever it lies, sorted: equal when no file
// was lost or changed, whatever was moved.
inline QStringList fileContents(const QString& root)
{
    QStringList result;
    const QMap<QString, QString> all = entries(root);
    for (const QString& value : all) {
        if (value.startsWith(QLatin1String("f:")))
            result.append(value);
    }
    result.sort();
    return result;
}

// Every file below the folder, hidden ones included, as "<relative path> <sha-1>", sorted.
inline QStringList fileDigests(const QString& folder)
{
    QStringList entries;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QCryptographicHash hash(QCryptographicHash::Sha1);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        entries << QDir(folder).relativeFilePath(path) + QLatin1Char(' ') + hash.result().toHex();
    }
    entries.sort();
    return entries;
}

} // namespace TreeHash
