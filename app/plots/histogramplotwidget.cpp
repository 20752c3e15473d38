/*
 * Draws the channels as bars on a shared bin grid, optionally stacked. Channels and their points
 * are kept in a map, and every change of channels, values or settings ends in one rebuild method.
 * It deletes the old histogram items, derives the common bin width and range, and creates one new
 * item per channel with at least two points. The settings live in a wrapper whose signal leads to
 * the same rebuild, so no histogram item outlives a change and none may be cached elsewhere.
 */
#include "plots/histogramplotwidget.h"

#include <QSignalBlocker>

#include "core/globalconfiguration.h"
#include "plots/qwtplotex.h"

#include <QDebug>
#include <QPen>
#include <qwt_interval.h>
#include <qwt_plot_histogram.h>
#include <qwt_series_data.h>

#include <cmath>
#include <mutex>

namespace {

// Height of the first channel's bars in the drawing order; each further histogram goes one lower.
constexpr double histogramBaseZ = 20.0;

// Registers the types by name, as queued signal arguments need; call_once limits this to the first
// widget, even with several threads.
void registerHistogramMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<HistogramSettings>("HistogramSettings");
        qRegisterMetaType<HistogramSettings::Changes>("HistogramSettings::Changes");
    });
}

} // namespace

HistogramPlotWidget::HistogramPlotWidget(QWidget* parent, Qt::WindowFlags flags)
    : AbstractPlotWidget(parent, flags)
{
    registerHistogramMetaTypes();
    // Created without a parent, so the destructor has to delete it.
    m_histogramSettings = new HistogramSettingsWrapper;
    m_histogramSettings->setObjectName(QStringLiteral("Histogram"));
    connect(
        m_histogramSettings, &HistogramSettingsWrapper::changed, this,
        qOverload<HistogramSettings::Changes>(&HistogramPlotWidget::onHistogrammettingsChanged));
    // The connection already exists, so each of these two changes from the defaults triggers a
    // rebuild of its own.
    m_histogramSettings->setStacked(true);
    m_histogramSettings->setLineWidth(1);
    // Inside the constructor this virtual call stays in this class, even for a derived widget.
    onHistogrammettingsChanged(HistogramSettings::AllChanges, true);
}

HistogramPlotWidget::~HistogramPlotWidget()
{
    delete m_histogramSettings;
}

QList<QWidget*> HistogramPlotWidget::settingsWrappers() const
{
    QList<QWidget*> wrappers = AbstractPlotWidget::settingsWrappers();
    wrappers << m_histogramSettings;
    return wrappers;
}

void HistogramPlotWidget::saveFreshState()
{
    AbstractPlotWidget::saveFreshState();
    // Copies only the value part of the wrapper, giving a record without widget or signal.
    m_freshHistogram = std::make_unique<HistogramSettings>(*m_histogramSettings);
}

bool HistogramPlotWidget::restoreFreshState()
{
    // Without a recorded state nothing has been touched yet when this returns.
    if (!m_freshHistogram)
        return false;
    // No bars before the axes are scaled anew, then set up as the constructor does.
    m_channels.clear();
    onHistogrammettingsChanged(HistogramSettings::AllChanges, false);
    {
        // The assign would otherwise rebuild and replot through the signal, before the common
        // state is back; the explicit call below does it afterwards.
        const QSignalBlocker quiet(m_histogramSettings);
        m_histogramSettings->assign(*m_freshHistogram);
    }
    if (!restoreCommonState())
        return false;
    onHistogrammettingsChanged(HistogramSettings::AllChanges, true);
    return restoreFreshLayout();
}

QList<QwtPlotItem*> HistogramPlotWidget::plotItems(const QSet<int>&) const
{
    return {};
}

void HistogramPlotWidget::addChannel(int channelId, const QString& title, const QColor& color)
{
    // A repeated id keeps the existing channel with its title, colour and values.
    if (m_channels.contains(channelId)) {
        qWarning() << "[HistogramPlotWidget]:" << Q_FUNC_INFO << "Channel" << channelId
                   << "already added!";
        return;
    }
    Channel channel;
    channel.id = channelId;
    channel.title = title;
    channel.color = color;
    m_channels.insert(channelId, channel);
    onHistogrammettingsChanged(HistogramSettings::AllChanges, true);
}

void HistogramPlotWidget::removeChannel(int channelId)
{
    if (!m_channels.contains(channelId)) {
        qWarning() << "[HistogramPlotWidget]:" << Q_FUNC_INFO << "Channel" << channelId
                   << "not registered!";
        return;
    }
    m_channels.remove(channelId);
    if (m_channels.isEmpty())
        resetToMinimalBounds();
    onHistogrammettingsChanged(HistogramSettings::AllChanges, true);
}

void HistogramPlotWidget::setValues(int channelId, const QVector<QPointF>& values)
{
    auto it = m_channels.find(channelId);
    if (it == m_channels.end()) {
        qWarning() << "[HistogramPlotWidget]:" << Q_FUNC_INFO << "Channel" << channelId
                   << "not registered!";
        return;
    }
    // An empty vector is stored too: the channel stays registered but loses its bars.
    it->values = values;
    if (!values.isEmpty())
        updateAutoScaledAxes();
    onHistogrammettingsChanged(HistogramSettings::AllChanges, true);
}

bool HistogramPlotWidget::hasChannel(int channelId) const
{
    return m_channels.contains(channelId);
}

