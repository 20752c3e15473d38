#pragma once

#include <QObject>

#include <memory>

struct ImportContext;

// The back end of the import wizard: it holds the context of the chosen format.
class DataImporter : public QObject
{
    Q_OBJECT
public:
    explicit DataImporter(QObject* parent = nullptr);
    ~DataImporter() override;

    // Takes the context over and drops the one installed before.
    void setContext(ImportContext* context);
    bool hasContext() const { return m_context != nullptr; }
    ImportContext* context() const { return m_context.get(); }

signals:
    void importContextChanged();

private:
    std::unique_ptr<ImportContext> m_context;
};
