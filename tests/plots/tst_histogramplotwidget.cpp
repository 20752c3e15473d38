/*
 * Checks that channels of (bin start, value) points turn into Qwt histogram items with the right
 * bars, stacking, pens and orientation. The slots that plot data feed a HistogramPlotWidget
 * through addChannel and then setValues, and read the result back from the plot items, so they
 * test what Qwt is given to draw. A channel has to be added before it can take values. The unit
 * system is global state shared by the slots and is reset before each of them.
 */
#include "plots/histogramplotwidget.h"

#include "core/globalconfiguration.h"
#include "plots/qwtplotex.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <qwt_plot_histogram.h>

#include <algorithm>

#include "plottestmain.h"

namespace {

// The histogram items in channel order (the first channel lies on top).
QList<QwtPlotHistogram*> histograms(const HistogramPlotWidget& widget)
{
    QList<QwtPlotHistogram*> list;
    // The filter by item type is what makes the static_cast below valid.
    for (QwtPlotItem* item : widget.plot()->itemList(QwtPlotItem::Rtti_PlotHistogram))
        list.append(static_cast<QwtPlotHistogram*>(item));
    // Sorting by falling z puts the channel drawn last, and so on top, first: with z values 20 and
    // 19 the item at 20 leads.
    std::sort(list.begin(), list.end(),
              [](const QwtPlotHistogram* a, const QwtPlotHistogram* b) { return a->z() > b->z(); });
    return list;
}

// One entry per bar, as a plain list that QCOMPARE can compare. Three points of a channel give two
// bars.
QList<QwtIntervalSample> samples(const QwtPlotHistogram* histogram)
{
    QList<QwtIntervalSample> list;
    for (size_t i = 0; i < histogram->dataSize(); ++i)
        list.append(histogram->sample(int(i)));
    return list;
}

QwtIntervalSample bar(double value, double from, double to)
{
    return QwtIntervalSample(value, from, to);
}

// The last point of each series only closes the bin before it. Channel 1 covers 0 to 20 and
// channel 2 covers 10 to 30, so they overlap in the bin 10 to 20 alone, where the stacked height
// is 2 + 3 = 5.
void addTwoChannels(HistogramPlotWidget& widget)
{
    widget.addChannel(1, QStringLiteral("L1"), Qt::red);
    widget.addChannel(2, QStringLiteral("L2"), Qt::blue);
    widget.setValues(1, {{0, 1}, {10, 2}, {20, 0}});
    widget.setValues(2, {{10, 3}, {20, 4}, {30, 0}});
}

const QRegularExpression equalSize(QStringLiteral("Segments must have an equal size!"));

} // namespace

class TestHistogramPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    // imperialBinEdges() leaves the global unit system switched, so without this reset the other
    // slots would depend on the order they run in.
    void init() { GlobalConfiguration::instance()->setUnitSystem(false); }

    void defaults()
    {
        HistogramPlotWidget widget;
        QVERIFY(widget.histogramSettings().isStacked());
        QCOMPARE(widget.histogramSettings().lineWidth(), 1);
        QVERIFY(widget.histogramSettings().isSolid());
        QVERIFY(!widget.histogramSettings().isHorizontal());
        QWidget* wrapper = widget.settingsWrappers().last();
        QCOMPARE(wrapper->objectName(), QStringLiteral("Histogram"));
        QVERIFY(wrapper->qt_metacast("HistogramSettings"));
        // setProperty returns true only for a declared property; a wrong name would create a
        // dynamic one and return false.
        QVERIFY(wrapper->setProperty("horizontal", true));
        QVERIFY(widget.histogramSettings().isHorizontal());
    }

    void binWidths_data()
    {
        QTest::addColumn<double>("secondWidth");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("equal") << 10.0 << true;
        // Off by about 1e-13, which must count as rounding and not as another bin width.
        QTest::newRow("equal within precision") << 10.0000000000001 << true;
        QTest::newRow("different") << 10.5 << false;
    }

    void binWidths()
    {
        QFETCH(double, secondWidth);
        QFETCH(bool, drawn);
        HistogramPlotWidget widget;
        widget.addChannel(1, QStringLiteral("L1"), Qt::red);
        widget.addChannel(2, QStringLiteral("L2"), Qt::blue);
        widget.setValues(1, {{0, 1}, {10, 2}, {20, 0}});
        // Announced only for the failing row, because QTest fails a test whose expected message
        // never arrives.
        if (!drawn)
            QTest::ignoreMessage(QtWarningMsg, equalSize);
        // Channel 2 is evenly spaced in itself (10, 20.5, 31 for the last row) and differs only
        // from the 10 of channel 1. On a mismatch neither channel is drawn.
        widget.setValues(2, {{10, 3}, {10 + secondWidth, 4}, {10 + 2 * secondWidth, 0}});
        QCOMPARE(histograms(widget).size(), drawn ? 2 : 0);
    }

    void stacking_data()
    {
        QTest::addColumn<bool>("stacked");
        QTest::addColumn<QList<QwtIntervalSample>>("second");
        // In bin 10 to 20 channel 2 stands on channel 1, 3 + 2 = 5. In bin 20 to 30 channel 1 has
        // no bar, so 4 stays 4.
        QTest::newRow("stacked") << true
                                 << QList<QwtIntervalSample>{bar(5, 10, 20), bar(4, 20, 30)};
        QTest::newRow("side by side")
            << false << QList<QwtIntervalSample>{bar(3, 10, 20), bar(4, 20, 30)};
    }

    void stacking()
    {
        QFETCH(bool, stacked);
        HistogramPlotWidget widget;
        HistogramSettings settings = widget.histogramSettings();
        settings.setStacked(stacked);
        widget.setHistogramSettings(settings);
        addTwoChannels(widget);
        const QList<QwtPlotHistogram*> items = histograms(widget);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->title().text(), QStringLiteral("L1"));
        QCOMPARE(samples(items[0]), (QList<QwtIntervalSample>{bar(1, 0, 10), bar(2, 10, 20)}));
        QTEST(samples(items[1]), "second");
        // The first channel must lie in front: a stacked bar of the second starts at zero and
        // would cover it. With heights 2 and 5, the visible part from 2 to 5 is the second
        // channel's own 3.
        QCOMPARE(items[0]->z(), 20.0);
        QCOMPARE(items[1]->z(), 19.0);
        QCOMPARE(items[0]->orientation(), Qt::Vertical);
    }

    // A single point has a bin start but no end, so the channel yields no bar and must not disturb
    // the bin width check of the others.
    void singlePointChannelTakesNoPart()
    {
        HistogramPlotWidget widget;
        addTwoChannels(widget);
        widget.addChannel(0, QStringLiteral("L0"), Qt::green);
        widget.setValues(0, {{3, 7}});
        const QList<QwtPlotHistogram*> items = histograms(widget);
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->title().text(), QStringLiteral("L1"));
    }

    void look()
    {
        HistogramPlotWidget widget;
        addTwoChannels(widget);
        QwtPlotHistogram* first = histograms(widget).first();
        QCOMPARE(first->style(), QwtPlotHistogram::Columns);
        QCOMPARE(first->pen().width(), 1);
        QCOMPARE(first->pen().color(), QColor(Qt::red).darker(200));
        QCOMPARE(first->brush().color(), QColor(Qt::red));

        HistogramSettings settings = widget.histogramSettings();
        settings.setLineWidth(0);
        settings.setSolid(false);
        // The wrapper is held as a plain QWidget, so its signal can only be named by string.
        QSignalSpy spy(widget.settingsWrappers().last(),
                       SIGNAL(changed(HistogramSettings::Changes)));
        widget.setHistogramSettings(settings);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().at(0).value<HistogramSettings::Changes>(),
                 HistogramSettings::LineWidthChange | HistogramSettings::SolidChange);
        // Fetched again, so the checks do not rely on the items surviving a change of settings.
        first = histograms(widget).first();
        // Width 0 has to mean no outline; a QPen of width 0 would still draw a one-pixel line.
        QCOMPARE(first->pen().style(), Qt::NoPen);
        QCOMPARE(first->style(), QwtPlotHistogram::Lines);
        // Setting equal values again must not emit another change.
        widget.setHistogramSettings(settings);
        QCOMPARE(spy.count(), 1);
    }

    void horizontal()
    {
        HistogramPlotWidget widget;
        HistogramSettings settings = widget.histogramSettings();
        settings.setHorizontal(true);
        widget.setHistogramSettings(settings);
        addTwoChannels(widget);
        for (QwtPlotHistogram* item : histograms(widget))
            QCOMPARE(item->orientation(), Qt::Horizontal);
        // Brings the automatic scales up to date without a replot.
        widget.plot()->updateAxes();
        // Values grow along xBottom up to the stacked 5, the bins lie along yLeft up to 30.
        const QwtInterval values = widget.axisInterval(QwtPlot::xBottom);
        const QwtInterval bins = widget.axisInterval(QwtPlot::yLeft);
        // The upper bound below 30 tells the axes apart: if they were swapped, the value axis
        // would reach the last bin edge.
        QVERIFY(values.contains(5.0) && values.maxValue() < 30.0);
        QVERIFY(bins.contains(30.0) && bins.contains(0.0));
    }

    void channelMisuse()
    {
        HistogramPlotWidget widget;
        addTwoChannels(widget);
        // Adding an id twice warns and keeps the first channel with its title and its bars.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Channel 1 already added!")));
        widget.addChannel(1, QStringLiteral("other"), Qt::green);
        QCOMPARE(histograms(widget).first()->title().text(), QStringLiteral("L1"));
        QCOMPARE(histograms(widget).first()->dataSize(), size_t(2));

        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Channel 9 not registered!")));
        widget.setValues(9, {{0, 1}, {10, 1}});
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("Channel 9 not registered!")));
        widget.removeChannel(9);

        // Removing one channel keeps the other drawn, and removing the last leaves no item behind.
        widget.removeChannel(1);
        QVERIFY(!widget.hasChannel(1));
        QCOMPARE(histograms(widget).size(), 1);
        widget.removeChannel(2);
        QVERIFY(histograms(widget).isEmpty());
    }

    void imperialBinEdges()
    {
        GlobalConfiguration::instance()->setUnitSystem(true);
        HistogramPlotWidget widget;
        widget.addChannel(1, QStringLiteral("L1"), Qt::red);
        widget.setValues(1, {{0, 1}, {10, 2}});
        const QwtIntervalSample sample = histograms(widget).first()->sample(0);
        QCOMPARE(sample.interval.minValue(), 0.0);
        // The expected edge is 10 times 3.2808399. Dividing 10 by 0.3048 gives a result about 5e-8
        // smaller, which would already miss the tolerance of 1e-9.
        QVERIFY(qAbs(sample.interval.maxValue() - 32.808399) < 1e-9);
    }
};

Q_DECLARE_METATYPE(QwtIntervalSample)

CORVANE_PLOT_TEST_MAIN(TestHistogramPlotWidget)
#include "tst_histogramplotwidget.moc"
