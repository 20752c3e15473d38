#pragma once

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWizardPage>

#include <memory>

class DataImporter;
class ReportInfoWidget;

namespace Ui {
class DataImportReportPage;
}

// Fourth page of the import wizard: the newest report of each chosen task of the source, set
// against the newest report the database holds for that task, each to look at and to take or
// leave. Every choice goes to the importer at once; the page is always complete.
class DataImportReportPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportReportPage(QWidget* parent = nullptr);
    ~DataImportReportPage() override;

    void setDataImporter(DataImporter* importer);
    ReportInfoWidget* reportWidget(const QUuid& taskId) const { return m_widgets.value(taskId); }
    int reportWidgetCount() const { return m_widgets.size(); }
    // The file a preview of the source's report shows; empty when there is none or when the
    // source names a place outside its own folder.
    QString importPdfPath(const QUuid& taskId) const;

public slots:
    void onTaskImported(QUuid queryTaskId);
    void addReport(QUuid reportId, QUuid taskId, QDateTime creationDate);
    void onShowReportPreview(QUuid reportId, bool fromImport);
    void onImportReportChanged(QUuid reportId, bool import);
    void onSelectAll(bool selectAll);

private:
    std::unique_ptr<Ui::DataImportReportPage> m_form;
    QPointer<DataImporter> m_importer;
    QHash<QUuid, ReportInfoWidget*> m_widgets;
};
