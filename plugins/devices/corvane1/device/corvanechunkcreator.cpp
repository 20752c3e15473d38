/*
 * Joins the time-stamped sample slices of one channel into chunks with a fixed number of elements,
 * filling gaps and scaling the result. addSlice queues slices in time order; createChunk picks
 * those of the current window with takeSlices, appends them with combineSlices and, once enough
 * samples are there, has finishChunk scale, copy and file them under a token. An unfinished chunk
 * is kept between calls and continued by the next one. The private helpers take no lock themselves
 * and rely on the write lock held by createChunk. A chunk size must be set before slices are
 * accepted.
 */
#include "device/corvanechunkcreator.h"

#include <qxtlogger.h>

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {
const char Tag[] = "[KEL.ChunkCreator]:";

template <typename T> QVariant rangeValue(T value);
template <> QVariant rangeValue<float>(float value)
{
    return QVariant::fromValue(value);
}
// Widened to int so that the variant holds an ordinary number rather than a character type.
template <> QVariant rangeValue<signed char>(signed char value)
{
    return QVariant(int(value));
}

} // namespace

template <typename T>
CorvaneChunkCreator<T>::CorvaneChunkCreator(T fillValue, T scaleFactor, T minimumValue,
                                            T maximumValue, quint64 slicePeriod)
    : CorvaneChunkCreatorBase(slicePeriod)
    , m_fillValue(fillValue)
    , m_scaleFactor(scaleFactor)
    , m_minimumValue(minimumValue)
    , m_maximumValue(maximumValue)
{}

template <typename T> QString CorvaneChunkCreator<T>::statusText()
{
    const auto count = m_slices.size();
    return count == 0 ? QString() : QStringLiteral("slices remaining %1").arg(count);
}

template <typename T>
typename CorvaneChunkCreator<T>::AddResult CorvaneChunkCreator<T>::addSlice(quint64 timeStamp,
                                                                            QVector<T>&& samples)
{
    QWriteLocker locker(&m_lock);
    if (m_chunkElementCount == 0) {
        // Without a chunk size no chunk could ever take them: kept, they would only pile up.
        const bool first = !m_dropReported;
        // Stays set until reset, so a caller can report the first drop and keep quiet about the
        // rest.
        m_dropReported = true;
        return first ? AddResult::DroppedFirst : AddResult::Dropped;
    }
    m_slices[timeStamp] = std::move(samples);
    return AddResult::Added;
}

// A gain of 10 gives the factor 0.1 and the range -0.1 to 0.1. Scaling happens in finishChunk, so
// a new gain also applies to samples already collected for the chunk in progress. The gain must
// not be 0.
template <typename T> void CorvaneChunkCreator<T>::setGain(float gain)
{
    // Binary channels are never scaled.
    if constexpr (std::is_same<T, float>::value) {
        m_scaleFactor = 1.0f / gain;
        m_minimumValue = float(-1.0 / double(gain));
        m_maximumValue = float(1.0 / double(gain));
    }
}

// Finished chunks waiting to be taken are not counted.
template <typename T> qint64 CorvaneChunkCreator<T>::heldSamples() const
{
    QReadLocker locker(&m_lock);
    qint64 count = m_chunkSamples.size();
    for (const auto& slice : m_slices)
        count += slice.second.size();
    return count;
}

template <typename T> typename CorvaneChunkCreatorBase::Leftovers CorvaneChunkCreator<T>::reset()
{
    QWriteLocker locker(&m_lock);
    // Left at its old value, this would push the next window behind the earlier measurement, and
    // takeSlices would erase new slices with smaller time stamps.
    m_lastSliceTime = 0;
    m_triggerTimeStamp = 0;
    m_dropReported = false;
    Leftovers leftovers;
    // The counts are read before the containers are cleared. Chunk size and gain survive the
    // reset.
    leftovers.slices = int(m_slices.size());
    leftovers.samplesInProgress = m_chunkSamples.size();
    leftovers.chunks = dropChunks();
    m_slices.clear();
    m_chunkSamples.clear();
    m_chunkStart = 0;
    return leftovers;
}

template <typename T>
void CorvaneChunkCreator<T>::createChunk(bool* ready, quint32* token, bool finalFill)
{
    QWriteLocker locker(&m_lock);
    *ready = false;
    if (!m_slices.empty()) {
        quint64 s = m_chunkStart;
        // A new chunk starts one period after the last slice used, or at the first waiting slice
        // if that is later. With last slice 1000 and period 100, a waiting slice at 1300 starts
        // the window at 1300, while one at 1050 leaves it at 1100 and is dropped as too old.
        if (m_chunkSamples.isEmpty())
            s = std::max(m_lastSliceTime + m_slicePeriod, m_slices.begin()->first);
        bool windowClosed = false;
        Slices taken = takeSlices(s, &windowClosed);
        if (!taken.empty())
            combineSlices(taken, s);
        else
            qxtLog->debug(Tag, "no slices available");
        // A slice beyond the window shows that time has moved past this chunk, so it is completed
        // with fill values instead of waiting for more.
        finalFill = finalFill || windowClosed;
    }
    const int count = int(std::min<quint64>(m_chunkElementCount, quint64(INT_MAX)));
    // A chunk without real samples is never filled, so no chunk consists of fill values alone, and
    // the loop in processSlices comes to an end.
    if (!m_chunkSamples.isEmpty() && finalFill && m_chunkSamples.size() < count)
        m_chunkSamples.insert(m_chunkSamples.size(), count - m_chunkSamples.size(), m_fillValue);
    if (m_chunkElementCount == 0) {
        qxtLog->debug(Tag, "invalid chunk element count", 0);
        return;
    }
    if (quint64(m_chunkSamples.size()) >= m_chunkElementCount)
        finishChunk(ready, token);
}

