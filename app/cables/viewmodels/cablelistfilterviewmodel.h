#pragma once

#include <QList>
#include <QRegExp>
#include <QSortFilterProxyModel>

class Cable;

// Sits between a cable list and its view: searches a set of text columns, hides cables that are
// not stored, and sorts with a comparison that reads a leading run of digits as a number.
class CableListFilterViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CableListFilterViewModel(QObject* parent = nullptr);

    // Only a CableListViewModel, or none; anything else is refused and the old source kept.
    void setSourceModel(QAbstractItemModel* model) override;
    // Column identifiers of the source whose display texts are searched.
    void setFilterColumns(const QList<int>& columns);
    QList<int> filterColumns() const { return m_filterColumns; }

    bool isPersistentOnly() const { return m_persistentOnly; }
    // The caller invalidates the filter when the value changes.
    void setPersistentOnly(bool persistentOnly) { m_persistentOnly = persistentOnly; }

    Cable* cable(const QUuid& id) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QList<int> m_filterColumns;
    bool m_persistentOnly = true;
    // The leading run of digits or of other characters.
    QRegExp m_leadingRun;
};