const HistogramSettings& HistogramPlotWidget::histogramSettings() const
{
    return *m_histogramSettings;
}

void HistogramPlotWidget::setHistogramSettings(const HistogramSettings& settings)
{
    m_histogramSettings->assign(settings);
}

void HistogramPlotWidget::onHistogrammettingsChanged(HistogramSettings::Changes changes)
{
    onHistogrammettingsChanged(changes, true);
}

void HistogramPlotWidget::onHistogrammettingsChanged(HistogramSettings::Changes, bool replot)
{
    QwtPlotEx* qwtPlot = plot();
    // The list is a copy, so items can be detached from the plot while it is walked.
    const QwtPlotItemList old = qwtPlot->itemList(QwtPlotItem::Rtti_PlotHistogram);
    for (QwtPlotItem* item : old) {
        item->detach();
        delete item;
    }

    // One bin width for all channels, and the range that spans them.
    QwtInterval range;
    double binWidth = 0.0;
    bool first = true;
    bool mismatch = false;
    for (const Channel& channel : qAsConst(m_channels)) {
        // A bin needs two neighbouring points, so shorter channels count neither for the width nor
        // for the range.
        if (channel.values.size() < 2)
            continue;
        const double w = std::fabs(channel.values.at(1).x() - channel.values.at(0).x());
        // The first usable channel fixes the width. Later widths are compared with 1.0 added to
        // both sides, because the relative tolerance of qFuzzyCompare is of no use near zero.
        if (first) {
            binWidth = w;
            first = false;
        } else if (!qFuzzyCompare(w + 1.0, binWidth + 1.0)) {
            qWarning() << "[HistogramPlotWidget]:" << Q_FUNC_INFO
                       << "Segments must have an equal size!";
            // One differing width leaves the plot without bars for all channels, as the old items
            // are already gone.
            mismatch = true;
            break;
        }
        // Normalizing swaps the ends when the x values descend; an invalid range means no span has
        // been taken yet.
        const QwtInterval span =
            QwtInterval(channel.values.first().x(), channel.values.last().x()).normalized();
        range = range.isValid() ? range | span : span;
    }

    // For x from 0 to 10 in steps of 2.5 this is ceil(10 / 2.5) + 1 = 5, one slot more than the
    // four bins. A zero width or range gives 0 and draws nothing.
    const int binCount = binWidth > 0.0 && range.isValid() && range.width() > 0.0
                             ? int(std::ceil(range.width() / binWidth)) + 1
                             : 0;

    const HistogramSettings& s = *m_histogramSettings;
    const Qt::Orientation orientation = s.isHorizontal() ? Qt::Horizontal : Qt::Vertical;
    for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        AxisSettings settings = axisSettings(axis);
        settings.setAutoScaling(true);
        setAxisSettings(axis, settings);
    }

    if (!mismatch && binWidth != 0.0 && binCount > 0) {
        const GlobalConfiguration* configuration = GlobalConfiguration::instance();
        QVector<double> sums(binCount, 0.0);
        double z = histogramBaseZ;
        // QMap iterates by ascending id, which fixes the stacking order whatever the order of
        // adding.
        for (const Channel& channel : qAsConst(m_channels)) {
            const QVector<QPointF>& values = channel.values;
            if (values.size() < 2)
                continue;
            // Shifts a channel to its place on the common grid: starting at 5 in a range from 0
            // with width 2.5, it begins at bin 2. Rounding absorbs floating point noise.
            const int offset = qRound(std::fabs(values.first().x() - range.minValue()) / binWidth);
            QVector<QwtIntervalSample> samples;
            samples.reserve(values.size() - 1);
            // The last point only closes the last bin; its height is not used.
            for (int k = 0; k + 1 < values.size(); ++k) {
                const int i = offset + k;
                if (i >= binCount) {
                    qWarning() << "[HistogramPlotWidget]:" << Q_FUNC_INFO << "Index" << i
                               << "of accumulated sum to large for array size" << binCount;
                    continue;
                }
                // The sums stay 0 unless stacking is on, so one formula serves both modes. Stacked
                // heights 3 and 4 in one bin give bars up to 3 and 7.
                const double value = values.at(k).y() + sums.at(i);
                // The bin arithmetic stays in metres; only the drawn edges are converted to the
                // display unit.
                samples.append(
                    QwtIntervalSample(value, configuration->metersToDisplayLength(values.at(k).x()),
                                      configuration->metersToDisplayLength(values.at(k + 1).x())));
                if (s.isStacked())
                    sums[i] = value;
            }

            auto* histogram = new QwtPlotHistogram(channel.title);
            histogram->setOrientation(orientation);
            histogram->setStyle(s.isSolid() ? QwtPlotHistogram::Columns : QwtPlotHistogram::Lines);
            if (s.lineWidth() < 1) {
                histogram->setPen(QPen(QBrush(), 0, Qt::NoPen, Qt::SquareCap, Qt::BevelJoin));
            } else {
                histogram->setPen(QPen(channel.color.darker(200), s.lineWidth(), Qt::SolidLine));
            }
            histogram->setBrush(QBrush(channel.color, Qt::SolidPattern));
            histogram->setSamples(samples);
            histogram->setZ(z);
            histogram->attach(qwtPlot);
            // A stacked bar includes the heights below it, so each later one must lie behind the
            // earlier ones or it would cover them.
            z -= 1.0;
        }
    }

    if (replot)
        this->replot();
}
