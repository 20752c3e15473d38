/*
 * Reduces channel data to what a view or printed plot can show. refreshChannelView picks the path
 * by view type and element type: event lists and matrices are copied over, while sampled channels
 * run through reduceChannel, which trims the chunks to the view, transforms the samples if asked,
 * thins them into minimum and maximum pairs and folds statistics over all of them. The plot
 * methods refresh temporary views this way and hand the points to a plot wrapper, whose axes the
 * remaining helpers set up by reading settings, changing them and writing them back.
 */
#include "viewmodels/viewservice.h"

#include "core/globalconfiguration.h"
#include "data/channels/abstractchannel.h"
#include "data/channels/parameter.h"
#include "data/channels/pdeventchannel.h"
#include "data/channels/prpdchannel.h"
#include "data/data.h"
#include "data/parameters/parameterview.h"
#include "plots/abstractplotwidget.h"
#include "processing/mapping/pdeventdata.h"
#include "reports/scopeplotwidgetwrapper.h"
#include "viewmodels/channelplotview.h"
#include "viewmodels/channelview.h"
#include "viewmodels/channelviewrepository.h"
#include "viewmodels/pdeventchannelview.h"
#include "viewmodels/prpdchannelview.h"

#include <sigproc/windowvector.h>

#include <QCoreApplication>
#include <QDebug>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

const char Tag[] = "[ViewService]:";
// Marks an open end of a time span, and serves as the starting bound when the first extremes are
// sought.
constexpr double Largest = std::numeric_limits<double>::max();

// Axis keys as the plot wrappers expect them. setAxesVisible and applyPrintStyle loop over these
// four.
constexpr int XBottom = 2;
constexpr int XTop = 3;
constexpr int YLeft = 0;
constexpr int YRight = 1;

// Channel semantics whose float samples are drawn one by one: the withstand and HV source
// channels, which their consumers read sample by sample.
bool drawsEverySample(int semantic)
{
    switch (semantic) {
    case 10009:
    case 10010:
    case 10012:
    case 10013:
    case 10014:
    case 10015:
    case 10016:
    case 10017:
        return true;
    default:
        return false;
    }
}

// How the samples of one element type are read and transformed. Integers are transformed in a
// wider type, so that the most negative value has a magnitude: 8- and 16-bit samples in float,
// which holds every such value exactly and takes the vectorised float path (they always do),
// 32-bit samples in 64-bit integers. bool samples are bytes, whose squares are summed exactly in
// 64 bits.
template <typename T> struct Samples;
template <> struct Samples<float>
{
    using Stored = float;
    using Transformed = float;
    using Square = double;
};
template <> struct Samples<double>
{
    using Stored = double;
    using Transformed = double;
    using Square = double;
};
// Flags are handled as the bytes they are stored in, so a byte other than 0 or 1 can be read
// without trouble.
template <> struct Samples<bool>
{
    using Stored = unsigned char;
    using Transformed = unsigned char;
    using Square = qint64;
};
// For this type and short the samples reach bucketSummary as float, whose overload takes its sums
// in double whatever Square says.
template <> struct Samples<signed char>
{
    using Stored = signed char;
    using Transformed = float;
    using Square = qint64;
};
template <> struct Samples<short>
{
    using Stored = short;
    using Transformed = float;
    using Square = qint64;
};
// The square of the most negative 32-bit value is 2 to the power of 62, and two of them would
// already overflow a signed 64-bit sum. Squares are therefore added in double.
template <> struct Samples<int>
{
    using Stored = int;
    using Transformed = qint64;
    using Square = double;
};

template <typename S, typename W>
void transformWindow(const S* in, W* out, int n, bool absolute, bool inverted)
{
    // Subtracting from 0 keeps a negated 0 positive in float.
    for (int i = 0; i < n; ++i) {
        // Widened before the sign is touched: -2147483648 has no positive counterpart in 32 bits
        // but becomes 2147483648 in 64. Of the types reduceChannel handles, only int comes through
        // this template; the others match an overload below exactly.
        W value = W(in[i]);
        if (absolute && value < 0)
            value = W(0) - value;
        if (inverted)
            value = W(0) - value;
        out[i] = value;
    }
}

// 8- and 16-bit samples: widened into float first, then the float routines; each loop alone is
// simple enough to vectorise.
template <typename S>
void widenIntoFloat(const S* in, float* out, int n, bool absolute, bool inverted)
{
    // Absolute runs before inverted in each of these routines, so with both set a sample of -5
    // becomes 5 and then -5: the curve is folded to the negative side.
    for (int i = 0; i < n; ++i)
        out[i] = float(in[i]);
    if (absolute)
        sigproc::windowAbsolute(out, out, n);
    if (inverted) {
        // Subtracting from 0 keeps a negated 0 positive.
        for (int i = 0; i < n; ++i)
            out[i] = 0.0f - out[i];
    }
}

void transformWindow(const signed char* in, float* out, int n, bool absolute, bool inverted)
{
    widenIntoFloat(in, out, n, absolute, inverted);
}

void transformWindow(const short* in, float* out, int n, bool absolute, bool inverted)
{
    widenIntoFloat(in, out, n, absolute, inverted);
}

void transformWindow(const unsigned char* in, unsigned char* out, int n, bool absolute, bool)
{
    // Negating a flag leaves it as it is.
    for (int i = 0; i < n; ++i)
        out[i] = absolute ? (in[i] != 0 ? 1 : 0) : in[i];
}

// The result always goes to out, and the negation works on out in place. The input is a chunk's
// own memory and must stay as it was.
template <typename F>
void transformFloating(const F* in, F* out, int n, bool absolute, bool inverted)
{
    if (absolute)
        sigproc::windowAbsolute(in, out, n);
    else
        std::copy(in, in + n, out);
    if (inverted)
        sigproc::windowNegate(out, out, n);
}

