// The event series and the multi-symbol chart of the mapping plot.
#include "canvasinput.h"
#include "plottestsupport.h"

#include "plots/qwteventseriesdata.h"
#include "plots/qwtplotex.h"
#include "plots/qwtplotmultisymbolchart.h"

#include <QSignalSpy>
#include <QtTest>
#include <array>
#include <map>
#include <qwt_graphic.h>
#include <qwt_legend_data.h>
#include <qwt_point_mapper.h>
#include <qwt_scale_map.h>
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

// Numbers below a range in a fixed order, the same on every run.
struct Sequence
{
    explicit Sequence(quint32 seed)
        : seed(seed)
    {}
    int operator()(int range)
    {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % quint32(range));
    }
    quint32 seed;
};

QwtSymbol* square(const QColor& color)
{
    return new QwtSymbol(QwtSymbol::Rect, QBrush(color), QPen(Qt::NoPen), QSize(9, 9));
}

// What a series shows, from a plain model of it: the (flags, id) order with the points.
QString shown(const QwtEventSeriesData& series)
{
    QStringList parts;
    for (int i = 0; i < int(series.size()); ++i) {
        const QPointF p = series.sample(size_t(i));
        parts << QStringLiteral("%1:%2@%3,%4")
                     .arg(series.idAt(i))
                     .arg(series.flagsOf(series.idAt(i)))
                     .arg(p.x())
                     .arg(p.y());
    }
    return parts.join(' ');
}

QString shown(const std::map<QPair<int, int>, QPointF>& model)
{
    QStringList parts;
    for (const auto& entry : model) {
        parts << QStringLiteral("%1:%2@%3,%4")
                     .arg(entry.first.second)
                     .arg(entry.first.first)
                     .arg(entry.second.x())
                     .arg(entry.second.y());
    }
    return parts.join(' ');
}

QList<int> order(const QwtEventSeriesData& series)
{
    QList<int> ids;
    for (int i = 0; i < int(series.size()); ++i)
        ids.append(series.idAt(i));
    return ids;
}

// The crowded pictures: 0..200 by 0..100 drawn onto a canvas of 160 by 120 pixels inside a white
// picture a little larger, so that symbols reach past the canvas edges.
const QRectF CrowdedCanvas(0.0, 0.0, 160.0, 120.0);

void crowdedMaps(QwtScaleMap& xMap, QwtScaleMap& yMap)
{
    xMap.setScaleInterval(0.0, 200.0);
    xMap.setPaintInterval(0.0, 160.0);
    yMap.setScaleInterval(0.0, 100.0);
    yMap.setPaintInterval(120.0, 0.0);
}

// The crowded maps as a plot hands them to its items: the x map on every axis but the left one.
std::array<QwtScaleMap, QwtPlot::axisCnt> crowdedPlotMaps()
{
    QwtScaleMap xMap;
    QwtScaleMap yMap;
    crowdedMaps(xMap, yMap);
    std::array<QwtScaleMap, QwtPlot::axisCnt> maps;
    maps.fill(xMap);
    maps[QwtPlot::yLeft] = yMap;
    return maps;
}

