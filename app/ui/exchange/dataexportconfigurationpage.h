#pragma once

#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWizardPage>

#include <memory>

class SelectAllHeaderView;
class TaskFilterListViewModel;
class TaskListViewModel;

namespace Ui {
class DataExportConfigurationPage;
}

// First page of the export wizard: the cables and tasks to export, the size of what is chosen,
// and the export settings of the plugin's session.
class DataExportConfigurationPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataExportConfigurationPage(QWidget* parent = nullptr);
    ~DataExportConfigurationPage() override;

    void setExportSession(QObject* session);

    QSet<QUuid> checkedCables() const { return m_checkedCables; }
    QSet<QUuid> checkedTasks() const { return m_checkedTasks; }

    // Bytes of the task's measurement folders, counted once and then kept.
    qint64 taskSize(const QUuid& taskId);

    void initializePage() override;
    bool isComplete() const override;

public slots:
    void onTaskClicked(const QModelIndex& currentIndex);
    void onCableUnchecked(QUuid cableId);
    void onCableChecked(QUuid cableId);
    void onSelectAllChanged(bool selected);
    void updateTaskFilter();
    void updateStatusLabel();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QUuid rowTask(int row) const;
    QUuid rowCable(int row) const;
    // Refreshes the marks of the rows changed; of every row when the filter changed.
    void onTaskRowsChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    // The filter from the choice, then the marks of the rows from first to last (-1: the last).
    void updateTaskRows(int first, int last);

    std::unique_ptr<Ui::DataExportConfigurationPage> m_form;
    TaskFilterListViewModel* m_taskFilter = nullptr;
    TaskListViewModel* m_taskList = nullptr;
    SelectAllHeaderView* m_header = nullptr;
    QSet<QUuid> m_checkedCables;
    QSet<QUuid> m_checkedTasks;
    QHash<QUuid, qint64> m_taskSizes;
    QPointer<QObject> m_session;
    // The filter reports the check states it is given; they must not start another pass.
    bool m_updatingFilter = false;
    bool m_splitDone = false;
};