void transformWindow(const float* in, float* out, int n, bool absolute, bool inverted)
{
    transformFloating(in, out, n, absolute, inverted);
}

void transformWindow(const double* in, double* out, int n, bool absolute, bool inverted)
{
    transformFloating(in, out, n, absolute, inverted);
}

// Minimum, maximum, sum and sum of squares of a bucket in one pass. Integer squares summed in
// 64-bit integers are exact and vectorise.
template <typename Square, typename V>
void bucketSummary(const V* x, int n, V& lo, V& hi, double& sum, double& sumOfSquares)
{
    // Reads x[0] before the loop, so a bucket needs at least one sample. reduceWindow ensures that
    // by stepping only while its offset is below n.
    V a = x[0];
    V b = x[0];
    qint64 total = 0;
    Square squares = 0;
    for (int i = 0; i < n; ++i) {
        a = x[i] < a ? x[i] : a;
        b = x[i] > b ? x[i] : b;
        total += qint64(x[i]);
        // Samples of at most 16 bits square within 32 bits.
        if constexpr (std::is_integral<Square>::value)
            squares += Square(int(x[i]) * int(x[i]));
        else
            squares += Square(x[i]) * Square(x[i]);
    }
    lo = a;
    hi = b;
    sum = double(total);
    sumOfSquares = double(squares);
}

// More specialised than the template above, so a call that names only Square lands here for float
// samples, and in the next one for double.
template <typename Square>
void bucketSummary(const float* x, int n, float& lo, float& hi, double& sum, double& sumOfSquares)
{
    sigproc::windowSummary(x, n, lo, hi, sum, sumOfSquares);
}

template <typename Square>
void bucketSummary(const double* x, int n, double& lo, double& hi, double& sum,
                   double& sumOfSquares)
{
    sigproc::windowSummary(x, n, lo, hi, sum, sumOfSquares);
}

// Minimum at its first and maximum at its last position.
template <typename V>
void windowExtremes(const V* x, int n, V& lo, int& loIndex, V& hi, int& hiIndex)
{
    // Needs n of at least 1. The strict test keeps the first minimum, the inclusive one moves on
    // to the last maximum: for 3, 1, 3, 1 the minimum is at index 1 and the maximum at index 2.
    lo = x[0];
    hi = x[0];
    loIndex = 0;
    hiIndex = 0;
    for (int i = 1; i < n; ++i) {
        if (x[i] < lo) {
            lo = x[i];
            loIndex = i;
        }
        if (x[i] >= hi) {
            hi = x[i];
            hiIndex = i;
        }
    }
}

void windowExtremes(const float* x, int n, float& lo, int& loIndex, float& hi, int& hiIndex)
{
    sigproc::windowMinMaxIndex(x, n, lo, loIndex, hi, hiIndex);
}

void windowExtremes(const double* x, int n, double& lo, int& loIndex, double& hi, int& hiIndex)
{
    sigproc::windowMinMaxIndex(x, n, lo, loIndex, hi, hiIndex);
}

template <typename V> double windowSum(const V* x, int n)
{
    // Exact for the integer types: even 2 to the power of 31 samples of the largest 32-bit
    // magnitude add up to 2 to the power of 62, which still fits.
    qint64 sum = 0;
    for (int i = 0; i < n; ++i)
        sum += qint64(x[i]);
    return double(sum);
}

// Float samples are summed in double: a single-precision sum drifts by far more than the spread
// of a steady signal, whose standard deviation would then show that drift instead of 0.
double windowSum(const float* x, int n)
{
    float lo = 0.0f;
    float hi = 0.0f;
    double sum = 0.0;
    double squares = 0.0;
    // Only the sum is used; the other results are by-products of the shared routine.
    sigproc::windowSummary(x, n, lo, hi, sum, squares);
    return sum;
}

double windowSum(const double* x, int n)
{
    return sigproc::windowSum(x, n);
}

template <typename V> double windowSumOfSquares(const V* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += double(x[i]) * double(x[i]);
    return sum;
}

double windowSumOfSquares(const float* x, int n)
{
    return sigproc::windowSumOfSquares(x, n);
}

double windowSumOfSquares(const double* x, int n)
{
    return sigproc::windowSumOfSquares(x, n);
}

// What one window adds to the statistics.
struct WindowSummary
{
    int count = 0;
    double minimum = 0.0;
    int minimumIndex = 0;
    double maximum = 0.0;
    int maximumIndex = 0;
    double sum = 0.0;
    double sumOfSquares = 0.0;
};

