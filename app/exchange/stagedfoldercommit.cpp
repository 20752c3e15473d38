/*
 * Moves staged measurement data from a subfolder of the task folder into the task folder itself,
 * so that a failure midway can be undone. commit() first checks the paths, then renames the
 * entries about to be replaced into a backup folder, then renames the staged ones into place. Each
 * finished rename is noted, and after a failure that list is walked backwards. The renames and the
 * making and removing of folders go through FileOperations, which a caller can substitute.
 */
#include "exchange/stagedfoldercommit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QStringList>
#include <QVector>

#include <cstdio>

#include <qxtlogger.h>

namespace {

const char Tag[] = "[DataImporter]:";

// Entries of a folder as they are: hidden ones and links, also links that lead nowhere.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool entryExists(const QString& path)
{
    // exists() follows a link, so one that leads nowhere counts as absent there; isSymLink() still
    // finds it.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

} // namespace

StagedFolderCommit::FileOperations::~FileOperations() = default;

bool StagedFolderCommit::FileOperations::rename(const QString& from, const QString& to)
{
    // The plain system rename: one step on one file system, never a copy. It would replace an
    // empty folder, so an existing target is refused first.
    if (entryExists(to))
        return false;
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) ==
           0;
}

bool StagedFolderCommit::FileOperations::makeFolder(const PathGuard::Verdict& folder)
{
    return PathGuard::makeFolder(folder);
}

bool StagedFolderCommit::FileOperations::removeFolder(const PathGuard::Verdict& folder)
{
    return PathGuard::removeFolder(folder);
}

