#pragma once

#include "data/channels/typedchannel.h"
#include "processing/pdanalysis/spbmatrix.h"

#include <QSharedPointer>

// A PRPD chunk holds matrix values as they are in memory, one per 16 bytes.
static_assert(sizeof(SpbMatrix<unsigned int>) == 16, "a PRPD chunk element is 16 bytes");

using PrPdMatrixPtr = QSharedPointer<SpbMatrix<unsigned int>>;

// Chunk type of the PRPD channel; it exists so that the channel fits the typed channels. The
// matrix values in its bytes mean something only inside the running program.
class PrPdChunk : public TypedChunk<SpbMatrix<unsigned int>, 10>
{
public:
    PrPdChunk(const Timespan& timespan, ByteArrayPtr data, const Metadata& metadata)
        : TypedChunk<SpbMatrix<unsigned int>, 10>(timespan, data, metadata)
    {}
};

// Carries the current phase-resolved PD histogram of a measurement. It stores no chunks: the
// PRPD processing merges new data into a matrix and sets it here, and every change concerns the
// whole channel. Readers keep their own pointer, so a matrix outlives its replacement while a
// view or report still uses it.
class PrPdChannel : public TypedChannel<unsigned int, PrPdChunk>
{
public:
    PrPdChannel(const ChannelInfo& info, const DataContainerUuid& containerUuid,
                const ManagedDeviceUuid& deviceUuid, AbstractChannelBackend* backend = nullptr);
    ~PrPdChannel() override;

    bool initialize() override;
    // Stores nothing; InfiniteTimespan, so that every view of the channel refreshes.
    Timespan appendChunk(ChunkPtr chunk) override;
    // Keeps the matrix; InfiniteTimespan.
    Timespan clear() override;

    // Null until the first matrix is set.
    PrPdMatrixPtr prPdMatrix() const;
    void setPrPdMatrix(PrPdMatrixPtr matrix);

private:
    PrPdMatrixPtr m_prPdMatrix;
};
