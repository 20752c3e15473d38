// The linear scale engine and the SI scale draw.
#include "plots/qwtlinearscaleengineex.h"
#include "plots/qwtsiscaledraw.h"

#include <QtTest>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <limits>

namespace {

// Holds what autoScale() leaves behind, so that the results of two engines can be compared value
// by value.
struct Scale
{
    double x1;
    double x2;
    double step;
};

// The bounds come in by value because autoScale() takes them by reference and overwrites them with
// the scaled ones. The 8 is the largest number of major steps the engine may use.
Scale autoScaled(const QwtScaleEngine& engine, double x1, double x2)
{
    double step = 0.0;
    engine.autoScale(8, x1, x2, step);
    return {x1, x2, step};
}

} // namespace

// Each test builds its own engine or scale draw, so no setting carries over. The exception is the
// default locale, which is global and is set by the tests that compare formatted numbers.
class TestScales : public QObject
{
    Q_OBJECT

private slots:
    void paddingWidensBeforeRounding();
    void boundsAndLimits_data();
    void boundsAndLimits();
    void offsetShiftsTicks();
    void integerTicksKeepWholeDistances();
    void prefixFollowsRange_data();
    void prefixFollowsRange();
    void prefixRangeOnlyWithNewUnit();
    void timeLabels_data();
    void timeLabels();
    void timeLabelsHiddenWithoutOffset();
    void unknownTimeUnitWarns();
    void hugeOffsetMeansNone();
};

// A padding of 0.1 on a range 10 wide adds 1 at either end, so 0 to 10 becomes -1 to 11. Qwt's
// plain engine, given -1 to 11 directly, supplies the expected result. The two agree only if the
// padding goes in before the bounds are rounded to whole steps.
void TestScales::paddingWidensBeforeRounding()
{
    QwtLinearScaleEngineEx engine(10);
    engine.setPadding(0.1, 0.1);
    const Scale padded = autoScaled(engine, 0.0, 10.0);
    const Scale expected = autoScaled(QwtLinearScaleEngine(10), -1.0, 11.0);
    QCOMPARE(padded.x1, expected.x1);
    QCOMPARE(padded.x2, expected.x2);
    QVERIFY(padded.x1 <= -1.0);
    QVERIFY(padded.x2 >= 11.0);

    // A single value is not padded.
    const Scale single = autoScaled(engine, 5.0, 5.0);
    // A single value has no width to take a share of. The engine still has to make a range from
    // it, so the check asks just that 5 stays inside.
    QVERIFY(single.x1 <= 5.0 && single.x2 >= 5.0);
}

// The three bound values are given in each row, but the bits in options decide which of them
// count. The expectations are one-sided, so a row can pin down one bound and leave the other open.
void TestScales::boundsAndLimits_data()
{
    QTest::addColumn<double>("x1");
    QTest::addColumn<double>("x2");
    QTest::addColumn<int>("options");
    QTest::addColumn<double>("minimalLower");
    QTest::addColumn<double>("lowerLimit");
    QTest::addColumn<double>("upperLimit");
    QTest::addColumn<double>("expectedLowerAtMost");
    QTest::addColumn<double>("expectedLowerAtLeast");
    QTest::addColumn<double>("expectedUpperAtMost");

    // Switches an expectation off: any finite bound is at most inf and at least -inf.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("minimal lower bound reaches 0")
        << 5.0 << 10.0 << int(AxisSettings::MinimalLowerBound) << 0.0 << 0.0 << 0.0 << 0.0 << -inf
        << inf;
    // The limit of 0 alone would cut the lower bound to 0, but the minimal bound asks for at least
    // -5. Both lower expectations are -5, which pins the result to exactly that value.
    QTest::newRow("minimal bound wins over the limit")
        << -10.0 << 10.0 << int(AxisSettings::MinimalLowerBound | AxisSettings::LowerLimit) << -5.0
        << 0.0 << 0.0 << -5.0 << -5.0 << inf;
    QTest::newRow("lower limit cuts")
        << -10.0 << 10.0 << int(AxisSettings::LowerLimit) << 0.0 << 3.0 << 0.0 << inf << 3.0 << inf;
    QTest::newRow("upper limit cuts") << 0.0 << 100.0 << int(AxisSettings::UpperLimit) << 0.0 << 0.0
                                      << 50.0 << inf << -inf << 50.0;
}

