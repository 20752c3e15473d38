#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The one judge of every write and deletion of task, measurement and report folders. Paths come
// from database rows, files and imports, so none of them is trusted: a folder may only be made
// or removed when it lies strictly inside the data folder, and a symbolic link is never followed
// out of it.
class PathGuard
{
public:
    struct Verdict
    {
        bool allowed = false;
        // The folder to act on, below the canonical data folder; empty when refused.
        QString absolutePath;
        // The entry itself is a symbolic link: only the link may be removed.
        bool isLink = false;
        // Why the path was refused, for the log.
        QString reason;
    };

    // A path stored relative to the data folder (task path, measurement path, imported path).
    // Refused: empty, absolute, holding a ".." component, resolving to the data folder itself or
    // (through a link) outside it.
    static Verdict checkStored(const QString& dataFolder, const QString& relativePath);

    // Many stored paths of one data folder (the rows of a load), in their order: the verdicts
    // checkStored gives one by one, with the data folder resolved once for all of them.
    static QVector<Verdict> checkStoredEach(const QString& dataFolder,
                                            const QStringList& relativePaths);

    // A path read from an outside file or a row, relative to the folder it belongs to (an import
    // document's folder, the data folder), for opening what lies there. The rules of checkStored
    // hold, and in addition the existing part of the path is resolved with its links and must
    // still lie strictly inside the base, so reading through a link never leaves it; a link
    // that leads nowhere is refused. The verdict's path is the resolved one.
    static Verdict checkRead(const QString& base, const QString& relativePath);

    // A folder the program found itself by scanning the data folder, handed on absolute. It is
    // judged by its path relative to the data folder under the same rules.
    static Verdict checkListed(const QString& dataFolder, const QString& absolutePath);

    // A measurement folder must in addition lie inside its task folder.
    static Verdict checkMeasurement(const QString& dataFolder, const QString& taskPath,
                                    const QString& measurementPath);

    // A stored measurement path on its own: its parent is taken as the task folder, so the path
    // must lie at least two levels below the data folder. A measurement folder that is itself a
    // symbolic link is refused, since files would be written or removed wherever it points.
    static Verdict checkMeasurementFolder(const QString& dataFolder,
                                          const QString& measurementPath);

    // Removes an allowed folder with its content, or only the link when it is one; entries that
    // are links are removed, never followed. A folder that does not exist counts as removed.
    // False for a refused verdict or when something could not be removed.
    static bool removeFolder(const Verdict& verdict);

    // Makes an allowed folder with its missing parents.
    static bool makeFolder(const Verdict& verdict);
};
