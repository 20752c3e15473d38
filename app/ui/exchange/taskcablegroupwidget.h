#pragma once

#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

#include <memory>
#include <vector>

class Cable;
class QSpacerItem;
class QVBoxLayout;
class Task;
class TaskImportItem;
class TaskInfoWidget;
class TaskNode;

namespace Ui {
class TaskCableGroupWidget;
}

// The tasks of one cable on the import wizard's task page; the group without cable lets the
// operator choose the cable its tasks belong to.
//
// A group answers for its tasks by their items, form or not. Alone it makes each task's form
// when the task is added; on the page, which makes the forms of the tasks that come near view
// only, a task without form holds its place in the height its form will have.
class TaskCableGroupWidget : public QWidget
{
    Q_OBJECT
public:
    // The heights of a task's form without and with the frame of the two versions, measured on
    // the first form made and shared by the groups of a page.
    struct FormHeights
    {
        int plain = -1;
        int versions = -1;
    };

    TaskCableGroupWidget(Cable* cable, QWidget* parent = nullptr);
    explicit TaskCableGroupWidget(QWidget* parent = nullptr);
    ~TaskCableGroupWidget() override;

    void setCable(Cable* cable);
    // From now on a task added gets its form through makeForm only.
    void setFormsOnDemand(const std::shared_ptr<FormHeights>& heights);
    void addTask(Task* task, const QSharedPointer<TaskNode>& node, bool updateNeeded);
    bool isComplete() const;
    QSet<QUuid> tasksToImport() const;
    QSet<QUuid> tasksToUpdate() const;
    int uncompletedTaskCount() const;
    int taskCount() const { return int(m_tasks.size()); }
    void selectAll(bool selected);

    QVBoxLayout* groupLayout() const { return m_group; }
    void setGroupLayout(QVBoxLayout* layout) { m_group = layout; }
    QUuid cableId() const { return m_cableId; }
    TaskImportItem* taskItem(const QUuid& taskId) const;
    // The task's form; null for a task whose form is not made yet.
    TaskInfoWidget* taskWidget(const QUuid& taskId) const;
    // The place of the task's row in the group, form or not; empty for no task of the group.
    QRect taskRect(const QUuid& taskId) const;
    // The tasks without form whose rows meet the area (in the group's coordinates), top down.
    QVector<QUuid> tasksWithoutFormIn(const QRect& area) const;
    // Makes the task's form in its place; the form, or null for no task of the group.
    TaskInfoWidget* makeForm(const QUuid& taskId);

signals:
    void completeChanged();

public slots:
    void onCableSelected(QUuid cableId);
    void onSelectCableButtonClicked();
    void onCableNumberChanged();

private:
    struct Entry
    {
        TaskImportItem* item = nullptr;
        TaskInfoWidget* form = nullptr;
        // The row's place while the form is not made.
        QSpacerItem* place = nullptr;
    };

    void build();
    TaskInfoWidget* newForm(TaskImportItem* item);
    int placeHeight(const TaskImportItem* item) const;
    void onItemStateChanged(TaskImportItem* item);

    std::unique_ptr<Ui::TaskCableGroupWidget> m_form;
    QUuid m_cableId;
    bool m_readOnly = false;
    // In the order the tasks came, which is their order in the layout.
    std::vector<Entry> m_tasks;
    QHash<QUuid, int> m_index;
    std::shared_ptr<FormHeights> m_heights;
    QVBoxLayout* m_group = nullptr;
};