// Merges one window into the running statistics. The caller keeps sampleCount and passes the same
// variable for every window of a curve, because the averages are worked out anew from the totals
// each time. Windows without samples change nothing, not even the valid flag.
void foldSummary(const WindowSummary& window, double firstTime, double samplePeriod,
                 CurveStatistics& statistics, qint64& sampleCount)
{
    if (window.count <= 0)
        return;
    sampleCount += window.count;
    // The published count stops at the int limit, while the averages below keep using the 64-bit
    // count.
    statistics.count = int(std::min<qint64>(sampleCount, std::numeric_limits<int>::max()));
    statistics.sum += window.sum;
    statistics.sumOfSquares += window.sumOfSquares;

    const bool first = !statistics.valid;
    // The strict comparisons keep the time of the earlier window when a later one only equals its
    // extreme. If nothing in the first window compares below the starting bound, as with NaN, the
    // bound itself is stored so that later windows have something to compare with.
    if (window.minimum < (first ? Largest : statistics.minimum)) {
        statistics.minimum = window.minimum;
        statistics.minimumTime = firstTime + window.minimumIndex * samplePeriod;
    } else if (first) {
        statistics.minimum = Largest;
    }
    if (window.maximum > (first ? -Largest : statistics.maximum)) {
        statistics.maximum = window.maximum;
        statistics.maximumTime = firstTime + window.maximumIndex * samplePeriod;
    } else if (first) {
        statistics.maximum = -Largest;
    }
    // The last sample lies count - 1 periods after the first: 5 samples from time 2.0 at a period
    // of 0.5 end at 4.0, not 4.5.
    const double lastTime = firstTime + (window.count - 1) * samplePeriod;
    const double left = first ? firstTime : std::min(statistics.bounds.left(), firstTime);
    const double right = first ? lastTime : std::max(statistics.bounds.right(), lastTime);
    statistics.bounds.setCoords(left, statistics.minimum, right, statistics.maximum);

    const double count = double(sampleCount);
    // For the samples 1, 2 and 3 the sum is 6 and the squares add up to 14. That gives a mean of
    // 2, an rms of sqrt(14 / 3), about 2.16, and a variance of 14 / 3 - 4, about 0.67.
    statistics.mean = statistics.sum / count;
    statistics.rms = std::sqrt(statistics.sumOfSquares / count);
    // Rounding can leave the difference slightly below 0 for a constant signal.
    const double variance = statistics.sumOfSquares / count - statistics.mean * statistics.mean;
    statistics.standardDeviation = std::sqrt(std::max(variance, 0.0));
    statistics.valid = true;
}

// Folds one window of n samples into points and statistics: x[0] is sample s of its chunk, whose
// first sample lies at time t.
template <typename Square, typename V>
void reduceWindow(const V* x, int s, int n, double t, double period, int bucketWidth,
                  QVector<QPointF>& points, CurveStatistics& statistics, qint64& sampleCount)
{
    WindowSummary summary;
    summary.count = n;
    V lo = V();
    V hi = V();
    // A bucket yields two points, so buckets of one or two samples would save nothing. The samples
    // are then drawn as they are, each at its own time.
    if (bucketWidth <= 2) {
        for (int k = 0; k < n; ++k)
            points.append(QPointF(t + double(s + k) * period, double(x[k])));
        windowExtremes(x, n, lo, summary.minimumIndex, hi, summary.maximumIndex);
        summary.sum = windowSum(x, n);
        summary.sumOfSquares = windowSumOfSquares(x, n);
    } else {
        // The window's extremes come from its buckets; their positions are then looked up in the
        // first bucket that holds the minimum and the last that holds the maximum.
        // Sums and squares are taken bucket by bucket in the same pass and added up in double.
        // A bucket wider than the window is the window; this also keeps the index sums small.
        bucketWidth = std::min(bucketWidth, n);
        int minimumBucket = -1;
        int maximumBucket = -1;
        // Samples 4, 1, 5, 2, 5 with a width of 3 give the buckets 4, 1, 5 and 2, 5. The points
        // are 5 and 1 at the time of sample 0, then 5 and 2 at the time of sample 3. The last
        // bucket may be shorter than the others.
        for (int j = 0; j < n; j += bucketWidth) {
            const int length = std::min(bucketWidth, n - j);
            V bucketLo = V();
            V bucketHi = V();
            double bucketSum = 0.0;
            double bucketSquares = 0.0;
            bucketSummary<Square>(x + j, length, bucketLo, bucketHi, bucketSum, bucketSquares);
            summary.sum += bucketSum;
            summary.sumOfSquares += bucketSquares;
            const double time = t + double(s + j) * period;
            // Both points share the bucket's start time, so the curve draws a vertical stroke over
            // the bucket's range and short peaks stay visible however wide the buckets are.
            points.append(QPointF(time, double(bucketHi)));
            points.append(QPointF(time, double(bucketLo)));
            if (minimumBucket < 0 || bucketLo < lo) {
                lo = bucketLo;
                minimumBucket = j;
            }
            // The inclusive test picks the last bucket with the maximum. In the example above that
            // is the one at offset 3, and the backward search below then finds index 4.
            if (maximumBucket < 0 || bucketHi >= hi) {
                hi = bucketHi;
                maximumBucket = j;
            }
        }
        // The bucket's start is a fallback for the case that no sample equals the minimum, which
        // happens with NaN. The maximum gets the bucket's last sample in the same way.
        summary.minimumIndex = minimumBucket;
        const int minimumEnd = std::min(minimumBucket + bucketWidth, n);
        for (int i = minimumBucket; i < minimumEnd; ++i) {
            if (x[i] == lo) {
                summary.minimumIndex = i;
                break;
            }
        }
        const int maximumEnd = std::min(maximumBucket + bucketWidth, n);
        summary.maximumIndex = maximumEnd - 1;
        for (int i = maximumEnd - 1; i >= maximumBucket; --i) {
            if (x[i] == hi) {
                summary.maximumIndex = i;
                break;
            }
        }
    }
    summary.minimum = double(lo);
    summary.maximum = double(hi);
    // t is the time of the chunk's first sample, so the window's own start lies s periods later.
    foldSummary(summary, t + double(s) * period, period, statistics, sampleCount);
}

int clampIndex(double index, int count)
{
    // Written as a negation so that NaN ends up at 0 along with negative values. The upper bound
    // is tested before the cast because converting a double too large for int is undefined.
    if (!(index > 0.0))
        return 0;
    return index >= double(count) ? count : int(index);
}

// "%1 m" with the position written as short as it reads back exactly.
QString positionLabel(double position)
{
    return QStringLiteral("%1 m").arg(position, 0, 'g', QLocale::FloatingPointShortest);
}

GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

} // namespace

