/*
 * Filters and sorts the rows of a CableListViewModel. Setting the source also selects the searched
 * columns, translated from identifiers to positions through the source, so the source has to be in
 * place first. A row passes when it meets the stored-only condition and at least one searched
 * column matches the filter expression. Sorting compares the raw values under SortRole instead of
 * the displayed text.
 */
#include "cables/viewmodels/cablelistfilterviewmodel.h"

#include "cables/viewmodels/cablelistviewmodel.h"

#include <QDebug>

namespace {

const char* const Tag = "[CableListFilterViewModel]:";
// A column identifier, turned into a position through the source's column().
constexpr int PersistentColumn = 8;

} // namespace

CableListFilterViewModel::CableListFilterViewModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_leadingRun(QStringLiteral("(\\d+)|(\\D+)"), Qt::CaseSensitive, QRegExp::RegExp)
{
    setSortRole(AbstractListViewModel::SortRole);
    setDynamicSortFilter(true);
}

void CableListFilterViewModel::setSourceModel(QAbstractItemModel* model)
{
    if (model && !qobject_cast<CableListViewModel*>(model)) {
        qWarning() << Tag << "SourceModel must be of type CableListViewModel!";
        return;
    }
    QSortFilterProxyModel::setSourceModel(model);
    setFilterColumns({1, 2, 3, 4, 5});
}

void CableListFilterViewModel::setFilterColumns(const QList<int>& columns)
{
    m_filterColumns.clear();
    const auto* source = qobject_cast<const CableListViewModel*>(sourceModel());
    // Removing the source also ends here, with the column list left empty.
    if (!source) {
        qWarning() << Tag << "SourceModel must be of type CableListViewModel!";
        invalidateFilter();
        return;
    }
    for (int key : columns)
        m_filterColumns.append(source->column(key));
    // Rows accepted under the old columns would otherwise stay until the next change.
    invalidateFilter();
}

Cable* CableListFilterViewModel::cable(const QUuid& id) const
{
    const auto* source = qobject_cast<const CableListViewModel*>(sourceModel());
    return source ? source->cable(id) : nullptr;
}

bool CableListFilterViewModel::filterAcceptsRow(int sourceRow,
                                                const QModelIndex& sourceParent) const
{
    const auto* source = qobject_cast<const CableListViewModel*>(sourceModel());
    if (!source)
        return QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent);
    // This test comes before the stored-only one, so with no searched columns even cables that are
    // not stored are shown.
    if (m_filterColumns.isEmpty())
        return true;
    if (m_persistentOnly) {
        const QModelIndex stored =
            source->index(sourceRow, source->column(PersistentColumn), sourceParent);
        if (!stored.data(Qt::UserRole).toBool())
            return false;
    }
    const QRegExp pattern = filterRegExp();
    for (int column : m_filterColumns) {
        const QModelIndex cell = source->index(sourceRow, column, sourceParent);
        // An empty expression matches at position 0, so a row with a valid searched cell passes
        // when nothing is typed. Unregistered columns are -1, give an invalid index and are
        // skipped.
        if (cell.isValid() && cell.data(Qt::DisplayRole).toString().indexOf(pattern, 0) >= 0)
            return true;
    }
    return false;
}

bool CableListFilterViewModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant leftValue = left.data(sortRole());
    const QVariant rightValue = right.data(sortRole());
    if (leftValue == rightValue)
        return false;
    const QString leftText = leftValue.toString();
    const QString rightText = rightValue.toString();
    // Empty values sort before all others in ascending order.
    if (leftText.isEmpty() != rightText.isEmpty())
        return leftText.isEmpty();
    if (leftText.isEmpty())
        return QSortFilterProxyModel::lessThan(left, right);

    // For "12b" and "9" the runs are "12" and "9", so 9 comes first although plain text order
    // would put "12b" first. For "Cable 10" and "Cable 2" both runs are "Cable ", and the base
    // class compares the whole values.
    const QString leftRun = m_leadingRun.indexIn(leftText) >= 0 ? m_leadingRun.cap(0) : QString();
    const QString rightRun = m_leadingRun.indexIn(rightText) >= 0 ? m_leadingRun.cap(0) : QString();
    if (leftRun != rightRun) {
        bool leftOk = false;
        bool rightOk = false;
        const int leftNumber = leftRun.toInt(&leftOk, 10);
        const int rightNumber = rightRun.toInt(&rightOk, 10);
        // A run of digits too long for an int, such as 20000000000, fails to convert, and the two
        // runs are then compared as text.
        if (leftOk && rightOk)
            return leftNumber < rightNumber;
        return leftRun < rightRun;
    }
    return QSortFilterProxyModel::lessThan(left, right);
}
