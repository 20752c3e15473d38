#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QUuid>
#include <QVariant>

class QStandardItem;

// One cell value a derived model hands to the base.
struct ItemRoleData
{
    int column = 0;
    QVariant value;
    int role = Qt::DisplayRole;
    // Used for display-role values only: what the cell sorts by when valid, else the value.
    QVariant sortValue;
};

// Base of the program's table models. Every row stands for one object identified by a QUuid (or
// a small number), and every item of the row carries that id. Derived models hand the base the
// cell values of one row; the base creates the row when the id is new and otherwise writes only
// the values that differ, so refreshing an unchanged object costs no view update.
class AbstractListViewModel : public QStandardItemModel
{
    Q_OBJECT
public:
    static constexpr int RowIdRole = Qt::UserRole + 1;
    static constexpr int SortRole = Qt::UserRole + 2;

    explicit AbstractListViewModel(QObject* parent = nullptr);
    ~AbstractListViewModel() override;

    // Registers the position of a column identifier of the derived model; a second registration
    // of the same identifier warns and wins.
    void setColumn(int key, int column);
    // -1 when the identifier is not registered.
    int column(int key) const;

    void updateRow(const QUuid& id, const QList<ItemRoleData>& cells);
    // The row id of a number is the QUuid whose first field is the number.
    void updateRow(unsigned int id, const QList<ItemRoleData>& cells);
    QModelIndex indexById(const QUuid& id, int column) const;
    void removeRowById(const QUuid& id);
    void clearRows();

    static QUuid rowId(unsigned int id) { return QUuid(id, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

    // For choice lists with one row per display name (switchgears, terminations): an id already
    // listed is refused with a warning naming the kind; a name already listed gains the id in its
    // id list under idListRole. Both give null. Otherwise a new row is appended and returned.
    static QStandardItem* appendNamedChoice(QStandardItemModel& model, const QUuid& id,
                                            const QString& name, int idListRole, const char* tag,
                                            const char* kind);

signals:
    void rowCountChanged(int rowCount);
    void isEmptyChanged(bool isEmpty);
    void isNotEmptyChanged(bool isNotEmpty);

public slots:
    void emitRowCounts();

private:
    QHash<int, int> m_columns;
    QHash<QUuid, QList<QStandardItem*>> m_rows;
};
