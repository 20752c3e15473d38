#pragma once

#include <QHash>
#include <QObject>
#include <QUuid>
#include <QVariant>

#include <memory>

class DataExchangeNode;
class DataExportSession;
class ExportContext;

// The back end of the export wizard: it turns the chosen cables and tasks into one exchange
// tree, loading a task's measurements first where needed, and hands the tree to the plugin's
// exporter. Every start reaches exportFinished, also when the plugin cannot export. Lives and
// works in the GUI thread.
class DataExporter : public QObject
{
    Q_OBJECT
public:
    explicit DataExporter(QObject* parent = nullptr);
    ~DataExporter() override;

    // Takes the context over and drops the one installed before; the installed one itself is
    // kept and only its relay renewed.
    void setContext(ExportContext* context);
    ExportContext* context() const { return m_context.get(); }
    // Null without a context.
    DataExportSession* session() const;

    void start();
    // Asks the session to abandon the run; nothing without a context or session.
    void cancel();

signals:
    void exportFinished(bool succeeded);

public slots:
    // Converts one task whose measurements are in place; the variant holds its uuid.
    void onTaskReadyToExport(QVariant taskIdVariant);

private:
    DataExchangeNode& root();
    void finish();

    std::unique_ptr<ExportContext> m_context;
    std::unique_ptr<DataExchangeNode> m_root;
    // Per task being exported: whether it keeps its measurements after conversion (they were
    // loaded, or being loaded, by someone else when the export began).
    QHash<QUuid, bool> m_taskWasFetched;
};
