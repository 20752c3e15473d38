#pragma once

#include "data/channelfilter.h"
#include "data/channelkey.h"
#include "data/parameterfilter.h"
#include "data/parameterinfo.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QVariant>

class DataContainer;
class ParameterView;

// Follows one data container for a view model or controller and reports only the channels and
// parameters that match the owner's filters, each report tagged with the owner's key, so that an
// owner with several observers can tell them apart. Every reported item is reported as removing
// when the observer leaves the container or the container is destroyed.
class DataContainerObserver : public QObject
{
    Q_OBJECT
public:
    // Notification flags of a parameter filter.
    enum Notification
    {
        ReportParameter = 1,
        FollowValue = 2
    };

    explicit DataContainerObserver(int observerKey, QObject* parent = nullptr);
    ~DataContainerObserver() override;

    int observerKey() const { return m_observerKey; }
    // The observed container; null when none or when it was destroyed.
    DataContainer* dataContainer() const { return m_container.data(); }
    void setDataContainer(DataContainer* container);

    void addChannelFilter(int semantic, int phaseId, int origins);
    void addChannelKey(const ChannelKey& key);
    void removeChannelKey(const ChannelKey& key);
    void addChannelFilter(const ChannelFilter& filter);
    void removeChannelFilter(const ChannelFilter& filter);
    void addParameterFilter(int semantic, int origins, int notifications);
    void addParameterFilter(int semantic, int phaseId, int channelSemantic, int origins,
                            int notifications);
    void clearChannelFilters();
    void clearParameterFilters();

signals:
    void channelAdded(ChannelKey channelKey, int key);
    void channelRemoving(ChannelKey channelKey, int key);
    void parameterAdded(ParameterKey parameterKey, int key);
    void parameterChanged(ParameterKey parameterKey, ParameterInfo paramInfo, QVariant value,
                          int key);
    void parameterRemoving(ParameterKey parameterKey, int key);

public slots:
    void onChannelAdded(ChannelKey channelKey);
    void onChannelRemoving(ChannelKey channelKey);
    void onParameterAdded(ParameterKey parameterKey);
    void onParameterChanged(ParameterKey parameterKey, ParameterInfo paramInfo, QVariant value,
                            int key);
    void onParameterRemoving(ParameterKey parameterKey);
    void onDestroyed(DataContainer* dataContainer);

private:
    void leaveContainer();
    void reportParameters(int origins);
    void reportChannels(const ChannelFilter* only);

    const int m_observerKey;
    QPointer<DataContainer> m_container;
    QSet<ChannelFilter> m_channelFilters;
    // In registration order: when several filters match, the first registered one decides.
    QList<ParameterFilter> m_parameterFilters;
    QSet<ParameterFilter> m_parameterFilterSet;
    QHash<ParameterFilter, int> m_parameterNotifications;
    QHash<ParameterKey, QSharedPointer<ParameterView>> m_parameterViews;
    QSet<ChannelKey> m_reportedChannels;
    QSet<ParameterKey> m_reportedParameters;
};
