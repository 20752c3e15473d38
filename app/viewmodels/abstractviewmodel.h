#pragma once

#include <QObject>

// Base of every view model. View models tell apart the data containers they follow by small
// integer observer keys that are unique across all view models of the process; -1 always stands
// for a task itself and is never drawn.
class AbstractViewModel : public QObject
{
    Q_OBJECT
public:
    explicit AbstractViewModel(QObject* parent = nullptr);
    ~AbstractViewModel() override;

    // The smallest non-negative key not in use; it stays taken until released.
    static int generateObserverKey();
    // Gives a key back; an unknown key changes nothing.
    static void releaseObserverKey(int key);
};