// The window is half open: with s 1000 and duration 500 it takes 1000 to 1499, and a slice at 1500
// stays queued and closes it. Slices before s are erased for good.
template <typename T>
typename CorvaneChunkCreator<T>::Slices CorvaneChunkCreator<T>::takeSlices(quint64 s,
                                                                           bool* windowClosed)
{
    *windowClosed = false;
    Slices taken;
    auto it = m_slices.begin();
    while (it != m_slices.end()) {
        const quint64 t = it->first;
        if (t < s) {
            it = m_slices.erase(it);
            continue;
        }
        // As a difference, so that a window near the end of the time axis cannot wrap.
        if (t - s >= m_chunkDuration) {
            *windowClosed = true;
            break;
        }
        // The successor is fetched first, because the extracted node no longer belongs to the map.
        // Moving the node avoids copying samples, and the end hint fits since keys arrive in
        // ascending order.
        auto next = std::next(it);
        taken.insert(taken.end(), m_slices.extract(it));
        it = next;
    }
    return taken;
}

// Needs at least one slice in taken. The first slice of a new chunk is moved in; later ones are
// appended, with fill values in front where periods are missing.
template <typename T> void CorvaneChunkCreator<T>::combineSlices(Slices& taken, quint64 s)
{
    QElapsedTimer timer;
    timer.start();
    const quint64 count = m_chunkElementCount;
    auto it = taken.begin();
    if (m_chunkSamples.isEmpty()) {
        m_chunkSamples.reserve(int(std::min<quint64>(count, quint64(INT_MAX))));
        m_chunkSamples = std::move(it->second);
        m_chunkSamples.reserve(int(std::min<quint64>(count, quint64(INT_MAX))));
        // The window start is remembered so that later calls continue the same window until the
        // chunk is finished.
        m_chunkStart = s;
        m_lastSliceTime = it->first;
        ++it;
    }
    const quint64 period = m_slicePeriod;
    // One and a half periods, so a slice up to half a period late is not treated as a gap. The
    // comparison of t with the last time below also keeps the unsigned difference from wrapping.
    const quint64 tolerance = period + period / 2;
    for (; it != taken.end(); ++it) {
        const quint64 t = it->first;
        QVector<T>& samples = it->second;
        if (t > m_lastSliceTime && t - m_lastSliceTime > tolerance && period > 0) {
            // One gap slice per missing period. Fill beyond the chunk's sample count would be
            // cut off when it is finished, so only what fits is written.
            const quint64 gaps = (t - m_lastSliceTime - tolerance + period - 1) / period;
            // With last slice 1000, period 100 and t 1400, the gap count is (400 - 150 + 99) / 100
            // = 3, standing for 1100, 1200 and 1300.
            m_lastSliceTime += gaps * period;
            // The length of a missing slice is unknown, so the current slice's length stands in
            // for it.
            const quint64 wanted = gaps * quint64(samples.size());
            const quint64 room =
                count > quint64(m_chunkSamples.size()) ? count - quint64(m_chunkSamples.size()) : 0;
            const int fill = int(std::min(wanted, room));
            if (fill > 0)
                m_chunkSamples.insert(m_chunkSamples.size(), fill, m_fillValue);
        }
        m_chunkSamples.append(samples);
        // Frees each slice once it is copied, which limits the memory held twice.
        samples = QVector<T>();
        m_lastSliceTime = t;
    }
    const qint64 elapsed = timer.elapsed();
    if (elapsed > 0)
        qxtLog->debug(Tag, "combined slices in ", elapsed, "ms");
}

template <typename T> void CorvaneChunkCreator<T>::finishChunk(bool* ready, quint32* token)
{
    *token = newToken();
    const T scale = m_scaleFactor;
    // A factor of 1 skips the pass over the samples.
    if (scale != T(1)) {
        T* sample = m_chunkSamples.data();
        const int size = m_chunkSamples.size();
        for (int i = 0; i < size; ++i)
            sample[i] = T(sample[i] * scale);
    }
    ByteArrayPtr bytes = copyChannelData();
    storeChunk(*token, double(m_chunkStart) * 1e-9, bytes, rangeValue<T>(m_minimumValue),
               rangeValue<T>(m_maximumValue), m_chunkStart);
    // Cleared only after the copy was stored. Samples beyond the element count go too, and the
    // empty vector makes the next createChunk work out a new window start.
    m_chunkSamples.clear();
    *ready = true;
    qxtLog->debug(Tag, "chunk ready token", *token);
}

// Returns a null pointer when there are no samples, and otherwise at most the chunk's element
// count. 1000 float samples become 4000 bytes.
template <typename T> ByteArrayPtr CorvaneChunkCreator<T>::copyChannelData()
{
    if (m_chunkSamples.isEmpty())
        return ByteArrayPtr();
    qxtLog->debug(Tag, "copy channel data");
    quint64 size = quint64(m_chunkSamples.size());
    if (size > m_chunkElementCount) {
        qxtLog->debug(Tag, "resizing vector from", size, "to", m_chunkElementCount);
        size = m_chunkElementCount;
    }
    ByteArrayPtr bytes(new QByteArray(int(size * sizeof(T)), Qt::Uninitialized));
    std::memcpy(bytes->data(), m_chunkSamples.constData(), size * sizeof(T));
    qxtLog->debug(Tag, "copy channel data terminated");
    return bytes;
}

// The member bodies are in this source file and the header declares both instantiations extern, so
// without these two lines users of the class would not link.
template class CorvaneChunkCreator<float>;
template class CorvaneChunkCreator<signed char>;
