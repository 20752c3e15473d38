#pragma once

#include "data/channelkey.h"
#include "data/channels/parameter.h"
#include "data/parameterinfo.h"

#include <QObject>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QVariant>

// A thread-safe copy of one parameter's value for the screens. Jobs on the background worker
// refresh it; it signals only when the value really changed, after releasing its lock.
class ParameterView : public QObject
{
    Q_OBJECT
public:
    ParameterView(const QSharedPointer<Parameter>& parameter, int token);
    ~ParameterView() override;

    QSharedPointer<Parameter> parameter() const;
    QVariant data() const;
    int token() const { return m_token; }
    void setData(const QVariant& value);

signals:
    void dataChanged(int token);
    void dataChanged(ParameterKey paramKey, ParameterInfo paramInfo, QVariant data, int token);

private:
    const QSharedPointer<Parameter> m_parameter;
    const int m_token;
    mutable QReadWriteLock m_lock;
    QVariant m_data;
};

using ParameterViewPtr = QSharedPointer<ParameterView>;
