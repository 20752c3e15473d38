#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVector>
#include <QWizardPage>

#include <memory>

class DataImporter;
class QVBoxLayout;
class TaskCableGroupWidget;

namespace Ui {
class DataImportTaskPage;
}

// Third page of the import wizard: every task of the source, grouped by its cable (incomplete
// groups first, then the tasks whose cable must still be chosen, then the complete ones), to
// complete tester and station and to choose what is imported and which version of an existing
// task is kept.
class DataImportTaskPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportTaskPage(QWidget* parent = nullptr);
    ~DataImportTaskPage() override;

    void setDataImporter(DataImporter* importer);
    bool isComplete() const override;
    // The chosen tasks by their ids in the source, as the importer takes them: a staged task
    // is shown under the id it was registered with, which may differ.
    QSet<QUuid> tasksToImport() const;
    QSet<QUuid> tasksToUpdate() const;

    // The group of the cable; the group without cable for the null id.
    TaskCableGroupWidget* groupWidget(const QUuid& cableId) const
    {
        return m_widgets.value(cableId);
    }
    // The page layout that holds the group: 0 incomplete, 1 without cable, 2 complete; -1 for
    // none.
    int groupOf(const TaskCableGroupWidget* group) const;

public slots:
    void onTaskImported(QUuid queryTaskId);
    void onTaskImportRejected();
    void onTaskUpdateNeeded(QUuid queryTaskId);
    void onCompleteChanged();
    void onSelectAll(bool selectAll);

private:
    void addTask(const QUuid& queryTaskId, bool updateNeeded);
    TaskCableGroupWidget* groupFor(const QUuid& cableId);
    QSet<QUuid> sourceIds(const QSet<QUuid>& localIds) const;

    std::unique_ptr<Ui::DataImportTaskPage> m_form;
    QHash<QUuid, TaskCableGroupWidget*> m_widgets;
    // Local task id -> the task's id in the source.
    QHash<QUuid, QUuid> m_sourceIds;
    QPointer<DataImporter> m_importer;
    QVector<QVBoxLayout*> m_groups;
};
