#pragma once

#include <QDateTime>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Report;

namespace Ui {
class ReportInfoWidget;
}

// One report of the import on the import wizard's report page, beside the newest report the
// database holds for its task.
class ReportInfoWidget : public QWidget
{
    Q_OBJECT
public:
    ReportInfoWidget(const QUuid& reportId, const QUuid& taskId, const QDateTime& creationDate,
                     QWidget* parent = nullptr);
    ~ReportInfoWidget() override;

    void setReport(const QUuid& reportId, const QDateTime& creationDate);
    // Shows the report instead when it was made later than the one shown.
    bool replaceIfNewer(const QUuid& reportId, const QDateTime& creationDate);
    bool isImportChecked() const;
    void setImportChecked(bool checked);

    const QUuid& reportId() const { return m_reportId; }
    const QUuid& taskId() const { return m_taskId; }
    Report* databaseReport() const { return m_databaseReport; }

signals:
    void showReportPreview(QUuid reportId, bool fromImport);
    void selectionChanged(QUuid reportId, bool import);

public slots:
    void updateTask(QUuid newTaskId);
    void updateTask();

private:
    std::unique_ptr<Ui::ReportInfoWidget> m_form;
    QUuid m_reportId;
    QUuid m_taskId;
    QDateTime m_creationDate;
    QPointer<Report> m_databaseReport;
};
