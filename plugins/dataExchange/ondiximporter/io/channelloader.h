#pragma once

#include "data/bytearrayptr.h"
#include "data/channelinfo.h"

#include <QHash>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

namespace OndixImporter {
namespace Io {

// What to load of one imported measurement.
struct ChannelLoaderInputData
{
    int measurementId = 0;
    // Raw PD data come from the calibration's "cal" file, else from the "loc" file.
    bool calibration = false;
    // Recorded without test voltage.
    bool zeroVoltage = false;
    // The measurement's source data file.
    QString sourcePath;
    // The loaders use id, semantic and sampleRate.
    QList<ChannelInfo> channels;
    // Split raw PD data are cut in two while they are converted (the halves go to channelData
    // and pdSecondHalves), so that no copy of a large record is made afterwards.
    bool splitWhileLoading = false;
    // Set by the one who asked, to stop the load early; the result then is a failure.
    std::shared_ptr<const std::atomic_bool> cancelled;
};

// What was loaded of one measurement; a plain value, copied out of the thread pool.
struct ChannelLoaderResultData
{
    bool success = true;
    int measurementId = 0;
    // Seconds from the first raw-voltage sample to its first zero crossing.
    double voltageZeroCrossingTime = 0.0;
    // Raw PD data are handed out in two chunks (neither a calibration nor at zero voltage).
    bool splitPdData = false;
    // The last error text a loader wrote.
    QString errorText;
    // Single-precision samples, 4 bytes each in the machine's byte order, by channel id.
    QHash<int, ByteArrayPtr> channelData;
    QHash<int, ChannelInfo> channelInfos;
    // Split raw PD data loaded with splitWhileLoading: the upper half of the samples by channel
    // id (channelData then holds the lower half).
    QHash<int, ByteArrayPtr> pdSecondHalves;
};

// Raw PD data of this result are handed out in two chunks: neither a calibration nor at zero
// voltage, and with a rate that places the second half.
bool splitsPdIntoHalves(const ChannelLoaderResultData& result, const ChannelInfo& channel);
// Raw PD data (semantic 1) from the PD record: its binary body in coulomb, or its text samples.
bool loadBinaryChannel(const ChannelLoaderInputData& request, const ChannelInfo& channel,
                       ChannelLoaderResultData& result);
// Raw voltage (semantic 3) or raw charge (semantic 2) from the voltage and charge table.
bool loadTextChannel(const ChannelLoaderInputData& request, const ChannelInfo& channel,
                     ChannelLoaderResultData& result);
// Every channel of the request: the voltage first, then the others in list order; the load
// stops at the first channel that fails. Runs on a pool thread and touches only its files.
ChannelLoaderResultData loadChannels(const ChannelLoaderInputData& request);

} // namespace Io
} // namespace OndixImporter
