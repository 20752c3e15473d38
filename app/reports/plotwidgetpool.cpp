/*
 * Keeps used plot widgets by kind so that they can be taken again. A Scope puts a new shelf in a
 * thread-local pointer that current() hands out; a widget given back is kept only if it can be
 * restored to its fresh state. When the scope ends, closing the shelf and deleting its waiting
 * widgets are left to the GUI thread while an application exists.
 */
#include "reports/plotwidgetpool.h"

#include "plots/abstractplotwidget.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

namespace {

std::atomic<bool> g_used{true};
thread_local QSharedPointer<PlotWidgetPool::Shelf> t_shelf;

bool inGuiThread()
{
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Runs call in the GUI thread after every call queued there before.
void inGuiThreadLater(const std::function<void()>& call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(application, call, Qt::QueuedConnection);
}

} // namespace

namespace PlotWidgetPool {

Shelf::~Shelf()
{
    // Empty once closed; a shelf that was never closed goes in the GUI thread.
    for (const QList<AbstractPlotWidget*>& widgets : qAsConst(m_waiting))
        qDeleteAll(widgets);
}

AbstractPlotWidget* Shelf::take(const QByteArray& kind)
{
    auto it = m_waiting.find(kind);
    if (it == m_waiting.end() || it->isEmpty())
        return nullptr;
    return it->takeLast();
}

void Shelf::giveBack(const QByteArray& kind, AbstractPlotWidget* widget)
{
    if (!widget)
        return;
    // A closed shelf must not keep a late return, because close() has already emptied it; testing
    // that first also skips a useless restore.
    if (m_closed || !widget->restoreFreshState()) {
        delete widget;
        return;
    }
    m_waiting[kind].append(widget);
}

void Shelf::close()
{
    m_closed = true;
    const QHash<QByteArray, QList<AbstractPlotWidget*>> waiting = m_waiting;
    m_waiting.clear();
    for (const QList<AbstractPlotWidget*>& widgets : waiting) {
        for (AbstractPlotWidget* widget : widgets)
            inGuiThreadLater([widget] { delete widget; });
    }
}

Scope::Scope()
    : m_shelf(QSharedPointer<Shelf>::create())
    , m_previous(t_shelf)
{
    t_shelf = m_shelf;
}

Scope::~Scope()
{
    // Scopes nest: an inner one brings back the outer one's shelf, so they must end in reverse
    // order on the thread that made them.
    t_shelf = m_previous;
    // Behind the wrappers' last calls and give-backs, which hold the shelf too.
    QSharedPointer<Shelf> shelf;
    shelf.swap(m_shelf);
    if (inGuiThread()) {
        shelf->close();
        return;
    }
    if (QCoreApplication::instance())
        inGuiThreadLater([shelf] { shelf->close(); });
    else
        shelf->close();
}

QSharedPointer<Shelf> current()
{
    return g_used.load() ? t_shelf : QSharedPointer<Shelf>();
}

void setUsedForTests(bool used)
{
    g_used.store(used);
}

} // namespace PlotWidgetPool
