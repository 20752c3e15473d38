/*
 * Decides row by row which entries of the source list stay visible. The type filter and the
 * switches store their setting and invalidate the filter, which makes the proxy ask
 * filterAcceptsRow() again. That method applies the text filter first, then favourites, names,
 * duplicates and the segment type. Duplicates are judged by a table of first rows, built on demand
 * and dropped when the source signals a change.
 */
#include "cables/viewmodels/segmentdescriptionfiltermodel.h"

#include "cables/cablemanager.h"
#include "cables/segmenttype.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "core/corecontext.h"

#include <qxtlogger.h>

#include <QDebug>

namespace {

const char* const Tag = "[SegmentDescriptionFilterListViewModel]:";
constexpr int DescriptionColumn = 1;

} // namespace

SegmentDescriptionFilterModel::SegmentDescriptionFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    setFilterKeyColumn(1);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(AbstractListViewModel::SortRole);
    setDynamicSortFilter(true);

    // The table holds one id per filter value, and insert() replaces an earlier one, so the last
    // cable type and the last joint type in the manager's list count. NoTypes gets no entry.
    m_typeIdList.insert(AllTypes, QUuid());
    const QList<QUuid> before = m_typeIdList.values();
    if (CableManager* cables = CoreContext::instance()->cableManager()) {
        for (const SegmentType* type : cables->segmentTypes()) {
            if (before.contains(type->id()))
                qxtLog->debug(QStringLiteral(
                    "[SegmentDescriptionFilterListViewModel]: Id is already contained in "
                    "typeIdList."));
            if (type->isCable())
                m_typeIdList.insert(CableTypes, type->id());
            if (type->isJoint())
                m_typeIdList.insert(JointTypes, type->id());
        }
    }
}

void SegmentDescriptionFilterModel::setSourceModel(QAbstractItemModel* model)
{
    auto* list = qobject_cast<SegmentDescriptionListViewModel*>(model);
    // A refused model leaves the present source and its connections as they are.
    if (model && !list) {
        qWarning() << Tag << "SourceModel must be of type SegmentDescriptionListViewModel!";
        return;
    }
    // The stored handles cut just these connections and leave the proxy's own links to the model
    // alone.
    for (const QMetaObject::Connection& connection : qAsConst(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    m_firstRowsValid = false;
    if (list) {
        m_filterColumn = list->column(DescriptionColumn);
        if (m_filterColumn < 0)
            qWarning() << Tag << "Can't find filter column!";
        // Connected before the proxy's own handlers, so they never read a stale table.
        const auto invalidate = [this] { m_firstRowsValid = false; };
        m_sourceConnections << connect(list, &QAbstractItemModel::dataChanged, this, invalidate)
                            << connect(list, &QAbstractItemModel::rowsInserted, this, invalidate)
                            << connect(list, &QAbstractItemModel::rowsRemoved, this, invalidate)
                            << connect(list, &QAbstractItemModel::rowsMoved, this, invalidate)
                            << connect(list, &QAbstractItemModel::modelReset, this, invalidate)
                            << connect(list, &QAbstractItemModel::layoutChanged, this, invalidate);
    } else {
        m_filterColumn = -1;
    }
    QSortFilterProxyModel::setSourceModel(model);
}

void SegmentDescriptionFilterModel::setTypeFilter(int value)
{
    if (value == m_typeFilter)
        return;
    m_typeFilter = value;
    const QUuid id = m_typeIdList.value(value);
    if (id != m_typeId) {
        m_typeId = id;
        invalidateFilter();
    }
    // Needed even if the id stays the same: NoTypes has no entry and yields the same null id as
    // AllTypes, so going from 1 to 8 changes only m_typeFilter, yet must hide all rows.
    invalidateFilter();
}

SegmentDescription* SegmentDescriptionFilterModel::segmentDescription(const QUuid& id) const
{
    const auto* list = qobject_cast<const SegmentDescriptionListViewModel*>(sourceModel());
    return list ? list->segmentDescription(id) : nullptr;
}

void SegmentDescriptionFilterModel::filterFavoritesOnly(bool enableFilter)
{
    if (enableFilter == m_favoritesOnly)
        return;
    m_favoritesOnly = enableFilter;
    invalidateFilter();
}

void SegmentDescriptionFilterModel::filterEmptyNames(bool enableFilter)
{
    if (enableFilter == m_emptyNames)
        return;
    m_emptyNames = enableFilter;
    invalidateFilter();
}

void SegmentDescriptionFilterModel::filterDuplicates(bool enableFilter)
{
    if (enableFilter == m_duplicates)
        return;
    m_duplicates = enableFilter;
    invalidateFilter();
}

bool SegmentDescriptionFilterModel::isLaterDuplicate(int sourceRow, const QModelIndex& sourceParent,
                                                     const QString& text, const QUuid& typeId) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!m_firstRowsValid) {
        m_firstRows.clear();
        const int rows = source->rowCount(sourceParent);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex cell = source->index(row, 1, sourceParent);
            const QPair<QString, QUuid> key(cell.data(Qt::DisplayRole).toString(),
                                            cell.data(Qt::UserRole).toUuid());
            if (!m_firstRows.contains(key))
                m_firstRows.insert(key, row);
        }
        m_firstRowsValid = true;
    }
    // With equal keys in rows 0 and 2 the table holds 0: row 2 gives 0 < 2 and is a later
    // duplicate, row 0 gives 0 < 0 and stays. A key that is not found falls back to sourceRow
    // itself, so that row stays too.
    return m_firstRows.value(qMakePair(text, typeId), sourceRow) < sourceRow;
}

bool SegmentDescriptionFilterModel::filterAcceptsRow(int sourceRow,
                                                     const QModelIndex& sourceParent) const
{
    // Tested first, because the id is null for NoTypes as well and the null check below would let
    // the row through.
    if (m_typeFilter == NoTypes)
        return false;
    const bool result = QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    const QAbstractItemModel* source = sourceModel();
    if (!source || !result)
        return result;
    // With AllTypes the id is null and the text filter alone decides; the switches for favourites,
    // names and duplicates are not looked at.
    if (m_typeId.isNull())
        return result;
    // The list model keeps the favourite flag in column 0 and the segment type id in column 1,
    // both under Qt::UserRole.
    if (m_favoritesOnly && !source->index(sourceRow, 0, sourceParent).data(Qt::UserRole).toBool())
        return false;
    const QModelIndex descriptionCell = source->index(sourceRow, 1, sourceParent);
    const QString text = descriptionCell.data(Qt::DisplayRole).toString();
    const QUuid typeId = descriptionCell.data(Qt::UserRole).toUuid();
    if (m_emptyNames && text.isEmpty())
        return false;
    if (m_duplicates && isLaterDuplicate(sourceRow, sourceParent, text, typeId))
        return false;
    const QUuid rowTypeId =
        source->index(sourceRow, m_filterColumn, sourceParent).data(Qt::UserRole).toUuid();
    // A row without a type id passes, whichever type is chosen. So do the rows that get this far
    // when the filter column was not found, since an index with column -1 is invalid and has no
    // data.
    if (rowTypeId.isNull()) {
        qDebug() << Tag << "ItemRoleData invalid" << int(Qt::UserRole);
        return true;
    }
    return rowTypeId == m_typeId;
}