ViewService::ViewService(QObject* parent)
    : QObject(parent)
{}

void ViewService::refreshChannelView(AbstractChannel* channel, const Timespan& changedTimespan,
                                     const QSharedPointer<AbstractChannelView>& view)
{
    // The view type selects the path and the channel must then fit it. A mismatch is logged and
    // leaves the view as it was. Event and matrix views are refreshed whole, so changedTimespan
    // matters only for sampled channels.
    if (!channel || !view)
        return;
    const int type = channel->channelInfo().type;
    switch (view->viewType()) {
    case AbstractChannelView::PdEvent: {
        auto* events = dynamic_cast<PdEventChannel*>(channel);
        auto* eventView = qobject_cast<PdEventChannelView*>(view.data());
        if (type == 3 && events && eventView)
            refreshPdEventChannelView(events, eventView);
        else
            qWarning() << Tag << "changedChannel dataType" << type << "differs from" << 3;
        return;
    }
    case AbstractChannelView::PrPd: {
        auto* prpd = dynamic_cast<PrPdChannel*>(channel);
        auto* prpdView = qobject_cast<PrPdChannelView*>(view.data());
        if (type != 10 || !prpd || !prpdView) {
            qWarning() << Tag << "changedChannel dataType" << type << "differs from" << 10;
            return;
        }
        // The channel's matrix is the accumulator the processing keeps merging into on this
        // thread; the view and its GUI readers get a copy of its current state.
        const PrPdMatrixPtr matrix = prpd->prPdMatrix();
        prpdView->setMatrix(matrix ? PrPdMatrixPtr::create(*matrix) : PrPdMatrixPtr());
        return;
    }
    case AbstractChannelView::Channel: {
        auto* channelView = qobject_cast<ChannelView*>(view.data());
        if (!channelView)
            return;
        // The type number decides how the chunk's raw bytes are read in reduceChannel. Number and
        // element type must therefore agree, or the samples would be read with the wrong size.
        switch (type) {
        case 2:
            reduceChannel<float>(channel, changedTimespan, channelView,
                                 drawsEverySample(channel->semantic()));
            return;
        case 4:
            reduceChannel<bool>(channel, changedTimespan, channelView, false);
            return;
        case 5:
            reduceChannel<double>(channel, changedTimespan, channelView, false);
            return;
        case 6:
            reduceChannel<signed char>(channel, changedTimespan, channelView, false);
            return;
        case 7:
            reduceChannel<short>(channel, changedTimespan, channelView, false);
            return;
        case 8:
            reduceChannel<int>(channel, changedTimespan, channelView, false);
            return;
        default:
            qWarning() << Tag << "changedChannel dataType" << type << "is not integral!";
            return;
        }
    }
    }
    // Reached only by view types without a case, since every case above returns.
    qWarning() << Tag << "Channel view type not supported" << int(view->viewType());
}

int ViewService::firstSampleIndex(const Timespan& viewSpan, const Timespan& chunkSpan,
                                  bool firstChunk, double sampleRate, int count)
{
    // Only the first chunk can begin before the view; the others start at sample 0. A view from
    // 1.0 on a chunk from 0.9 at 100 samples per second skips 10 samples. The result can equal
    // count, and reduceChannel then passes the chunk over.
    if (!firstChunk || viewSpan.contains(chunkSpan))
        return 0;
    return clampIndex(std::round(std::max(0.0, viewSpan.begin() - chunkSpan.begin()) * sampleRate),
                      count);
}

int ViewService::endSampleIndex(const Timespan& viewSpan, const Timespan& chunkSpan, bool lastChunk,
                                double sampleRate, int count)
{
    if (!lastChunk || viewSpan.contains(chunkSpan))
        return count;
    // Counted back from the chunk's end: with 1000 samples at 100 per second, a chunk ending at
    // 2.0 and a view ending at 1.5, 50 samples are dropped and 950 is returned. The index is one
    // past the last sample used.
    const double dropped = std::round(std::max(0.0, chunkSpan.end() - viewSpan.end()) * sampleRate);
    return clampIndex(double(count) - dropped, count);
}

int ViewService::bucketWidth(const Timespan& viewSpan, const Timespan& channelSpan,
                             double sampleRate)
{
    double length = viewSpan.length();
    // A view from 0 or earlier with an open end takes in the channel as a whole, so the channel's
    // own length sets the width.
    if (viewSpan.begin() <= 0.0 && viewSpan.end() >= Largest) {
        length = channelSpan.length();
    } else if (viewSpan.begin() <= -Largest || viewSpan.end() >= Largest) {
        // An open end would make the buckets astronomically wide: measure only the part of the
        // span that can hold data.
        const double begin = std::max(viewSpan.begin(), channelSpan.begin());
        const double end = std::min(viewSpan.end(), channelSpan.end());
        length = channelSpan.isValid() && end > begin ? end - begin : 0.0;
    }
    // A span that holds four times BucketCount samples gives a width of 4. Less than half a sample
    // per bucket rounds to 0 and becomes 1, and the negated test sends NaN to 1 too. The upper
    // limit is checked before the cast, as in clampIndex.
    const double width = std::round(length * sampleRate / BucketCount);
    if (!(width >= 1.0))
        return 1;
    return width >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                            : int(width);
}

