#pragma once

#include <QObject>

// Base of every view model. Screens address the items of view models by small integer keys that
// are unique across all view models of the process.
class AbstractViewModel : public QObject
{
    Q_OBJECT
public:
    explicit AbstractViewModel(QObject* parent = nullptr);
    ~AbstractViewModel() override;

    // The smallest non-negative key not in use; it stays taken until released.
    static int acquireKey();
    // Gives a key back; an unknown key changes nothing. Returns the key.
    static int releaseKey(int key);
};
