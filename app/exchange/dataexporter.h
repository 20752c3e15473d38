#pragma once

#include "ui/exchange/fillslicer.h"

#include <QHash>
#include <QList>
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
//
// A start goes over the chosen cables and tasks in slices of a few milliseconds over passes of
// the event loop (hundreds of tasks, each one's load asked for, took several frames at once);
// the tree is handed over once the last slice is through and every task is converted.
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
    // Goes over the chosen while the slice has time; true while some are left.
    bool startSlice();
    // Converts the cable, or the task once its measurements are in place.
    void startCable(const QUuid& id);
    void startTask(const QUuid& id);
    void finish();

    std::unique_ptr<ExportContext> m_context;
    std::unique_ptr<DataExchangeNode> m_root;
    // Per task being exported: whether it keeps its measurements after conversion (they were
    // loaded, or being loaded, by someone else when the export began).
    QHash<QUuid, bool> m_taskWasFetched;
    // The chosen cables and tasks not gone over yet.
    QList<QUuid> m_cablesLeft;
    QList<QUuid> m_tasksLeft;
    bool m_starting = false;
    FillSlicer m_slicer;
};
