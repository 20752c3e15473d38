#pragma once

#include "cables/viewmodels/abstractlistviewmodel.h"
#include "data/parameterinfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QUuid>

class Cable;
class ReferenceObserver;
class Task;

// Every registered cable with its stations, length, operating voltage, stored state, last
// measurement, rating and importance. Rows follow the cable manager, each cable, its stations
// (through a reference observer), its tasks and the database reload; a refresh writes only the
// cells that differ.
class CableListViewModel : public AbstractListViewModel
{
    Q_OBJECT
public:
    static constexpr int DateRole = Qt::UserRole + 4;

    explicit CableListViewModel(QObject* parent = nullptr);
    ~CableListViewModel() override;

    Cable* cable(const QUuid& id) const;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    static QString importanceText(int importance);
    static QString ratingTooltip(double rating, const QDateTime& time);

public slots:
    void onDatabaseReloaded();
    void onCableAdded(const QUuid& cableId);
    void onCableRemoving(const QUuid& cableId);
    void onCableChanged(const QUuid& cableId);
    void onTaskChanged(const QUuid& taskId);
    void onStationAdded(const QUuid& stationId);
    void onStationRemoving(const QUuid& stationId);

private:
    // Finds the cable's tasks by walking all tasks; a fill indexes every task once instead.
    void indexTasksOf(const QUuid& cableId);
    QPixmap ratingIcon(double rating);

    ParameterInfo m_lengthInfo;
    ParameterInfo m_voltageInfo;
    ReferenceObserver* m_observer = nullptr;
    // The ids of each listed cable's tasks, so a row refresh reads only its own tasks.
    QHash<QUuid, QList<QUuid>> m_tasksByCable;
    bool m_filling = false;
    bool m_reloading = false;
    QPixmap m_errorIcon;
    QPixmap m_noErrorIcon;
    QHash<QString, QPixmap> m_ratingIcons;
};
