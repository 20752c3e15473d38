#pragma once

#include "data/pathguard.h"

#include <QString>

// Replaces the content of a task folder by what an import staged in its subfolder "temp", as one
// unit that either fully happens or leaves the folder as it was.
//
// The old entries that "temp" brings again are first renamed into the hidden folder
// ".import-backup" of the task folder, then every entry of "temp" is renamed into the task
// folder. Entries "temp" does not bring stay as they are: a local measurement folder the source
// lacks is never dropped, nor "Report.pdf" when "temp" brings none. Only when every rename succeeded are the
// backup and then "temp" removed. On a failed rename everything moved so far is moved back and
// the empty backup is removed. When that rollback fails itself, nothing more is touched: the
// backup is kept and its path logged at critical level. A task folder that already holds
// ".import-backup" (an earlier commit that was cut short) is refused untouched.
//
// All moves are renames inside the one task folder, so they stay on one file system. Folders
// are only made and removed through the path guard.
class StagedFolderCommit
{
public:
    // The file operations of a commit. The program uses the default; a test derives from it to
    // make a chosen operation fail. Paths are absolute and judged by the path guard already.
    class FileOperations
    {
    public:
        virtual ~FileOperations();
        // Renames a file, folder or link; false when the target exists.
        virtual bool rename(const QString& from, const QString& to);
        virtual bool makeFolder(const PathGuard::Verdict& folder);
        // Removes the folder with its content, never following links.
        virtual bool removeFolder(const PathGuard::Verdict& folder);
    };

    enum class Result
    {
        // The staged entries are in place, backup and "temp" are gone.
        Committed,
        // Nothing was touched: the path is refused, "temp" is missing or not a folder, "temp"
        // holds an entry named "temp" or ".import-backup", or the backup could not be made.
        Refused,
        // Nothing was touched: "temp" is empty, so there is nothing to put in place.
        NothingStaged,
        // Nothing was touched: ".import-backup" is there from an earlier commit.
        BackupLeftOver,
        // A rename failed; the task folder and "temp" are as before.
        RolledBack,
        // A rename failed and so did the rollback; the backup is kept (path logged critical).
        BackupKept,
        // Every rename succeeded but the backup or "temp" could not be removed (logged); the
        // task folder holds the new data.
        CommittedWithLeftovers,
    };

    static constexpr const char* StagingFolderName = "temp";
    static constexpr const char* BackupFolderName = ".import-backup";
    static constexpr const char* ReportFileName = "Report.pdf";

    // Commits the staging folder of the task folder dataFolder/taskPath. taskPath is the local
    // task's stored path; it must pass the path guard. Without operations the default is used.
    static Result commit(const QString& dataFolder, const QString& taskPath,
                         FileOperations* operations = nullptr);

    // Committed (with or without leftovers): the task folder holds the staged data.
    static bool succeeded(Result result)
    {
        return result == Result::Committed || result == Result::CommittedWithLeftovers;
    }
};
