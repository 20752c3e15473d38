#include "data/parameters/parameterviewmodel.h"

#include "core/corecontext.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainer.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"

namespace {

constexpr int ContainerAndDeviceParameters = 3;

} // namespace

ParameterViewModel::ParameterViewModel(QObject* parent)
    : AbstractViewModel(parent)
    , m_observer(new DataContainerObserver(-1, this))
{
    connect(m_observer, SIGNAL(parameterAdded(ParameterKey, int)), this,
            SLOT(onParameterAdded(ParameterKey)));
    connect(m_observer, SIGNAL(parameterRemoving(ParameterKey, int)), this,
            SLOT(onParameterRemoving(ParameterKey)));
}

ParameterViewModel::~ParameterViewModel()
{
    // The keys belong to the process; a model that goes away gives its keys back.
    for (auto it = m_views.cbegin(); it != m_views.cend(); ++it)
        releaseObserverKey(it.key());
}

void ParameterViewModel::setDataContainer(DataContainer* container,
                                          const QList<ParameterFilter>& filters)
{
    // The new filters are in place before the container is followed: under the old ones (all
    // parameters after following none) the container would report every parameter it has,
    // each with a view refreshed on the worker, only for them to be dropped again at once.
    m_observer->setDataContainer(nullptr);
    m_observer->clearParameterFilters();
    if (filters.isEmpty()) {
        m_observer->addParameterFilter(-1, ContainerAndDeviceParameters,
                                       DataContainerObserver::ReportParameter);
    } else {
        for (const ParameterFilter& filter : filters)
            m_observer->addParameterFilter(filter.semantic, filter.phaseId, filter.channelSemantic,
                                           filter.origins, DataContainerObserver::ReportParameter);
    }
    m_observer->setDataContainer(container);
}

void ParameterViewModel::onParameterAdded(ParameterKey parameterKey)
{
    DataContainer* container = m_observer->dataContainer();
    if (!container)
        return;
    const QSharedPointer<Data> data = container->data();
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter)
        return;
    const int key = generateObserverKey();
    const QSharedPointer<ParameterView> view =
        CoreContext::instance()->parameterViewRepository()->view(container, parameter, key);
    m_views.insert(key, view);
    m_keys.insert(parameterKey, key);
    connect(view.data(), QOverload<int>::of(&ParameterView::dataChanged), this,
            &ParameterViewModel::parameterChanged);
    emit parameterAdded(key);
    emit parameterChanged(key);
    // The repository has the view's first refresh run on the worker at once; when it came
    // before the connection above, its notice is lost, so it is given here, from the event loop
    // as the refresh's own notice would have come.
    if (view->data().isValid()) {
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                if (m_views.contains(key))
                    emit parameterChanged(key);
            },
            Qt::QueuedConnection);
    }
}

void ParameterViewModel::onParameterRemoving(ParameterKey parameterKey)
{
    const int key = m_keys.value(parameterKey, -1);
    if (key == -1)
        return;
    m_keys.remove(parameterKey);
    if (!m_views.remove(key))
        return;
    releaseObserverKey(key);
    emit parameterRemoved(key);
}

QVariant ParameterViewModel::value(int key) const
{
    const QSharedPointer<ParameterView> view = m_views.value(key);
    return view ? view->data() : QVariant();
}

ParameterInfo ParameterViewModel::parameterInfo(int key) const
{
    const QSharedPointer<ParameterView> view = m_views.value(key);
    const QSharedPointer<Parameter> parameter = view ? view->parameter() : nullptr;
    return parameter ? parameter->parameterInfo() : ParameterInfo();
}

ChannelInfo ParameterViewModel::channelInfo(int key, bool* ok) const
{
    if (ok)
        *ok = false;
    const QSharedPointer<ParameterView> view = m_views.value(key);
    const QSharedPointer<Parameter> parameter = view ? view->parameter() : nullptr;
    DataContainer* container = m_observer->dataContainer();
    if (!parameter || !container)
        return ChannelInfo();
    const QSharedPointer<Data> data = container->data();
    const AbstractChannel* channel = data ? data->parameterChannel(parameter->key()) : nullptr;
    if (!channel)
        return ChannelInfo();
    if (ok)
        *ok = true;
    return channel->channelInfo();
}

int ParameterViewModel::scope(int key) const
{
    const QSharedPointer<ParameterView> view = m_views.value(key);
    const QSharedPointer<Parameter> parameter = view ? view->parameter() : nullptr;
    return parameter ? parameter->scope() : 0;
}
