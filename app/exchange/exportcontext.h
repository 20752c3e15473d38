#pragma once

#include <QSet>
#include <QUuid>

class DataExportInterface;
class DataExportSession;

// One export run: the plugin's session and exporter and the operator's choice. The session
// belongs to the wizard, the exporter to the session; either may be null when the plugin cannot
// export, and the users check them.
class ExportContext
{
public:
    ExportContext(DataExportSession* session, DataExportInterface* exporter)
        : m_session(session)
        , m_exporter(exporter)
    {}

    DataExportSession* session() const { return m_session; }
    DataExportInterface* exporter() const { return m_exporter; }

    void addCable(const QUuid& id) { cableIds.insert(id); }
    void addTask(const QUuid& id) { taskIds.insert(id); }

    QSet<QUuid> taskIds;
    QSet<QUuid> cableIds;
    // Chosen tasks not converted yet.
    QSet<QUuid> pendingTaskIds;

private:
    DataExportSession* m_session = nullptr;
    DataExportInterface* m_exporter = nullptr;
};
