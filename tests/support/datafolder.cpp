/*
 * Empties and removes test folders, with pending settings written out before anything is deleted.
 */
#include "datafolder.h"

#include "core/globalconfiguration.h"

#include <QDir>

namespace DataFolder {

void settleSettings()
{
    if (GlobalConfiguration* configuration = GlobalConfiguration::existingInstance())
        configuration->flush();
}

bool remove(const QString& path)
{
    settleSettings();
    return QDir(path).removeRecursively();
}

bool empty(const QString& path)
{
    if (!remove(path) || !QDir().mkpath(path))
        return false;
    // Hidden and system entries count too, so a leftover dot file gives false.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace DataFolder