// Adds the samples from first up to, but not including, last to the statistics without making any
// points. Callers may feed a curve in pieces, provided they keep the statistics and sampleCount
// between calls and give each piece its own start time.
template <typename T>
void ViewService::accumulateStatistics(const T* first, const T* last, double firstTime,
                                       double samplePeriod, CurveStatistics& statistics,
                                       qint64& sampleCount)
{
    if (!first || last <= first)
        return;
    const qint64 n = last - first;
    // Window indexes are int, so a longer range is left out as a whole instead of being counted in
    // part.
    if (n > std::numeric_limits<int>::max())
        return;
    WindowSummary summary;
    summary.count = int(n);
    T lo = T();
    T hi = T();
    windowExtremes(first, summary.count, lo, summary.minimumIndex, hi, summary.maximumIndex);
    summary.minimum = double(lo);
    summary.maximum = double(hi);
    summary.sum = windowSum(first, summary.count);
    summary.sumOfSquares = windowSumOfSquares(first, summary.count);
    foldSummary(summary, firstTime, samplePeriod, statistics, sampleCount);
}

// Rebuilds the curve for the whole view span, not just for the changed part, since bucket width
// and statistics depend on all samples shown. The view receives points and statistics together at
// the end.
template <typename T>
void ViewService::reduceChannel(AbstractChannel* channel, const Timespan& changedTimespan,
                                ChannelView* view, bool everySample)
{
    using Stored = typename Samples<T>::Stored;
    using Transformed = typename Samples<T>::Transformed;
    using Square = typename Samples<T>::Square;
    // 8- and 16-bit samples always go through float: one vectorised path, faster than their own.
    constexpr bool WidenedToFloat =
        std::is_same<Transformed, float>::value && !std::is_same<Stored, float>::value;
    if (!channel || !view)
        return;
    const ChannelViewConfig config = view->viewConfig();
    const Timespan viewSpan = config.timespan;
    const Timespan channelSpan = channel->timespan();
    // A change outside the view leaves the curve as it is. It is cleared only if the channel no
    // longer overlaps the view at all. The chunk spans are passed on in either case, since they
    // describe the whole channel.
    if (!viewSpan.intersects(changedTimespan)) {
        if (!view->isEmpty() && !viewSpan.intersects(channelSpan))
            view->clearAndNotify();
        view->setChunkTimeSpans(channel->chunkTimespans());
        return;
    }

    const double rate = channel->sampleRate();
    const double period = channel->samplePeriod();
    // A width of 1 makes reduceWindow append each sample as a point, so the number of points then
    // grows with the span.
    const int width = everySample ? 1 : bucketWidth(viewSpan, channelSpan, rate);
    QVector<QPointF> points;
    points.reserve(ReservedPoints);
    CurveStatistics statistics;
    qint64 sampleCount = 0;
    // Declared outside the loop so that its memory is reused from chunk to chunk.
    std::vector<Transformed> scratch;

    const AbstractChannel* source = channel;
    // Called through a const pointer, so only const access to the channel is possible while its
    // chunks are read.
    const QList<const Chunk*> chunks = source->chunksIn(viewSpan);
    const int n = chunks.size();
    for (int i = 0; i < n; ++i) {
        const Chunk* chunk = chunks.at(i);
        if (!chunk)
            continue;
        if (!chunk->checkAccessThread())
            qWarning() << Tag << "Thread context must be the access thread!";
        const int count = chunk->count();
        const Timespan chunkSpan = chunk->timespan();
        // The position in the list tells which chunks may stick out of the view: the first at its
        // start, the last at its end. A single chunk is both and may be trimmed on both sides.
        const int s = firstSampleIndex(viewSpan, chunkSpan, i == 0, rate, count);
        const int e = endSampleIndex(viewSpan, chunkSpan, i == n - 1, rate, count);
        if (s >= e)
            continue;
        const auto* samples = reinterpret_cast<const Stored*>(chunk->data(0));
        if (!samples)
            continue;
        // The view's offset moves the points and the times in the statistics, but not the choice
        // of samples, which was made with the unshifted spans.
        const double t = chunkSpan.begin() + config.timeOffset;
        if (config.absolute || config.inverted || WidenedToFloat) {
            // The transformed copy starts at index 0 although it begins with sample s of the
            // chunk. reduceWindow still gets s, because it needs it for the times. Statistics are
            // taken after the transformation and so describe the curve as drawn.
            scratch.resize(size_t(e - s));
            transformWindow(samples + s, scratch.data(), e - s, config.absolute, config.inverted);
            reduceWindow<Square>(scratch.data(), s, e - s, t, period, width, points, statistics,
                                 sampleCount);
        } else {
            reduceWindow<Square>(samples + s, s, e - s, t, period, width, points, statistics,
                                 sampleCount);
        }
    }
    // Also runs when no sample fell into the view; the view then gets an empty curve and
    // statistics that are not valid.
    view->setData(points, statistics);
    view->setChunkTimeSpans(channel->chunkTimespans());
}

// The template bodies are in this source file, so other files can link only to the types
// instantiated here. A new element type needs its Samples entry, a case in refreshChannelView and
// a line in this list.
template void ViewService::reduceChannel<float>(AbstractChannel*, const Timespan&, ChannelView*,
                                                bool);
template void ViewService::reduceChannel<double>(AbstractChannel*, const Timespan&, ChannelView*,
                                                 bool);
template void ViewService::reduceChannel<bool>(AbstractChannel*, const Timespan&, ChannelView*,
                                               bool);
template void ViewService::reduceChannel<signed char>(AbstractChannel*, const Timespan&,
                                                      ChannelView*, bool);
template void ViewService::reduceChannel<short>(AbstractChannel*, const Timespan&, ChannelView*,
                                                bool);
template void ViewService::reduceChannel<int>(AbstractChannel*, const Timespan&, ChannelView*,
                                              bool);

// Takes the stored types, which is why flags appear as unsigned char.
template void ViewService::accumulateStatistics<float>(const float*, const float*, double, double,
                                                       CurveStatistics&, qint64&);
template void ViewService::accumulateStatistics<double>(const double*, const double*, double,
                                                        double, CurveStatistics&, qint64&);
