/*
 * Maps parameter addresses to weak references, so the map itself keeps no view alive. A new view
 * is registered first and then given to its container for a refresh, which lets a look-up by
 * parameter find it from the start. Destroyed views leave dead entries behind; look-ups skip them
 * until a delayed cleanup prunes the map.
 */
#include "data/parameters/parameterviewrepository.h"

#include "data/datacontainer.h"

#include <QDebug>
#include <QTimer>

namespace {
// Each destruction restarts the wait, so a burst costs one cleanup: views destroyed at 0, 200 and
// 400 ms are pruned together at about 900 ms.
constexpr int CleanupDelayMs = 500;
} // namespace

ParameterViewRepository::ParameterViewRepository(QObject* parent)
    : QObject(parent)
    , m_cleanupTimer(new QTimer(this))
{
    QWriteLocker locker(&m_lock);
    connect(m_cleanupTimer, &QTimer::timeout, this, &ParameterViewRepository::cleanup);
    m_cleanupTimer->setSingleShot(true);
}

QSharedPointer<ParameterView>
ParameterViewRepository::view(DataContainer* container, const QSharedPointer<Parameter>& parameter,
                              int token)
{
    QSharedPointer<ParameterView> view(new ParameterView(parameter, token));
    registerView(container, view);
    return view;
}

void ParameterViewRepository::registerView(DataContainer* container,
                                           const QSharedPointer<ParameterView>& view)
{
    {
        QWriteLocker locker(&m_lock);
        if (!view) {
            qWarning() << "[ParameterViewRepository]:"
                       << "View is 0";
            return;
        }
        connect(view.data(), &QObject::destroyed, this, &ParameterViewRepository::onViewDestroyed);
        m_views[view->parameter().data()].append(view.toWeakRef());
    }
    // The lock is released by now; a refresh that came back to views() on this thread would block
    // on it.
    if (container)
        container->refreshParameterView(view, false);
}

QList<QSharedPointer<ParameterView>>
ParameterViewRepository::views(const Parameter* parameter) const
{
    QList<QSharedPointer<ParameterView>> result;
    QReadLocker locker(&m_lock);
    const auto it = m_views.constFind(parameter);
    if (it == m_views.constEnd())
        return result;
    for (const QWeakPointer<ParameterView>& weak : *it) {
        // Promotion checks and holds the view in one step, so it cannot vanish between a test and
        // its use.
        if (QSharedPointer<ParameterView> view = weak.toStrongRef())
            result.append(view);
    }
    return result;
}

void ParameterViewRepository::onViewDestroyed()
{
    // A view goes wherever its last reference is dropped: in any thread, and also while this
    // repository's own lock is held for a look-up that promoted the view. So the lock is not
    // taken here, and the debounce timer is restarted in the repository's own thread.
    QMetaObject::invokeMethod(
        this, [this] { m_cleanupTimer->start(CleanupDelayMs); }, Qt::QueuedConnection);
}

void ParameterViewRepository::cleanup()
{
    QWriteLocker locker(&m_lock);
    for (auto it = m_views.begin(); it != m_views.end();) {
        QList<QWeakPointer<ParameterView>>& list = it.value();
        for (int i = 0; i < list.size();) {
            // After a removal the next entry moves to index i, so i only advances past live ones.
            // The test does not promote the view, so no last reference can be dropped here.
            if (list.at(i).isNull())
                list.removeAt(i);
            else
                ++i;
        }
        if (list.isEmpty())
            it = m_views.erase(it);
        else
            ++it;
    }
}
