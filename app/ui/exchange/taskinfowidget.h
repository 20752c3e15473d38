#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QSharedPointer>
#include <QUuid>
#include <QWidget>

#include <memory>

class Task;
class TaskNode;
class TaskViewModel;

namespace Ui {
class TaskInfoWidget;
}

// One task of the import on the import wizard's task page: whether it is imported, its tester
// and station, and for a task that exists locally which version is kept.
class TaskInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskInfoWidget(QWidget* parent = nullptr);
    ~TaskInfoWidget() override;

    void setTask(Task* task);
    void setTaskNode(const QSharedPointer<TaskNode>& node, bool updateNeeded);
    void prepareTask(QUuid cableId);
    void setCableKnown(bool known);
    void setStationSelectable(bool selectable);
    // Changes an enabled box only.
    void selectAll(bool selected);

    Task* task() const;
    QUuid taskId() const;
    bool isImportEnabled() const { return m_importEnabled; }
    bool isComplete() const;
    bool isImportVersionChosen() const;
    bool isUpdateNeeded() const { return m_updateNeeded; }

signals:
    void cableIdChanged(QUuid cableId);
    void completeChanged();

public slots:
    void onCreatedAtChanged(QDateTime dateTime);
    void setImportEnabled(bool enabled);
    void onCableIdChanged(QUuid cableId);
    void onMeasuredAtChanged(int index);
    void onImportEnabledChanged();

private:
    std::unique_ptr<Ui::TaskInfoWidget> m_form;
    TaskViewModel* m_taskModel = nullptr;
    bool m_importEnabled = true;
    bool m_updateNeeded = false;
    QMetaObject::Connection m_stationChoice;
    // The texts of the version buttons before a date was appended.
    QString m_importVersionText;
    QString m_localVersionText;
};