template void ViewService::accumulateStatistics<unsigned char>(const unsigned char*,
                                                               const unsigned char*, double, double,
                                                               CurveStatistics&, qint64&);
template void ViewService::accumulateStatistics<signed char>(const signed char*, const signed char*,
                                                             double, double, CurveStatistics&,
                                                             qint64&);
template void ViewService::accumulateStatistics<short>(const short*, const short*, double, double,
                                                       CurveStatistics&, qint64&);
template void ViewService::accumulateStatistics<int>(const int*, const int*, double, double,
                                                     CurveStatistics&, qint64&);

void ViewService::refreshPdEventChannelView(PdEventChannel* channel, PdEventChannelView* view)
{
    if (!channel || !view)
        return;
    QList<int> numbers;
    // Fills numbers in step with the events, so the same index k serves both lists.
    const PdEventWithIdList events = channel->events(&numbers);
    const Timespan viewSpan = view->viewConfig().timespan;
    const ChannelKey key = channel->key();
    const int phase = channel->channelInfo().phaseId;

    QList<PdEventData> visible;
    QPair<double, double> positionRange(0.0, 0.0);
    bool first = true;
    for (int k = 0; k < events.size(); ++k) {
        const PdLocEvent* event = events.at(k).first;
        if (!event)
            continue;
        const double position = event->position();
        // The range covers every event of the channel, including those the view span hides, so it
        // has to be updated before the span test. Without events it stays at 0 to 0.
        if (first) {
            positionRange = qMakePair(position, position);
            first = false;
        } else {
            positionRange.first = std::min(positionRange.first, position);
            positionRange.second = std::max(positionRange.second, position);
        }
        // The second time may lie before the first, so the span is put in order before it is
        // compared. An event is kept if its pulses overlap the view, even if one of them lies
        // outside.
        const Timespan pulses = Timespan(event->time(), event->secondTime()).normalize();
        if (!viewSpan.containsOrIntersects(pulses))
            continue;
        PdEventData data(events.at(k).second, numbers.value(k), key, phase);
        // Size and sign are kept apart: an amplitude of -2e-9 is stored as 2e-9 with a false
        // polarity. Zero counts as positive.
        data.setAmplitudes(std::fabs(event->amplitude()), std::fabs(event->secondAmplitude()));
        data.setPolarities(event->amplitude() >= 0.0, event->secondAmplitude() >= 0.0);
        data.setClassification(event->effectiveClass());
        data.setPositions(event->position(), event->distanceFromFarEnd());
        data.setTimes(event->time(), event->secondTime());
        data.setTestVoltage(event->testVoltage());
        data.setNearEnd(!event->fromFarEnd());
        data.setOperationMode(event->operationMode());
        visible.append(data);
    }
    view->setEvents(visible, positionRange);
}

void ViewService::refreshParameterView(Parameter* parameter, ParameterView* view)
{
    if (!parameter || !view)
        return;
    view->setData(parameter->value());
}

void ViewService::refreshTemporaryView(AbstractChannel* channel,
                                       const QSharedPointer<ChannelView>& view,
                                       const Timespan& timespan)
{
    // Expects a view that is not null; both plot methods check theirs first. The new span stays in
    // the view's configuration after the call.
    ChannelViewConfig config = view->viewConfig();
    config.timespan = timespan;
    view->setViewConfig(config);
    // The span is passed as the changed one too, so that reduceChannel finds an overlap and
    // rebuilds the points instead of returning early.
    refreshChannelView(channel, timespan, view);
}

void ViewService::renderChannelPlotImage(const QSharedPointer<Data>& data,
                                         const QSharedPointer<ChannelPlotView>& view,
                                         ChannelViewRepository* repository)
{
    if (!data || !view)
        return;
    const QList<AbstractChannel*> pdChannels = data->findChannels(2, 10002, -1);
    if (pdChannels.size() > 1)
        qWarning() << Tag << "Found more than one Pd channel in data - taking first!";
    if (pdChannels.isEmpty())
        return;
    const QList<AbstractChannel*> eventChannels = data->findChannels(2, 10001, -1);
    if (eventChannels.size() > 1)
        qWarning() << Tag << "Found more than one PdEvent channel in data - taking first.";
    if (eventChannels.isEmpty())
        return;

    // The wrapper lives only for this call, and its destruction also releases the cursors made in
    // plotPdWithEvents.
    std::unique_ptr<ScopePlotWidgetWrapper> wrapper(new ScopePlotWidgetWrapper());
    applyPrintStyle(wrapper.get(), false);
    if (view->axesHidden()) {
        setAxesVisible(wrapper.get(), false);
    } else {
        setupChargeAxis(wrapper.get(), XBottom, true);
        setupChargeAxis(wrapper.get(), YLeft, true);
    }
    // The span is open at both ends, so the whole channel is drawn. If plotting fails or the image
    // is null, the view keeps the image it had.
    if (plotPdWithEvents(wrapper.get(), data.data(), pdChannels.first()->key(),
                         eventChannels.first()->key(), repository, Timespan(-Largest, Largest))) {
        const QImage image = wrapper->renderImage(view->imageSize());
        if (!image.isNull())
            view->setImage(image);
    }
}

