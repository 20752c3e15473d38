/*
 * Feeds charge and voltage series to the plot widget and checks what comes out: the curves, the
 * axes, the reported signals, the legend and the stored setting. A phase has to be selected before
 * data for it reaches the curves. The x axis either counts the events or shows their time, and
 * which of the two a new widget starts with comes from the global configuration. That
 * configuration is the state the tests share, so it is reset before each test, and a test that
 * needs another value sets it before it builds its widget.
 */
#include "plots/vwdplotwidget.h"

#include "core/globalconfiguration.h"
#include "plots/qwtplotex.h"

#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <qwt_plot_curve.h>
#include <qwt_scale_draw.h>

#include <limits>

#include "plottestmain.h"
#include "plottestsupport.h"
#include "uitestsupport.h"

namespace {

// The key as the configuration takes it; in the settings file the value lies under "Defaults/"
// plus this key.
const QString timeDomainKey = QStringLiteral("VwdPlotWidget_VwdTimeDomain");

// Looks a curve up by its title text and gives null if none matches. The tests use the result
// unchecked, so the titles they pass must be exactly those the widget sets.
QwtPlotCurve* curve(const VwdPlotWidget& widget, const QString& title)
{
    for (QwtPlotItem* item : widget.plot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
        if (item->title().text() == title)
            return static_cast<QwtPlotCurve*>(item);
    }
    return nullptr;
}

// The y values grow with the index, so the largest is the last: points(5, 100, 7, 1e-9) runs from
// (100, 1e-9) to (128, 5e-9). The x values span count - 1 steps.
QVector<QPointF> points(int count, double firstX, double stepX, double y)
{
    QVector<QPointF> list;
    for (int i = 0; i < count; ++i)
        list.append(QPointF(firstX + i * stepX, y * (i + 1)));
    return list;
}

// Qwt computes the scales in updateAxes(), normally as part of a replot. Without the call the
// interval could still be that of the data before.
QwtInterval interval(const VwdPlotWidget& widget, int axis)
{
    widget.plot()->updateAxes();
    return widget.plot()->axisInterval(axis);
}

} // namespace

