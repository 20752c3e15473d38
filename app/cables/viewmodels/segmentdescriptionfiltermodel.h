#pragma once

#include <QHash>
#include <QMetaObject>
#include <QPair>
#include <QSortFilterProxyModel>
#include <QUuid>

class SegmentDescription;

// Restricts the type catalogue to cable types or joint types and, while one of them is chosen,
// optionally to favourites, to named entries and to the first of equal entries.
class SegmentDescriptionFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // Type filter values.
    enum TypeFilter
    {
        AllTypes = 1,
        CableTypes = 2,
        JointTypes = 4,
        NoTypes = 8
    };

    explicit SegmentDescriptionFilterModel(QObject* parent = nullptr);

    // Only a SegmentDescriptionListViewModel, or none; anything else is refused.
    void setSourceModel(QAbstractItemModel* model) override;
    void setTypeFilter(int value);
    int typeFilter() const { return m_typeFilter; }
    bool isFavoritesOnly() const { return m_favoritesOnly; }
    SegmentDescription* segmentDescription(const QUuid& id) const;

public slots:
    void filterFavoritesOnly(bool enableFilter);
    void filterEmptyNames(bool enableFilter);
    void filterDuplicates(bool enableFilter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool isLaterDuplicate(int sourceRow, const QModelIndex& sourceParent, const QString& text,
                          const QUuid& typeId) const;

    int m_filterColumn = -1;
    int m_typeFilter = AllTypes;
    QUuid m_typeId;
    bool m_favoritesOnly = true;
    bool m_emptyNames = false;
    bool m_duplicates = false;
    QHash<int, QUuid> m_typeIdList;
    // The first source row of each (text, segment type), built once per change of the source
    // instead of looking at every earlier row for every row.
    mutable QHash<QPair<QString, QUuid>, int> m_firstRows;
    mutable bool m_firstRowsValid = false;
    QList<QMetaObject::Connection> m_sourceConnections;
};