// Draws the PD curve and two cursors per event. False means that something was missing; if that
// was the event channel or its view, the curve has already been added to the wrapper.
bool ViewService::plotPdWithEvents(ScopePlotWidgetWrapper* wrapper, Data* data,
                                   const ChannelKey& pdKey, const ChannelKey& pdEventKey,
                                   ChannelViewRepository* repository, const Timespan& timespan)
{
    if (!wrapper)
        return false;
    const AbstractChannelPtr pdChannel = data ? data->channel(pdKey) : AbstractChannelPtr();
    if (!pdChannel) {
        qWarning() << Tag << "pdChannelPtr is 0!";
        return false;
    }
    const QSharedPointer<ChannelView> pdView =
        repository ? repository->createChannelView(pdChannel, -1) : QSharedPointer<ChannelView>();
    if (!pdView) {
        qWarning() << Tag << "pdChannelViewPtr is 0!";
        return false;
    }
    refreshTemporaryView(pdChannel.data(), pdView, timespan);
    const int phase = pdChannel->channelInfo().phaseId;
    wrapper->addDataset(pdView->points(), 0,
                        configuration()->phaseColor(phase, GlobalConfiguration::DefaultStyle),
                        QString(), true, CurveStyle(1), QColor());

    // data and repository need no further test here: without either of them the checks above would
    // have returned.
    const AbstractChannelPtr eventChannel = data->channel(pdEventKey);
    if (!eventChannel) {
        qWarning() << Tag << "pdEventChannelPtr is 0!";
        return false;
    }
    const QSharedPointer<PdEventChannelView> eventView =
        repository->createPdEventChannelView(eventChannel, -1);
    if (!eventView) {
        qWarning() << Tag << "pdEventViewPtr is 0!";
        return false;
    }
    const Timespan everything(-Largest, Largest);
    // The events are taken over all time, whatever span the curve was drawn for.
    eventView->setViewTimespan(everything, eventView->viewConfig().timeOffset);
    refreshChannelView(eventChannel.data(), everything, eventView);
    const QList<PdEventData> events = eventView->events();

    // The widget lives in the GUI thread and follows its cursors' signals there, so the cursors
    // move there before the wrapper gets them; their owner goes with the wrapper.
    auto* owner = new QObject();
    PlotCursorPairList pairs;
    QList<int> ids;
    for (const PdEventData& event : events) {
        // An event's two cursors share its number and differ in sign: event 7 gets -7 for the
        // first pulse and 7 for the second. The numbers must differ between events and not be 0,
        // or cursors would share an id.
        const int n = event.id().id();
        auto* first = new PlotCursor(-n, event.time(), positionLabel(event.position()), owner);
        auto* second =
            new PlotCursor(n, event.secondTime(), positionLabel(event.distanceFromFarEnd()), owner);
        pairs.append(qMakePair(first, CursorType(3)));
        pairs.append(qMakePair(second, CursorType(3)));
        ids << -n << n;
    }
    // Moving the owner takes its child cursors along. They had to be created before this, because
    // a child must be made in its parent's thread, and the owner has no parent, since an object
    // with one cannot be moved.
    if (QCoreApplication* application = QCoreApplication::instance())
        owner->moveToThread(application->thread());
    // deleteLater lets the owner and its cursors be deleted in the thread they now belong to,
    // whichever thread destroys the wrapper.
    connect(wrapper, &QObject::destroyed, owner, &QObject::deleteLater);
    wrapper->addCursor(pairs, true);

    AxisSettings time = wrapper->axisSettings(XBottom);
    time.setScaleType(AxisSettings::Microseconds);
    time.setTitle(tr("Time"));
    time.setLabelsVisible(true);
    // Uses the time of the first event in the list as the axis offset, or 0 if there are no
    // events.
    time.setOffset(events.isEmpty() ? 0.0 : events.first().time());
    wrapper->setAxisSettings(XBottom, time);

    // The colour is set by cursor id, so the cursors must have been added before. Half of the
    // alpha range lets the curve show through.
    for (int id : ids)
        wrapper->setCursorColor(id, QColor(128, 128, 128, 128));
    return true;
}

// Draws charge and voltage over the same span, with colours and name taken from the voltage
// channel's phase. The checks come before any drawing, so a missing channel or view leaves the
// wrapper untouched.
bool ViewService::plotChargeVoltage(ScopePlotWidgetWrapper* wrapper, Data* data,
                                    const ChannelKey& voltageKey, const ChannelKey& chargeKey,
                                    ChannelViewRepository* repository, const Timespan& timespan)
{
    if (!wrapper)
        return false;
    const AbstractChannelPtr voltageChannel =
        data ? data->channel(voltageKey) : AbstractChannelPtr();
    if (!voltageChannel) {
        qWarning() << Tag << "voltageChannelPtr is 0!";
        return false;
    }
    const QSharedPointer<ChannelView> voltageView =
        repository ? repository->createChannelView(voltageChannel, -1)
                   : QSharedPointer<ChannelView>();
    if (!voltageView) {
        qWarning() << Tag << "voltageChannelViewPtr is 0!";
        return false;
    }
    const int phase = voltageChannel->channelInfo().phaseId;
    const AbstractChannelPtr chargeChannel = data->channel(chargeKey);
    if (!chargeChannel) {
        qWarning() << Tag << "chargeChannelPtr is 0!";
        return false;
    }
    const QSharedPointer<ChannelView> chargeView = repository->createChannelView(chargeChannel, -1);
    if (!chargeView) {
        qWarning() << Tag << "chargeChannelViewPtr is 0!";
        return false;
    }
    GlobalConfiguration* config = configuration();
    const QString name = config->phaseName(phase);

    refreshTemporaryView(chargeChannel.data(), chargeView, timespan);
    const QVector<QPointF> charge = chargeView->points();
    wrapper->addDataset(charge, 0, config->phaseColor(phase, GlobalConfiguration::DefaultStyle),
                        name, true, CurveStyle(2), QColor());

    refreshTemporaryView(voltageChannel.data(), voltageView, timespan);
    const QVector<QPointF> voltage = voltageView->points();
    wrapper->addDataset(voltage, 1, config->voltageColor(phase, GlobalConfiguration::DefaultStyle),
                        name, false, CurveStyle(1), QColor());
    // Both curves have been added by now even if one is empty; false then tells the caller that
    // the plot lacks one of them.
    return !charge.isEmpty() && !voltage.isEmpty();
}