class TestVwdPlotWidget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row. The configuration is one
    // instance for the whole program, so a value set by an earlier test would otherwise carry
    // over.
    void init()
    {
        GlobalConfiguration::instance()->setDefaultsValue(timeDomainKey, false);
        GlobalConfiguration::instance()->setShowPlotLegend(3);
    }

    // Data for phase 0 is given while no phase is selected: nothing is reported and the curve
    // stays empty.
    void nothingBeforeAPhase()
    {
        VwdPlotWidget widget;
        QSignalSpy spy(&widget, &VwdPlotWidget::eventCounterChanged);
        widget.setChargeData(points(5, 0, 1, 1e-9), 0);
        widget.setVoltageData(points(5, 0, 1, 1000), 0);
        QCOMPARE(spy.count(), 0);
        QCOMPARE(curve(widget, "Charge")->dataSize(), size_t(0));
    }

    // A series of a single point counts as empty, yet the signals are still sent, with zeros, so
    // that a display of earlier values is reset. The legend stays hidden although init() turned it
    // on.
    void onePointIsNoData()
    {
        VwdPlotWidget widget;
        widget.setPhaseId(0);
        QSignalSpy charge(&widget, &VwdPlotWidget::maxChargeChanged);
        QSignalSpy span(&widget, &VwdPlotWidget::timeSpanChanged);
        QSignalSpy count(&widget, &VwdPlotWidget::eventCounterChanged);
        widget.setChargeData({{3, 1e-9}}, 0);
        widget.setVoltageData({{3, 1000}}, 0);
        QVERIFY(!widget.hasData());
        QCOMPARE(charge.last().at(0).toReal(), 0.0);
        QCOMPARE(span.last().at(0).toReal(), 0.0);
        QCOMPARE(count.last().at(0).toReal(), 0.0);
        QCOMPARE(curve(widget, "Charge")->dataSize(), size_t(0));
        QVERIFY(!widget.legendSettings().isVisible());
        QCOMPARE(widget.axisSettings(QwtPlot::xBottom).title(), QStringLiteral("Count"));
    }

    // In the count domain the curves are drawn over the index of the point, and the given x values
    // serve only for the time span.
    void countDomain()
    {
        VwdPlotWidget widget;
        widget.setPhaseId(0);
        QSignalSpy count(&widget, &VwdPlotWidget::eventCounterChanged);
        QSignalSpy charge(&widget, &VwdPlotWidget::maxChargeChanged);
        // The series differ in length on purpose: the event count follows the charge's five
        // points, not the voltage's three.
        widget.setChargeData(points(5, 100, 7, 1e-9), 0);
        widget.setVoltageData(points(3, 100, 7, 1000), 0);
        QCOMPARE(count.last().at(0).toReal(), 5.0);
        QCOMPARE(charge.last().at(0).toReal(), 5e-9);
        QCOMPARE(curve(widget, "Charge")->sample(4), QPointF(4, 5e-9));
        QCOMPARE(curve(widget, "Voltage")->sample(2), QPointF(2, 3000));
        const AxisSettings& bottom = widget.axisSettings(QwtPlot::xBottom);
        // Labels show the value minus the offset, so index 0 reads 0 - (-1) = 1 and index 4 reads
        // 5.
        QCOMPARE(bottom.offset(), -1.0);
        // The indices 0 to 4 get a margin of a hundredth of their range on both sides: 4 * 0.01 =
        // 0.04.
        QVERIFY(qAbs(bottom.lowerBound() + 0.04) < 1e-12);
        QVERIFY(qAbs(bottom.upperBound() - 4.04) < 1e-12);
        // The bounds above are only the settings; this is the interval that the plot really uses.
        const QwtInterval shown = interval(widget, QwtPlot::xBottom);
        QVERIFY(qAbs(shown.minValue() + 0.04) < 1e-12 && qAbs(shown.maxValue() - 4.04) < 1e-12);
        const QwtScaleDraw* draw = widget.plot()->axisScaleDraw(QwtPlot::xBottom);
        QCOMPARE(draw->label(0.0).text(), QStringLiteral("1"));
        QCOMPARE(draw->label(4.0).text(), QStringLiteral("5"));
        // From the given x values, 100 to 128, not from the indices.
        QCOMPARE(widget.timeSpan(), 28.0);
    }

    // The rows are named after the span: five points make four steps, so 0.2 gives 0.8 s and 15
    // gives 60 s, which is already shown in minutes.
    void timeDomainUnits_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("unit");
        QTest::newRow("0.8 s") << 0.2 << "s";
        QTest::newRow("60 s") << 15.0 << "min";
    }

    void timeDomainUnits()
    {
        QFETCH(double, step);
        GlobalConfiguration::instance()->setDefaultsValue(timeDomainKey, true);
        VwdPlotWidget widget;
        QVERIFY(widget.isTimeDomain());
        widget.setPhaseId(1);
        widget.setChargeData(points(5, 100, step, 1e-9), 1);
        widget.setVoltageData(points(5, 100, step, 1000), 1);
        const AxisSettings& bottom = widget.axisSettings(QwtPlot::xBottom);
        QTEST(bottom.baseUnit(), "unit");
        // The offset is the first point's x. Only the labels are shifted by it; the curve keeps
        // the x values as given, which the last check confirms.
        QCOMPARE(bottom.offset(), 100.0);
        QVERIFY(bottom.isTimeScale());
        QVERIFY(qAbs(widget.timeSpan() - 4 * step) < 1e-9);
        QCOMPARE(curve(widget, "Charge")->sample(0).x(), 100.0);
    }

    // The first point reads zero wherever it starts. With 15 s steps the fifth point is at 60 s,
    // hence "1:00min"; with 0.2 s steps the second one gives "0.200s".
    void timeLabelsCountFromTheFirstPoint_data()
    {
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("laterLabel");
        QTest::newRow("minutes from 0 s") << 0.0 << 15.0 << "0:00min"
                                          << "1:00min";
        QTest::newRow("minutes from 100 s") << 100.0 << 15.0 << "0:00min"
                                            << "1:00min";
        QTest::newRow("minutes from 2e6 s") << 2e6 << 15.0 << "0:00min"
                                            << "1:00min";
        QTest::newRow("seconds from 0 s") << 0.0 << 0.2 << "0s"
                                          << "0.200s";
    }

    void timeLabelsCountFromTheFirstPoint()
    {
        QFETCH(double, first);
        QFETCH(double, step);
        QFETCH(QString, firstLabel);
        QFETCH(QString, laterLabel);
        GlobalConfiguration::instance()->setDefaultsValue(timeDomainKey, true);
        VwdPlotWidget widget;
        widget.resize(600, 400);
        widget.setPhaseId(0);
        widget.setChargeData(points(5, first, step, 1e-9), 0);
        widget.setVoltageData(points(5, first, step, 1000), 0);
        // The ticks depend on the size of the laid-out plot, so the widget is shown and replotted
        // before its labels are read.
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.plot()->replot();

        const QStringList labels = visibleTickLabels(widget, QwtPlot::xBottom);
        QVERIFY2(labels.size() >= 2, qPrintable(labels.join(' ')));
        QCOMPARE(labels.first(), firstLabel);
        QVERIFY2(labels.contains(laterLabel), qPrintable(labels.join(' ')));
        QVERIFY(axisLabelPixels(widget, QwtPlot::xBottom) > 50);
        saveTestImage(grabImage(&widget), QStringLiteral("vwd-time-labels.png"));
    }

    // The two domains label the bottom axis differently, so both are tried. The row's tag also
    // names the saved image.
    void noAxisLabelIsCut_data()
    {
        QTest::addColumn<bool>("timeDomain");
        QTest::newRow("count") << false;
        QTest::newRow("time") << true;
    }

    void noAxisLabelIsCut()
    {
        QFETCH(bool, timeDomain);
        GlobalConfiguration::instance()->setDefaultsValue(timeDomainKey, timeDomain);
        VwdPlotWidget widget;
        widget.resize(600, 400);
        widget.setPhaseId(0);
        widget.setChargeData(points(5, 0, 15, 1e-9), 0);
        widget.setVoltageData(points(5, 0, 15, 1000), 0);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        const QImage image = grabImage(&widget);
        saveTestImage(image, QStringLiteral("vwd-%1.png").arg(QTest::currentDataTag()));
        for (int axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom})
            QVERIFY2(cutTickLabels(widget, axis).isEmpty(),
                     qPrintable(cutTickLabels(widget, axis).join(QLatin1Char('\n'))));
    }

    // The charge axis is logarithmic and the voltage axis linear, so values at or below zero are
    // handled differently on the two.
    void chargeAndVoltageAxes()
    {
        VwdPlotWidget widget;
        widget.setPhaseId(0);
        widget.setChargeData({{0, 0.0}, {1, 2e-9}, {2, 0.0}}, 0);
        widget.setVoltageData({{0, -500}, {1, 6000}, {2, 12000}}, 0);
        // A logarithmic scale has no place for zero, so a charge of 0.0 is replaced by the double
        // epsilon, about 2.2e-16.
        QCOMPARE(curve(widget, "Charge")->sample(0).y(), std::numeric_limits<double>::epsilon());
        QVERIFY(widget.axisSettings(QwtPlot::yLeft).isLogarithmic());
        const QwtInterval left = interval(widget, QwtPlot::yLeft);
        // The tolerances are scaled to the bounds, as an absolute 1e-12 would say little about
        // 1e-11.
        QVERIFY(qAbs(left.minValue() - 1e-11) < 1e-20 && qAbs(left.maxValue() - 1e-7) < 1e-16);
        // The epsilon lies below the axis: the point is drawn at the bottom.
        QVERIFY(curve(widget, "Charge")->sample(0).y() < left.minValue());
        const QwtInterval right = interval(widget, QwtPlot::yRight);
        // The axis starts at zero in spite of the sample at -500; the upper end still scales with
        // the data.
        QCOMPARE(right.minValue(), 0.0);
        QVERIFY(right.maxValue() >= 12000.0);
        QVERIFY(widget.axisSettings(QwtPlot::yRight).isAutoScaling());
    }

    void timeDomainIsRemembered()
    {
        VwdPlotWidget widget;
        widget.setPhaseId(0);
        widget.setChargeData(points(3, 0, 1, 1e-9), 0);
        widget.setVoltageData(points(3, 0, 1, 1000), 0);
        // Created after the data is set, so it counts only what the switching of the domain
        // reports.
        QSignalSpy spy(&widget, &VwdPlotWidget::eventCounterChanged);
        // init() already stored false, so this changes nothing and must not report.
        widget.setTimeDomain(false);
        QCOMPARE(spy.count(), 0);
        // The value is read back from the file through a separate QSettings, so it has to be
        // written out first.
        GlobalConfiguration::instance()->flush();
        QSettings file(GlobalConfiguration::instance()->fileName(), QSettings::IniFormat);
        QCOMPARE(file.value("Defaults/" + timeDomainKey).toBool(), false);

        widget.setTimeDomain(true);
        QCOMPARE(spy.count(), 1);
        GlobalConfiguration::instance()->flush();
        QSettings reread(GlobalConfiguration::instance()->fileName(), QSettings::IniFormat);
        QCOMPARE(reread.value("Defaults/" + timeDomainKey).toBool(), true);
        QCOMPARE(widget.axisSettings(QwtPlot::xBottom).title(), QStringLiteral("Time"));
        // A second widget takes over the domain that the first one stored.
        VwdPlotWidget next;
        QVERIFY(next.isTimeDomain());
    }

    // The position of the hidden row is a filler that is not compared.
    void legendFollowsTheConfiguration_data()
    {
        QTest::addColumn<uint>("setting");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<int>("position");
        QTest::newRow("hidden") << 0u << false << 0;
        QTest::newRow("top left") << 1u << true << int(Qt::AlignTop | Qt::AlignLeft);
        QTest::newRow("top right") << 2u << true << int(Qt::AlignTop | Qt::AlignRight);
        QTest::newRow("bottom right") << 3u << true << int(Qt::AlignBottom | Qt::AlignRight);
        QTest::newRow("bottom left") << 4u << true << int(Qt::AlignBottom | Qt::AlignLeft);
    }

    void legendFollowsTheConfiguration()
    {
        QFETCH(uint, setting);
        QFETCH(bool, visible);
        QFETCH(int, position);
        GlobalConfiguration::instance()->setShowPlotLegend(setting);
        VwdPlotWidget widget;
        widget.setPhaseId(2);
        // Real data is needed here, since the legend stays hidden without it whatever the setting.
        widget.setChargeData(points(3, 0, 1, 1e-9), 2);
        widget.setVoltageData(points(3, 0, 1, 1000), 2);
        QCOMPARE(widget.legendSettings().isVisible(), visible);
        if (visible)
            QCOMPARE(int(widget.legendSettings().position()), position);
    }

    void storedSeriesPerPhase()
    {
        VwdPlotWidget widget;
        widget.setPhaseId(0);
        widget.setChargeData(points(4, 0, 1, 1e-9), 0);
        widget.setVoltageData(points(4, 0, 1, 1000), 0);
        // Given while phase 0 is selected: the series is kept for phase 1 and shows up once that
        // phase is selected.
        widget.setChargeData(points(2, 0, 1, 1e-9), 1);
        widget.setVoltageData(points(2, 0, 1, 1000), 1);
        widget.setPhaseId(1);
        QCOMPARE(curve(widget, "Charge")->dataSize(), size_t(2));
        QCOMPARE(curve(widget, "Charge")->pen().color(),
                 GlobalConfiguration::instance()->phaseColor(1));
        // Going back brings phase 0's four points again without giving them anew.
        widget.setPhaseId(0);
        QCOMPARE(curve(widget, "Charge")->dataSize(), size_t(4));
        // Phase 0 is the selected one, so clearing it empties the curve at once.
        widget.clearData(0, true);
        QCOMPARE(curve(widget, "Charge")->dataSize(), size_t(0));
    }
};

CORVANE_PLOT_TEST_MAIN(TestVwdPlotWidget)
#include "tst_vwdplotwidget.moc"
