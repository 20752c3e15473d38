// The event series and the multi-symbol chart of the mapping plot.
#include "canvasinput.h"
#include "plottestsupport.h"

#include "plots/qwteventseriesdata.h"
#include "plots/qwtplotmultisymbolchart.h"

#include <QSignalSpy>
#include <QtTest>
#include <qwt_graphic.h>
#include <qwt_legend_data.h>
#include <qwt_symbol.h>

using namespace CanvasInput;

namespace {

// Counts its own deletion.
class CountedSymbol : public QwtSymbol
{
public:
    CountedSymbol(const QColor& color, int* deleted)
        : QwtSymbol(QwtSymbol::Rect, QBrush(color), QPen(Qt::NoPen), QSize(9, 9))
        , m_deleted(deleted)
    {}
    ~CountedSymbol() override { ++*m_deleted; }

private:
    int* m_deleted;
};

QwtSymbol* square(const QColor& color)
{
    return new QwtSymbol(QwtSymbol::Rect, QBrush(color), QPen(Qt::NoPen), QSize(9, 9));
}

QList<int> order(const QwtEventSeriesData& series)
{
    QList<int> ids;
    for (int i = 0; i < int(series.size()); ++i)
        ids.append(series.idAt(i));
    return ids;
}

} // namespace

class TestMultiSymbolChart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boundingRect();
    void flagOrder();
    void groupsAndCounts();
    void classSymbolLifetime();
    void legend();
    void drawnAndHitOnlyWithSymbol();
    void largeGroupsAreDrawnWhole();
};

void TestMultiSymbolChart::initTestCase()
{
    qRegisterMetaType<QList<QwtLegendData>>("QList<QwtLegendData>");
}

void TestMultiSymbolChart::boundingRect()
{
    QwtEventSeriesData series;
    QCOMPARE(series.boundingRect(), QRectF(0, 0, -1, -1));
    series.setEvent(1, 0x4, QPointF(2, 3));
    series.setEvent(2, 0x4, QPointF(5, 1));
    QCOMPARE(series.boundingRect(), QRectF(QPointF(0, 0), QPointF(5, 3)));
    series.removeEvents({2, 77});
    QCOMPARE(series.boundingRect(), QRectF(2, 3, 0, 0));
    QCOMPARE(int(series.size()), 1);
    // Emptied by removal: no rectangle that would widen autoscaled axes to the origin.
    series.removeEvents({1});
    QVERIFY(series.boundingRect().width() < 0);
    series.setEvent(3, 0x1, QPointF(1, 1));
    series.clear();
    QCOMPARE(series.boundingRect(), QRectF(0, 0, -1, -1));
    QCOMPARE(int(series.size()), 0);
}

void TestMultiSymbolChart::flagOrder()
{
    QwtEventSeriesData series;
    series.setEvent(10, 0x4, QPointF(1, 1));
    series.setEvent(11, 0x5, QPointF(2, 2));
    series.setEvent(12, 0x83, QPointF(3, 3));
    series.setEvent(13, 0x20, QPointF(4, 4));
    series.setEvent(14, 0x100, QPointF(5, 5));
    QCOMPARE(order(series), (QList<int>{10, 11, 13, 12, 14}));

    series.setFlags(10, 0x84);
    QCOMPARE(order(series), (QList<int>{11, 13, 12, 10, 14}));
    QCOMPARE(series.sample(3), QPointF(1, 1));
    QCOMPARE(series.flagsOf(10), 0x84);

    // Updating an event with other flags moves its point too.
    series.setEvent(10, 0x1, QPointF(9, 9));
    QCOMPARE(order(series), (QList<int>{10, 11, 13, 12, 14}));
    QCOMPARE(series.sample(0), QPointF(9, 9));
    series.setFlags(99, 0x4);
    QCOMPARE(int(series.size()), 5);
}

void TestMultiSymbolChart::groupsAndCounts()
{
    QwtEventSeriesData series;
    series.setEvent(1, 0x4, QPointF(1, 1));
    series.setEvent(2, 0x4, QPointF(2, 1));
    series.setEvent(3, 0x1, QPointF(3, 1));
    series.setFlags(2, 0x1);
    series.removeEvents({3});
    // Emptied groups stay with a count of 0.
    const QList<QPair<int, int>> expected{{0x1, 1}, {0x4, 1}};
    QCOMPARE(series.flagGroups(), expected);
    series.removeEvents({1});
    QCOMPARE(series.flagGroups(), (QList<QPair<int, int>>{{0x1, 1}, {0x4, 0}}));
}

