#pragma once

#include <QHash>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Cable;
class QVBoxLayout;
class Task;
class TaskInfoWidget;
class TaskNode;

namespace Ui {
class TaskCableGroupWidget;
}

// The tasks of one cable on the import wizard's task page; the group without cable lets the
// operator choose the cable its tasks belong to.
class TaskCableGroupWidget : public QWidget
{
    Q_OBJECT
public:
    TaskCableGroupWidget(Cable* cable, QWidget* parent = nullptr);
    explicit TaskCableGroupWidget(QWidget* parent = nullptr);
    ~TaskCableGroupWidget() override;

    void setCable(Cable* cable);
    void addTask(Task* task, const QSharedPointer<TaskNode>& node, bool updateNeeded);
    bool isComplete() const;
    QSet<QUuid> tasksToImport() const;
    QSet<QUuid> tasksToUpdate() const;
    int uncompletedTaskCount() const;
    int taskCount() const { return m_tasks.size(); }
    void selectAll(bool selected);

    QVBoxLayout* groupLayout() const { return m_group; }
    void setGroupLayout(QVBoxLayout* layout) { m_group = layout; }
    QUuid cableId() const { return m_cableId; }
    TaskInfoWidget* taskWidget(const QUuid& taskId) const { return m_tasks.value(taskId); }

signals:
    void completeChanged();

public slots:
    void onCableSelected(QUuid cableId);
    void onSelectCableButtonClicked();
    void onCableNumberChanged();

private:
    void build();

    std::unique_ptr<Ui::TaskCableGroupWidget> m_form;
    QUuid m_cableId;
    bool m_readOnly = false;
    QHash<QUuid, TaskInfoWidget*> m_tasks;
    QVBoxLayout* m_group = nullptr;
};
