/*
 * Sends mouse and key events to real sliders and checks where the handles stop, which signals go
 * out and what the labels say. SpanSlider is tested on its own first: its two handles hold integer
 * positions, a moved handle stops one short of the other, and a press decides which handle the
 * keys move. PdRangeSlider and U0RangeSlider wrap such a slider, so their tests drive or read the
 * inner slider and compare it with the levels, voltages and labels of the outer one. A slider is
 * shown before it is pressed, because the press points come from its current geometry.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/label.h"
#include "ui/kit/rangesliders.h"
#include "ui/kit/spanslider.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

void showSlider(QWidget* widget, const QSize& size = QSize(400, 40))
{
    widget->resize(size);
    widget->show();
    // Press points are computed from the widget's geometry, so the tests go on only after the
    // window is exposed at its size.
    QVERIFY(QTest::qWaitForWindowExposed(widget));
}

// Reads spanRect() at the time of the call. Ask again after a handle has moved, since an earlier
// point no longer lies on it.
QPoint lowerHandle(const SpanSlider& slider)
{
    const QRect span = slider.spanRect();
    return QPoint(span.left(), span.center().y());
}

QPoint upperHandle(const SpanSlider& slider)
{
    const QRect span = slider.spanRect();
    // QRect::right() is left() + width() - 1, so the upper edge is computed from the width: left
    // 100 and width 50 give 150, not 149.
    return QPoint(span.left() + span.width(), span.center().y());
}

// A move with the left button held, as a drag delivers it.
void dragTo(QWidget* widget, const QPoint& pos)
{
    // No button changes during a move, so the button is NoButton and the held one appears in the
    // buttons state. sendEvent() delivers at once, so the slider has reacted when dragTo()
    // returns.
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Tells whether both ends of the emitted ranges are real numbers. An empty spy passes as well, so
// a test that depends on a signal has to check for one separately.
bool rangesFinite(const QSignalSpy& spy)
{
    for (const QList<QVariant>& args : spy) {
        if (!std::isfinite(args.at(0).toDouble()) || !std::isfinite(args.at(1).toDouble()))
            return false;
    }
    return true;
}

} // namespace

class TestRangeSliders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pressOnCoincidingHandles_data();
    void pressOnCoincidingHandles();
    void lowerHandleStopsBelowUpper();
    void upperHandleStopsAboveLower();
    void maximumMovesUpperHandleOnce();
    void pressOutsideHandlesClearsKeyboardHandle();
    void barsUsePaletteColoursByDefault();
    void keyStepsBracketAnEdit();
    void pdSliderStartsDisabled();
    void pdPositionsFollowTheMaximumLevel();
    void shortPdRangeStillStepsWithKeys();
    void pdRangeBeyondMaximum();
    void pdLabelsFollowingHandlesStayInside();
    void u0SliderPositionsAndLabels();
    void u0SliderWithoutVoltage();
};

void TestRangeSliders::initTestCase()
{
    // Fixes the decimal point for texts formatted with the default locale, so that a label such as
    // "2.3 U0" does not depend on the machine. It has to happen before the first slider is made.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestRangeSliders::pressOnCoincidingHandles_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("expectedHandle");
    // A fresh slider has both handles at 0: only the upper one can move away.
    QTest::newRow("both at the start") << -1 << -1 << 1;
    // Both at 60 of 60..60: the value is above half the range, the lower one is taken.
    QTest::newRow("both at the end") << 60 << 60 << 0;
}

void TestRangeSliders::pressOnCoincidingHandles()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, expectedHandle);
    SpanSlider slider(Qt::Horizontal);
    // A row of -1 keeps the fresh slider. Otherwise the maximum goes first and takes the upper
    // handle to 60, then the minimum brings the lower one to 60 too, which leaves no room for a
    // gap.
    if (minimum >= 0) {
        slider.setMaximum(maximum);
        slider.setMinimum(minimum);
    }
    QCOMPARE(slider.lowerValue(), slider.upperValue());
    showSlider(&slider);
    QSignalSpy begin(&slider, &SpanSlider::beginEdit);
    QSignalSpy finish(&slider, &SpanSlider::finishEdit);
    // Both rows press at the same place near the right edge, so the expected handle follows from
    // the values and not from the point.
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 3, 10));
    QCOMPARE(slider.keyboardHandle(), expectedHandle);
    QCOMPARE(begin.count(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 3, 10));
    QCOMPARE(finish.count(), 1);
    // A right press is not an edit.
    QTest::mousePress(&slider, Qt::RightButton, {}, QPoint(5, 10));
    QCOMPARE(begin.count(), 1);
}

void TestRangeSliders::lowerHandleStopsBelowUpper()
{
    SpanSlider slider(Qt::Horizontal);
    // The upper value goes first because the lower one is held below it: with the upper handle
    // still at 0, a lower value of 10 would not be taken.
    slider.setUpperValue(50);
    slider.setLowerValue(10);
    showSlider(&slider);
    QSignalSpy spans(&slider, &SpanSlider::spanChanged);
    QTest::mousePress(&slider, Qt::LeftButton, {}, lowerHandle(slider));
    QCOMPARE(slider.keyboardHandle(), 0);
    // The drag goes far past the upper handle. The lower one stops at 50 - 1 = 49 and does not
    // push the upper one along.
    dragTo(&slider, QPoint(slider.width() - 2, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 2, 10));
    QCOMPARE(slider.lowerValue(), 49);
    QCOMPARE(slider.upperValue(), 50);
    // last() must not be called on an empty spy, so this check comes before it.
    QVERIFY(!spans.isEmpty());
    QCOMPARE(spans.last().at(0).toInt(), 49);

    slider.setLowerValue(47);
    QTest::keyClick(&slider, Qt::Key_Right);
    QCOMPARE(slider.lowerValue(), 48);
    // From 48 the first step reaches 49 and the second has nowhere to go, so the keys obey the
    // same limit as the drag.
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right);
    QCOMPARE(slider.lowerValue(), 49);
    // Setting a value from code is limited too: 80 becomes 49 and the upper handle stays at 50.
    slider.setLowerValue(80);
    QCOMPARE(slider.lowerValue(), 49);
    // Up and Down are not steps of a horizontal span.
    QTest::keyClick(&slider, Qt::Key_Down);
    QCOMPARE(slider.lowerValue(), 49);
}

void TestRangeSliders::upperHandleStopsAboveLower()
{
    SpanSlider slider(Qt::Horizontal);
    slider.setUpperValue(60);
    slider.setLowerValue(20);
    // With a page of 30 the upper handle goes from 21 to 51 and back to exactly 21. The second
    // page down would give -9 and is held at 20 + 1.
    slider.setPageStep(30);
    showSlider(&slider);
    QTest::mousePress(&slider, Qt::LeftButton, {}, upperHandle(slider));
    QCOMPARE(slider.keyboardHandle(), 1);
    dragTo(&slider, QPoint(1, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(1, 10));
    QCOMPARE(slider.upperValue(), 21);
    QTest::keyClick(&slider, Qt::Key_PageUp);
    QCOMPARE(slider.upperValue(), 51);
    QTest::keyClick(&slider, Qt::Key_PageDown);
    QTest::keyClick(&slider, Qt::Key_PageDown);
    QCOMPARE(slider.upperValue(), 21);
    slider.setUpperValue(5);
    QCOMPARE(slider.upperValue(), 21);
}

void TestRangeSliders::maximumMovesUpperHandleOnce()
{
    SpanSlider slider(Qt::Horizontal);
    slider.setUpperValue(30);
    slider.setLowerValue(10);
    QSignalSpy upper(&slider, &SpanSlider::upperPositionChanged);
    // A new maximum takes the upper handle with it, here upwards from 30 to 50.
    slider.setMaximum(50);
    QCOMPARE(slider.maximum(), 50);
    QCOMPARE(slider.upperValue(), 50);
    slider.setUpperValue(40);
    // Drops the signal of setUpperValue(40), so that anything counted below comes from setting the
    // same maximum again. That call must leave the handle at 40.
    upper.clear();
    slider.setMaximum(50);
    QCOMPARE(slider.upperValue(), 40);
    QCOMPARE(slider.lowerValue(), 10);
    QVERIFY(upper.isEmpty());

    // The minimum works the same way on the lower handle: a new value moves it from 10 to 5, and
    // the same value again leaves it at 8.
    slider.setMinimum(5);
    QCOMPARE(slider.lowerValue(), 5);
    slider.setLowerValue(8);
    slider.setMinimum(5);
    QCOMPARE(slider.lowerValue(), 8);
}

void TestRangeSliders::pressOutsideHandlesClearsKeyboardHandle()
{
    SpanSlider slider(Qt::Horizontal);
    slider.setUpperValue(90);
    slider.setLowerValue(10);
    showSlider(&slider);
    // Makes the lower handle the keyboard handle first, so that the -1 further down proves a press
    // between the handles clears it.
    QTest::mousePress(&slider, Qt::LeftButton, {}, lowerHandle(slider));
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, lowerHandle(slider));
    QCOMPARE(slider.keyboardHandle(), 0);
    const QPoint between((lowerHandle(slider).x() + upperHandle(slider).x()) / 2, 10);
    QTest::mousePress(&slider, Qt::LeftButton, {}, between);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, between);
    QCOMPARE(slider.keyboardHandle(), -1);
    // With no keyboard handle a key step has no target, so both values stay.
    QTest::keyClick(&slider, Qt::Key_Right);
    QCOMPARE(slider.lowerValue(), 10);
    QCOMPARE(slider.upperValue(), 90);
}

void TestRangeSliders::barsUsePaletteColoursByDefault()
{
    SpanSlider slider(Qt::Horizontal);
    QPalette palette = slider.palette();
    // Two colours far apart, so one pixel tells the bars apart: Button paints the span between the
    // handles, Shadow the stretch before the lower handle.
    palette.setColor(QPalette::Shadow, QColor(0, 0, 160));
    palette.setColor(QPalette::Button, QColor(0, 200, 0));
    slider.setPalette(palette);
    slider.setUpperValue(70);
    slider.setLowerValue(30);
    showSlider(&slider);
    const QImage image = grabImage(&slider);
    const QRect span = slider.spanRect();
    const int y = span.top() + 2;
    QVERIFY(colorsClose(image.pixelColor(span.center().x(), y), QColor(0, 200, 0)));
    // Half of span.left() lies midway between the widget's left edge and the lower handle.
    QVERIFY(colorsClose(image.pixelColor(span.left() / 2, y), QColor(0, 0, 160)));

    // A colour set explicitly wins over the palette's Button colour.
    slider.setSpanColor(QColor(200, 0, 0));
    slider.update();
    QVERIFY(colorsClose(grabImage(&slider).pixelColor(span.center().x(), y), QColor(200, 0, 0)));
}

void TestRangeSliders::keyStepsBracketAnEdit()
{
    PdRangeSlider slider;
    slider.setMaxPdLevel(5e-9);
    showSlider(&slider, QSize(400, 70));
    SpanSlider* span = slider.slider();
    QSignalSpy begin(&slider, &PdRangeSlider::beginEdit);
    QSignalSpy finish(&slider, &PdRangeSlider::finishEdit);
    QSignalSpy ranges(&slider, &PdRangeSlider::pdLevelRangeChanged);
    // The press makes the upper handle the one the keys move. It is an edit of its own, so its
    // signals are cleared before the key is tested.
    QTest::mousePress(span, Qt::LeftButton, {}, upperHandle(*span));
    QTest::mouseRelease(span, Qt::LeftButton, {}, upperHandle(*span));
    begin.clear();
    finish.clear();
    QTest::keyClick(span, Qt::Key_Left);
    QCOMPARE(begin.count(), 1);
    QCOMPARE(finish.count(), 1);
    // 5e-9 gives 500 positions and a single step of 25, so one step down is 475, and 475 / 500 x
    // 5e-9 is the 4.75e-9 checked below.
    QCOMPARE(span->upperValue(), 475);
    QVERIFY(!ranges.isEmpty());
    QCOMPARE(ranges.last().at(1).toDouble(), slider.upperPdLevel());
    QVERIFY(std::abs(slider.upperPdLevel() - 4.75e-9) < 1e-15);
}

void TestRangeSliders::pdSliderStartsDisabled()
{
    PdRangeSlider slider;
    QVERIFY(!slider.slider()->isEnabled());
    QCOMPARE(slider.slider()->maximum(), 0);
    QCOMPARE(slider.lowerPdLevel(), 0.0);
    QCOMPARE(slider.upperPdLevel(), 0.0);
    QCOMPARE(slider.objectName(), QStringLiteral("PdRangeSlider"));
    // The children are looked up by object name, so renaming one of them breaks this test and
    // whatever else finds it that way.
    QVERIFY(slider.findChild<SpanSlider*>(QStringLiteral("slider")));
    QVERIFY(slider.findChild<Label*>(QStringLiteral("minLabel")));
    QVERIFY(slider.findChild<Label*>(QStringLiteral("maxLabel")));

    // Without positions the levels are 0, never 0 / 0.
    QSignalSpy ranges(&slider, &PdRangeSlider::pdLevelRangeChanged);
    slider.setMaxPdLevel(0.0);
    QVERIFY(!ranges.isEmpty());
    QVERIFY(rangesFinite(ranges));
    QCOMPARE(ranges.last().at(0).toDouble(), 0.0);
    QCOMPARE(ranges.last().at(1).toDouble(), 0.0);
    QVERIFY(slider.minLabel()->text().startsWith(QLatin1Char('0')));
}

void TestRangeSliders::pdPositionsFollowTheMaximumLevel()
{
    PdRangeSlider slider;
    QSignalSpy ranges(&slider, &PdRangeSlider::pdLevelRangeChanged);
    // One position stands for 1e-11, so 5e-9 gives 500 positions. The upper handle moves to the
    // new end.
    slider.setMaxPdLevel(5e-9);
    SpanSlider* span = slider.slider();
    QVERIFY(span->isEnabled());
    QCOMPARE(span->maximum(), 500);
    // Ticks and single steps are a twentieth of the 500 positions, a page is a tenth.
    QCOMPARE(span->tickInterval(), 25);
    QCOMPARE(span->singleStep(), 25);
    QCOMPARE(span->pageStep(), 50);
    QCOMPARE(span->upperValue(), 500);
    QCOMPARE(slider.maxLabel()->text(), QStringLiteral("5 nC"));
    QCOMPARE(slider.minLabel()->text(), QStringLiteral("0 pC"));

    // By the same scale 5e-8 would need 5000 positions; the count stops at 2000.
    slider.setMaxPdLevel(5e-8);
    QCOMPARE(span->maximum(), 2000);
    // A smaller maximum keeps the positions; their levels shrink instead.
    slider.setMaxPdLevel(1e-9);
    QCOMPARE(span->maximum(), 2000);

    // A maximum of 0 disables the slider again while its 2000 positions remain. The check at the
    // end covers the ranges emitted since the spy was made, including those from the shrinking
    // maximum.
    slider.setMaxPdLevel(0.0);
    QVERIFY(!span->isEnabled());
    QCOMPARE(slider.maxLabel()->text().left(2), QStringLiteral("0 "));
    QVERIFY(rangesFinite(ranges));
}

void TestRangeSliders::shortPdRangeStillStepsWithKeys()
{
    PdRangeSlider slider;
    // Ten positions only: a twentieth or a tenth rounded down would give steps of 0 or 1. The
    // steps are kept at 1 or more, or the keys would not move a handle.
    slider.setMaxPdLevel(1e-10);
    SpanSlider* span = slider.slider();
    QCOMPARE(span->maximum(), 10);
    QCOMPARE(span->singleStep(), 1);
    QCOMPARE(span->pageStep(), 1);
    QCOMPARE(span->tickInterval(), 1);
    showSlider(&slider, QSize(400, 70));
    QTest::mousePress(span, Qt::LeftButton, {}, lowerHandle(*span));
    QTest::mouseRelease(span, Qt::LeftButton, {}, lowerHandle(*span));
    QCOMPARE(span->keyboardHandle(), 0);
    QTest::keyClick(span, Qt::Key_Right);
    QCOMPARE(span->lowerValue(), 1);
    QTest::keyClick(span, Qt::Key_PageUp);
    QCOMPARE(span->lowerValue(), 2);
    // Position 2 of 10 at a maximum of 1e-10 is 2e-11.
    QVERIFY(std::abs(slider.lowerPdLevel() - 2e-11) < 1e-20);
}

void TestRangeSliders::pdRangeBeyondMaximum()
{
    PdRangeSlider slider;
    slider.setMaxPdLevel(5e-9);
    // Both levels lie past the end. The upper handle takes the last position, 500, and the lower
    // one stays one below it.
    slider.setPdLevelRange(1e-7, 2e-7);
    QCOMPARE(slider.slider()->upperValue(), 500);
    QCOMPARE(slider.slider()->lowerValue(), 499);
    // Coming down from 499 and 500, the order of the two moves matters: an upper handle moved
    // first would be held above 499 and never reach 200.
    slider.setPdLevelRange(1e-9, 2e-9);
    QCOMPARE(slider.slider()->lowerValue(), 100);
    QCOMPARE(slider.slider()->upperValue(), 200);
    // The conversion is static and knows no slider, so it is limited by the 2000 positions and not
    // by the 500 in use here.
    QCOMPARE(PdRangeSlider::pdLevelToPosition(1e-6), 2000);
}

void TestRangeSliders::pdLabelsFollowingHandlesStayInside()
{
    PdRangeSlider slider;
    slider.setLabelsFollowHandles(true);
    slider.setMaxPdLevel(5e-9);
    showSlider(&slider, QSize(400, 70));
    // The label margins depend on the slider's width, so they are worked out again now that the
    // window has its size.
    slider.updateLabelPositions();
    const int w = slider.slider()->width();
    const int wMin = slider.minLabel()->fontMetrics().horizontalAdvance(slider.minLabel()->text());
    // Lower handle at 0: the minimum label's text still ends inside the widget.
    QVERIFY(w - slider.minLabel()->contentsMargins().right() - wMin >= 0);
    // The upper handle is at the far right, and the maximum label must still start at least one
    // pixel inside.
    QVERIFY(slider.maxLabel()->contentsMargins().left() + 1 <= w);
}

void TestRangeSliders::u0SliderPositionsAndLabels()
{
    U0RangeSlider slider;
    // Unlike the Pd slider, this one is enabled before it is given a maximum.
    QVERIFY(slider.slider()->isEnabled());
    QSignalSpy ranges(&slider, &U0RangeSlider::voltageRangeChanged);
    slider.setU0(10000.0);
    slider.setMaxVoltage(20000.0);
    QCOMPARE(slider.maxU0(), 2.3);
    // One position is a tenth of U0, so 2.3 gives 23 positions. The page is half of that in whole
    // numbers, 11.
    QCOMPARE(slider.slider()->maximum(), 23);
    QCOMPARE(slider.slider()->pageStep(), 11);
    QCOMPARE(slider.minLabel()->text(), QStringLiteral("0.0 U0"));
    QCOMPARE(slider.maxLabel()->text(), QStringLiteral("2.3 U0"));
    QVERIFY(!ranges.isEmpty());
    // The range is emitted in volts: 2.3 x 10000 = 23000, with a tolerance for the floating-point
    // product.
    QVERIFY(std::abs(ranges.last().at(1).toDouble() - 23000.0) < 1e-6);

    // A lower maximum voltage does not take positions away, as with the Pd slider.
    slider.setMaxVoltage(5000.0);
    QCOMPARE(slider.slider()->maximum(), 23);
    QVERIFY(rangesFinite(ranges));
}

void TestRangeSliders::u0SliderWithoutVoltage()
{
    U0RangeSlider slider;
    QSignalSpy ranges(&slider, &U0RangeSlider::voltageRangeChanged);
    slider.setU0(10000.0);
    // With U0 set but no voltage the slider is disabled, and both labels fall back to zero.
    slider.setMaxVoltage(0.0);
    QVERIFY(!slider.slider()->isEnabled());
    QCOMPARE(slider.minLabel()->text(), QStringLiteral("0.0 U0"));
    QCOMPARE(slider.maxLabel()->text(), QStringLiteral("0.0 U0"));
    QVERIFY(rangesFinite(ranges));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestRangeSliders)
#include "tst_rangesliders.moc"
