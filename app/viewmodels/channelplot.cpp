/*
 * Builds a data container around a plot entity that the base class owns, while m_plotEntity keeps
 * the typed pointer to the same object for the plot kind. The public constructors allocate the
 * entity and delegate to the private ones, then fix the semantic.
 */
#include "viewmodels/channelplot.h"

#include "data/data.h"
#include "data/jobs/datacontainercontroller.h"
#include "data/parameters/parameterhelper.h"
#include "db/channelplotentity.h"

ChannelPlot::ChannelPlot(Db::ChannelPlotEntity* ownedEntity, const Data& data, QObject* parent)
    : DataContainer(new ChannelPlotController, ownedEntity, data, parent)
    , m_plotEntity(ownedEntity)
{}

ChannelPlot::ChannelPlot(Db::ChannelPlotEntity* ownedEntity, QObject* parent)
    : DataContainer(new ChannelPlotController, ownedEntity, parent)
    , m_plotEntity(ownedEntity)
{}

ChannelPlot::ChannelPlot(const Db::ChannelPlotEntity& entity, const Data& data, QObject* parent)
    : ChannelPlot(new Db::ChannelPlotEntity(entity), data, parent)
{
    setSemantic(DataContainerSemanticChannelPlot);
}

ChannelPlot::ChannelPlot(int plotType, QObject* parent)
    : ChannelPlot(new Db::ChannelPlotEntity, parent)
{
    setSemantic(DataContainerSemanticChannelPlot);
    m_plotEntity->setPlotKind(plotType);
    // Creates the four texts empty, so that a new plot has them from the start.
    ParameterHelper::addChannelPlotTitle(this, QString());
    ParameterHelper::addChannelPlotAdditionalTitle(this, QString());
    ParameterHelper::addChannelPlotDescription(this, QString());
    ParameterHelper::addChannelPlotUserData(this, QVariant());
}

ChannelPlot::~ChannelPlot()
{
    emit destroyed(this);
}

int ChannelPlot::plotType() const
{
    return m_plotEntity->plotKind();
}

bool ChannelPlot::setEntity(const Db::ChannelPlotEntity& entity)
{
    // Works on a copy whose semantic is forced, so that an entity with another semantic cannot
    // change what this container is.
    Db::ChannelPlotEntity adopted(entity);
    adopted.setSemantic(DataContainerSemanticChannelPlot);
    const bool changed = DataContainer::setEntity(adopted);
    // The kind is compared separately: if only it differs, say 1 against 2, the result is still
    // true.
    if (entity.plotKind() == m_plotEntity->plotKind())
        return changed;
    m_plotEntity->setPlotKind(entity.plotKind());
    return true;
}
