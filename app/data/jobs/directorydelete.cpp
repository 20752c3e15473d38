#include "data/jobs/directorydelete.h"

#include "core/globalconfiguration.h"
#include "data/pathguard.h"

#include <QDebug>
#include <QDir>

namespace Jobs {

namespace {
const char Tag[] = "[Jobs::DirectoryDelete]: ";
} // namespace

DirectoryDelete::DirectoryDelete(const QStringList& folders, const QString& dataFolder)
    : m_folders(folders)
    , m_dataFolder(dataFolder.isEmpty() ? GlobalConfiguration::instance()->dataPath() : dataFolder)
{}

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
        if (!PathGuard::removeFolder(verdict))
            qWarning().noquote() << Tag << "Could not remove directory " << folder;
    }
    return true;
}

} // namespace Jobs
