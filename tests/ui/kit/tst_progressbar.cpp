#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/progressbar.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>

namespace {

const QColor Chunk(231, 91, 18);

void prepare(ProgressBar* bar, int style, const QSize& size)
{
    bar->setPaintStyle(style);
    bar->setChunkColor(Chunk);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Button, Qt::white);
    palette.setColor(QPalette::ButtonText, Qt::black);
    bar->setPalette(palette);
    bar->resize(size);
}

} // namespace

class TestProgressBar : public QObject
{
    Q_OBJECT
private slots:
    void busyWhileRangeIsEmpty();
    void standardStyleNeverAnimates();
    void barShowsItsFraction();
    void emptyRangeThroughTheBasePaintsNothing();
    void barAnimationRunsAcross();
    void ringAnimationSwingsTheArc();
    void ringAtMaximumIsFull();
    void chunkColorNotifiesOnChange();
};

void TestProgressBar::busyWhileRangeIsEmpty()
{
    ProgressBar bar;
    prepare(&bar, ProgressBar::Bar, QSize(200, 30));
    QSignalSpy ranges(&bar, &ProgressBar::rangeChanged);
    QVERIFY(!bar.isBusy());
    bar.setMaximum(0);
    QCOMPARE(ranges.count(), 1);
    QVERIFY(bar.isBusy());
    QCOMPARE(ProgressBar::AnimationInterval, 10);
    bar.setMaximum(0);
    QCOMPARE(ranges.count(), 1);
    bar.setMaximum(100);
    QVERIFY(!bar.isBusy());
    bar.setValue(50);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The fraction again, not the stopped segment.
    const QImage image = grabImage(&bar);
    QVERIFY(countPixels(image, QRect(2, 2, 90, 26), Chunk, 20) > 90 * 20);
    QCOMPARE(countPixels(image, QRect(110, 2, 80, 26), Chunk, 20), 0);
    // Empty again by the minimum.
    bar.setMinimum(100);
    QVERIFY(bar.isBusy());
}

void TestProgressBar::standardStyleNeverAnimates()
{
    ProgressBar bar;
    bar.setMaximum(0);
    QVERIFY(!bar.isBusy());
    // A later style change alone starts nothing either.
    bar.setPaintStyle(ProgressBar::Circle);
    QVERIFY(!bar.isBusy());
}

void TestProgressBar::barShowsItsFraction()
{
    ProgressBar bar;
    prepare(&bar, ProgressBar::Bar, QSize(201, 41));
    bar.setMaximum(100);
    bar.setValue(50);
    QCOMPARE(bar.fraction(), 0.5);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QImage image = grabImage(&bar);
    // Frame 200 x 40 from the margins: the left half in the chunk colour, the right in the
    // button colour, the text "50 %" in the middle.
    const QRect left(2, 2, 96, 36);
    const QRect right(102, 2, 96, 36);
    QVERIFY(countPixels(image, left, Chunk, 20) > left.width() * left.height() * 8 / 10);
    QCOMPARE(countPixels(image, right, Chunk, 20), 0);
    const QRect middle(70, 8, 60, 24);
    QVERIFY(countPixels(image, middle, Qt::black, 120) > 10);

    // The text is "50 %": the picture equals the bar without text with "50 %" written
    // centred in its frame.
    bar.setTextVisible(false);
    QImage expected = grabImage(&bar).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(countPixels(expected, middle, Qt::black, 120), 0);
    {
        QPainter painter(&expected);
        painter.setFont(bar.font());
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, 0, 200, 40), Qt::AlignCenter, QStringLiteral("50 %"));
    }
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    int different = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            different += colorsClose(actual.pixelColor(x, y), expected.pixelColor(x, y), 8) ? 0 : 1;
    QVERIFY2(different < 5, qPrintable(QString::number(different)));
    bar.setValue(42);
    QCOMPARE(QString::number(bar.fraction() * 100, 'f', 0), QStringLiteral("42"));
}

void TestProgressBar::emptyRangeThroughTheBasePaintsNothing()
{
    for (int style : {int(ProgressBar::Bar), int(ProgressBar::Circle)}) {
        ProgressBar bar;
        prepare(&bar, style, QSize(120, 120));
        // Through the base's setter: no busy state, and the fraction of an empty range.
        bar.QProgressBar::setRange(5, 5);
        bar.setValue(5);
        QVERIFY(!bar.isBusy());
        QCOMPARE(bar.fraction(), 0.0);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QCOMPARE(countPixels(grabImage(&bar), Chunk, 20), 0);
        // A maximum of 0 set directly shows 0 and does not animate.
        bar.QProgressBar::setRange(0, 0);
        QVERIFY(!bar.isBusy());
        QCOMPARE(bar.fraction(), 0.0);
        QCOMPARE(countPixels(grabImage(&bar), Chunk, 20), 0);
    }
}

