/*
 * Declares a cable table whose setters adapt it to the screen that embeds it. Screens address
 * cables by id, through selectCable(), setCableCheckState() and the signals, while the translation
 * between ids and rows stays in private helpers.
 */
#pragma once

#include <QModelIndex>
#include <QSet>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class Cable;
class CableListFilterViewModel;
class LineEdit;
class PushButton;
class SelectAllHeaderView;
class TableView;

// The one table of all cables every screen picks cables from: search, details, reload, sorting,
// and optional check boxes with a select-all box in the header.
class CableListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CableListWidget(QWidget* parent = nullptr);

    QUuid currentCableId() const;
    Cable* cable(const QUuid& id) const;
    void selectCable(const QUuid& id);
    void setCableCheckState(const QUuid& id, Qt::CheckState state);
    void clearSelection();
    void setPersistentCablesOnly(bool on);
    void setColumnsVisible(const QSet<int>& columns, bool visible);
    void setSelectAllVisible(bool visible);
    // Takes effect at the next check; boxes that are already ticked stay as they are until then.
    void setMultipleCheckAllowed(bool allowed) { m_multipleCheckAllowed = allowed; }
    void setReloadOnShow(bool on) { m_reloadOnShow = on; }
    void setDetailsConfirmable(bool on) { m_detailsConfirmable = on; }
    void setDetailsButtonVisible(bool visible);

    TableView* cableView() const { return m_cableView; }
    LineEdit* searchEdit() const { return m_searchEdit; }
    CableListFilterViewModel* filterModel() const { return m_filterModel; }

signals:
    void cableSelectionChanged(QUuid cableId);
    // Follows when the details dialog is accepted; setDetailsConfirmable(false) opens that dialog
    // view-only.
    void cableSelectionConfirmed(QUuid cableId);
    void cableDoubleClicked(QUuid cableId);
    void cableChecked(QUuid cableId);
    void cableUnchecked(QUuid cableId);

public slots:
    void onCableSelectionChanged();
    void onCableDetailsRequested();
    void onSearchTextChanged();
    void onCableSelectionClicked(const QModelIndex& index = QModelIndex());
    void onSelectAllChanged(bool selected);
    void onChangedCableViewSorting(int column, Qt::SortOrder order);
    void onDbReloadStart();
    void onDbReloadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    int rowOf(const QUuid& id) const;
    QUuid rowId(int row) const;
    void uncheckOthers(int row);
    void updateSelectAll();

    LineEdit* m_searchEdit = nullptr;
    PushButton* m_detailsButton = nullptr;
    PushButton* m_reloadButton = nullptr;
    TableView* m_cableView = nullptr;
    SelectAllHeaderView* m_header = nullptr;
    CableListFilterViewModel* m_filterModel = nullptr;
    bool m_detailsConfirmable = true;
    bool m_reloadOnShow = true;
    bool m_firstShow = true;
    // Written by clicks and by selectCable(), not by mere moves of the current row, and read after
    // a reload to select the cable again.
    QUuid m_selectedCableId;
    bool m_multipleCheckAllowed = true;
    // True just while a click on a check box sets the current row, so that this step does not emit
    // cableSelectionChanged a second time.
    bool m_reportingClick = false;
    // Its timeout is what lets onSearchTextChanged() read the search text.
    QTimer m_searchTimer;
};