void TestScales::boundsAndLimits()
{
    QFETCH(double, x1);
    QFETCH(double, x2);
    QFETCH(int, options);
    QFETCH(double, minimalLower);
    QFETCH(double, lowerLimit);
    QFETCH(double, upperLimit);
    QFETCH(double, expectedLowerAtMost);
    QFETCH(double, expectedLowerAtLeast);
    QFETCH(double, expectedUpperAtMost);

    QwtLinearScaleEngineEx engine(10);
    // Unaligned, so that Qwt's rounding to whole steps does not hide where the bounds went.
    engine.setAttribute(QwtScaleEngine::Floating, true);
    // The values are stored whether or not the row uses them. What takes effect is decided by the
    // options in the loop below.
    engine.setOptionValue(AxisSettings::MinimalLowerBound, minimalLower);
    engine.setOptionValue(AxisSettings::LowerLimit, lowerLimit);
    engine.setOptionValue(AxisSettings::UpperLimit, upperLimit);
    // Sets each option explicitly on or off; any non-zero result of the mask counts as on.
    for (AxisSettings::ScaleOption option :
         {AxisSettings::MinimalLowerBound, AxisSettings::LowerLimit, AxisSettings::UpperLimit})
        engine.setOption(option, options & option);
    const Scale scale = autoScaled(engine, x1, x2);
    QVERIFY2(scale.x1 <= expectedLowerAtMost, qPrintable(QString::number(scale.x1)));
    QVERIFY2(scale.x1 >= expectedLowerAtLeast, qPrintable(QString::number(scale.x1)));
    QVERIFY2(scale.x2 <= expectedUpperAtMost, qPrintable(QString::number(scale.x2)));
}

// With step 1 and offset 0.25 the ticks fall on 0.25, 1.25 and so on up to 4.25. The neighbours
// -0.75 and 5.25 lie outside 0 to 5 and are left out, while the bounds themselves do not move.
void TestScales::offsetShiftsTicks()
{
    QwtLinearScaleEngineEx engine(10);
    engine.setOffset(0.25);
    const QwtScaleDiv div = engine.divideScale(0.0, 5.0, 10, 0, 1.0);
    QCOMPARE(div.lowerBound(), 0.0);
    QCOMPARE(div.upperBound(), 5.0);
    const QList<double> expected = {0.25, 1.25, 2.25, 3.25, 4.25};
    QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), expected);
}

void TestScales::integerTicksKeepWholeDistances()
{
    QwtLinearScaleEngineEx engine(10);
    engine.setIntegerTicks(true);
    engine.setOffset(0.5);
    // A step of 0.5 is asked for, but ticks must lie whole distances from the offset, so the major
    // ticks end up 1 apart: 0.5, 1.5, 2.5, 3.5.
    const QwtScaleDiv div = engine.divideScale(0.5, 3.5, 10, 2, 0.5);
    const QList<double> expected = {0.5, 1.5, 2.5, 3.5};
    QCOMPARE(div.ticks(QwtScaleDiv::MajorTick), expected);
    // Between 0.5 and 1.5 there is no other whole distance from the offset, so having no minor
    // ticks at all is a valid outcome too.
    for (double tick : div.ticks(QwtScaleDiv::MinorTick))
        QCOMPARE(std::fmod(tick - 0.5, 1.0), 0.0);
}

// The range of the scale picks the prefix, not the single value. In the last row 2e-12 V is
// written as 0.002nV because nano is the smallest prefix allowed here.
void TestScales::prefixFollowsRange_data()
{
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("millivolts") << 0.004 << 0.002 << "2mV";
    QTest::newRow("volts") << 4.0 << 2.0 << "2V";
    QTest::newRow("kilovolts") << 4000.0 << 2000.0 << "2kV";
    QTest::newRow("below nano stays nano") << 4e-12 << 2e-12 << "0.002nV";
}

void TestScales::prefixFollowsRange()
{
    QFETCH(double, range);
    QFETCH(double, value);
    QFETCH(QString, label);
    QLocale::setDefault(QLocale::c());
    QwtSiScaleDraw draw;
    draw.setBaseUnit(QStringLiteral("V"), 3, 9);
    // The unit and the scale division have to be in place before updatePrefix(), which derives the
    // prefix from them.
    draw.setScaleDiv(QwtScaleDiv(0.0, range));
    QVERIFY(draw.updatePrefix());
    QCOMPARE(draw.label(value).text(), label);
    // The first call reports a change, even in the plain volts row. A second call with the same
    // range has nothing new to report.
    QVERIFY(!draw.updatePrefix());
}

