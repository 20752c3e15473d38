#pragma once

#include "ui/kit/basesidebarwidget.h"

#include <QDialog>

#include <QUuid>

class PushButton;

// The cable manager's "Edit" panel in the side bar: new, edit, delete, import and export.
class CableEditSidebarWidget : public BaseSidebarWidget
{
    Q_OBJECT
public:
    explicit CableEditSidebarWidget(QWidget* parent = nullptr);

signals:
    void newCable();
    void editCable();
    void removeCable();
    void importData();
    void exportData();

public slots:
    void onCableIdChanged(QUuid cableId);
    void on_newButton_clicked();
    void on_editButton_clicked();
    void on_deleteButton_clicked();
    void on_importButton_clicked();
    void on_exportButton_clicked();

private:
    PushButton* m_editButton = nullptr;
    PushButton* m_deleteButton = nullptr;
};