StagedFolderCommit::Result StagedFolderCommit::commit(const QString& dataFolder,
                                                      const QString& taskPath,
                                                      FileOperations* operations)
{
    FileOperations defaultOperations;
    FileOperations& ops = operations ? *operations : defaultOperations;
    const QString staging = QString::fromLatin1(StagingFolderName);
    const QString backupName = QString::fromLatin1(BackupFolderName);

    const PathGuard::Verdict task = PathGuard::checkStored(dataFolder, taskPath);
    // A link is refused even where the guard allows it, since the renames would work in the folder
    // it points to.
    if (!task.allowed || task.isLink) {
        qxtLog->warning(Tag, "Measurement data not committed, task folder refused:", taskPath,
                        task.isLink ? QStringLiteral("it is a symbolic link") : task.reason);
        return Result::Refused;
    }
    const QString folder = task.absolutePath;
    const PathGuard::Verdict temp = PathGuard::checkStored(dataFolder, joined(taskPath, staging));
    if (!temp.allowed || temp.isLink || !QFileInfo(temp.absolutePath).isDir()) {
        qxtLog->warning(Tag,
                        "Couldn't find measurement data to commit! Looked for data at path: ",
                        folder, " Line: ", __LINE__);
        return Result::Refused;
    }
    const PathGuard::Verdict backup =
        PathGuard::checkStored(dataFolder, joined(taskPath, backupName));
    // Tested before the guard's verdict on the backup is judged, so that a leftover, even a
    // dangling link, is reported as BackupLeftOver and not as Refused.
    if (entryExists(joined(folder, backupName))) {
        qxtLog->warning(Tag,
                        "Measurement data not committed, the task folder holds the backup of an "
                        "earlier commit that did not end:",
                        joined(folder, backupName));
        return Result::BackupLeftOver;
    }
    if (!backup.allowed || backup.isLink) {
        qxtLog->warning(Tag, "Measurement data not committed, backup folder refused:",
                        backup.reason);
        return Result::Refused;
    }

    const QStringList staged = entriesOf(temp.absolutePath);
    if (staged.isEmpty()) {
        qxtLog->warning(Tag, "No measurement data to move into data dir! Line: ", __LINE__);
        return Result::NothingStaged;
    }
    // Such an entry would be moved onto the staging or backup folder itself, which exists by then,
    // and its rename would fail halfway through the commit.
    if (staged.contains(staging) || staged.contains(backupName)) {
        qxtLog->warning(Tag, "Measurement data not committed, the staged data hold an entry named",
                        staged.contains(staging) ? staging : backupName, "in", temp.absolutePath);
        return Result::Refused;
    }

    // Only what the import brings again is replaced. Everything else stays: a local measurement
    // the source lacks (an export older than the last measurements, an entry its reader
    // skipped) is never dropped, and an existing report stays unless the import brings a new one.
    QStringList old;
    // Serves the warning alone; a task folder without subfolders is committed all the same.
    bool hasSubfolder = false;
    for (const QString& name : entriesOf(folder)) {
        if (name == staging || name == backupName)
            continue;
        const QFileInfo info(joined(folder, name));
        hasSubfolder = hasSubfolder || (info.isDir() && !info.isSymLink());
        // With a and b in the task folder and b and c staged, only b goes to the backup; the
        // folder ends with the old a and the new b and c.
        if (staged.contains(name))
            old.append(name);
    }
    if (!hasSubfolder)
        qxtLog->warning(Tag, "No data in task data directory! Line:", __LINE__);

    // The first change on disk, so the returns up to here need no undo.
    if (!ops.makeFolder(backup)) {
        qxtLog->warning(Tag, "Measurement data not committed, could not make the backup folder",
                        backup.absolutePath);
        return Result::Refused;
    }

    // Every rename done so far, to be undone in reverse order.
    QVector<QPair<QString, QString>> done;
    // Old entries leave first, because the default rename() refuses an existing target. The first
    // failure ends the moving.
    bool moved = true;
    for (const QString& name : qAsConst(old)) {
        const QString from = joined(folder, name);
        const QString to = joined(backup.absolutePath, name);
        if (!ops.rename(from, to)) {
            moved = false;
            break;
        }
        done.append({from, to});
    }
    if (moved) {
        for (const QString& name : staged) {
            const QString from = joined(temp.absolutePath, name);
            const QString to = joined(folder, name);
            if (!ops.rename(from, to)) {
                moved = false;
                break;
            }
            // Noted only after success, so the undo never touches an entry that did not move.
            done.append({from, to});
        }
    }

    // The new data are in place, so a folder that cannot be removed only changes the result. A
    // backup that stays makes a later commit stop with BackupLeftOver.
    if (moved) {
        bool clean = true;
        if (!ops.removeFolder(backup)) {
            clean = false;
            qxtLog->warning(Tag, "Could not remove the backup of the replaced measurement data:",
                            backup.absolutePath);
        }
        if (!ops.removeFolder(temp)) {
            clean = false;
            qxtLog->warning(Tag, "Failure discarding temporary measurement data!",
                            temp.absolutePath);
        }
        return clean ? Result::Committed : Result::CommittedWithLeftovers;
    }

    qxtLog->warning(Tag, "Failed to move temporary measurement data to data directory! Line: ",
                    __LINE__);
    bool restored = true;
    // Backwards, so that a new entry frees its name before the old one returns. With b replaced
    // and c added, c goes back to staging, then the new b, then the old b.
    for (int i = done.size() - 1; i >= 0; --i) {
        // A failed step does not stop the others: each entry put back is one less to recover
        // by hand.
        if (!ops.rename(done.at(i).second, done.at(i).first)) {
            restored = false;
            qxtLog->critical(Tag, "Could not move back", done.at(i).second, "to",
                             done.at(i).first);
        }
    }
    // Also reached when just a staged entry could not go back, though the old data may be
    // complete.
    if (!restored) {
        qxtLog->critical(Tag,
                         "Restoring the task folder failed, the old measurement data are kept "
                         "in",
                         backup.absolutePath);
        return Result::BackupKept;
    }
    // Checked for entries first, so that the removal takes no old data along. The staging folder
    // stays with its entries.
    if (!entriesOf(backup.absolutePath).isEmpty() || !ops.removeFolder(backup))
        qxtLog->warning(Tag, "Could not remove the empty backup folder", backup.absolutePath);
    return Result::RolledBack;
}
