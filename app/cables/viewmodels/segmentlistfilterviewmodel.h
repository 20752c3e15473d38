#pragma once

#include <QSortFilterProxyModel>

class AbstractListViewModel;
class QWidget;

// Shows the cable sections of a segment list without its joints, ordered by phase and by
// position along the phase.
class SegmentListFilterViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit SegmentListFilterViewModel(QWidget* parent = nullptr);

    void setSourceModel(AbstractListViewModel* model);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int m_phaseColumn = -1;
    int m_positionColumn = -1;
};
