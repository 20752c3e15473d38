#pragma once

#include <QJsonObject>

// The format version of an exchange document, from its root object; every part reader gets it.
struct FileVersion
{
    // 0 when the member is missing.
    qint32 version = 0;
    qint32 versionMinor = 0;

    static FileVersion fromRoot(const QJsonObject& root)
    {
        FileVersion result;
        result.version = root.value(QStringLiteral("version")).toInt();
        result.versionMinor = root.value(QStringLiteral("versionMinor")).toInt();
        return result;
    }

    // Whether the document is at least version.minor.
    bool isAtLeast(qint32 major, qint32 minor) const
    {
        return version > major || (version == major && versionMinor >= minor);
    }
};
