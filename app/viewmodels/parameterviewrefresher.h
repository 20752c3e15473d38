#pragma once

#include "data/channelkey.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QVector>

class DataContainer;

// One container whose parameters of one semantic should have current views.
struct ParameterRefreshRequest
{
    DataContainer* container = nullptr;
    qint32 semantic = 0;

    bool operator==(const ParameterRefreshRequest& other) const
    {
        return container == other.container && semantic == other.semantic;
    }
};

// Brings the views of chosen parameters up to date on the worker and says once when all that
// work is done, so a caller can wait for fresh values with a time limit of its own. A batch in
// which nothing needs refreshing queues nothing and emits nothing.
class ParameterViewRefresher : public QObject
{
    Q_OBJECT
public:
    explicit ParameterViewRefresher(QObject* parent = nullptr);

    void refresh(const QVector<ParameterRefreshRequest>& requests);

signals:
    void finished();

public slots:
    // Only for the queued jobs' finished signals.
    void manageProgress();

private:
    // False while an equal request is being worked on, and for a request none of whose
    // parameters has a live view (nobody would see the refresh).
    bool needsRefresh(const ParameterRefreshRequest& request) const;
    QSet<ParameterKey> parameterKeys(const ParameterRefreshRequest& request) const;
    void track(const ParameterRefreshRequest& request, const QSharedPointer<QObject>& job);

    QHash<quint64, ParameterRefreshRequest> m_requests;
    QHash<quint64, QSharedPointer<QObject>> m_jobs;
};
