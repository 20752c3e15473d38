/*
 * Keeps a confirmed value, a requested value and a status for each parameter id: 0 confirmed, 1
 * pending, -1 refused. setValue() makes an entry pending, and update() or discardChanges() ends
 * that. Each method changes the entries under one lock, collects what has to be announced, and
 * logs or emits only after the release, since a slot that calls back would otherwise block on the
 * same lock.
 */
#include "common/parameterhandler.h"

#include <qxtlogger.h>

ParameterHandler::ParameterHandler(QObject* parent, const QString& name)
    : AbstractParameterContainer(parent)
    , m_name(name)
{}

int ParameterHandler::add(int parameterId, const QVariant& initialValue)
{
    {
        QWriteLocker locker(&m_lock);
        if (!m_entries.contains(parameterId)) {
            m_entries.insert(parameterId, ParameterEntry{0, initialValue, initialValue});
            return 0;
        }
    }
    qxtLog->debug(m_name, Q_FUNC_INFO, "parameter", parameterId, "already in list");
    return -1000;
}

bool ParameterHandler::contains(int parameterId) const
{
    QReadLocker locker(&m_lock);
    return m_entries.contains(parameterId);
}

QList<int> ParameterHandler::parameterIds() const
{
    QReadLocker locker(&m_lock);
    return m_entries.keys();
}

QVariant ParameterHandler::value(int parameterId) const
{
    {
        QReadLocker locker(&m_lock);
        const auto it = m_entries.constFind(parameterId);
        if (it != m_entries.constEnd())
            return it->value;
    }
    qxtLog->debug(m_name, Q_FUNC_INFO, "parameter ", parameterId, " not supported");
    return QVariant();
}

// Gives the requested value while a change is pending; otherwise it equals the confirmed value,
// because update() and discardChanges() set both alike.
QVariant ParameterHandler::newValue(int parameterId) const
{
    QVariant result;
    {
        QReadLocker locker(&m_lock);
        const auto it = m_entries.constFind(parameterId);
        if (it == m_entries.constEnd()) {
            locker.unlock();
            qxtLog->debug(m_name, Q_FUNC_INFO, "parameter ", parameterId, " not supported");
            return QVariant();
        }
        result = it->newValue;
    }
    if (!result.isValid())
        qxtLog->debug(m_name, Q_FUNC_INFO, "parameter", parameterId, "invalid value");
    return result;
}

int ParameterHandler::setValue(const QHash<int, QVariant>& values)
{
    QHash<int, int> results;
    QList<int> unknown;
    {
        QWriteLocker locker(&m_lock);
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            const auto entry = m_entries.find(it.key());
            if (entry == m_entries.end()) {
                unknown.append(it.key());
                continue;
            }
            // Skipping is right only with nothing pending. With 5 confirmed and 7 pending, a
            // request for 5 must still replace the 7, so it goes on below and stays pending until
            // the device answers. A refused entry (-1) asked for its confirmed value is skipped
            // too and keeps its status.
            if (entry->status != 1 && entry->value == it.value()) {
                results.insert(it.key(), -1);
                continue;
            }
            // A newer request replaces a pending one, even when it equals the confirmed value.
            entry->newValue = it.value();
            entry->status = 1;
            results.insert(it.key(), 1);
        }
    }

    for (int parameterId : qAsConst(unknown))
        qxtLog->debug(m_name, Q_FUNC_INFO, "parameter ", parameterId, " not supported");
    // The collected results go out first, then one signal for each id. Unknown ids appear in
    // neither, and the return value is 0 even when some were unknown.
    emit parameterStatusChanged(results);
    for (auto it = results.constBegin(); it != results.constEnd(); ++it)
        emit parameterStatusChanged(it.key(), it.value());
    return 0;
}

int ParameterHandler::setValue(int parameterId, const QVariant& value)
{
    return setValue(QHash<int, QVariant>{{parameterId, value}});
}

void ParameterHandler::update(int parameterId, const QVariant& value, int status)
{
    bool changed = false;
    int newStatus = 0;
    {
        QWriteLocker locker(&m_lock);
        const auto entry = m_entries.find(parameterId);
        if (entry == m_entries.end()) {
            locker.unlock();
            qxtLog->debug(m_name, Q_FUNC_INFO, "parameter", parameterId, "not available");
            return;
        }
        // A refusal ignores the value passed in. With 5 confirmed and 7 pending, status 0 and
        // value 7 make 7 confirmed, while any other status leaves 5 in both fields and the entry
        // at -1.
        if (status != 0) {
            entry->status = -1;
        } else {
            changed = entry->value != value;
            entry->value = value;
            entry->status = 0;
        }
        entry->newValue = entry->value;
        newStatus = entry->status;
    }

    // The value is announced before the status, and only when it differs from the one confirmed
    // before; the status goes out after every answer for a known id, also when nothing changed.
    if (changed)
        emit parameterUpdated(QList<int>{parameterId});
    emit parameterStatusChanged(parameterId, newStatus);
}

int ParameterHandler::discardChanges()
{
    QList<int> discarded;
    {
        QWriteLocker locker(&m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            // Only pending entries are reset, so a refused one keeps its -1 until a new request or
            // answer.
            if (it->status != 1)
                continue;
            it->newValue = it->value;
            it->status = 0;
            discarded.append(it.key());
        }
    }
    for (int parameterId : qAsConst(discarded))
        emit parameterStatusChanged(parameterId, 0);
    return 0;
}

QList<int> ParameterHandler::changedParameters() const
{
    QReadLocker locker(&m_lock);
    QList<int> ids;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it) {
        if (it->status == 1)
            ids.append(it.key());
    }
    return ids;
}

bool ParameterHandler::isConfirmed(int parameterId) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_entries.constFind(parameterId);
    return it != m_entries.constEnd() && it->status == 0;
}

bool ParameterHandler::isPending(int parameterId) const
{
    QReadLocker locker(&m_lock);
    const auto it = m_entries.constFind(parameterId);
    return it != m_entries.constEnd() && it->status == 1;
}

void ParameterHandler::invalidate(int parameterId)
{
    {
        QWriteLocker locker(&m_lock);
        // The insert replaces the whole entry, a pending request included. Only the status is
        // announced, not parameterUpdated.
        m_entries.insert(parameterId, ParameterEntry{0, QVariant(), QVariant()});
    }
    emit parameterStatusChanged(parameterId, 0);
}
