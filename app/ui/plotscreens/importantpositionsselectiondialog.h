/*
 * A modal dialog that offers a list of positions in a sorted table and reports the cursor id of
 * the chosen row.
 */
#pragma once

#include <QDialog>

class ImportantPositionsListViewModel;
class QSortFilterProxyModel;
class TableView;

// Lets the operator pick one of several important-position markers hit by one click.
class ImportantPositionsSelectionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ImportantPositionsSelectionDialog(QWidget* parent = nullptr);
    ~ImportantPositionsSelectionDialog() override;

    // The dialog deletes this model when a later call replaces it; the last one stays with the
    // caller.
    void setModel(ImportantPositionsListViewModel* model);
    int selectedCursorId() const;
    TableView* view() const { return m_view; }

signals:
    void selectedCursorIdChanged(int id);

public slots:
    void onSelectionChanged();

private:
    QSortFilterProxyModel* m_proxy = nullptr;
    TableView* m_view = nullptr;
};
