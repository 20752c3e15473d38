#pragma once

#include <QHash>
#include <QModelIndex>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>
#include <QWizardPage>

#include "ui/exchange/fillslicer.h"

#include <deque>
#include <memory>

class QDirIterator;
class SelectAllHeaderView;
class TaskFilterListViewModel;
class TaskListViewModel;

namespace Ui {
class DataExportConfigurationPage;
}

// First page of the export wizard: the cables and tasks to export, the size of what is chosen,
// and the export settings of the plugin's session.
//
// The size of a task is counted once over the files of its measurement folders and then kept.
// A choice of hundreds of tasks holds hundreds of thousands of files: their sizes are counted
// over several passes of the event loop, in slices of a few milliseconds, so the screen keeps
// answering (what the pass of the choice has time for is counted at once, so a small choice
// shows its size right away). Meanwhile the status label gives the counts without the size,
// and the page is incomplete.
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
    // Whether sizes of chosen tasks are still being counted.
    bool isSizing() const { return !m_walkTask.isNull() || !m_unsized.empty(); }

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
    // Counts sizes of chosen tasks while the slice has time; true while sizes are left.
    bool walkSizes();
    // The status label, the size marks and the session's export size, every size known.
    void showStatus();
    // The status label's text for the counts and, when known, the bytes.
    QString statusText(int tasks, int cables, qint64 bytes, bool sized) const;

    std::unique_ptr<Ui::DataExportConfigurationPage> m_form;
    TaskFilterListViewModel* m_taskFilter = nullptr;
    TaskListViewModel* m_taskList = nullptr;
    SelectAllHeaderView* m_header = nullptr;
    QSet<QUuid> m_checkedCables;
    QSet<QUuid> m_checkedTasks;
    QHash<QUuid, qint64> m_taskSizes;
    // Chosen tasks whose size is not kept yet, in the order they were chosen; the task being
    // counted, its measurement folders left, the files of the folder being counted, and the
    // bytes so far.
    std::deque<QUuid> m_unsized;
    QSet<QUuid> m_queued;
    QUuid m_walkTask;
    QStringList m_walkFolders;
    std::unique_ptr<QDirIterator> m_walkFiles;
    qint64 m_walkBytes = 0;
    FillSlicer m_sizer;
    // Whether the wizard was told of the page waiting for sizes.
    bool m_sizingTold = false;
    QPointer<QObject> m_session;
    // The filter reports the check states it is given; they must not start another pass.
    bool m_updatingFilter = false;
    bool m_splitDone = false;
};
