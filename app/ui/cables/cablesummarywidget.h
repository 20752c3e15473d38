/*
 * Declares the screen's widgets, the signals that hand editing and task actions to its owner, and
 * the state of a report switch that waits for a load.
 */
#pragma once

#include "ui/kit/baseform.h"

#include <QMetaObject>
#include <QUuid>

class CableDetailViewModel;
class CableDetailsWidget;
class CableEditSidebarWidget;
class CableListWidget;
class PushButton;

// The cable manager screen: the operator browses the cables with their tasks and edits them.
class CableSummaryWidget : public BaseForm
{
    Q_OBJECT
public:
    CableSummaryWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                       QVBoxLayout* sidebarBottom, QWidget* parent = nullptr);
    ~CableSummaryWidget() override;

signals:
    // isNew is true for a cable just created and false for one picked from the list.
    void editCable(QUuid cableId, bool isNew);
    void resumeTask(QUuid taskId);
    void cloneTask(QUuid taskId);
    void startPinPoiting(QUuid taskId);

public slots:
    void onCableSlectionChanged(QUuid cableId);
    void onNewCable();
    void onEditCable();
    void onRemoveCable();
    void onImportData();
    void onExportData();
    void switchToReport();

private:
    void onImportedTaskLoaded(const QUuid& taskId, bool successfull);

    CableDetailViewModel* m_detailViewModel = nullptr;
    // Null while no cable is selected; the handlers test it before they use it.
    QUuid m_currentCableId;
    PushButton* m_exitButton = nullptr;
    CableListWidget* m_cableList = nullptr;
    CableDetailsWidget* m_details = nullptr;
    CableEditSidebarWidget* m_panel = nullptr;
    // Connected from the request to open an imported task until its load ends; m_switchTaskId
    // names that task.
    QMetaObject::Connection m_pendingSwitch;
    QUuid m_switchTaskId;
};
