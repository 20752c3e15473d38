/*
 * Mirrors the title, additional title, description, user data and picture of one channel plot as
 * plain values that signal their changes. An observer reports the four parameters as they come and
 * go: an arrival binds a ParameterView whose changes refresh the stored value, a removal drops the
 * view and empties the value. The picture takes a separate path, from a ChannelPlotView fetched
 * once in the constructor. A change emits the signal of its value first and changed with the key
 * after it.
 */
#include "reports/channelplotviewmodel.h"

#include "core/corecontext.h"
#include "data/channels/parameter.h"
#include "data/data.h"
#include "data/datacontainerobserver.h"
#include "data/parameters/parametersemantic.h"
#include "data/parameters/parameterview.h"
#include "data/parameters/parameterviewrepository.h"
#include "viewmodels/channelplot.h"
#include "viewmodels/channelplotview.h"
#include "viewmodels/channelplotviewrepository.h"

#include <QDebug>

namespace {

constexpr int ContainerAndDeviceParameters = 3;
const QSize ImageSize(400, 200);

} // namespace

ChannelPlotViewModel::ChannelPlotViewModel(ChannelPlot* channelPlot, int key, QObject* parent)
    : AbstractViewModel(parent)
    , m_observer(new DataContainerObserver(key, this))
{
    for (const int semantic :
         {ParameterSemanticChannelPlotTitle, ParameterSemanticChannelPlotAdditionalTitle,
          ParameterSemanticChannelPlotDescription, ParameterSemanticChannelPlotUserData})
        m_observer->addParameterFilter(semantic, -1, -1, ContainerAndDeviceParameters,
                                       DataContainerObserver::ReportParameter);
    connect(m_observer, &DataContainerObserver::parameterAdded, this,
            &ChannelPlotViewModel::onParameterAdded);
    connect(m_observer, &DataContainerObserver::parameterRemoving, this,
            &ChannelPlotViewModel::onParameterRemove);
    // Comes after the filters and connections, so that parameters the observer reports while it is
    // being attached already reach the slots.
    m_observer->setDataContainer(channelPlot);

    // Without a core context the model goes on without picture and parameter views; makeView makes
    // the same test.
    ChannelPlotViewRepository* repository =
        CoreContext::existingInstance() ? CoreContext::instance()->channelPlotViewRepository()
                                        : nullptr;
    if (repository && channelPlot)
        m_channelPlotView = repository->channelPlotView(channelPlot, ImageSize, true, -1);
    if (!m_channelPlotView)
        return;
    connect(m_channelPlotView.data(), &ChannelPlotView::dataChanged, this,
            &ChannelPlotViewModel::onChannelPlotViewChanged, Qt::UniqueConnection);
    // dataChanged tells of later changes only, so the first picture is fetched here. key is the
    // constructor's argument in these lines and hides the method of that name.
    m_image = m_channelPlotView->image();
    emit imageChanged(key);
    emit changed(key);
}

ChannelPlotViewModel::~ChannelPlotViewModel() = default;

int ChannelPlotViewModel::key() const
{
    return m_observer->observerKey();
}

ChannelPlot* ChannelPlotViewModel::channelPlot() const
{
    return qobject_cast<ChannelPlot*>(m_observer->dataContainer());
}

// Walks from the plot to its data and on to the parameter; a gap at any step gives a null view,
// which the callers take as nothing to bind.
QSharedPointer<ParameterView> ChannelPlotViewModel::makeView(const ParameterKey& parameterKey) const
{
    ChannelPlot* plot = channelPlot();
    const QSharedPointer<Data> data = plot ? plot->data() : nullptr;
    const QSharedPointer<Parameter> parameter = data ? data->parameter(parameterKey) : nullptr;
    if (!parameter || !CoreContext::existingInstance())
        return nullptr;
    return CoreContext::instance()->parameterViewRepository()->view(plot, parameter, key());
}

int ChannelPlotViewModel::parameterSemantic(const ParameterKey& parameterKey) const
{
    ChannelPlot* plot = channelPlot();
    const QSharedPointer<Data> data = plot ? plot->data() : nullptr;
    const Parameter* parameter = data ? data->findParameter(parameterKey) : nullptr;
    // -1 stands for a parameter that cannot be found and ends in the default branch of the
    // callers' switches.
    return parameter ? int(parameter->parameterInfo().semantic) : -1;
}

