#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Installs the crash-dump handlers once per process. A crash writes "<uuid>.dmp" (a short text:
// signal, fault address, backtrace) into the dump folder; the next start finds it and logs it.
class CrashHandler
{
public:
    static CrashHandler* instance();

    // Installs the handlers with folder as dump folder, or fallbackFolder (the log folder) when
    // folder is not writable; an empty fallbackFolder means the configured log folder. A second
    // call does nothing. Also notes which dumps in the chosen
    // folder were written since the previous start.
    void init(const QString& folder, const QString& fallbackFolder = QString());

    bool isInstalled() const;
    QString dumpFolder() const;
    // Dumps written since the previous start, found by init.
    QStringList previousCrashDumps() const;

    // Logs "BreakpadQt crash" with the dump's path at debug level for each dump written since
    // the previous start. The start-up sequence calls it once logging is set up.
    void logPreviousCrashes() const;

    // Name of the file in the dump folder whose time marks the previous start.
    static const QString startStampName;

private:
    CrashHandler();
    ~CrashHandler();
    Q_DISABLE_COPY(CrashHandler)

    void findDumpsSincePreviousStart();

    bool initialised = false;
    QString folderInUse;
    QStringList dumpsSincePreviousStart;
};
