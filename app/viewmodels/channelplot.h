#pragma once

#include "data/datacontainer.h"

class Data;
namespace Db {
class ChannelPlotEntity;
} // namespace Db

// A small data container that a report keeps for one plot it shows: copies of the channels to
// draw and the plot's texts as parameters (title, additional title, description and user data).
// It is stored with its report.
class ChannelPlot : public DataContainer
{
    Q_OBJECT
public:
    // Plot types.
    enum PlotType
    {
        TdrPlot = 1,
    };

    // A stored plot with the store content it was saved with.
    ChannelPlot(const Db::ChannelPlotEntity& entity, const Data& data, QObject* parent = nullptr);
    // A new plot of the type, with empty texts.
    explicit ChannelPlot(int plotType, QObject* parent = nullptr);
    ~ChannelPlot() override;

    int plotType() const;
    const Db::ChannelPlotEntity& channelPlotEntity() const { return *m_plotEntity; }
    // Adopts the common fields as every container does (the kind stays that of a channel plot),
    // then the plot type; true when anything changed.
    bool setEntity(const Db::ChannelPlotEntity& entity);

signals:
    // Emitted first thing in destruction, while channels and parameters can still be read.
    void destroyed(ChannelPlot* pChannelPlot);

private:
    ChannelPlot(Db::ChannelPlotEntity* ownedEntity, const Data& data, QObject* parent);
    ChannelPlot(Db::ChannelPlotEntity* ownedEntity, QObject* parent);

    // The container owns the entity; the plot keeps its typed view of it.
    Db::ChannelPlotEntity* m_plotEntity;
};
