#pragma once

#include <QObject>

#include <memory>

class DataExportSession;
class ExportContext;

// The back end of the export wizard: it holds the context of the export.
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

signals:
    void exportFinished(bool succeeded);

private:
    std::unique_ptr<ExportContext> m_context;
};
