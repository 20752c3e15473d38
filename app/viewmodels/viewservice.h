#pragma once

#include "data/channelkey.h"
#include "data/timespan.h"
#include "viewmodels/curvestatistics.h"

#include <QObject>
#include <QSharedPointer>

class AbstractChannel;
class AbstractChannelView;
class AbstractPlotWidget;
class AbstractPlotWidgetWrapper;
class ChannelPlotView;
class ChannelView;
class ChannelViewRepository;
class Data;
class Parameter;
class ParameterView;
class PdEventChannel;
class PdEventChannelView;
class ScopePlotWidgetWrapper;

// Where views and the data they show meet: fills channel views from their channels (sample
// channels reduced to a drawable curve with statistics, PD events of the wanted span, a copy of
// the PRPD histogram), copies parameter values into parameter views, draws channel data into
// scope plot wrappers for report images and sets up their axes for printing.
//
// It holds no state and may be used from any thread. The refreshes run on the background worker,
// the channels' access thread; the drawing runs on its caller's thread, the wrappers carrying
// every widget operation into the GUI thread.
class ViewService : public QObject
{
    Q_OBJECT
public:
    // The reduction draws a view with about this many buckets, whatever its length.
    static constexpr int BucketCount = 10000;
    // Points reserved for one reduced curve: two per bucket, with room to spare.
    static constexpr int ReservedPoints = 30000;

    explicit ViewService(QObject* parent = nullptr);

    // Fills the view from its channel by the view's kind and the channel's data type; a pair the
    // service cannot fill is logged and leaves the view as it was.
    void refreshChannelView(AbstractChannel* channel, const Timespan& changedTimespan,
                            const QSharedPointer<AbstractChannelView>& view);
    // Rebuilds the view's curve from the samples of the channel in the view's span: about
    // BucketCount buckets of a maximum and a minimum point each, or every sample where everySample
    // is set or the span is short. T is the channel's element type (float, double, bool,
    // signed char, short or int).
    template <typename T>
    void reduceChannel(AbstractChannel* channel, const Timespan& changedTimespan, ChannelView* view,
                       bool everySample);
    // The events of the channel whose pulse pair meets the view's span, and the range of the
    // first positions of all events of the channel.
    void refreshPdEventChannelView(PdEventChannel* channel, PdEventChannelView* view);
    // Copies the parameter's value into the view.
    void refreshParameterView(Parameter* parameter, ParameterView* view);

    // The first sample of a chunk that lies in the view: 0, except for the first chunk of a view
    // that begins inside it. Clamped to [0, count].
    static int firstSampleIndex(const Timespan& viewSpan, const Timespan& chunkSpan,
                                bool firstChunk, double sampleRate, int count);
    // One past the last sample of a chunk that lies in the view: count, except for the last
    // chunk of a view that ends inside it. Clamped to [0, count].
    static int endSampleIndex(const Timespan& viewSpan, const Timespan& chunkSpan, bool lastChunk,
                              double sampleRate, int count);
    // Samples per bucket for a view of the channel; 1 draws every sample.
    static int bucketWidth(const Timespan& viewSpan, const Timespan& channelSpan,
                           double sampleRate);
    // Folds the window [first, last) into the statistics, its first sample at firstTime.
    // sampleCount is the running count in 64 bits, from which mean and rms are taken; the
    // record's own count stops at the largest 32-bit value.
    template <typename T>
    static void accumulateStatistics(const T* first, const T* last, double firstTime,
                                     double samplePeriod, CurveStatistics& statistics,
                                     qint64& sampleCount);

    // Renders the channel plot's PD curve with its PD events into the view's image. Runs on the
    // background worker; a plot without PD or PD-event channel gets no image.
    void renderChannelPlotImage(const QSharedPointer<Data>& data,
                                const QSharedPointer<ChannelPlotView>& view,
                                ChannelViewRepository* repository);
    // The PD curve of the span as dataset 0 and a cursor pair per PD event of the channel; the
    // time axis in microseconds from the first event's first pulse. False after a missing
    // channel or view, with what was added so far left in the wrapper.
    bool plotPdWithEvents(ScopePlotWidgetWrapper* wrapper, Data* data, const ChannelKey& pdKey,
                          const ChannelKey& pdEventKey, ChannelViewRepository* repository,
                          const Timespan& timespan);
    // Charge (dataset 0, left axis) and voltage (dataset 1, right axis) of the span; true when
    // both curves have points.
    bool plotChargeVoltage(ScopePlotWidgetWrapper* wrapper, Data* data,
                           const ChannelKey& voltageKey, const ChannelKey& chargeKey,
                           ChannelViewRepository* repository, const Timespan& timespan);

    void setAxesVisible(AbstractPlotWidgetWrapper* wrapper, bool visible);
    void setAxisVisible(AbstractPlotWidgetWrapper* wrapper, int axis, bool visible);
    void setAxisVisible(AbstractPlotWidget* widget, int axis, bool visible);
    // A charge axis over [lower, upper], labelled in nC or pC by the size of upper.
    void setupChargeAxis(AbstractPlotWidgetWrapper* wrapper, int axis, double lower, double upper);
    // A charge axis that scales itself.
    void setupChargeAxis(AbstractPlotWidgetWrapper* wrapper, int axis, bool visible);
    // A count axis with whole-number ticks; scales itself when both bounds are 0.
    void setupCountAxis(AbstractPlotWidgetWrapper* wrapper, int axis, int lower, int upper);
    // A length axis in the configured unit system.
    void setupLengthAxis(AbstractPlotWidgetWrapper* wrapper, int axis, double lower, double upper);
    // Fonts of the configured print size, smooth curves and a white legend at the top right.
    void applyPrintStyle(AbstractPlotWidgetWrapper* wrapper, bool legendVisible);

private:
    // Sets the view's span (offset and flags kept) and fills it at once in this thread.
    void refreshTemporaryView(AbstractChannel* channel, const QSharedPointer<ChannelView>& view,
                              const Timespan& timespan);
};

extern template void ViewService::reduceChannel<float>(AbstractChannel*, const Timespan&,
                                                       ChannelView*, bool);
extern template void ViewService::reduceChannel<double>(AbstractChannel*, const Timespan&,
                                                        ChannelView*, bool);
extern template void ViewService::reduceChannel<bool>(AbstractChannel*, const Timespan&,
                                                      ChannelView*, bool);
extern template void ViewService::reduceChannel<signed char>(AbstractChannel*, const Timespan&,
                                                             ChannelView*, bool);
extern template void ViewService::reduceChannel<short>(AbstractChannel*, const Timespan&,
                                                       ChannelView*, bool);
extern template void ViewService::reduceChannel<int>(AbstractChannel*, const Timespan&,
                                                     ChannelView*, bool);
