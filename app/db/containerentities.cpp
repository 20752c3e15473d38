/*
 * Defaults the copying and destruction of the measurement and channel plot wrappers, and compares
 * plots by value.
 */
#include "db/channelplotentity.h"
#include "db/measuremententity.h"

namespace Db {

MeasurementEntity::MeasurementEntity() = default;
MeasurementEntity::MeasurementEntity(const MeasurementEntity& other) = default;
MeasurementEntity& MeasurementEntity::operator=(const MeasurementEntity& other) = default;
MeasurementEntity::~MeasurementEntity() = default;

ChannelPlotEntity::ChannelPlotEntity() = default;
ChannelPlotEntity::ChannelPlotEntity(const ChannelPlotEntity& other) = default;
ChannelPlotEntity& ChannelPlotEntity::operator=(const ChannelPlotEntity& other) = default;
ChannelPlotEntity::~ChannelPlotEntity() = default;

bool ChannelPlotEntity::operator==(const ChannelPlotEntity& other) const
{
    // The base comparison knows nothing of the plot kind, so plots with equal base data but kinds
    // 0 and 1 differ here.
    return DataContainerEntity::operator==(other) && m_plotKind == other.m_plotKind;
}

} // namespace Db
