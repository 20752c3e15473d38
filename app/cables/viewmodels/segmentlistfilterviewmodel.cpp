/*
 * Drops joint rows from a segment list and sorts the rest by phase, then by position. Both
 * decisions read the raw values the source keeps under Qt::UserRole, not the displayed texts.
 * setSourceModel has to come first, because it finds the columns that lessThan compares.
 */
#include "cables/viewmodels/segmentlistfilterviewmodel.h"

#include "cables/viewmodels/abstractlistviewmodel.h"

#include <QWidget>

namespace {

int intOf(const QVariant& value)
{
    // Text such as "12" gives 12; an empty or unreadable value counts as 0 and sorts with phase or
    // position 0.
    if (value.type() == QVariant::Int)
        return value.toInt();
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

} // namespace

SegmentListFilterViewModel::SegmentListFilterViewModel(QWidget* parent)
    : QSortFilterProxyModel(parent)
{
    setSortRole(AbstractListViewModel::SortRole);
}

void SegmentListFilterViewModel::setSourceModel(AbstractListViewModel* model)
{
    // Set before the sort below, which calls lessThan; -1 sends lessThan to the base comparison.
    m_phaseColumn = model ? model->column(0) : -1;
    m_positionColumn = model ? model->column(4) : -1;
    QSortFilterProxyModel::setSourceModel(model);
    setDynamicSortFilter(true);
    sort(0, Qt::AscendingOrder);
}

bool SegmentListFilterViewModel::filterAcceptsRow(int sourceRow,
                                                  const QModelIndex& sourceParent) const
{
    if (!QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return false;
    const QAbstractItemModel* source = sourceModel();
    const QModelIndex jointCell =
        source ? source->index(sourceRow, 1, sourceParent) : QModelIndex();
    // A row is hidden only when its flag is readable and true; without a flag it stays.
    if (!jointCell.isValid())
        return true;
    const QVariant joint = jointCell.data(Qt::UserRole);
    if (!joint.isValid() || !joint.canConvert<bool>())
        return true;
    return !joint.toBool();
}

bool SegmentListFilterViewModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    if (m_phaseColumn < 0 || m_positionColumn < 0)
        return QSortFilterProxyModel::lessThan(left, right);
    const QAbstractItemModel* source = left.model();
    const auto value = [source](const QModelIndex& index, int column) {
        return intOf(source->index(index.row(), column, index.parent()).data(Qt::UserRole));
    };
    // Phase 0 at position 5 comes before phase 1 at position 2.
    const int leftPhase = value(left, m_phaseColumn);
    const int rightPhase = value(right, m_phaseColumn);
    if (leftPhase != rightPhase)
        return leftPhase < rightPhase;
    return value(left, m_positionColumn) < value(right, m_positionColumn);
}
