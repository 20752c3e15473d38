#pragma once

#include "db/datacontainerentity.h"

namespace Db {

// Persistence wrapper of a channel plot; the plot kind lives in the wrapper.
class ChannelPlotEntity : public DataContainerEntity
{
public:
    ChannelPlotEntity();
    ChannelPlotEntity(const ChannelPlotEntity& other);
    ChannelPlotEntity& operator=(const ChannelPlotEntity& other);
    ~ChannelPlotEntity() override;

    bool operator==(const ChannelPlotEntity& other) const;
    bool operator!=(const ChannelPlotEntity& other) const { return !(*this == other); }

    int plotKind() const { return m_plotKind; }
    void setPlotKind(int plotKind) { m_plotKind = plotKind; }

private:
    qint32 m_plotKind = 0;
};

} // namespace Db