void TestMultiSymbolChart::classSymbolLifetime()
{
    int deleted = 0;
    {
        QwtPlotMultiSymbolChart chart;
        QCOMPARE(chart.rtti(), 1001);
        auto* shared = new CountedSymbol(Qt::red, &deleted);
        chart.setClassSymbol(0x1, shared);
        chart.setClassSymbol(0x8, shared);
        chart.setClassSymbol(0x9, shared);
        chart.setClassSymbol(0x1, square(Qt::blue));
        chart.setClassSymbol(0x8, nullptr);
        QCOMPARE(deleted, 0);
        QCOMPARE(chart.classSymbol(0x9), shared);
        chart.setClassSymbol(0x9, square(Qt::blue));
        QCOMPARE(deleted, 1);

        // Whatever is still registered goes with the chart, once.
        auto* kept = new CountedSymbol(Qt::red, &deleted);
        chart.setClassSymbol(0x2, kept);
        chart.setClassSymbol(0x12, kept);
        chart.setSymbol(new CountedSymbol(Qt::green, &deleted));
        chart.setSymbol(new CountedSymbol(Qt::green, &deleted));
        QCOMPARE(deleted, 2);
    }
    QCOMPARE(deleted, 4);
}

void TestMultiSymbolChart::legend()
{
    CurvePlot plot;
    auto* chart = new QwtPlotMultiSymbolChart(QStringLiteral("L1"));
    chart->attach(plot.plot());
    chart->setSymbol(square(Qt::red));
    QSignalSpy legendChanges(plot.plot(), &QwtPlot::legendDataChanged);
    chart->setLegendAttribute(QwtPlotMultiSymbolChart::LegendShowSymbol, true);
    chart->setLegendAttribute(QwtPlotMultiSymbolChart::LegendShowSymbol, true);
    QCOMPARE(legendChanges.count(), 1);
    QCOMPARE(chart->legendIconSize(), chart->symbol()->boundingRect().size() + QSize(2, 2));

    QVERIFY(chart->legendIcon(0, QSizeF()).isEmpty());
    const QwtGraphic icon = chart->legendIcon(0, QSizeF(11, 11));
    QVERIFY(!icon.isEmpty());
    QCOMPARE(icon.defaultSize(), QSizeF(11, 11));
    QImage image(11, 11, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        icon.render(&painter, QRectF(0, 0, 11, 11));
    }
    QCOMPARE(image.pixelColor(5, 5), QColor(Qt::red));
}

void TestMultiSymbolChart::drawnAndHitOnlyWithSymbol()
{
    CurvePlot plot;
    showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    auto* chart = new QwtPlotMultiSymbolChart;
    chart->attach(plot.plot());
    chart->addEvent(1, 0x4, QPointF(20, 5));
    chart->addEvent(2, 0x101, QPointF(50, 5));
    chart->addEvent(3, 0x4, QPointF(80, 5));
    chart->setClassSymbol(0x4, square(Qt::blue));
    chart->setClassSymbol(0x84, square(Qt::red));
    chart->setEventFlags(3, 0x84);
    plot.replot();

    const QImage image = plot.plot()->grab().toImage();
    auto colourAt = [&](double x) {
        return image.pixelColor(
            (toPixel(plot, QPointF(x, 5)) + plot.plot()->canvas()->pos()).toPoint());
    };
    QCOMPARE(colourAt(20), QColor(Qt::blue));
    QCOMPARE(colourAt(80), QColor(Qt::red));
    QVERIFY(colourAt(50) != QColor(Qt::blue) && colourAt(50) != QColor(Qt::red));

    const QRectF all = plot.plot()->canvas()->contentsRect();
    QList<int> hits = chart->eventsIn(all);
    QCOMPARE(hits, (QList<int>{1, 3}));
    const QPointF middle = toPixel(plot, QPointF(50, 5));
    QVERIFY(chart->eventsIn(QRectF(middle - QPointF(5, 5), QSizeF(10, 10))).isEmpty());

    chart->detach();
    QVERIFY(chart->eventsIn(all).isEmpty());
    delete chart;
}

void TestMultiSymbolChart::largeGroupsAreDrawnWhole()
{
    CurvePlot plot;
    showFixed(plot, 0.0, 1300.0, 0.0, 10.0);
    auto* chart = new QwtPlotMultiSymbolChart;
    chart->attach(plot.plot());
    chart->setClassSymbol(0x4, square(Qt::blue));
    for (int i = 0; i < 1200; ++i)
        chart->addEvent(i, 0x4, QPointF(50 + i, 5));
    plot.replot();
    const QImage image = plot.plot()->grab().toImage();
    // The last point lies in the third batch of 500.
    const QPoint last = (toPixel(plot, QPointF(1249, 5)) + plot.plot()->canvas()->pos()).toPoint();
    QCOMPARE(image.pixelColor(last), QColor(Qt::blue));
    QCOMPARE(chart->eventsIn(plot.plot()->canvas()->contentsRect()).size(), 1200);
}

QTEST_MAIN(TestMultiSymbolChart)
#include "tst_multisymbolchart.moc"
