#pragma once

// Shared pieces of the storage and task job tests: folders below the test's data folder and a
// runner that queues a job on the worker and waits for it.

#include "../../core/coretestsupport.h"
#include "../containertestsupport.h"

#include "core/globalconfiguration.h"
#include "datafolder.h"

#include <QDir>
#include <QFile>

namespace JobTest {

inline QString dataFolder()
{
    const QString folder = GlobalConfiguration::instance()->dataPath();
    QDir().mkpath(folder);
    return QFileInfo(folder).canonicalFilePath();
}

// Folders left by an earlier run of the same test go before the test starts.
inline void clearDataFolder()
{
    const QString folder = dataFolder();
    DataFolder::remove(folder);
    for (const QString& outside :
         QDir(folder + QStringLiteral("/..")).entryList({QStringLiteral("outside*")}, QDir::Dirs))
        QDir(folder + QStringLiteral("/../") + outside).removeRecursively();
    QDir().mkpath(folder);
}

// A file below the data folder with the given bytes, its folders made on the way.
inline QString put(const QString& relative, const QByteArray& content = QByteArray())
{
    const QString path = dataFolder() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

inline bool exists(const QString& relative)
{
    return QFileInfo::exists(dataFolder() + QLatin1Char('/') + relative);
}

// Runs the job on the worker; connect to its signals with a direct connection before.
inline void run(AbstractJob* job)
{
    CoreContext::instance()->addJob(job);
    QVERIFY(waitForWorker());
}

} // namespace JobTest
