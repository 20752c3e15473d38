// SI prefixes, the cursor model and the plot symbol.
#include "plots/plotcursor.h"
#include "plots/plotsymbol.h"
#include "plots/siprefixhelper.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

// Checks the small parts beneath the plots: choosing and naming an SI prefix, when a cursor model
// reports a change, and how the pin symbol turns into SVG and pixels. Qt Test feeds each row of a
// _data slot to the slot of the same name. The slots share no fields, so each one builds what it
// checks. Signals are counted with a spy, and drawing is judged by single pixels of an image.
class TestPlotBasics : public QObject
{
    Q_OBJECT

private slots:
    void bestPrefix_data();
    void bestPrefix();
    void symbols();
    void cursorPositionIsFuzzy_data();
    void cursorPositionIsFuzzy();
    void cursorLabel();
    void pinSvgCarriesColours();
    void userStylePinIsDrawn();
    void svgDocumentKeepsStyle();
};

// A prefix is an index: 6 means none and each step up is a factor of 1000, so 2.5e-3 gives 5 and
// 2500 gives 7. The result is held within the given range: 1e-12 would need index 2 and becomes 3.
void TestPlotBasics::bestPrefix_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 milli") << 2.5e-3 << 3 << 9 << 5;
    QTest::newRow("2.5 kilo") << 2500.0 << 3 << 9 << 7;
    QTest::newRow("below the range") << 1e-12 << 3 << 9 << 3;
    QTest::newRow("above the range") << 1e15 << 3 << 9 << 9;
    QTest::newRow("zero") << 0.0 << 0 << 12 << 6;
    QTest::newRow("reversed range") << 5.0 << 9 << 3 << 6;
    QTest::newRow("NaN gives the middle")
        << std::numeric_limits<double>::quiet_NaN() << 3 << 9 << 6;
    // The threshold of 1.1 delays the step up: 1099 is 1.099 thousand and stays at index 6, while
    // 1100 reaches 1.1 thousand and takes 7.
    QTest::newRow("just under 1.1 k steps down") << 1099.0 << 3 << 9 << 6;
    QTest::newRow("1.1 k") << 1100.0 << 3 << 9 << 7;
}

void TestPlotBasics::bestPrefix()
{
    QFETCH(double, value);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, expected);
    QCOMPARE(SiPrefixHelper::bestPrefix(value, 1.1, first, last), expected);
}

void TestPlotBasics::symbols()
{
    QCOMPARE(SiPrefixHelper::symbol(4), QStringLiteral("µ"));
    QCOMPARE(SiPrefixHelper::symbol(5), QStringLiteral("m"));
    QCOMPARE(SiPrefixHelper::symbol(6), QString());
    QCOMPARE(SiPrefixHelper::symbol(13), QStringLiteral("Unknown"));
    QCOMPARE(SiPrefixHelper::factor(5), 1e3);
    QCOMPARE(SiPrefixHelper::factor(6), 1.0);
    QCOMPARE(SiPrefixHelper::factor(9), 1e-9);
}

void TestPlotBasics::cursorPositionIsFuzzy_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("next");
    QTest::addColumn<bool>("emits");
    // 1.0 + 1e-14 is a different double from 1.0, so an exact comparison would emit here. The
    // tolerance has to scale with the values, since 1e-300 still counts as a move away from zero.
    QTest::newRow("within precision") << 1.0 << 1.0 + 1e-14 << false;
    QTest::newRow("zero to zero") << 0.0 << 0.0 << false;
    QTest::newRow("zero to tiny") << 0.0 << 1e-300 << true;
    QTest::newRow("real move") << 1.0 << 1.001 << true;
}

void TestPlotBasics::cursorPositionIsFuzzy()
{
    QFETCH(double, start);
    QFETCH(double, next);
    QFETCH(bool, emits);
    PlotCursor cursor(1, start, QStringLiteral("a"));
    QSignalSpy spy(&cursor, &PlotCursor::positionChanged);
    cursor.setPosition(next);
    QCOMPARE(spy.count(), emits ? 1 : 0);
    QCOMPARE(cursor.position(), emits ? next : start);
}

void TestPlotBasics::cursorLabel()
{
    PlotCursor cursor(7);
    QCOMPARE(cursor.id(), 7);
    QSignalSpy spy(&cursor, &PlotCursor::labelChanged);
    // A cursor built from an id alone already has an empty label, so setting an empty one is no
    // change.
    cursor.setLabel(QString());
    QCOMPARE(spy.count(), 0);
    cursor.setLabel(QStringLiteral("T1"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("T1"));
}

void TestPlotBasics::pinSvgCarriesColours()
{
    const QwtSymbol symbol(QwtSymbol::Ellipse, QBrush(QColor(255, 0, 0, 100)),
                           QPen(QColor(0, 0x80, 0xff)), QSize(8, 8));
    const QString svg = QString::fromUtf8(PlotSymbol::svgForStyle(symbol, PlotSymbol::PinStyle));
    // The brush has an alpha of 100, yet the fill is written as plain red, green and blue.
    QVERIFY(svg.contains(QLatin1String("fill=\"#ff0000\"")));
    QVERIFY(svg.contains(QLatin1String("stroke=\"#0080ff\"")));
    QVERIFY(svg.contains(QLatin1String("viewBox=\"0 0 24 24\"")));
    QVERIFY(!svg.contains(QLatin1String("> <")));
    QVERIFY(PlotSymbol::svgForStyle(symbol, 1).isEmpty());
}

void TestPlotBasics::userStylePinIsDrawn()
{
    const PlotSymbol symbol(QwtSymbol::Style(QwtSymbol::UserStyle + PlotSymbol::PinStyle),
                            QBrush(Qt::red), QPen(Qt::red), QSize(24, 24));
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        // The pin's 24 units are stretched over 48 pixels, so pixel (24, 6) shows the point (12,
        // 3) of its view box.
        PlotSymbol::drawSymbol(symbol, &painter, QRectF(0, 0, 48, 48));
    }
    // The pin's head is filled red around its hole; the corners stay white.
    QCOMPARE(image.pixelColor(24, 6), QColor(Qt::red));
    QCOMPARE(image.pixelColor(1, 46), QColor(Qt::white));

    QImage atPoint(48, 48, QImage::Format_ARGB32);
    atPoint.fill(Qt::white);
    {
        QPainter painter(&atPoint);
        // Given a point, the pin keeps its own size with its top left corner there: the same view
        // box point (12, 3) lands on pixel (22, 13).
        PlotSymbol::drawSymbol(symbol, &painter, QPointF(10, 10));
    }
    QCOMPARE(atPoint.pixelColor(10 + 12, 10 + 3), QColor(Qt::red));
    QCOMPARE(atPoint.pixelColor(5, 5), QColor(Qt::white));
}

// QwtSymbol::setSvgDocument() switches the style to SvgDocument; a PlotSymbol built with a
// document has to keep the style or path it was given.
void TestPlotBasics::svgDocumentKeepsStyle()
{
    const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>";
    const PlotSymbol symbol(QwtSymbol::Diamond, QBrush(Qt::blue), QPen(Qt::blue), QSize(6, 6), svg);
    QCOMPARE(symbol.style(), QwtSymbol::Diamond);
    QPainterPath path;
    path.addRect(0, 0, 4, 4);
    const PlotSymbol pathSymbol(path, QBrush(Qt::blue), QPen(Qt::blue), svg);
    QCOMPARE(pathSymbol.style(), QwtSymbol::Path);
}

QTEST_MAIN(TestPlotBasics)
#include "tst_plotbasics.moc"