void TestProgressBar::barAnimationRunsAcross()
{
    ProgressBar bar;
    prepare(&bar, ProgressBar::Bar, QSize(200, 30));
    bar.setMaximum(0);
    QCOMPARE(bar.animationStart(), 0);
    QCOMPARE(bar.animationPhase(), false);
    // Stepped by hand: one percent every second step, 40 wide, clipped at the right end.
    bar.onAnimation();
    QCOMPARE(bar.animationStart(), 0);
    QCOMPARE(bar.animationEnd(), 40);
    bar.onAnimation();
    QCOMPARE(bar.animationStart(), 1);
    QCOMPARE(bar.animationEnd(), 41);
    for (int i = 0; i < 2 * 70; ++i)
        bar.onAnimation();
    QCOMPARE(bar.animationStart(), 71);
    QCOMPARE(bar.animationEnd(), 100);
    for (int i = 0; i < 2 * 29; ++i)
        bar.onAnimation();
    QCOMPARE(bar.animationStart(), 100);
    bar.onAnimation();
    QCOMPARE(bar.animationStart(), -40);
    QCOMPARE(bar.animationEnd(), 0);

    // Running: the timer moves the segment and the picture shows it, with no text.
    ProgressBar running;
    prepare(&running, ProgressBar::Bar, QSize(200, 30));
    running.setMaximum(0);
    running.show();
    QVERIFY(QTest::qWaitForWindowExposed(&running));
    QTRY_VERIFY(running.animationStart() >= 5);
    QVERIFY(countPixels(grabImage(&running), Chunk, 20) > 0);
}

void TestProgressBar::ringAnimationSwingsTheArc()
{
    ProgressBar ring;
    prepare(&ring, ProgressBar::Circle, QSize(100, 100));
    ring.setMaximum(0);
    QVERIFY(ring.isBusy());
    QCOMPARE(ring.animationEnd(), 0);
    // The arc grows from nothing towards the full circle, then shrinks back.
    int largest = 0;
    for (int i = 0; i < 2000; ++i) {
        ring.onAnimation();
        QVERIFY(ring.animationEnd() >= 0 && ring.animationEnd() <= 360);
        largest = qMax(largest, ring.animationEnd());
    }
    QVERIFY2(largest > 300, qPrintable(QString::number(largest)));
    QVERIFY(ring.animationStart() >= 0 && ring.animationStart() < 360);
}

void TestProgressBar::ringAtMaximumIsFull()
{
    ProgressBar ring;
    prepare(&ring, ProgressBar::Circle, QSize(100, 100));
    ring.setMaximum(100);
    ring.setValue(100);
    ring.setTextVisible(false);
    ring.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ring));
    QImage image = grabImage(&ring);
    // The pen is 100 / 5 = 20 wide; every quadrant of the ring is in the chunk colour.
    for (const QPoint& point : {QPoint(50, 12), QPoint(88, 50), QPoint(50, 88), QPoint(12, 50)})
        QVERIFY2(colorsClose(image.pixelColor(point), Chunk, 30),
                 qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
    // A quarter runs clockwise from twelve o'clock: the upper right only.
    ring.setValue(25);
    image = grabImage(&ring);
    QVERIFY(colorsClose(image.pixelColor(QPoint(78, 22)), Chunk, 30));
    QVERIFY(!colorsClose(image.pixelColor(QPoint(22, 22)), Chunk, 30));
    QVERIFY(!colorsClose(image.pixelColor(QPoint(78, 78)), Chunk, 30));
}

void TestProgressBar::chunkColorNotifiesOnChange()
{
    ProgressBar bar;
    QVERIFY(!bar.chunkColor().isValid());
    QSignalSpy changed(&bar, &ProgressBar::chunkColorChanged);
    bar.setStyleSheet(QStringLiteral("ProgressBar { qproperty-chunkColor: #E75B12; }"));
    bar.ensurePolished();
    QCOMPARE(bar.chunkColor(), QColor(0xE7, 0x5B, 0x12));
    QCOMPARE(changed.count(), 1);
    bar.setChunkColor(QColor(0xE7, 0x5B, 0x12));
    QCOMPARE(changed.count(), 1);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestProgressBar)
#include "tst_progressbar.moc"
