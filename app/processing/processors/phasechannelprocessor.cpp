#include "processing/processors/phasechannelprocessor.h"

#include "data/channels/abstractchannel.h"
#include "data/channels/chunk.h"

#include <QDebug>

namespace Processors {

namespace Base {

ChannelChangeSet VirtualChannelProcessor::process(const Timespan& timespan)
{
    ChannelChangeSet changes;
    if (!m_input || !m_output)
        return changes;
    const Timespan appended = processSpan(timespan);
    if (!appended.isValid()) {
        qDebug() << "[VirtualChannelProcessor]:"
                 << "Could not append Chunk!";
        return changes;
    }
    changes.add(ChannelChange(m_output->key(), 0, appended));
    return changes;
}

} // namespace Base

Timespan PhaseChannelProcessor::processSpan(const Timespan& timespan)
{
    const double rate = output()->sampleRate();
    const int samples = rate > 0 ? qMax(1, qRound((timespan.end() - timespan.begin()) * rate)) : 16;
    QByteArray bytes(samples * int(sizeof(float)), Qt::Uninitialized);
    auto* angles = reinterpret_cast<float*>(bytes.data());
    for (int i = 0; i < samples; ++i)
        angles[i] = 360.0f * float(i) / float(samples);
    const Timespan span = output()->timespanOf(bytes.size(), timespan.begin());
    if (!span.isValid())
        return Timespan();
    return output()->appendChunk(
        createChunk<FloatChunk>(span, makeSharedByteArray(bytes), Metadata()));
}

} // namespace Processors
