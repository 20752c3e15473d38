/*
 * Declares the widget that presents one cable, with its measuring tasks in a table. Cable data
 * comes in through setViewModel and the change slots, while requests to resume, clone or pinpoint
 * a task leave as signals. The slots for task buttons work on the table's selection, and a switch
 * to the report can stay pending until a task has loaded.
 */
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QModelIndex>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class BaseTabWidget;
class CableDetailViewModel;
class CablePlan;
class CableSegmentListWidget;
class CableStationViewWidget;
class CableViewModel;
class Label;
class PushButton;
class TableView;
class TaskFilterListViewModel;
class TaskListViewModel;

// One cable in three tabs: its data with the stations and the plan, its sections, and the
// persistent tasks measured on it with the actions on the selected task.
class CableDetailsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CableDetailsWidget(QWidget* parent = nullptr);
    ~CableDetailsWidget() override;

    void setViewModel(CableDetailViewModel* model);

signals:
    // The signals carry the task's id alone, so a receiver has to look the task up itself.
    void resumeTask(QUuid taskId);
    void cloneTask(QUuid taskId);
    void startPinPoiting(QUuid taskId);

public slots:
    void switchToReport();
    void switchToTaskTab();
    void switchToDetailsTab();
    void onFinishedLoadingTask(QUuid taskUuid, bool successfull);
    // New index before old, the argument order of QItemSelectionModel::currentChanged; either
    // index can be invalid when there is no current row.
    void onTaskSectionChanged(QModelIndex newIndex, QModelIndex oldIndex);
    void onTaskChanged(QUuid taskId);
    void adjustTable();
    void onInstallationDateChanged(QDate date);
    void onOperationVoltageChanged(double operationVoltage);
    void onCableTypeIdChanged(int cableTypeId);
    void onCableIdChanged(QUuid cableId);
    void onCableLastModifiedChanged(QDateTime lastModified);
    void onSwitchgearAChanged(QUuid id);
    void onSwitchgearBChanged(QUuid id);
    void onTerminationAChanged(QUuid id);
    void onTerminationBChanged(QUuid id);
    void onCloneTaskClicked();
    void onResumeTaskClicked();
    void on_loadTaskButton_clicked();
    void on_deleteTaskButton_clicked();
    void on_taskTableView_activated(QModelIndex index);
    void on_showTaskReportButton_clicked();
    void on_exportTaskReportButton_clicked();
    void on_cleanupTaskButton_clicked();

private:
    void setupUi();
    void loadSelectedTask();
    QUuid selectedTaskId() const;
    // A plain QModelIndex must not outlive a change of its model. Take the task ids from the rows
    // before anything removes or reorders them.
    QList<QModelIndex> selectedRows() const;
    bool askYesNo(const QString& text);
    // A switch to the report view waits for the load of exactly this task.
    void armReportSwitch(const QUuid& taskId);
    void disarmReportSwitch();

    TaskFilterListViewModel* m_taskFilterModel = nullptr;
    TaskListViewModel* m_taskListModel = nullptr;
    // QPointer turns null when the view model is destroyed elsewhere, so test it before use.
    QPointer<CableViewModel> m_cableViewModel;
    // The kept handles let these connections be cut one by one, without touching other connections
    // between the same objects.
    QList<QMetaObject::Connection> m_cableBindings;
    bool m_resumeRequest = false;
    // A default-constructed connection tests false, so an unset handle can stand for nothing
    // pending.
    QMetaObject::Connection m_pendingResume;
    QMetaObject::Connection m_pendingSwitch;
    QUuid m_switchTaskId;

    BaseTabWidget* m_tabWidget = nullptr;
    QWidget* m_detailsTab = nullptr;
    QWidget* m_tasksTab = nullptr;
    Label* m_cableNumberLabel = nullptr;
    Label* m_operationVoltageLabel = nullptr;
    Label* m_cableTypeLabel = nullptr;
    Label* m_lengthCaption = nullptr;
    Label* m_lengthLabel = nullptr;
    Label* m_installationDateLabel = nullptr;
    Label* m_lastModificationLabel = nullptr;
    Label* m_commentLabel = nullptr;
    CableStationViewWidget* m_stationA = nullptr;
    CableStationViewWidget* m_stationB = nullptr;
    CablePlan* m_plan = nullptr;
    CableSegmentListWidget* m_segmentList = nullptr;
    TableView* m_taskTable = nullptr;
    PushButton* m_loadButton = nullptr;
    PushButton* m_deleteButton = nullptr;
    PushButton* m_cleanupButton = nullptr;
    PushButton* m_showReportButton = nullptr;
    PushButton* m_exportReportButton = nullptr;
    PushButton* m_resumeButton = nullptr;
    PushButton* m_cloneButton = nullptr;
};