void ChannelPlotViewModel::onParameterAdded(ParameterKey parameterKey)
{
    switch (parameterSemantic(parameterKey)) {
    case ParameterSemanticChannelPlotTitle:
        bindTextView(parameterKey, m_titleView, "m_titleView",
                     &ChannelPlotViewModel::onTitleViewChanged);
        break;
    case ParameterSemanticChannelPlotAdditionalTitle:
        bindTextView(parameterKey, m_additionalTitleView, "m_additionalTitleView",
                     &ChannelPlotViewModel::onAdditionalTitleViewChanged);
        break;
    case ParameterSemanticChannelPlotDescription:
        bindTextView(parameterKey, m_descriptionView, "m_descriptionView",
                     &ChannelPlotViewModel::onDescriptionViewChanged);
        break;
    case ParameterSemanticChannelPlotUserData:
        // While a view is bound, another parameter of the same kind only causes a warning and does
        // not replace it.
        if (m_userDataViewPtr) {
            qWarning() << "m_userDataViewPtr already created!";
            return;
        }
        m_userDataViewPtr = makeView(parameterKey);
        if (!m_userDataViewPtr)
            return;
        connect(m_userDataViewPtr.data(), QOverload<int>::of(&ParameterView::dataChanged), this,
                &ChannelPlotViewModel::onUserDataChanged, Qt::UniqueConnection);
        onUserDataChanged();
        break;
    default:
        break;
    }
}

// view refers to one of the members and is filled before slot is called, because the slot reads
// its text through that member. The direct call takes over the present text; the connection covers
// later changes.
void ChannelPlotViewModel::bindTextView(const ParameterKey& parameterKey,
                                        QSharedPointer<ParameterView>& view, const char* name,
                                        void (ChannelPlotViewModel::*slot)())
{
    if (view) {
        qWarning() << QString::fromLatin1(name).append(QStringLiteral(" already created!"));
        return;
    }
    view = makeView(parameterKey);
    if (!view)
        return;
    connect(view.data(), QOverload<int>::of(&ParameterView::dataChanged), this, slot,
            Qt::UniqueConnection);
    (this->*slot)();
}

void ChannelPlotViewModel::onParameterRemove(ParameterKey parameterKey)
{
    // The semantic is read from the data, so this has to run while the parameter is still present;
    // afterwards the lookup would give -1 and the old value would stay.
    switch (parameterSemantic(parameterKey)) {
    case ParameterSemanticChannelPlotTitle:
        m_titleView.reset();
        takeText(QString(), m_title, &ChannelPlotViewModel::titleChanged);
        break;
    case ParameterSemanticChannelPlotAdditionalTitle:
        m_additionalTitleView.reset();
        takeText(QString(), m_additionalTitle, &ChannelPlotViewModel::additionalTitleChanged);
        break;
    case ParameterSemanticChannelPlotDescription:
        m_descriptionView.reset();
        takeText(QString(), m_description, &ChannelPlotViewModel::descriptionChanged);
        break;
    case ParameterSemanticChannelPlotUserData:
        m_userDataViewPtr.reset();
        m_userData = QVariant();
        emit userDataChanged(m_userData, key());
        emit changed(key());
        break;
    default:
        break;
    }
}

void ChannelPlotViewModel::takeText(const QString& text, QString& stored,
                                    void (ChannelPlotViewModel::*signal)(QString, int))
{
    // Keeps a repeated text from signalling: the same title set twice emits titleChanged and
    // changed once.
    if (text == stored)
        return;
    // Stored before the signals, so a receiver that asks the model back gets the new text.
    stored = text;
    emit(this->*signal)(stored, key());
    emit changed(key());
}

void ChannelPlotViewModel::onTitleViewChanged()
{
    // A view that is still held elsewhere can signal after the reset in onParameterRemove; the
    // test ends such a call.
    if (m_titleView)
        takeText(m_titleView->data().toString(), m_title, &ChannelPlotViewModel::titleChanged);
}

void ChannelPlotViewModel::onAdditionalTitleViewChanged()
{
    if (m_additionalTitleView)
        takeText(m_additionalTitleView->data().toString(), m_additionalTitle,
                 &ChannelPlotViewModel::additionalTitleChanged);
}

void ChannelPlotViewModel::onDescriptionViewChanged()
{
    if (m_descriptionView)
        takeText(m_descriptionView->data().toString(), m_description,
                 &ChannelPlotViewModel::descriptionChanged);
}

void ChannelPlotViewModel::onUserDataChanged()
{
    if (!m_userDataViewPtr)
        return;
    // No comparison here, unlike in takeText: each dataChanged of the view is passed on, even with
    // an equal value.
    m_userData = m_userDataViewPtr->data();
    emit userDataChanged(m_userData, key());
    emit changed(key());
}

void ChannelPlotViewModel::onChannelPlotViewChanged()
{
    if (!m_channelPlotView)
        return;
    m_image = m_channelPlotView->image();
    emit imageChanged(key());
    emit changed(key());
}
