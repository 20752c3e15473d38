#pragma once

#include "ui/kit/baseform.h"

#include <QUuid>

// The cable manager screen: the operator browses the cables with their tasks and edits them.
class CableSummaryWidget : public BaseForm
{
    Q_OBJECT
public:
    CableSummaryWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                       QVBoxLayout* sidebarBottom, QWidget* parent = nullptr);

signals:
    void editCable(QUuid cableId, bool isNew);
    void resumeTask(QUuid taskId);
    void cloneTask(QUuid taskId);
    void startPinPoiting(QUuid taskId);
};
