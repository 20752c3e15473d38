#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

class CableReaderInterface;
class DataImportSession;
class TaskReaderInterface;

// One import run: the plugin's session and readers, and what the import steps stage. The session
// belongs to the wizard and the readers to the session; each may be null when the plugin cannot
// import, and the users check them.
struct ImportContext
{
    // The managed device under which imported channel data is recorded.
    QUuid deviceUuid;
    QString pluginName;
    DataImportSession* session = nullptr;
    CableReaderInterface* cableReader = nullptr;
    TaskReaderInterface* taskReader = nullptr;
    QSet<QUuid> importedCables;
    QSet<QUuid> referencedCables;
    QSet<QUuid> resyncedCables;
    QSet<QUuid> replaceCandidates;
    QSet<QUuid> cablesToReplace;
    QSet<QUuid> failedReplacements;
    QSet<QUuid> copiedTasks;
    QHash<QUuid, QSet<int>> measurementQueries;
    QHash<QUuid, QUuid> importedTasks;
    QSet<QUuid> updateCandidates;
    QSet<QUuid> tasksToUpdate;
    QHash<QUuid, int> queryIdByMeasurement;
    QHash<int, QUuid> measurementByQueryId;
    bool taskRejected = false;
    QSet<QUuid> copiedReports;
};
