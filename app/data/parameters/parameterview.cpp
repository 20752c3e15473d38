/*
 * Stores a value under a read-write lock and tells listeners when a write changes it.
 */
#include "data/parameters/parameterview.h"

ParameterView::ParameterView(const QSharedPointer<Parameter>& parameter, int token)
    : QObject(nullptr)
    , m_parameter(parameter)
    , m_token(token)
{}

ParameterView::~ParameterView()
{
    // Waits for a reader or writer on another thread before the members go.
    QWriteLocker locker(&m_lock);
}

QSharedPointer<Parameter> ParameterView::parameter() const
{
    QReadLocker locker(&m_lock);
    return m_parameter;
}

QVariant ParameterView::data() const
{
    QReadLocker locker(&m_lock);
    return m_data;
}

void ParameterView::setData(const QVariant& value)
{
    ParameterKey key;
    ParameterInfo info;
    {
        // The lock is not recursive, so the signals wait until this scope ends: a directly
        // connected slot that calls data() would otherwise block forever.
        QWriteLocker locker(&m_lock);
        if (value == m_data)
            return;
        if (m_parameter) {
            key = m_parameter->key();
            info = m_parameter->parameterInfo();
        }
        m_data = value;
    }
    emit dataChanged(m_token);
    // Sends the passed value, as another writer may have replaced m_data by now.
    emit dataChanged(key, info, value, m_token);
}
