/*
 * Keeps table rows addressable by id on top of QStandardItemModel. A hash maps each row id to the
 * row's item pointers, so updateRow and indexById reach a cell without searching, and the model
 * owns the items once a row is appended. The hash and the model must change together, because
 * removing a row deletes the items the hash points to. Inserted and removed rows lead to
 * emitRowCounts, which reports the new count and both emptiness flags.
 */
#include "cables/viewmodels/abstractlistviewmodel.h"

#include <QDebug>
#include <QSet>
#include <QStandardItem>

AbstractListViewModel::AbstractListViewModel(QObject* parent)
    : QStandardItemModel(parent)
{
    setSortRole(SortRole);
    connect(this, &QAbstractItemModel::rowsInserted, this, &AbstractListViewModel::emitRowCounts);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &AbstractListViewModel::emitRowCounts);
}

AbstractListViewModel::~AbstractListViewModel() = default;

void AbstractListViewModel::setColumn(int key, int column)
{
    if (m_columns.contains(key))
        qWarning() << "[AbstractListViewModel]:"
                   << "CableListColumn" << key << "already defined. Overwriting!";
    m_columns.insert(key, column);
}

int AbstractListViewModel::column(int key) const
{
    // The -1 for an unknown identifier is harmless in updateRow and indexById, which both reject
    // negative columns.
    return m_columns.value(key, -1);
}

void AbstractListViewModel::updateRow(unsigned int id, const QList<ItemRoleData>& cells)
{
    updateRow(rowId(id), cells);
}

void AbstractListViewModel::updateRow(const QUuid& id, const QList<ItemRoleData>& cells)
{
    auto it = m_rows.find(id);
    const bool isNew = it == m_rows.end();
    // A new row gets one item for each column the model has now, so the column count must be set
    // before the first update; cells for columns beyond it are skipped.
    if (isNew) {
        QList<QStandardItem*> items;
        for (int i = 0; i < columnCount(); ++i) {
            auto* item = new QStandardItem;
            item->setData(QVariant::fromValue(id), RowIdRole);
            items.append(item);
        }
        it = m_rows.insert(id, items);
    }
    const QList<QStandardItem*>& items = it.value();
    QList<QStandardItem*> changed;
    for (const ItemRoleData& cell : cells) {
        if (cell.column < 0 || cell.column >= items.size())
            continue;
        QStandardItem* item = items.at(cell.column);
        if (!item || item->data(cell.role) == cell.value)
            continue;
        item->setData(cell.value, cell.role);
        // Display text also feeds the sort role: a cell with text "1.2 km" and sort value 1200
        // sorts by 1200, and without a sort value by its text.
        if (cell.role == Qt::DisplayRole)
            item->setData(cell.sortValue.isValid() ? cell.sortValue : cell.value, SortRole);
        if (!changed.contains(item))
            changed.append(item);
    }
    // The cells are filled before the row is appended, so views receive a single insertion of a
    // complete row and need no itemChanged.
    if (isNew) {
        appendRow(items);
        return;
    }
    for (QStandardItem* item : qAsConst(changed))
        emit itemChanged(item);
}

QModelIndex AbstractListViewModel::indexById(const QUuid& id, int column) const
{
    const auto it = m_rows.constFind(id);
    if (it == m_rows.constEnd() || column < 0 || column >= it.value().size())
        return QModelIndex();
    const QStandardItem* item = it.value().at(column);
    return item ? item->index() : QModelIndex();
}

void AbstractListViewModel::removeRowById(const QUuid& id)
{
    // The hash entry goes first, since removeRow deletes the items and would leave dangling
    // pointers behind it.
    m_rows.remove(id);
    if (rowCount() == 0)
        return;
    const QModelIndexList found =
        match(index(0, 0), RowIdRole, QVariant::fromValue(id), -1, Qt::MatchExactly);
    // Rows further down go first, so the numbers of the others stay valid.
    QList<int> rows;
    for (const QModelIndex& hit : found)
        rows.append(hit.row());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : qAsConst(rows))
        removeRow(row);
}

void AbstractListViewModel::clearRows()
{
    // removeRows is used rather than clear(), which would also drop the headers and columns.
    m_rows.clear();
    removeRows(0, rowCount());
}

void AbstractListViewModel::emitRowCounts()
{
    const int rows = rowCount();
    emit rowCountChanged(rows);
    emit isEmptyChanged(rows == 0);
    emit isNotEmptyChanged(rows > 0);
}

QStandardItem* AbstractListViewModel::appendNamedChoice(QStandardItemModel& model, const QUuid& id,
                                                        const QString& name, int idListRole,
                                                        const char* tag, const char* kind)
{
    const QVariant idValue = QVariant::fromValue(id);
    if (model.rowCount() > 0 &&
        !model.match(model.index(0, 0), RowIdRole, idValue, 1, Qt::MatchExactly).isEmpty()) {
        qWarning() << tag << kind << id << "already added!";
        return nullptr;
    }
    // Only the first id of a name is the row's own id. With A and B both named "X", the row has id
    // A and the list [A, B]; adding B again passes the id test above, and the contains() test
    // below stops the duplicate.
    const QList<QStandardItem*> sameName = model.findItems(name, Qt::MatchExactly, 0);
    if (!sameName.isEmpty()) {
        for (QStandardItem* item : sameName) {
            QVariantList ids = item->data(idListRole).toList();
            if (!ids.contains(idValue)) {
                ids.append(idValue);
                item->setData(ids, idListRole);
            }
        }
        qDebug() << tag << kind << name << "already added";
        return nullptr;
    }
    auto* item = new QStandardItem(name);
    item->setData(idValue, RowIdRole);
    item->setData(QVariantList{idValue}, idListRole);
    model.appendRow(item);
    return item;
}