void ViewService::setAxesVisible(AbstractPlotWidgetWrapper* wrapper, bool visible)
{
    for (int axis : {XBottom, XTop, YLeft, YRight})
        setAxisVisible(wrapper, axis, visible);
}

void ViewService::setAxisVisible(AbstractPlotWidgetWrapper* wrapper, int axis, bool visible)
{
    if (!wrapper)
        return;
    // The settings are a local copy, so the change takes effect only when they are written back.
    // The axis helpers below work in the same way.
    AxisSettings settings = wrapper->axisSettings(axis);
    settings.setVisible(visible);
    wrapper->setAxisSettings(axis, settings);
}

void ViewService::setAxisVisible(AbstractPlotWidget* widget, int axis, bool visible)
{
    if (!widget)
        return;
    AxisSettings settings = widget->axisSettings(axis);
    settings.setVisible(visible);
    widget->setAxisSettings(axis, settings);
}

void ViewService::setupChargeAxis(AbstractPlotWidgetWrapper* wrapper, int axis, double lower,
                                  double upper)
{
    if (!wrapper)
        return;
    AxisSettings settings = wrapper->axisSettings(axis);
    settings.setAutoScaling(false);
    settings.setBaseUnit(tr("C", "Unit for charge (Coloumb)"), 3, 9);
    settings.setTitle(tr("Level"));
    settings.setInterval(lower, upper, 0.0);
    // Both ends of the prefix range on one prefix: nC above the threshold, pC below.
    const double threshold = double(static_cast<float>(1e-8));
    // The threshold is 1e-8 rounded to float, which is slightly less than 1e-8 in double. An upper
    // end of exactly 1e-8 therefore already counts as above it and gets nC, while 5e-9 gets pC.
    // The sign of the upper end does not matter.
    const int prefix = std::fabs(upper) > threshold ? 3 : 2;
    settings.setPrefixRangeBegin(prefix);
    settings.setPrefixRangeEnd(prefix);
    wrapper->setAxisSettings(axis, settings);
}

void ViewService::setupChargeAxis(AbstractPlotWidgetWrapper* wrapper, int axis, bool visible)
{
    if (!wrapper)
        return;
    // The other overload supplies unit, title and prefix but switches automatic scaling off, so
    // scaling has to be turned on afterwards. An upper end of 0 selects the pC prefix.
    setupChargeAxis(wrapper, axis, 0.0, 0.0);
    AxisSettings settings = wrapper->axisSettings(axis);
    settings.setAutoScaling(true);
    settings.setVisible(visible);
    wrapper->setAxisSettings(axis, settings);
}

void ViewService::setupCountAxis(AbstractPlotWidgetWrapper* wrapper, int axis, int lower, int upper)
{
    if (!wrapper)
        return;
    // Two zeros ask for automatic scaling, and the axis interval is then not touched. A range such
    // as 0 to 10 is set as given.
    const bool autoScaling = lower == 0 && upper == 0;
    AxisSettings settings = wrapper->axisSettings(axis);
    settings.setAutoScaling(autoScaling);
    settings.setBaseUnit(QString(), 6, 6);
    settings.setLabelsVisible(true);
    settings.setTitle(tr("Count"));
    settings.setIntegerTicks(true);
    if (!autoScaling)
        settings.setInterval(qMakePair(double(lower), double(upper)));
    wrapper->setAxisSettings(axis, settings);
}

void ViewService::setupLengthAxis(AbstractPlotWidgetWrapper* wrapper, int axis, double lower,
                                  double upper)
{
    if (!wrapper)
        return;
    GlobalConfiguration* config = configuration();
    // The unit system decides both numbers passed with the unit text: 3 and 9 for metric, 6 twice
    // otherwise, as on the count axis.
    const bool metric = config->unitSystem() == 0;
    AxisSettings settings = wrapper->axisSettings(axis);
    settings.setAutoScaling(false);
    settings.setBaseUnit(config->lengthUnitText(), metric ? 3 : 6, metric ? 9 : 6);
    settings.setInterval(lower, upper, 0.0);
    settings.setTitle(tr("Length"));
    wrapper->setAxisSettings(axis, settings);
}

void ViewService::applyPrintStyle(AbstractPlotWidgetWrapper* wrapper, bool legendVisible)
{
    if (!wrapper)
        return;
    const int fontSize = configuration()->printFontSize();
    // Takes the font by value, so family and style are kept and only the size changes. A
    // configured size of 0 or less leaves the font as it is.
    auto sized = [fontSize](QFont font) {
        if (fontSize > 0)
            font.setPointSize(fontSize);
        return font;
    };
    for (int axis : {XBottom, XTop, YLeft, YRight}) {
        AxisSettings settings = wrapper->axisSettings(axis);
        settings.setFont(sized(settings.font()));
        settings.setTitleFont(sized(settings.titleFont()));
        wrapper->setAxisSettings(axis, settings);
    }
    // Fonts are set per axis, but the data and legend settings exist once per wrapper and are
    // therefore handled outside the loop.
    DataSettings data = wrapper->dataSettings();
    data.setAntialiased(true);
    wrapper->setDataSettings(data);

    LegendSettings legend = wrapper->legendSettings();
    legend.setAntialiased(true);
    legend.setBackgroundColor(Qt::white);
    legend.setBorderColor(QColor());
    legend.setFont(sized(legend.font()));
    legend.setPosition(Qt::AlignRight | Qt::AlignTop);
    legend.setVisible(legendVisible);
    wrapper->setLegendSettings(legend);
}
