#pragma once

#include "data/channelkey.h"
#include "data/jobs/abstractjob.h"

#include <QList>
#include <QSharedPointer>

class Data;

namespace Jobs {

// Copies the current values of the listed parameters into all their live views.
class ParameterRefreshViews : public AbstractJob
{
    Q_OBJECT
public:
    ParameterRefreshViews(const QSharedPointer<Data>& data, const ParameterKey& key);
    ParameterRefreshViews(const QSharedPointer<Data>& data, const QList<ParameterKey>& keys);

    QString description() const override;
    bool execute() override;
    bool onCancel() override { return true; }

    const QList<ParameterKey>& keys() const { return m_keys; }

private:
    QSharedPointer<Data> m_data;
    QList<ParameterKey> m_keys;
};

} // namespace Jobs
