#include "processing/pdanalysis/pdlocmedian.h"

#include <memory>
#include <new>

namespace {

// Sliding-window median over two heaps around a middle place: a ring of values in insertion
// order, for each ring slot its heap place, and the heap of ring slots addressed from -(W / 2)
// to W / 2. Place 0 is the median, negative places a max-heap of the smaller values and positive
// places a min-heap of the larger ones; the parent of place i is i / 2.
class Mediator
{
public:
    Mediator(int* block, float* values, int window)
        : m_values(values)
        , m_pos(block)
        , m_heap(block + window + window / 2)
        , m_window(window)
    {
        for (int j = window - 1; j >= 0; --j) {
            m_pos[j] = ((j + 1) / 2) * ((j & 1) ? -1 : 1);
            m_heap[m_pos[j]] = j;
            m_values[j] = 0.0f;
        }
    }

    void insert(float v)
    {
        const bool isNew = m_count < m_window;
        const int p = m_pos[m_index];
        const float old = m_values[m_index];
        m_values[m_index] = v;
        m_index = (m_index + 1) % m_window;
        if (isNew)
            ++m_count;
        if (p > 0) {
            if (!isNew && old < v)
                minSortDown(p * 2);
            else if (minSortUp(p))
                maxSortDown(-1);
        } else if (p < 0) {
            if (!isNew && v < old)
                maxSortDown(p * 2);
            else if (maxSortUp(p))
                minSortDown(1);
        } else {
            if (maxCount() > 0)
                maxSortDown(-1);
            if (minCount() > 0)
                minSortDown(1);
        }
    }

    float median() const
    {
        const float v = m_values[m_heap[0]];
        if (m_count % 2 != 0)
            return v;
        return (v + m_values[m_heap[-1]]) * 0.5f;
    }

private:
    int minCount() const { return (m_count - 1) / 2; }
    int maxCount() const { return m_count / 2; }
    bool less(int i, int j) const { return m_values[m_heap[i]] < m_values[m_heap[j]]; }

    void exchange(int i, int j)
    {
        const int t = m_heap[i];
        m_heap[i] = m_heap[j];
        m_heap[j] = t;
        m_pos[m_heap[i]] = i;
        m_pos[m_heap[j]] = j;
    }

    // Swaps places i and j when i holds the smaller value; strict, so equal values stay put.
    bool compareExchange(int i, int j)
    {
        if (!less(i, j))
            return false;
        exchange(i, j);
        return true;
    }

    // Sifting down starts at place i and compares it with its parent i / 2, so starting at 1 or
    // -1 first settles the median itself; from further out the smaller (larger) child is taken,
    // the one nearer place 0 on equality.
    void minSortDown(int i)
    {
        for (; i <= minCount(); i *= 2) {
            if (i > 1 && i < minCount() && less(i + 1, i))
                ++i;
            if (!compareExchange(i, i / 2))
                break;
        }
    }

    void maxSortDown(int i)
    {
        for (; i >= -maxCount(); i *= 2) {
            if (i < -1 && i > -maxCount() && less(i, i - 1))
                --i;
            if (!compareExchange(i / 2, i))
                break;
        }
    }

    // Both return whether the value reached the median place.
    bool minSortUp(int i)
    {
        while (i > 0 && compareExchange(i, i / 2))
            i /= 2;
        return i == 0;
    }

    bool maxSortUp(int i)
    {
        while (i < 0 && compareExchange(i / 2, i))
            i /= 2;
        return i == 0;
    }

    float* m_values;
    int* m_pos;
    int* m_heap;
    int m_window;
    int m_index = 0;
    int m_count = 0;
};

} // namespace

namespace PdSignal {

PdLocMedian* createMedian()
{
    return new (std::nothrow) PdLocMedian;
}

void destroyMedian(PdLocMedian* handle)
{
    delete handle;
}

PdLocStatus setWindow(PdLocMedian* handle, int n)
{
    if (n <= 0)
        return PdLocStatus::InvalidParameter;
    if (!handle)
        return PdLocStatus::OutOfMemory;
    handle->window = (n % 2 != 0) ? n : n - 1;
    return PdLocStatus::Ok;
}

PdLocStatus runningMedian(PdLocMedian* handle, const float* in, float* out, int len)
{
    if (!in || !out || len <= 0)
        return PdLocStatus::InvalidParameter;
    if (!handle)
        return PdLocStatus::OutOfMemory;
    const int window = handle->window;
    if (window <= 0)
        return PdLocStatus::Failed;
    // One block per call: positions and heap as ints, the ring as floats.
    std::unique_ptr<int[]> block(new (std::nothrow) int[2 * size_t(window)]);
    std::unique_ptr<float[]> values(new (std::nothrow) float[size_t(window)]);
    if (!block || !values)
        return PdLocStatus::OutOfMemory;
    Mediator mediator(block.get(), values.get(), window);
    const int h = window / 2;
    for (int i = 0; i <= h; ++i)
        mediator.insert(0.0f);
    for (int i = 0; i < h; ++i)
        mediator.insert(i < len ? in[i] : 0.0f);
    // out may be in itself: input i + h is read before output i is written, and h >= 0.
    for (int i = 0; i < len; ++i) {
        const int next = i + h;
        mediator.insert(next < len ? in[next] : 0.0f);
        out[i] = mediator.median();
    }
    return PdLocStatus::Ok;
}

} // namespace PdSignal
