#pragma once

#include "data/parameters/parameterview.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QWeakPointer>

class DataContainer;
class QTimer;

// Creates parameter views and keeps a weak list of the live views of each parameter, so that a
// refresh reaches every view of it. Lock order: the repository's lock, then a view's.
class ParameterViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ParameterViewRepository(QObject* parent = nullptr);

    // Always a new view, registered and queued for its first refresh.
    QSharedPointer<ParameterView> view(DataContainer* container,
                                       const QSharedPointer<Parameter>& parameter, int token);
    void registerView(DataContainer* container, const QSharedPointer<ParameterView>& view);
    // The live views of the parameter, in registration order.
    QList<QSharedPointer<ParameterView>> views(const Parameter* parameter) const;

public slots:
    void cleanup();
    void onViewDestroyed();

private:
    mutable QReadWriteLock m_lock;
    QHash<const Parameter*, QList<QWeakPointer<ParameterView>>> m_views;
    QTimer* m_cleanupTimer;
};
