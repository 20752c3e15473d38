#pragma once

#include "data/channelkey.h"
#include "data/jobs/abstractjob.h"

#include <QList>
#include <QPair>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QVariant>
#include <QWaitCondition>

class Data;
class Parameter;
class ParameterView;

namespace Jobs {

// Writes the given values into the container's parameters.
class ParameterSet : public AbstractJob
{
    Q_OBJECT
public:
    ParameterSet(const QSharedPointer<Data>& data, const ParameterKey& key, const QVariant& value);
    ParameterSet(const QSharedPointer<Data>& data,
                 const QList<QPair<ParameterKey, QVariant>>& values);

    QString description() const override;
    bool execute() override;

private:
    QSharedPointer<Data> m_dataPtr;
    QList<QPair<ParameterKey, QVariant>> m_values;
};

// Copies the values of parameters of another store into the container's parameters.
class ParameterAssign : public AbstractJob
{
    Q_OBJECT
public:
    ParameterAssign(const ParameterKey& targetKey, const QSharedPointer<Data>& targetData,
                    const ParameterKey& sourceKey, const QSharedPointer<Data>& sourceData);
    ParameterAssign(const QSharedPointer<Data>& targetData, const QSharedPointer<Data>& sourceData,
                    const QList<QPair<ParameterKey, ParameterKey>>& assignments);

    bool execute() override;

private:
    QList<QPair<ParameterKey, ParameterKey>> m_assignments;
    QSharedPointer<Data> m_targetData;
    QSharedPointer<Data> m_sourceData;
};

// Fills one parameter view and wakes a caller waiting for it. The caller and the job own the
// lock and the condition together, so a job that runs after the caller gave up waiting touches
// nothing that is gone.
class ParameterViewRefresh : public AbstractJob
{
    Q_OBJECT
public:
    ParameterViewRefresh(const QSharedPointer<Parameter>& parameter,
                         const QSharedPointer<ParameterView>& view,
                         const QSharedPointer<QReadWriteLock>& lock = {},
                         const QSharedPointer<QWaitCondition>& condition = {});

    QString description() const override;
    bool execute() override;
    virtual bool refreshView(Parameter* parameter, ParameterView* view);

private:
    QSharedPointer<Parameter> m_parameter;
    QSharedPointer<ParameterView> m_view;
    QSharedPointer<QReadWriteLock> m_lock;
    QSharedPointer<QWaitCondition> m_condition;
};

} // namespace Jobs