QImage blankPicture()
{
    QImage image(170, 130, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Every symbol of every chart of the plot drawn one by one, in the order the plot draws them.
QImage symbolBySymbol(const QwtPlot& plot, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                      bool antialiased)
{
    QImage expected = blankPicture();
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    QwtPointMapper mapper;
    mapper.setBoundingRect(CrowdedCanvas);
    for (const QwtPlotItem* item : plot.itemList(QwtPlotMultiSymbolChart::Rtti)) {
        const auto* chart = static_cast<const QwtPlotMultiSymbolChart*>(item);
        const QwtEventSeriesData* series = chart->eventData();
        int start = 0;
        for (const auto& group : series->flagGroups()) {
            if (const QwtSymbol* symbol = chart->classSymbol(group.first)) {
                for (int i = start; i < start + group.second; ++i)
                    symbol->drawSymbols(&painter, mapper.toPointsF(xMap, yMap, series, i, i));
            }
            start += group.second;
        }
    }
    return expected;
}

// Three charts on the plot, each with a square of its own and a round symbol, the squares
// growing from the given size: charts below one another whose symbols overlap.
QList<QwtPlotMultiSymbolChart*> attachSquaresAndRounds(QwtPlotEx& plot, int squareSize,
                                                       int roundSize)
{
    QList<QwtPlotMultiSymbolChart*> charts;
    for (int c = 0; c < 3; ++c) {
        auto* chart = new QwtPlotMultiSymbolChart;
        const QSize square(squareSize + 2 * c, squareSize + 2 * c);
        chart->setClassSymbol(0x1, new QwtSymbol(QwtSymbol::Style(QwtSymbol::Rect + c),
                                                 QBrush(QColor(80 * c, 200 - 60 * c, 40)),
                                                 QPen(Qt::black, 1), square));
        chart->setClassSymbol(0x4, new QwtSymbol(QwtSymbol::Ellipse, QBrush(QColor(0, 0, 90 * c)),
                                                 QPen(Qt::black, 1), QSize(roundSize, roundSize)));
        chart->attach(&plot);
        charts.append(chart);
    }
    return charts;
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
    void replacingAll();
    void orderFollowsEveryChange();
    void orderOfEventsGivenInRuns_data();
    void orderOfEventsGivenInRuns();
    void crowdedPictureUnchanged_data();
    void crowdedPictureUnchanged();
    void crowdedChartsOfOnePlotUnchanged_data();
    void crowdedChartsOfOnePlotUnchanged();
    void symbolsOfOneShapeOnOnePlace_data();
    void symbolsOfOneShapeOnOnePlace();
    void picturesFollowAddedAndChangedEvents();
    void picturesFollowFilterSteps_data();
    void footprintsOfEveryChangeOrNone();
    void picturesFollowFilterSteps();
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

void TestMultiSymbolChart::replacingAll()
{
    using Event = QwtEventSeriesData::Event;
    QwtEventSeriesData series;
    const QVector<Event> first{
        {5, 0x4, QPointF(5, 1), 0x4}, {2, 0x1, QPointF(2, 2), 0x1}, {9, 0x4, QPointF(9, 3), 0x24}};
    QVERIFY(series.setEvents(first));
    QCOMPARE(order(series), (QList<int>{2, 5, 9}));
    QCOMPARE(series.tagOf(9), 0x24);
    // Grown from the origin, as events set one by one grow it.
    QCOMPARE(series.boundingRect(), QRectF(QPointF(0, 0), QPointF(9, 3)));

    // The same events again change nothing.
    QVERIFY(!series.setEvents(first));
    QCOMPARE(order(series), (QList<int>{2, 5, 9}));

    // A point moved by less than QPointF's fuzzy comparison sees is still a move.
    QVector<Event> moved = first;
    moved[1].point = QPointF(2 + 1e-13, 2);
    QVERIFY(series.setEvents(moved));
    QCOMPARE(series.sample(0).x(), 2 + 1e-13);

    // Events not given again go, with their groups; a later duplicate wins.
    const QVector<Event> next{
        {9, 0x2, QPointF(9, 3), 0x2}, {7, 0x2, QPointF(7, 1), 0x2}, {7, 0x84, QPointF(7, 4), 0x4}};
    QVERIFY(series.setEvents(next));
    QCOMPARE(order(series), (QList<int>{9, 7}));
    QCOMPARE(series.sample(1), QPointF(7, 4));
    QCOMPARE(series.flagGroups(), (QList<QPair<int, int>>{{0x2, 1}, {0x84, 1}}));
    QVERIFY(!series.contains(5));
    QCOMPARE(series.count(), 2);

    QVERIFY(series.setEvents({}));
    QCOMPARE(int(series.size()), 0);
    QCOMPARE(series.boundingRect(), QRectF(0, 0, -1, -1));
    QVERIFY(series.flagGroups().isEmpty());
}

void TestMultiSymbolChart::orderFollowsEveryChange()
{
    // A long run of mixed changes, each checked against a plain ordered model, so that both the
    // merge of a few changed events and the full sort of many are taken many times.
    QwtEventSeriesData series;
    std::map<QPair<int, int>, QPointF> model;
    QHash<int, int> flagsOf;
    Sequence next(12345u);
    const int flagChoices[] = {0x1, 0x2, 0x4, 0x84, 0x20, 0x100};
    auto put = [&](int id, int flags, const QPointF& point) {
        if (flagsOf.contains(id))
            model.erase(qMakePair(flagsOf.value(id), id));
        model[qMakePair(flags, id)] = point;
        flagsOf.insert(id, flags);
    };
    for (int step = 0; step < 400; ++step) {
        const int action = next(10);
        if (action < 4) {
            // A few new or updated events.
            for (int i = next(4); i >= 0; --i) {
                const int id = next(300);
                const int flags = flagChoices[next(6)];
                const QPointF point(next(100), next(10));
                series.setEvent(id, flags, point);
                put(id, flags, point);
            }
        } else if (action < 7) {
            for (int i = next(6); i >= 0; --i) {
                const int id = next(300);
                const int flags = flagChoices[next(6)];
                series.setFlags(id, flags);
                if (flagsOf.contains(id)) {
                    const QPointF point = model.at(qMakePair(flagsOf.value(id), id));
                    put(id, flags, point);
                }
            }
        } else if (action < 8) {
            QVector<int> gone;
            for (int i = next(5); i >= 0; --i)
                gone << next(300);
            series.removeEvents(gone);
            for (int id : gone) {
                if (flagsOf.contains(id))
                    model.erase(qMakePair(flagsOf.take(id), id));
            }
        } else {
            // Everything again, most unchanged, some moved, regrouped, dropped or new.
            QVector<QwtEventSeriesData::Event> all;
            std::map<QPair<int, int>, QPointF> replaced;
            QHash<int, int> replacedFlags;
            for (const auto& entry : model) {
                const int id = entry.first.second;
                int flags = entry.first.first;
                QPointF point = entry.second;
                const int change = next(20);
                if (change == 0)
                    continue;
                if (change == 1)
                    flags = flagChoices[next(6)];
                if (change == 2)
                    point = QPointF(next(100), next(10));
                all.append({id, flags, point, 0});
                replaced[qMakePair(flags, id)] = point;
                replacedFlags.insert(id, flags);
            }
            for (int i = next(3); i > 0; --i) {
                const int id = 300 + next(100);
                if (replacedFlags.contains(id))
                    continue;
                const int flags = flagChoices[next(6)];
                const QPointF point(next(100), next(10));
                all.append({id, flags, point, 0});
                replaced[qMakePair(flags, id)] = point;
                replacedFlags.insert(id, flags);
            }
            series.setEvents(all);
            model = replaced;
            flagsOf = replacedFlags;
        }
        // Read only now and then, so that several changes pile up before the order is rebuilt.
        if (next(3) == 0 || step == 399)
            QCOMPARE(shown(series), shown(model));
        QCOMPARE(series.count(), int(model.size()));
    }
}

void TestMultiSymbolChart::orderOfEventsGivenInRuns_data()
{
    // Events replaced at once in a table made of runs that are each in order, as a filter step
    // leaves the events kept and appends those it gives back: the order is the sorted one
    // however many runs there are, runs that overlap or touch included, and however the flag
    // groups fall across them.
    QTest::addColumn<int>("runs");
    QTest::addColumn<bool>("groupsAcrossRuns");
    QTest::newRow("one run") << 1 << false;
    QTest::newRow("two runs") << 2 << false;
    QTest::newRow("two runs, groups in both") << 2 << true;
    QTest::newRow("eight runs") << 8 << true;
    QTest::newRow("nine runs") << 9 << true;
    QTest::newRow("every event its own run") << 2000 << true;
}

void TestMultiSymbolChart::orderOfEventsGivenInRuns()
{
    QFETCH(int, runs);
    QFETCH(bool, groupsAcrossRuns);
    const int count = 2000;
    // Event n goes to run n % runs; each run ascends by (flags, id) and the runs interleave.
    std::vector<std::pair<std::pair<int, int>, int>> sorted;
    QVector<QVector<QwtEventSeriesData::Event>> parts(runs);
    for (int n = 0; n < count; ++n) {
        const int flags = groupsAcrossRuns ? (n * 3 < count       ? 0x1
                                              : n * 3 < 2 * count ? 0x4
                                                                  : 0x84)
                                           : (n % runs < runs / 2 ? 0x1 : 0x4);
        const int id = 10 * n + 3;
        parts[n % runs].append({id, flags, QPointF(n, n % 17), 0});
        sorted.push_back({{flags, id}, id});
    }
    for (QVector<QwtEventSeriesData::Event>& part : parts) {
        std::sort(part.begin(), part.end(),
                  [](const QwtEventSeriesData::Event& a, const QwtEventSeriesData::Event& b) {
                      return std::make_pair(a.flags, a.id) < std::make_pair(b.flags, b.id);
                  });
    }
    QVector<QwtEventSeriesData::Event> table;
    for (const QVector<QwtEventSeriesData::Event>& part : qAsConst(parts))
        table += part;
    std::sort(sorted.begin(), sorted.end());
    QList<int> expected;
    for (const auto& entry : sorted)
        expected.append(entry.second);

    QwtEventSeriesData series;
    series.setEvents(table);
    QCOMPARE(order(series), expected);
    // A filter step: every other event goes, then all come back, appended after those kept.
    QVector<QwtEventSeriesData::Event> kept;
    for (int n = 0; n < table.size(); n += 2)
        kept.append(table.at(n));
    series.setEvents(kept);
    QCOMPARE(int(series.size()), kept.size());
    series.setEvents(table);
    QCOMPARE(order(series), expected);
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(series.sample(size_t(i)).x(), double((expected.at(i) - 3) / 10));
}

void TestMultiSymbolChart::crowdedPictureUnchanged_data()
{
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<int>("alpha");
    QTest::addColumn<QList<int>>("styles");
    const QList<int> solid{QwtSymbol::Rect, QwtSymbol::Ellipse, QwtSymbol::Triangle};
    const QList<int> open{QwtSymbol::Cross, QwtSymbol::XCross, QwtSymbol::Diamond};
    QTest::newRow("plain") << false << 255 << solid;
    QTest::newRow("antialiased") << true << 255 << solid;
    QTest::newRow("translucent") << false << 128 << solid;
    QTest::newRow("open shapes") << true << 255 << open;
    QTest::newRow("open shapes plain") << false << 255 << open;
}

void TestMultiSymbolChart::crowdedPictureUnchanged()
{
    // Many more symbols than room, some beyond the canvas edges: those that later ones cover are
    // skipped, and the picture must be the one that drawing every symbol in order gives.
    QFETCH(bool, antialiased);
    QFETCH(int, alpha);
    QFETCH(QList<int>, styles);
    QwtPlotMultiSymbolChart chart;
    chart.setRenderHint(QwtPlotItem::RenderAntialiased, antialiased);
    const int flags[] = {0x1, 0x4, 0x84};
    const QColor colours[] = {QColor(200, 0, 0, alpha), QColor(0, 0, 200, alpha),
                              QColor(0, 150, 0, alpha)};
    for (int i = 0; i < 3; ++i) {
        const QSize size = flags[i] & 0x80 ? QSize(14, 14) : QSize(7, 7);
        chart.setClassSymbol(flags[i], new QwtSymbol(QwtSymbol::Style(styles.at(i)),
                                                     QBrush(colours[i]), QPen(Qt::black, 1), size));
    }
    Sequence next(99u);
    for (int id = 0; id < 3000; ++id)
        chart.addEvent(id, flags[next(3)],
                       QPointF(next(2200) / 10.0 - 10.0, next(1100) / 10.0 - 5.0));

    QwtScaleMap xMap;
    QwtScaleMap yMap;
    crowdedMaps(xMap, yMap);
    const QRectF& canvas = CrowdedCanvas;

    QImage drawn = blankPicture();
    {
        QPainter painter(&drawn);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        chart.draw(&painter, xMap, yMap, canvas);
    }
    QImage expected = blankPicture();
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        QwtPointMapper mapper;
        mapper.setBoundingRect(canvas);
        const QwtEventSeriesData* series = chart.eventData();
        int start = 0;
        for (const auto& group : series->flagGroups()) {
            const QwtSymbol* symbol = chart.classSymbol(group.first);
            for (int i = start; i < start + group.second; ++i)
                symbol->drawSymbols(&painter, mapper.toPointsF(xMap, yMap, series, i, i));
            start += group.second;
        }
    }
    QCOMPARE(drawn, expected);
}

void TestMultiSymbolChart::crowdedChartsOfOnePlotUnchanged_data()
{
    crowdedPictureUnchanged_data();
}

void TestMultiSymbolChart::crowdedChartsOfOnePlotUnchanged()
{
    // Three charts on one plot, as the phases of a mapping: symbols that later charts cover are
    // skipped too, and the picture must be the one that drawing every symbol of every chart in
    // order gives. Many events lie exactly on events of the other charts.
    QFETCH(bool, antialiased);
    QFETCH(int, alpha);
    QFETCH(QList<int>, styles);
    QwtPlotEx plot;
    QList<QwtPlotMultiSymbolChart*> charts;
    Sequence next(7u);
    for (int c = 0; c < 3; ++c) {
        auto* chart = new QwtPlotMultiSymbolChart;
        chart->setRenderHint(QwtPlotItem::RenderAntialiased, antialiased);
        chart->setClassSymbol(0x1, new QwtSymbol(QwtSymbol::Style(styles.at(c)),
                                                 QBrush(QColor(80 * c, 200 - 60 * c, 40, alpha)),
                                                 QPen(Qt::black, 1), QSize(7 + 2 * c, 7 + 2 * c)));
        for (int id = 0; id < 1500; ++id)
            chart->addEvent(c * 10000 + id, 0x1,
                            QPointF(next(120) * 2.0 - 10.0, next(55) * 2.0 - 5.0));
        chart->attach(&plot);
        charts.append(chart);
    }
    const std::array<QwtScaleMap, QwtPlot::axisCnt> maps = crowdedPlotMaps();
    const QRectF& canvas = CrowdedCanvas;

    QImage drawn = blankPicture();
    {
        QPainter painter(&drawn);
        plot.drawItems(&painter, canvas, maps.data());
    }
    QImage expected = blankPicture();
    {
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, antialiased);
        QwtPointMapper mapper;
        mapper.setBoundingRect(canvas);
        for (const QwtPlotItem* item : plot.itemList(QwtPlotMultiSymbolChart::Rtti)) {
            const auto* chart = static_cast<const QwtPlotMultiSymbolChart*>(item);
            const QwtEventSeriesData* series = chart->eventData();
            const QwtSymbol* symbol = chart->classSymbol(0x1);
            for (size_t i = 0; i < series->size(); ++i)
                symbol->drawSymbols(&painter,
                                    mapper.toPointsF(maps[QwtPlot::xBottom], maps[QwtPlot::yLeft],
                                                     series, int(i), int(i)));
        }
    }
    QCOMPARE(drawn, expected);
    for (QwtPlotMultiSymbolChart* chart : charts)
        chart->detach();
    qDeleteAll(charts);
}

void TestMultiSymbolChart::symbolsOfOneShapeOnOnePlace_data()
{
    QTest::addColumn<int>("middleSize");
    QTest::addColumn<bool>("outlined");
    QTest::addColumn<int>("secondStyle");
    // The charts' symbols all of one shape; the middle chart's of another size, which hides
    // neither those of its size nor those of the others, though it lies on the same places; or
    // the second class round, of the same size and place as the squares.
    QTest::newRow("one shape") << 9 << true << int(QwtSymbol::Rect);
    QTest::newRow("one shape, no outline") << 9 << false << int(QwtSymbol::Rect);
    QTest::newRow("larger in the middle") << 13 << true << int(QwtSymbol::Rect);
    QTest::newRow("smaller in the middle") << 5 << true << int(QwtSymbol::Rect);
    QTest::newRow("squares and rounds") << 9 << true << int(QwtSymbol::Ellipse);
}

void TestMultiSymbolChart::symbolsOfOneShapeOnOnePlace()
{
    // Most events of three charts lie on a few places, many exactly on one another, others a
    // pixel aside, some past the canvas edges, as a crowded mapping shows them: every frame,
    // also after the topmost event of a place changes its flags and after one below it goes,
    // must be the picture that drawing every symbol in order gives.
    QFETCH(int, middleSize);
    QFETCH(bool, outlined);
    QFETCH(int, secondStyle);
    QwtPlotEx plot;
    QList<QwtPlotMultiSymbolChart*> charts;
    Sequence next(23u);
    const QPen pen = outlined ? QPen(Qt::black, 1) : QPen(Qt::NoPen);
    for (int c = 0; c < 3; ++c) {
        auto* chart = new QwtPlotMultiSymbolChart;
        const int size = c == 1 ? middleSize : 9;
        chart->setClassSymbol(0x1, new QwtSymbol(QwtSymbol::Rect, QBrush(QColor(70 * c, 40, 200)),
                                                 pen, QSize(size, size)));
        chart->setClassSymbol(0x4, new QwtSymbol(QwtSymbol::Style(secondStyle),
                                                 QBrush(QColor(200, 60 * c, 0)), pen,
                                                 QSize(size, size)));
        for (int id = 0; id < 900; ++id) {
            // Places 8 pixels apart across and 12 down, a fifth of the events half a unit off.
            const double aside = next(5) == 0 ? 0.5 * (1 + next(2)) : 0.0;
            chart->addEvent(c * 10000 + id, next(4) ? 0x1 : 0x4,
                            QPointF(next(23) * 10.0 - 10.0 + aside, next(12) * 10.0 - 5.0));
        }
        chart->attach(&plot);
        charts.append(chart);
    }
    const std::array<QwtScaleMap, QwtPlot::axisCnt> maps = crowdedPlotMaps();
    const auto frame = [&plot, &maps](const char* what) {
        QImage drawn = blankPicture();
        {
            QPainter painter(&drawn);
            plot.drawItems(&painter, CrowdedCanvas, maps.data());
        }
        const QImage expected =
            symbolBySymbol(plot, maps[QwtPlot::xBottom], maps[QwtPlot::yLeft], false);
        QVERIFY2(drawn == expected, what);
        // Symbols lie on one another: the picture shows more than a few of them.
        QVERIFY2(drawn != blankPicture(), what);
    };
    frame("first");
    if (QTest::currentTestFailed())
        return;
    const QwtEventSeriesData* top = charts.at(2)->eventData();
    const int topmost = top->idAt(int(top->size()) - 1);
    charts.at(2)->setEventFlags(topmost, top->flagsOf(topmost) == 0x1 ? 0x4 : 0x1);
    frame("reflagged");
    if (QTest::currentTestFailed())
        return;
    charts.at(1)->removeEvents({charts.at(1)->eventIds().last()});
    frame("removed");
    for (QwtPlotMultiSymbolChart* chart : charts)
        chart->detach();
    qDeleteAll(charts);
}

void TestMultiSymbolChart::picturesFollowAddedAndChangedEvents()
{
    // A plot drawn frame after frame while its charts gain events, some of them below events
    // already shown (lower ids, earlier charts), and while events change: each frame must be
    // the picture that drawing every symbol in order gives.
    QwtPlotEx plot;
    const QList<QwtPlotMultiSymbolChart*> charts = attachSquaresAndRounds(plot, 7, 9);
    Sequence next(11u);
    const std::array<QwtScaleMap, QwtPlot::axisCnt> maps = crowdedPlotMaps();
    // Ids spread widely, so that added events fall before and after those already there.
    QSet<int> used;
    auto add = [&](int count) {
        for (int n = 0; n < count; ++n) {
            int id = next(1000000);
            while (used.contains(id))
                id = next(1000000);
            used.insert(id);
            charts.at(next(3))->addEvent(
                id, next(2) ? 0x1 : 0x4,
                QPointF(next(2200) / 10.0 - 10.0, next(1100) / 10.0 - 5.0));
        }
    };
    const QStringList steps{
        QStringLiteral("first"),     QStringLiteral("added"), QStringLiteral("added"),
        QStringLiteral("unchanged"), QStringLiteral("added"), QStringLiteral("reflagged"),
        QStringLiteral("added"),     QStringLiteral("added"), QStringLiteral("removed"),
        QStringLiteral("added"),     QStringLiteral("added")};
    for (int step = 0; step < steps.size(); ++step) {
        const QString& what = steps.at(step);
        // The topmost event of the last chart changes, so that the change shows, and one of the
        // first chart, most likely hidden.
        const QwtEventSeriesData* top = charts.at(2)->eventData();
        const int topmost = top->size() > 0 ? top->idAt(int(top->size()) - 1) : 0;
        const int hidden = charts.at(0)->eventIds().value(3);
        const auto other = [](int flags) { return flags == 0x1 ? 0x4 : 0x1; };
        if (what == QLatin1String("first")) {
            add(600);
        } else if (what == QLatin1String("added")) {
            add(40 + next(80));
        } else if (what == QLatin1String("reflagged")) {
            charts.at(2)->setEventFlags(topmost, other(top->flagsOf(topmost)));
            charts.at(0)->setEventFlags(hidden, other(charts.at(0)->eventData()->flagsOf(hidden)));
        } else if (what == QLatin1String("removed")) {
            charts.at(2)->removeEvents({topmost});
            charts.at(0)->removeEvents({charts.at(0)->eventIds().first()});
        }
        QImage drawn = blankPicture();
        {
            QPainter painter(&drawn);
            plot.drawItems(&painter, CrowdedCanvas, maps.data());
        }
        QVERIFY2(drawn == symbolBySymbol(plot, maps[QwtPlot::xBottom], maps[QwtPlot::yLeft], false),
                 qPrintable(QStringLiteral("step %1 (%2)").arg(step).arg(what)));
    }
    // Frames after events were only added put them into the picture before; the comparisons
    // above must have covered such frames.
    int inserted = 0;
    for (const QwtPlotMultiSymbolChart* chart : charts)
        inserted += chart->framesByInsertion();
    QVERIFY(inserted > 0);
    for (QwtPlotMultiSymbolChart* chart : charts)
        chart->detach();
    qDeleteAll(charts);
}

void TestMultiSymbolChart::picturesFollowFilterSteps_data()
{
    // Per frame the lower bounds of the value a filter step leaves the charts (one step each, or
    // several between two frames); events a step gives back come in the order given. Where some
    // frame follows steps that only give back a few events (a small fall of the bound), those
    // are put into the picture before it (`inserting`); a large fall composes anew.
    QTest::addColumn<QList<QList<double>>>("frames");
    QTest::addColumn<bool>("reversed");
    QTest::addColumn<bool>("inserting");
    QList<QList<double>> rising;
    for (int step = 0; step < 24; ++step)
        rising << QList<double>{step * 2.0};
    QList<QList<double>> falling;
    for (int step = 0; step < 12; ++step)
        falling << QList<double>{60.0 - step * 3.0};
    QTest::newRow("rising bound") << rising << false << false;
    QTest::newRow("falling bound, given back reversed") << falling << true << true;
    QTest::newRow("wrapping back")
        << QList<QList<double>>{{0.0}, {20.0}, {40.0}, {60.0}, {0.0}, {8.0}, {70.0}, {2.0}} << false
        << false;
    // More changes over the frames than the charts note at a time.
    QList<QList<double>> backAndForth;
    for (int frame = 0; frame < 16; ++frame)
        backAndForth << QList<double>{frame % 2 ? 30.0 : 0.0};
    QTest::newRow("back and forth") << backAndForth << false << true;
    // The first step's band goes once; the older changes then no longer all noted.
    QList<double> toAndFro{20.0};
    for (int step = 0; step < 30; ++step)
        toAndFro << (step % 2 ? 20.0 : 30.0);
    QTest::newRow("more steps a frame than noted")
        << QList<QList<double>>{{0.0}, toAndFro, {4.0}} << false << true;
    QTest::newRow("several steps a frame") << QList<QList<double>>{{0.0},
                                                                   {5.0, 10.0, 15.0},
                                                                   {12.0, 30.0},
                                                                   {30.0, 25.0, 18.0},
                                                                   {40.0, 10.0, 35.0, 20.0},
                                                                   {20.0}}
                                           << true << true;
}

void TestMultiSymbolChart::picturesFollowFilterSteps()
{
    // As the mapping plot filters: every chart's events replaced at once by those whose value
    // lies at or above a bound, so that bands of symbols go and come back between frames, some
    // below symbols that stay; each frame must be the picture that drawing every symbol in
    // order gives, however many changes came since the last one.
    QFETCH(QList<QList<double>>, frames);
    QFETCH(bool, reversed);
    QFETCH(bool, inserting);
    QwtPlotEx plot;
    const QList<QwtPlotMultiSymbolChart*> charts = attachSquaresAndRounds(plot, 5, 7);
    QList<QVector<QwtEventSeriesData::Event>> pools;
    Sequence next(23u);
    for (int c = 0; c < 3; ++c) {
        QVector<QwtEventSeriesData::Event> pool;
        for (int n = 0; n < 2500; ++n) {
            pool.append({c * 100000 + n * 7 + next(7), next(3) ? 0x1 : 0x4,
                         QPointF(next(2200) / 10.0 - 10.0, next(1100) / 10.0 - 5.0), 0});
        }
        pools.append(pool);
    }
    const std::array<QwtScaleMap, QwtPlot::axisCnt> maps = crowdedPlotMaps();
    for (int frame = 0; frame < frames.size(); ++frame) {
        for (double bound : frames.at(frame)) {
            for (int c = 0; c < charts.size(); ++c) {
                QVector<QwtEventSeriesData::Event> kept;
                for (const QwtEventSeriesData::Event& event : qAsConst(pools.at(c))) {
                    if (event.point.y() >= bound)
                        kept.append(event);
                }
                if (reversed)
                    std::reverse(kept.begin(), kept.end());
                charts.at(c)->setEvents(kept);
            }
        }
        QImage drawn = blankPicture();
        {
            QPainter painter(&drawn);
            plot.drawItems(&painter, CrowdedCanvas, maps.data());
        }
        QVERIFY2(drawn == symbolBySymbol(plot, maps[QwtPlot::xBottom], maps[QwtPlot::yLeft], false),
                 qPrintable(QStringLiteral("frame %1").arg(frame)));
    }
    // The comparisons above must have covered frames painted by putting the symbols that came
    // back into the picture before, where some came back few enough for that.
    int inserted = 0;
    for (const QwtPlotMultiSymbolChart* chart : charts)
        inserted += chart->framesByInsertion();
    if (inserting)
        QVERIFY(inserted > 0);
    for (QwtPlotMultiSymbolChart* chart : charts)
        chart->detach();
    qDeleteAll(charts);
}

void TestMultiSymbolChart::footprintsOfEveryChangeOrNone()
{
    // A reader that comes back after more changes than the series notes at a time gets either
    // every footprint since its revision or none, never the newer ones alone; one that comes
    // back after each change always gets them.
    QwtEventSeriesData series;
    for (int id = 0; id < 100; ++id)
        series.setEvent(id, 0x1, QPointF(id, id));
    const quint64 before = series.revision();
    series.removeEvents({7});
    std::vector<QwtEventSeriesData::Footprint> footprints;
    for (int change = 0; change < 20000; ++change) {
        const quint64 last = series.revision();
        const int id = 10 + change % 90;
        series.setFlags(id, series.flagsOf(id) == 0x1 ? 0x2 : 0x1);
        QVERIFY(series.footprintsSince(last, footprints));
        QCOMPARE(int(footprints.size()), 2);
        QCOMPARE(footprints.front().id, id);
        QVERIFY(footprints.front().appeared);
        QVERIFY(!footprints.back().appeared);
    }
    if (series.footprintsSince(before, footprints)) {
        QVERIFY(std::any_of(footprints.cbegin(), footprints.cend(),
                            [](const QwtEventSeriesData::Footprint& footprint) {
                                return footprint.id == 7 && !footprint.appeared;
                            }));
    }
    QVERIFY(footprints.size() <= 2 * 4096);
}

QTEST_MAIN(TestMultiSymbolChart)
#include "tst_multisymbolchart.moc"
