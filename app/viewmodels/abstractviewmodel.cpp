#include "viewmodels/abstractviewmodel.h"

#include <QMutex>
#include <QSet>

namespace {

// View models live in the GUI thread, but keys may be released while views are torn down
// elsewhere; the registry is guarded so that it never needs to know.
QMutex& keyMutex()
{
    static QMutex mutex;
    return mutex;
}

QSet<int>& keysInUse()
{
    static QSet<int> keys;
    return keys;
}

} // namespace

AbstractViewModel::AbstractViewModel(QObject* parent)
    : QObject(parent)
{}

AbstractViewModel::~AbstractViewModel() = default;

int AbstractViewModel::generateObserverKey()
{
    QMutexLocker locker(&keyMutex());
    QSet<int>& keys = keysInUse();
    int key = 0;
    while (keys.contains(key))
        ++key;
    keys.insert(key);
    return key;
}

void AbstractViewModel::releaseObserverKey(int key)
{
    QMutexLocker locker(&keyMutex());
    keysInUse().remove(key);
}
