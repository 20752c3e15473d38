/*
 * Chooses a writable folder for crash dumps, installs the dump library there and works out which
 * dumps are new. The modification time of a stamp file stands for the previous start: init()
 * compares the dumps with it and then rewrites it. The resulting list is kept in memory, so
 * logPreviousCrashes() can run later, once logging is ready.
 */
#include "core/crashhandler.h"

#include "core/globalconfiguration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <crashdump.h>
#include <qxtlogger.h>

#include <buildinfo.h>

const QString CrashHandler::startStampName = QStringLiteral("crashdump.stamp");

namespace {
bool isWritableFolder(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Trying is the only reliable test: permissions alone say nothing about a read-only mount
    // or a process running with extra rights.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral("crashdump-probe-XXXXXX")));
    // Opening creates a uniquely named file, and the destructor removes it again, so the probe
    // leaves nothing behind.
    return probe.open();
}
} // namespace

CrashHandler::CrashHandler() = default;

CrashHandler::~CrashHandler()
{
    CrashDump::uninstall();
}

CrashHandler* CrashHandler::instance()
{
    static CrashHandler handler;
    return &handler;
}

void CrashHandler::init(const QString& folder, const QString& fallbackFolder)
{
    if (initialised)
        return;
    // Set before any folder is tried, so an attempt that found no writable folder is not repeated.
    initialised = true;

    QString chosen = folder;
    if (!isWritableFolder(chosen)) {
        chosen =
            fallbackFolder.isEmpty() ? GlobalConfiguration::instance()->logDir() : fallbackFolder;
        // Only the fallback is created when missing; a missing first folder simply counts as not
        // writable.
        QDir().mkpath(chosen);
        if (!isWritableFolder(chosen)) {
            qWarning("[CrashHandler]: No writable folder for crash dumps (%s, %s)",
                     qUtf8Printable(folder), qUtf8Printable(chosen));
            return;
        }
    }
    // Made absolute so that a later change of the working directory does not matter. It stays
    // empty if no folder was usable.
    folderInUse = QFileInfo(chosen).absoluteFilePath();

    const QByteArray header = QByteArrayLiteral(
        CORVANE_APP_NAME " " CORVANE_APP_VERSION " build " CORVANE_BUILD_HASH " crash dump");
    CrashDump::install(QFile::encodeName(folderInUse).constData(), header.constData());
    findDumpsSincePreviousStart();
}

// With a stamp from 10:00, a dump from 09:50 is skipped and one from 10:05 is listed, oldest
// first. Without a stamp, as on a first start, nothing is listed. The stamp must be read before it
// is rewritten below.
void CrashHandler::findDumpsSincePreviousStart()
{
    const QDir dir(folderInUse);
    const QString stampPath = dir.filePath(startStampName);
    const QFileInfo stamp(stampPath);
    if (stamp.exists()) {
        const QDateTime previousStart = stamp.lastModified();
        const QFileInfoList dumps =
            dir.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Time | QDir::Reversed);
        for (const QFileInfo& dump : dumps) {
            if (dump.lastModified() >= previousStart)
                dumpsSincePreviousStart.append(dump.absoluteFilePath());
        }
    }

    // Mark this start; the time of the file is what counts.
    QFile file(stampPath);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n');
}

bool CrashHandler::isInstalled() const
{
    return CrashDump::isInstalled();
}

QString CrashHandler::dumpFolder() const
{
    return folderInUse;
}

QStringList CrashHandler::previousCrashDumps() const
{
    return dumpsSincePreviousStart;
}

void CrashHandler::logPreviousCrashes() const
{
    for (const QString& dump : dumpsSincePreviousStart)
        qxtLog->debug(QStringLiteral("BreakpadQt crash"), dump);
}
