/*
 * Goes through the listed folders one by one: the path guard's verdict comes first, since it
 * supplies the absolute path and the link flag for the search for measured data and for the
 * removal. A folder that is refused or kept does not stop the others.
 */
#include "data/jobs/directorydelete.h"

#include "core/globalconfiguration.h"
#include "data/pathguard.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>

namespace Jobs {

namespace {
const char Tag[] = "[Jobs::DirectoryDelete]: ";
} // namespace

DirectoryDelete::DirectoryDelete(const QStringList& folders, const QString& dataFolder, Mode mode)
    : m_folders(folders)
    , m_dataFolder(dataFolder.isEmpty() ? GlobalConfiguration::instance()->dataPath() : dataFolder)
    , m_mode(mode)
{}

// One match is enough, so the rest of the tree is not walked. Hidden and system files count too.
bool DirectoryDelete::holdsMeasuredData(const QString& absoluteFolder)
{
    QDirIterator it(
        absoluteFolder,
        {QStringLiteral("*.measurement"), QStringLiteral("*.dat"), QStringLiteral("Report.pdf")},
        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return it.hasNext();
}

QString DirectoryDelete::description() const
{
    return QStringLiteral("Deleting directories: %1").arg(m_folders.join(QStringLiteral(", ")));
}

bool DirectoryDelete::execute()
{
    for (const QString& folder : std::as_const(m_folders)) {
        const PathGuard::Verdict verdict = QDir::isAbsolutePath(folder)
                                               ? PathGuard::checkListed(m_dataFolder, folder)
                                               : PathGuard::checkStored(m_dataFolder, folder);
        if (!verdict.allowed) {
            qWarning().noquote() << Tag << "Refused to remove directory " << folder << ":"
                                 << verdict.reason;
            continue;
        }
        // A link is not searched for measured data and goes straight on to the removal.
        if (m_mode == KeepMeasuredData && !verdict.isLink &&
            holdsMeasuredData(verdict.absolutePath)) {
            qWarning().noquote() << Tag << "Kept directory " << folder
                                 << ": it holds measurement data or a report";
            continue;
        }
        if (!PathGuard::removeFolder(verdict))
            qWarning().noquote() << Tag << "Could not remove directory " << folder;
    }
    // True even if folders were refused, kept or not removed; only the log tells.
    return true;
}

} // namespace Jobs
