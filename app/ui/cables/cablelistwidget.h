#pragma once

#include <QModelIndex>
#include <QTimer>
#include <QUuid>
#include <QWidget>

class Cable;
class CableListFilterViewModel;
class LineEdit;
class PushButton;
class TableView;

// The searchable table of registered cables that screens embed to pick a cable. The selection
// is reported by id; after a database reload the cable last picked is selected again.
class CableListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CableListWidget(QWidget* parent = nullptr);

    QUuid currentCableId() const;
    Cable* cable(const QUuid& id) const;
    void selectCable(const QUuid& id);
    void clearSelection();
    void setPersistentCablesOnly(bool on);

    TableView* cableView() const { return m_cableView; }
    LineEdit* searchEdit() const { return m_searchEdit; }
    CableListFilterViewModel* filterModel() const { return m_filterModel; }

signals:
    void cableSelectionChanged(QUuid cableId);
    void cableSelectionConfirmed(QUuid cableId);
    void cableDoubleClicked(QUuid cableId);
    void cableChecked(QUuid cableId);
    void cableUnchecked(QUuid cableId);

public slots:
    void onCableSelectionChanged();
    void onCableDetailsRequested();
    void onSearchTextChanged();
    void onCableSelectionClicked(const QModelIndex& index = QModelIndex());
    void onDbReloadStart();
    void onDbReloadFinished();

private:
    int proxyRowOf(const QUuid& id) const;

    LineEdit* m_searchEdit = nullptr;
    PushButton* m_detailsButton = nullptr;
    PushButton* m_reloadButton = nullptr;
    TableView* m_cableView = nullptr;
    CableListFilterViewModel* m_filterModel = nullptr;
    QUuid m_selectedCableId;
    QTimer m_searchTimer;
};
