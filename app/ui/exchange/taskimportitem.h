#pragma once

#include <QDateTime>
#include <QObject>
#include <QSharedPointer>
#include <QUuid>

class Task;
class TaskNode;
class TaskViewModel;

// One task of the import on the import wizard's task page, whether its form is made or not:
// the page groups, counts, completes and hands on its tasks by these, so a task never scrolled
// into view is imported and counted as if its form were shown. The form (TaskInfoWidget) shows
// and edits one; what it edits lives here or in the task.
class TaskImportItem : public QObject
{
    Q_OBJECT
public:
    TaskImportItem(Task* task, const QSharedPointer<TaskNode>& node, bool updateNeeded,
                   QObject* parent = nullptr);
    ~TaskImportItem() override;

    Task* task() const;
    QUuid taskId() const { return m_taskId; }
    TaskViewModel* model() const { return m_model; }
    bool isComplete() const;

    // Sets the task's cable; a registered cable's stations are then offered, not chosen.
    void prepareTask(const QUuid& cableId);
    // The box can be ticked only for a known cable the task has; a task without cable is not
    // imported.
    void setCableKnown(bool known);
    bool isImportBoxEnabled() const { return m_boxEnabled; }
    void setStationSelectable(bool selectable);
    bool isStationSelectable() const { return m_stationSelectable; }
    bool isImportEnabled() const { return m_importEnabled; }
    void setImportEnabled(bool enabled);
    // Changes an enabled box only.
    void selectAll(bool selected);

    bool isUpdateNeeded() const { return m_updateNeeded; }
    // Whether the task offers both versions with their times (an update with its source).
    bool hasVersionTimes() const { return m_versionTimes; }
    QDateTime importTime() const { return m_importTime; }
    QDateTime localTime() const { return m_localTime; }
    bool isImportVersionChosen() const { return m_importVersion; }
    void setImportVersionChosen(bool chosen);
    // Whether the form shows the frame of the two versions.
    bool showsVersions() const { return m_updateNeeded && m_importEnabled; }

signals:
    // Box, station choice or version changed; a form follows them.
    void stateChanged();
    void completeChanged();

private:
    void onCableIdChanged(const QUuid& cableId);

    TaskViewModel* m_model = nullptr;
    QUuid m_taskId;
    QDateTime m_importTime;
    QDateTime m_localTime;
    bool m_updateNeeded = false;
    bool m_versionTimes = false;
    bool m_importVersion = false;
    bool m_importEnabled = true;
    bool m_boxEnabled = true;
    bool m_stationSelectable = true;
};