void TestScales::prefixRangeOnlyWithNewUnit()
{
    QwtSiScaleDraw draw;
    draw.setBaseUnit(QStringLiteral("V"), 3, 9);
    // The unit is the same as before, so the 6, 6 must not replace the 3, 9. That the label below
    // still comes out in mV shows that the first pair is in force.
    draw.setBaseUnit(QStringLiteral("V"), 6, 6);
    draw.setScaleDiv(QwtScaleDiv(0.0, 0.004));
    draw.updatePrefix();
    QCOMPARE(draw.unit(), QStringLiteral("mV"));
    QCOMPARE(draw.formatValue(0.0025, 1), QStringLiteral("2.5mV"));
}

// The seconds are counted from the offset. 125 s is 2 minutes and 5 seconds, 5400 s is one and a
// half hours, and 59.9 s must be cut to 0:59, since rounding would give 1:00.
void TestScales::timeLabels_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("minutes") << "min" << 125.0 << "2:05min";
    QTest::newRow("minutes truncate") << "min" << 59.9 << "0:59min";
    QTest::newRow("hours") << "h" << 5400.0 << "1:30h";
    QTest::newRow("whole seconds") << "s" << 12.0 << "12s";
    QTest::newRow("fractional seconds") << "s" << 1.5 << "1.500s";
    QTest::newRow("milliseconds") << "ms" << 0.25 << "250ms";
    QTest::newRow("microseconds") << "µs" << 0.0000125 << "12.50µs";
}

void TestScales::timeLabels()
{
    QFETCH(QString, unit);
    QFETCH(double, seconds);
    QFETCH(QString, label);
    QLocale::setDefault(QLocale::c());
    // Must not be 0, because a time scale without an offset hides its labels, as
    // timeLabelsHiddenWithoutOffset() checks.
    const double offset = 1000.0;
    QwtSiScaleDraw draw;
    draw.setLabelColor(Qt::black);
    draw.setTimeScale(true);
    draw.setBaseUnit(unit, 6, 6);
    draw.setOffset(offset);
    // label() takes the position on the axis, so the offset is added here and the scale draw has
    // to subtract it again.
    const QwtText text = draw.label(offset + seconds);
    QCOMPARE(text.text(), label);
    QCOMPARE(text.color(), QColor(Qt::black));
    // Negative times are hidden unless asked for.
    QCOMPARE(draw.label(offset - 60.0).color(), QColor(Qt::transparent));
    draw.setNegativeLabelsVisible(true);
    QCOMPARE(draw.label(offset - 60.0).color(), QColor(Qt::black));
}

// Hiding works through the colour: the label turns transparent but keeps its text. Code that looks
// at the text alone can't tell a hidden label from a visible one.
void TestScales::timeLabelsHiddenWithoutOffset()
{
    QwtSiScaleDraw draw;
    draw.setLabelColor(Qt::black);
    draw.setTimeScale(true);
    draw.setBaseUnit(QStringLiteral("s"), 6, 6);
    QCOMPARE(draw.label(5.0).color(), QColor(Qt::transparent));
    QCOMPARE(draw.label(5.0).text(), QStringLiteral("5s"));
}

void TestScales::unknownTimeUnitWarns()
{
    QwtSiScaleDraw draw;
    draw.setLabelColor(Qt::black);
    draw.setTimeScale(true);
    draw.setBaseUnit(QStringLiteral("fortnight"), 6, 6);
    draw.setOffset(1.0);
    // Has to be registered before label() triggers the warning, and must match its text letter by
    // letter. The test fails if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, "[QwtSiScaleDraw]: unkown time format");
    const QwtText text = draw.label(3.0);
    QCOMPARE(text.color(), QColor(Qt::transparent));
}

// Offsets near the largest double, of either sign, are taken as no offset and read back as 0. The
// factor 0.96 shows that the value need not be the exact maximum, and 42 that ordinary offsets are
// kept.
void TestScales::hugeOffsetMeansNone()
{
    QwtSiScaleDraw draw;
    draw.setOffset(std::numeric_limits<double>::max());
    QCOMPARE(draw.offset(), 0.0);
    draw.setOffset(-0.96 * std::numeric_limits<double>::max());
    QCOMPARE(draw.offset(), 0.0);
    draw.setOffset(42.0);
    QCOMPARE(draw.offset(), 42.0);
}

QTEST_MAIN(TestScales)
#include "tst_scales.moc"
