#pragma once

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QVector>
#include <QWizardPage>

#include "ui/exchange/fillslicer.h"
#include "ui/exchange/taskcablegroupwidget.h"

#include <deque>
#include <map>
#include <memory>

class DataImporter;
class PageSubTitle;
class TaskNode;
class QVBoxLayout;

namespace Ui {
class DataImportTaskPage;
}

// Third page of the import wizard: every task of the source, grouped by its cable (incomplete
// groups first, then the tasks whose cable must still be chosen, then the complete ones), to
// complete tester and station and to choose what is imported and which version of an existing
// task is kept.
//
// A source may bring a thousand tasks in one burst of the importer's signals. They are then shown
// over several passes of the event loop, in slices of a few milliseconds, so the screen keeps
// answering while it fills: a new group is filled with its tasks while hidden and placed and
// shown once, in the layout its final state asks. Groups are kept newest first, as if each had
// been put at the top when its first task was signalled, and the burst is worked newest group
// first, so that every group goes below the ones shown before it and none of them moves. The
// page is incomplete until every signalled task is shown, and tells the wizard only of a real
// change of its completeness.
//
// A task's form is made only once its row comes into or near the scroll area's view, a few per
// slice, the nearest first; until then the row holds its place in the form's height. The page
// reads its tasks from the groups' items, so a task whose form is not made yet is grouped,
// counted, completed and handed on as any other.
class DataImportTaskPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportTaskPage(QWidget* parent = nullptr);
    ~DataImportTaskPage() override;

    void setDataImporter(DataImporter* importer);
    // Has the importer stage the source's tasks, a few at a time over the slices, and shows
    // them as they are signalled; the page is incomplete until every one is staged and shown.
    void prepareTasks();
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
    // Whether tasks of the source still wait to be staged, signalled tasks to be shown or
    // tasks in or near view to get their form.
    bool isFilling() const { return isStaging() || m_viewChanged || !m_formsToMake.empty(); }

public slots:
    void onTaskImported(QUuid queryTaskId);
    void onTaskImportRejected();
    void onTaskUpdateNeeded(QUuid queryTaskId);
    void onCompleteChanged();
    void onSelectAll(bool selectAll);

private:
    struct PendingTask
    {
        QUuid queryId;
        QUuid taskId;
        QSharedPointer<TaskNode> node;
        bool updateNeeded;
    };
    struct PendingGroup
    {
        qint64 rank = 0;
        std::deque<PendingTask> tasks;
    };

    bool hasWaiting() const { return !m_pending.empty() || m_building || m_unplaced; }
    // Whether the page still takes tasks in: it is incomplete meanwhile.
    bool isStaging() const { return m_preparing || hasWaiting(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The rows in or near view may have changed: their forms are looked for in the next slice.
    void onViewChanged();
    // Lists the tasks without form in or near view, those in view first, each from the top.
    void findFormsToMake();
    // Takes a signalled task: the first of a pass of the event loop is shown at once, the others
    // are kept for the slices.
    void addTask(const QUuid& queryTaskId, bool updateNeeded);
    // Adds the task to its group; a new group is made hidden and placed once it holds every
    // waiting task of its cable; a new group takes the rank. Null when the task is gone.
    TaskCableGroupWidget* showTask(const QUuid& key, const PendingTask& pending, qint64 rank);
    // The group of the key: the cable's own for a registered cable, else the one without cable;
    // a new one is registered, hidden and not placed yet.
    TaskCableGroupWidget* groupFor(const QUuid& cableId);
    // Puts the group into the layout its state asks, ordered by rank (highest at the top), and
    // shows it once it holds a task; a group already in that layout stays where it is.
    void placeGroup(TaskCableGroupWidget* group);
    // One slice of the forms to make and the waiting tasks; true while work is left.
    bool continueFilling();
    // One step of the waiting tasks: a task shown or a group placed.
    void takeNextWaiting();
    // Subtitle and counter frame, then the wizard is told when the completeness changed.
    void updateCounters();
    void updateCompleteness();
    QSet<QUuid> sourceIds(const QSet<QUuid>& localIds) const;

    std::unique_ptr<Ui::DataImportTaskPage> m_form;
    PageSubTitle* m_subTitle = nullptr;
    QHash<QUuid, TaskCableGroupWidget*> m_widgets;
    // Local task id -> the task's id in the source.
    QHash<QUuid, QUuid> m_sourceIds;
    QPointer<DataImporter> m_importer;
    QVector<QVBoxLayout*> m_groups;
    // Waiting tasks by the key of their group (the cable id, null without cable), in signal
    // order; the groups by falling rank, newest first.
    QHash<QUuid, PendingGroup> m_pending;
    std::map<qint64, QUuid> m_pendingGroups;
    // A new group being filled, and one filled but not placed yet.
    TaskCableGroupWidget* m_building = nullptr;
    TaskCableGroupWidget* m_unplaced = nullptr;
    // Place in the layouts: each new group and each move into another layout takes the next.
    QHash<const TaskCableGroupWidget*, qint64> m_rank;
    qint64 m_lastRank = 0;
    FillSlicer m_slicer;
    std::shared_ptr<TaskCableGroupWidget::FormHeights> m_formHeights;
    bool m_viewChanged = false;
    // The group's key and the task of each form to make, in their order.
    std::deque<std::pair<QUuid, QUuid>> m_formsToMake;
    // Tasks were taken in (or the staging begun) since the counters were last set.
    bool m_countersDue = false;
    // The importer is staging the source's tasks; the first one it signals is shown at once.
    bool m_preparing = false;
    bool m_showFirst = false;
    bool m_selecting = false;
    // What completeChanged last told: 1 complete, 0 not, -1 nothing told yet.
    int m_toldComplete = -1;
};
