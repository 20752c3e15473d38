#pragma once

#include "data/channelinfo.h"
#include "data/channelkey.h"
#include "data/parameterfilter.h"
#include "data/parameterinfo.h"
#include "viewmodels/abstractviewmodel.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QVariant>

class DataContainer;
class DataContainerObserver;
class ParameterView;

// What a screen holds to list the parameters of one container: one view per followed parameter,
// each under a process-wide key. The screen works with the keys only.
class ParameterViewModel : public AbstractViewModel
{
    Q_OBJECT
public:
    explicit ParameterViewModel(QObject* parent = nullptr);
    ~ParameterViewModel() override;

    // Follows the container with the filters (every parameter when the list is empty); a null
    // container stops following.
    void setDataContainer(DataContainer* container, const QList<ParameterFilter>& filters = {});

    // Defaults for keys the model does not hold: an invalid value, a default descriptor,
    // scope 0, a default channel descriptor with ok false.
    QVariant value(int key) const;
    ParameterInfo parameterInfo(int key) const;
    ChannelInfo channelInfo(int key, bool* ok = nullptr) const;
    int scope(int key) const;

signals:
    void parameterAdded(int key);
    void parameterRemoved(int key);
    void parameterChanged(int key);

public slots:
    void onParameterAdded(ParameterKey parameterKey);
    void onParameterRemoving(ParameterKey parameterKey);

private:
    DataContainerObserver* m_observer;
    QHash<int, QSharedPointer<ParameterView>> m_views;
    QHash<ParameterKey, int> m_keys;
};
