#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSharedPointer>

class AbstractPlotWidget;

// A print draws many pictures of a few kinds, and making a plot widget costs more GUI-thread
// time than drawing most pictures. While a pool is the one of the print running on the calling
// thread, the plot wrappers made on that thread take their widget from its shelf and give it
// back, gone back to the state it was made in, when they go; a picture drawn with a widget from
// the shelf is the one a new widget draws. When the pool goes, its widgets are deleted in the
// GUI thread, one per event, after every call queued before.
namespace PlotWidgetPool {

// The widgets waiting for the next picture of their kind; used in the GUI thread only.
class Shelf
{
public:
    Shelf() = default;
    ~Shelf();

    Shelf(const Shelf&) = delete;
    Shelf& operator=(const Shelf&) = delete;

    // A widget of the kind that waits, taken off the shelf; null when none waits.
    AbstractPlotWidget* take(const QByteArray& kind);
    // Takes the widget back for the next picture when it can go back to the state it was made
    // in; deletes it otherwise, and when the pool has gone.
    void giveBack(const QByteArray& kind, AbstractPlotWidget* widget);
    // Deletes the widgets that wait, each in an event of its own; later ones are deleted at once.
    void close();

private:
    QHash<QByteArray, QList<AbstractPlotWidget*>> m_waiting;
    bool m_closed = false;
};

// Makes a pool the one of the calling thread while it lives.
class Scope
{
public:
    Scope();
    ~Scope();

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    QSharedPointer<Shelf> m_shelf;
    QSharedPointer<Shelf> m_previous;
};

// The shelf of the calling thread's pool; null without one.
QSharedPointer<Shelf> current();

// Tests compare the pictures with those drawn by a new widget each.
void setUsedForTests(bool used);

} // namespace PlotWidgetPool
