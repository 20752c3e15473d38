#pragma once

// Folders below the test's data folder for the task and measurement tests.

#include "core/globalconfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace TaskTest {

inline QString dataFolder()
{
    const QString folder = GlobalConfiguration::instance()->dataPath();
    QDir().mkpath(folder);
    return QFileInfo(folder).canonicalFilePath();
}

inline QString absolute(const QString& relative)
{
    return dataFolder() + QLatin1Char('/') + relative;
}

// An empty file, its folders made on the way.
inline void touch(const QString& absolutePath)
{
    QDir().mkpath(QFileInfo(absolutePath).path());
    QFile file(absolutePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace TaskTest
