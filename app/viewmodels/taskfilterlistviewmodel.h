#pragma once

#include <QSortFilterProxyModel>
#include <QUuid>
#include <QVector>

class Task;

// The task list as the cable screens and the export page see it: the complete tasks of the
// chosen cables, optionally only stored ones, dates sorted by time and everything else by the
// locale's collation. Every filter change asks the visible tasks to analyse themselves again.
class TaskFilterListViewModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TaskFilterListViewModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* sourceModel) override;
    Task* task(const QUuid& taskId) const;
    // The cables whose tasks pass; none passes for an empty list.
    const QVector<QUuid>& cableIds() const { return m_cableIds; }

public slots:
    void filterByCableId(QUuid cableId);
    void filterByCableId(QVector<QUuid> cableIds);
    void filterTransientTasks(bool enable);
    void analyzeVisibleTasks();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    int m_cableColumn = -1;
    QVector<QUuid> m_cableIds;
    int m_persistentColumn = -1;
    int m_taskIdColumn = -1;
    bool m_onlyPersistent = false;
};
