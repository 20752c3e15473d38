/*
 * Passes one shared matrix pointer from whoever sets it to its readers, while the chunk operations
 * merely check the calling thread and leave the matrix untouched.
 */
#include "data/channels/prpdchannel.h"

PrPdChannel::PrPdChannel(const ChannelInfo& info, const DataContainerUuid& containerUuid,
                         const ManagedDeviceUuid& deviceUuid, AbstractChannelBackend* backend)
    : TypedChannel<unsigned int, PrPdChunk>(info, containerUuid, deviceUuid, backend)
{}

PrPdChannel::~PrPdChannel()
{
    m_prPdMatrix.clear();
}

bool PrPdChannel::initialize()
{
    checkAccess();
    return AbstractChannel::initialize();
}

Timespan PrPdChannel::appendChunk(ChunkPtr chunk)
{
    checkAccess();
    // Only the by-value parameter lets go of the chunk; the caller's own pointer still holds it.
    chunk.clear();
    return InfiniteTimespan;
}

Timespan PrPdChannel::clear()
{
    checkAccess();
    return InfiniteTimespan;
}

PrPdMatrixPtr PrPdChannel::prPdMatrix() const
{
    checkAccess();
    return m_prPdMatrix;
}

void PrPdChannel::setPrPdMatrix(PrPdMatrixPtr matrix)
{
    checkAccess();
    m_prPdMatrix = std::move(matrix);
}
