#pragma once

#include "device/corvanechunkcreatorbase.h"

#include <QVector>

#include <map>
#include <type_traits>

// The chunk creator of one channel with samples of type T: float for the analogue channels,
// signed char (0 or 1) for the binary and overflow channels.
template <typename T> class CorvaneChunkCreator : public CorvaneChunkCreatorBase
{
    static_assert(std::is_same<T, float>::value || std::is_same<T, signed char>::value,
                  "float or signed char samples");

public:
    enum class AddResult
    {
        Added,
        // Dropped because no chunk size is set; the first drop since the last reset says so.
        DroppedFirst,
        Dropped,
    };

    CorvaneChunkCreator(T fillValue, T scaleFactor, T minimumValue, T maximumValue,
                        quint64 slicePeriod);

    QString statusText() override;
    void createChunk(bool* ready, quint32* token, bool finalFill) override;
    Leftovers reset() override;
    int waitingSliceCount() const override { return int(m_slices.size()); }

    // Takes the samples over; a slice stored under the same time stamp is replaced.
    AddResult addSlice(quint64 timeStamp, QVector<T>&& samples);
    // Divides every sample by the gain when a chunk is finished, and the value range with it.
    void setGain(float gain);

    T scaleFactor() const { return m_scaleFactor; }
    T minimumValue() const { return m_minimumValue; }
    T maximumValue() const { return m_maximumValue; }
    quint64 chunkStart() const { return m_chunkStart; }
    int samplesInProgress() const { return m_chunkSamples.size(); }
    // Samples of the waiting slices and of the chunk in progress.
    qint64 heldSamples() const;

private:
    using Slices = std::map<quint64, QVector<T>>;
    // The slices of the window starting at s; windowClosed when a slice lies beyond it.
    Slices takeSlices(quint64 s, bool* windowClosed);
    void combineSlices(Slices& taken, quint64 s);
    void finishChunk(bool* ready, quint32* token);
    ByteArrayPtr copyChannelData();

    Slices m_slices;
    QVector<T> m_chunkSamples;
    quint64 m_chunkStart = 0;
    const T m_fillValue;
    T m_scaleFactor;
    T m_minimumValue;
    T m_maximumValue;
    bool m_dropReported = false;
};

extern template class CorvaneChunkCreator<float>;
extern template class CorvaneChunkCreator<signed char>;
