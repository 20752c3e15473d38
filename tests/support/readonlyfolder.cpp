/*
 * Locks a folder in the constructor and unlocks it in the destructor, both by the one method
 * chosen from the effective user id.
 */
#include "readonlyfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>

namespace {

bool runChattr(const QString& flag, const QString& folder)
{
    QProcess process;
    process.start(QStringLiteral("chattr"), {flag, folder});
    // Also false when chattr cannot be started, since waiting for a process that is not running
    // fails.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

} // namespace

ReadOnlyFolder::ReadOnlyFolder(const QString& folder)
    : m_folder(folder)
    , m_root(geteuid() == 0)
{
    if (m_root)
        m_ok = runChattr(QStringLiteral("+i"), folder);
    else
        m_ok = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (!m_ok)
        return;
    if (m_root)
        runChattr(QStringLiteral("-i"), m_folder);
    else
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}
