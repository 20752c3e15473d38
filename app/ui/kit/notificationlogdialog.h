/*
 * Declares a dialog that puts a sort proxy between the given model and its table view.
 */
#pragma once

#include <QDialog>

class QAbstractItemModel;
class QDialogButtonBox;
class QSortFilterProxyModel;
class TableView;

// The table of every message the program showed, newest first.
class NotificationLogDialog : public QDialog
{
    Q_OBJECT
public:
    explicit NotificationLogDialog(QWidget* parent = nullptr);

    // May be called again; the new model is sorted like the one before.
    void setModel(QAbstractItemModel* model);

public slots:
    void retranslateUi();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setupUi();
    void limitToScreen();

    // Created in setupUi, as is the button box.
    TableView* m_tableView = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
};
