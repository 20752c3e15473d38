// Settings values, their wrappers and how style sheets and copies reach a plot widget.
#include "plots/abstractplotwidget.h"
#include "plots/qwtplotcursor.h"
#include "plots/qwtplotex.h"
#include "plots/qwtsiscaledraw.h"

#include <QApplication>
#include <QFile>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

namespace {

// An unreadable file gives an empty string rather than an error, so callers test the result for
// emptiness before applying it. An empty style sheet would be accepted without complaint and leave
// the plot unstyled.
QString fixture(const char* name)
{
    // The macro is joined to "/" by literal concatenation, so the build has to define it as a
    // quoted string.
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The change bits of a signal argument: every Changes flag type holds a plain int.
int bitsOf(const QVariant& value)
{
    // constData() points at the stored flags object itself, so the cast reads the bits without
    // naming the wrapper's own Changes type. A variant holding something else would be misread
    // without a warning.
    return *static_cast<const int*>(value.constData());
}

// Looks the signal up by name at run time, because the wrapper classes declare changed() with
// different argument lists. The caller owns the returned spy; null means the class itself declares
// no such signal.
QSignalSpy* spyOn(QWidget* wrapper)
{
    const QMetaObject* meta = wrapper->metaObject();
    // Starting at methodOffset() skips inherited methods, so a changed() signal of a base class is
    // not picked up. The first match wins.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // The string constructor of QSignalSpy expects what the SIGNAL() macro produces, which is
        // the signature with the digit 2 in front.
        if (method.methodType() == QMetaMethod::Signal && method.name() == "changed")
            return new QSignalSpy(wrapper, QByteArray("2" + method.methodSignature()).constData());
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in order of declaration. initTestCase() runs once before them,
// and a slot ending in _data fills the rows for the test of the same name. Tests that need a plot
// build their own, so no setting carries over from one test to the next.
class TestPlotSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wrapperProperties_data();
    void wrapperProperties();
    void gridSizeClamps();
    void intervalProperty_data();
    void intervalProperty();
    void offsetProperty();
    void scaleTypeAlwaysReports();
    void baseUnitSetsPrefixRange();
    void assignReportsUnion();
    void assignIgnoresStepSizeOnly();
    void optionValueOfCopyReportsOptions();
    void metaCastYieldsSettings();
    void borderRadiusIsFuzzy();
    void styleSheetReachesCursors();
    void styleSheetBaseUnitResetsPrefixRange();
    void defaultThemeStylesPlots();
    void metaTypesRegistered();
};

void TestPlotSettings::initTestCase()
{
    // metaTypesRegistered() looks the types up by name, and QSignalSpy can only record arguments
    // whose types are registered, so this has to happen before the first test.
    AbstractPlotWidget::registerMetaTypes();
}

// A row's value has to differ from what a new plot holds, since the test expects that writing it
// gives exactly one signal. Changing a default in the settings can therefore break a row here.
void TestPlotSettings::wrapperProperties_data()
{
    QTest::addColumn<QString>("wrapper");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // Bits are numbered separately for each wrapper class: 0x4 is the font of an axis, the label
    // font of the cursor and the minor colour of the grid.
    QTest::addColumn<int>("bit");

    // Shared by the font rows of the axis, the cursor and the legend, so it must differ from the
    // default font of all three.
    const QFont bigFont(QStringLiteral("DejaVu Sans"), 31);
    struct Row
    {
        const char* wrapper;
        const char* property;
        // A variant lets booleans, numbers, strings, fonts, colours and enums share one column.
        // Enums go in through QVariant::fromValue() so that they keep their own type.
        QVariant value;
        int bit;
    };
    // Properties may share a bit: autoScaling, both paddings, reference, referenceEnabled and
    // ticksAligned all report 0x1. The offset row writes a bool although the setting behind it is
    // a double; offsetProperty() covers that conversion.
    const QList<Row> rows = {
        {"yLeft", "visible", false, 0x100},
        {"yLeft", "negativeLabelsVisible", true, 0x20000},
        {"yLeft", "backboneVisible", false, 0x200},
        {"yLeft", "baseUnit", QStringLiteral("V"), 0x2},
        {"yLeft", "font", bigFont, 0x4},
        {"yLeft", "labelsVisible", false, 0x10},
        {"yLeft", "autoScaling", false, 0x1},
        {"yLeft", "ticksVisible", false, 0x400},
        {"yLeft", "title", QStringLiteral("U"), 0x40},
        {"yLeft", "titleFont", bigFont, 0x80},
        {"yLeft", "paddingLowerBound", 0.1, 0x1},
        {"yLeft", "paddingUpperBound", 0.2, 0x1},
        {"yLeft", "reference", 3.0, 0x1},
        {"yLeft", "referenceEnabled", true, 0x1},
        {"yLeft", "ticksAligned", false, 0x1},
        {"yLeft", "offset", true, 0x4000},
        {"Cursor", "enabled", false, 0x400},
        {"Cursor", "labelFont", bigFont, 0x4},
        {"Cursor", "size", 4, 0x100},
        {"Cursor", "primarySelectedSize", 5, 0x8},
        {"Cursor", "secondarySelectedSize", 6, 0x20},
        {"Cursor", "style", QVariant::fromValue(Qt::DashLine), 0x200},
        {"Cursor", "selectionTolerance", 2, 0x80},
        {"Cursor", "color", QColor(Qt::green), 0x800},
        {"Data", "antialiased", true, 0x1},
        {"Data", "size", 3, 0x8},
        {"Data", "foregroundSize", 4, 0x4},
        {"Data", "defaultColor", QColor(Qt::red), 0x2},
        {"Grid", "visible", true, 0x100},
        {"Grid", "color", QColor(Qt::red), 0x2},
        {"Grid", "style", QVariant::fromValue(Qt::DotLine), 0x80},
        {"Grid", "size", 3, 0x40},
        {"Grid", "minorVisible", false, 0x20},
        {"Grid", "minorStyle", QVariant::fromValue(Qt::SolidLine), 0x10},
        {"Grid", "minorSize", 2, 0x8},
        {"Grid", "xAxis", 3, 0x1},
        {"Grid", "yAxis", 1, 0x1},
        {"Grid", "minorColor", QColor(Qt::blue), 0x4},
        {"Legend", "visible", true, 0x80},
        {"Legend", "position", QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignBottom)),
         0x40},
        {"Legend", "borderSize", 2, 0x10},
        {"Legend", "font", bigFont, 0x20},
        {"Legend", "antialiased", false, 0x1},
        {"Legend", "backgroundColor", QColor(Qt::gray), 0x2},
        {"Legend", "borderRadius", 9.0, 0x8},
        {"Legend", "borderColor", QColor(Qt::black), 0x4},
        {"Legend", "textColor", QColor(Qt::white), 0x100},
        {"Picker", "color", QColor(Qt::red), 0x2},
        {"Picker", "style", QVariant::fromValue(Qt::DashLine), 0x8},
        {"Picker", "size", 5, 0x4},
        {"Picker", "enabled", true, 0x10},
    };
    // Rows are named like "yLeft.visible", which is the name a failure shows and the one to pass
    // on the command line to run a single row.
    for (const Row& row : rows)
        QTest::addRow("%s.%s", row.wrapper, row.property)
            << QString::fromLatin1(row.wrapper) << QByteArray(row.property) << row.value << row.bit;
}

// Writing a property's current value reports nothing; a new value reports its bit once.
void TestPlotSettings::wrapperProperties()
{
    QFETCH(QString, wrapper);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, bit);

    AbstractPlotWidget plot;
    QWidget* w = plot.findChild<QWidget*>(wrapper);
    QVERIFY(w);
    // The wrapper is handled as a plain QWidget, so one test body serves all the wrapper classes.
    // The scoped pointer frees the spy even when a check returns early.
    QScopedPointer<QSignalSpy> spy(spyOn(w));
    QVERIFY(spy);

    const QVariant current = w->property(property.constData());
    // An unknown name reads as an invalid variant, so a misspelt row stops here instead of
    // creating a dynamic property in the next step.
    QVERIFY(current.isValid());
    QVERIFY(w->setProperty(property.constData(), current));
    QCOMPARE(spy->count(), 0);

    QVERIFY(w->setProperty(property.constData(), value));
    QCOMPARE(spy->count(), 1);
    // The axis signal carries the axis index before the flags while the grid signal carries the
    // flags alone. Taking the last argument works for both.
    QCOMPARE(bitsOf(spy->at(0).last()), bit);
    QVERIFY(w->setProperty(property.constData(), value));
    QCOMPARE(spy->count(), 1);
}

void TestPlotSettings::gridSizeClamps()
{
    AbstractPlotWidget plot;
    auto* grid = plot.findChild<GridSettingsWrapper*>(QStringLiteral("Grid"));
    QSignalSpy spy(grid, &GridSettingsWrapper::changed);
    // The value is clamped before it is compared. The first -3 is stored as 0 and reported once;
    // the second -3 and the 0 after it both match the stored 0 and stay silent.
    grid->setSize(-3);
    // The qualified name selects the grid setting rather than QWidget::size().
    QCOMPARE(grid->GridSettings::size(), 0);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(int(spy.at(0).at(0).value<GridSettings::Changes>()), 0x40);
    grid->setSize(-3);
    grid->setSize(0);
    QCOMPARE(spy.count(), 1);
}

// An accepted text is exactly two numbers separated by a semicolon. The other rows must leave the
// axis as it was.
void TestPlotSettings::intervalProperty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("applied");
    QTest::newRow("two numbers") << "2;5" << true;
    // The property itself reads back with a blank, as in "0; 1000", so its own output has to be
    // accepted as input.
    QTest::newRow("blank after separator") << "2; 5" << true;
    QTest::newRow("one part") << "5" << false;
    QTest::newRow("three parts") << "2;5;7" << false;
    QTest::newRow("not a number") << "a;5" << false;
    // An empty part counts as not a number; it is not read as 0.
    QTest::newRow("empty part") << ";5" << false;
}

void TestPlotSettings::intervalProperty()
{
    QFETCH(QString, text);
    QFETCH(bool, applied);
    AbstractPlotWidget plot;
    auto* axis = plot.findChild<AxisSettingsWrapper*>(QStringLiteral("yLeft"));
    QCOMPARE(axis->property("interval").toString(), QStringLiteral("0; 1000"));
    // The bounds stay the same and only the step size becomes 0.5. That separates the two outcomes
    // below: an applied text resets the step to 0, a rejected one leaves 0.5. The spy is created
    // afterwards so that this call is not counted.
    axis->setInterval(0.0, 1000.0, 0.5);
    QSignalSpy spy(axis, qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed));
    // The result of setProperty() is not checked, because it tells whether the property could be
    // written and not whether the text was understood.
    axis->setProperty("interval", text);
    if (!applied) {
        QCOMPARE(spy.count(), 0);
        QCOMPARE(axis->stepSize(), 0.5);
        return;
    }
    QCOMPARE(axis->lowerBound(), 2.0);
    QCOMPARE(axis->upperBound(), 5.0);
    QCOMPARE(axis->stepSize(), 0.0);
    // One write gives two signals, 0x8 first and then 0x2000. A listener that reacts to each of
    // them runs twice.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(int(spy.at(0).at(1).value<AxisSettings::Changes>()), 0x8);
    QCOMPARE(int(spy.at(1).at(1).value<AxisSettings::Changes>()), 0x2000);
    QCOMPARE(axis->property("interval").toString(), QStringLiteral("2; 5"));
}

// The property is a yes/no view of a double: reading tells whether an offset is set, and writing
// stores 1.0 or 0.0.
void TestPlotSettings::offsetProperty()
{
    AbstractPlotWidget plot;
    auto* axis = plot.findChild<AxisSettingsWrapper*>(QStringLiteral("xBottom"));
    QCOMPARE(axis->property("offset").toBool(), false);
    // NaN differs from 0.0 but is not greater than it, so this value tells a "not zero" reading
    // from a "greater than zero" one. It has to read as on.
    axis->setOffset(std::numeric_limits<double>::quiet_NaN());
    QCOMPARE(axis->property("offset").toBool(), true);
    axis->setProperty("offset", false);
    QCOMPARE(axis->offset(), 0.0);
    axis->setProperty("offset", true);
    QCOMPARE(axis->offset(), 1.0);
}

void TestPlotSettings::scaleTypeAlwaysReports()
{
    AbstractPlotWidget plot;
    auto* axis = plot.findChild<AxisSettingsWrapper*>(QStringLiteral("xBottom"));
    // Choosing a time unit sets several things at once: the base unit becomes "min", the axis
    // counts as a time scale, and the prefix range shrinks to the single value 6.
    axis->setScaleType(AxisSettings::Minutes);
    QCOMPARE(axis->baseUnit(), QStringLiteral("min"));
    QVERIFY(axis->isTimeScale());
    QCOMPARE(axis->prefixRangeBegin(), 6);
    QCOMPARE(axis->prefixRangeEnd(), 6);

    QSignalSpy spy(axis, qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed));
    // The same type is set a second time and still gives a signal, unlike the properties in
    // wrapperProperties(), which stay silent on an unchanged value.
    axis->setScaleType(AxisSettings::Minutes);
    QCOMPARE(spy.count(), 1);
    // The first argument is the axis index; xBottom is 2 in QwtPlot's numbering.
    QCOMPARE(spy.at(0).at(0).toInt(), 2);
    QCOMPARE(int(spy.at(0).at(1).value<AxisSettings::Changes>()), 0x20);

    // A plain unit clears the time scale.
    axis->setBaseUnit(QStringLiteral("V"), 3, 9);
    QVERIFY(!axis->isTimeScale());
    // Settings also work as plain values without a plot or a wrapper around them.
    AxisSettings copy;
    copy.setScaleType(AxisSettings::Milliseconds);
    QCOMPARE(copy.baseUnit(), QStringLiteral("ms"));
    // This value comes from a cast, and the unit ends up empty instead of keeping the "ms" of the
    // previous call.
    copy.setScaleType(AxisSettings::TimeUnit(9));
    QCOMPARE(copy.baseUnit(), QString());
}

void TestPlotSettings::baseUnitSetsPrefixRange()
{
    AxisSettings settings;
    settings.setBaseUnit(QStringLiteral("V"), 4, 8);
    QCOMPARE(settings.prefixRangeBegin(), 4);
    QCOMPARE(settings.prefixRangeEnd(), 8);

    AbstractPlotWidget plot;
    auto* axis = plot.findChild<AxisSettingsWrapper*>(QStringLiteral("yLeft"));
    // A range other than 3 to 9 is needed here, or the reset checked below could not be seen.
    axis->setBaseUnit(QStringLiteral("V"), 5, 7);
    QSignalSpy spy(axis, qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed));
    // The property carries the unit alone, so the range falls back from 5 to 7 to the default 3 to
    // 9.
    axis->setProperty("baseUnit", QStringLiteral("A"));
    QCOMPARE(axis->prefixRangeBegin(), 3);
    QCOMPARE(axis->prefixRangeEnd(), 9);
    // The unit and both ends of the range change, and three signals arrive. Writing the unit on a
    // new plot gives a single signal in wrapperProperties().
    QCOMPARE(spy.count(), 3);
}

void TestPlotSettings::assignReportsUnion()
{
    AbstractPlotWidget plot;
    // This is a copy, so editing it neither touches the plot nor emits anything until it is handed
    // back through setAxisSettings().
    AxisSettings copy = plot.axisSettings(QwtPlot::yLeft);
    QSignalSpy spy(plot.findChild<AxisSettingsWrapper*>(QStringLiteral("yLeft")),
                   qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed));
    plot.setAxisSettings(QwtPlot::yLeft, copy);
    QCOMPARE(spy.count(), 0);

    copy.setTitle(QStringLiteral("Charge"));
    copy.setLogarithmic(true);
    copy.setPaddingLowerBound(0.1);
    plot.setAxisSettings(QwtPlot::yLeft, copy);
    QCOMPARE(spy.count(), 1);
    // Three changes arrive as one signal with their bits joined: 0x40 for the title, 0x8 for
    // logarithmic and 0x1 for the padding, 0x49 in all.
    QCOMPARE(int(spy.at(0).at(1).value<AxisSettings::Changes>()), 0x40 | 0x8 | 0x1);
    QCOMPARE(plot.axisSettings(QwtPlot::yLeft).title(), QStringLiteral("Charge"));

    GridSettings grid = plot.gridSettings();
    QSignalSpy gridSpy(plot.findChild<GridSettingsWrapper*>(QStringLiteral("Grid")),
                       &GridSettingsWrapper::changed);
    plot.setGridSettings(grid);
    QCOMPARE(gridSpy.count(), 0);
    // Both axes of the grid fall under the one bit 0x1, so together with the visibility bit the
    // report is 0x101.
    grid.setAxes(3, 1);
    grid.setVisible(true);
    plot.setGridSettings(grid);
    QCOMPARE(gridSpy.count(), 1);
    QCOMPARE(int(gridSpy.at(0).at(0).value<GridSettings::Changes>()), 0x1 | 0x100);
}

void TestPlotSettings::assignIgnoresStepSizeOnly()
{
    AbstractPlotWidget plot;
    AxisSettings copy = plot.axisSettings(QwtPlot::xBottom);
    // The step size is not among the compared fields. A copy that differs in nothing else counts
    // as equal and is dropped as a whole, so the plot keeps 0.0.
    copy.setStepSize(2.5);
    QSignalSpy spy(plot.findChild<AxisSettingsWrapper*>(QStringLiteral("xBottom")),
                   qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed));
    plot.setAxisSettings(QwtPlot::xBottom, copy);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).stepSize(), 0.0);

    // Taken along with any compared change.
    copy.setTitle(QStringLiteral("t"));
    plot.setAxisSettings(QwtPlot::xBottom, copy);
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).stepSize(), 2.5);

    DataSettings data = plot.dataSettings();
    // The symbol size behaves the same way: the 3 x 3 is dropped and the plot keeps 10 x 10.
    data.setSymbolSize(QSize(3, 3));
    QSignalSpy dataSpy(plot.findChild<DataSettingsWrapper*>(QStringLiteral("Data")),
                       &DataSettingsWrapper::changed);
    plot.setDataSettings(data);
    QCOMPARE(dataSpy.count(), 0);
    QCOMPARE(plot.dataSettings().symbolSize(), QSize(10, 10));
}

void TestPlotSettings::optionValueOfCopyReportsOptions()
{
    AbstractPlotWidget plot;
    AxisSettings copy = plot.axisSettings(QwtPlot::yLeft);
    QSignalSpy copySilent(plot.findChild<AxisSettingsWrapper*>(QStringLiteral("yLeft")),
                          qOverload<int, AxisSettings::Changes>(&AxisSettingsWrapper::changed));
    // One call both switches the option on and stores its value. An option that was not set, such
    // as LowerLimit below, reads as 0.0.
    copy.setOptionValue(AxisSettings::MinimalUpperBound, 7.0);
    QVERIFY(copy.testOption(AxisSettings::MinimalUpperBound));
    QVERIFY(copy.testOption(AxisSettings::DefaultOption | AxisSettings::MinimalUpperBound));
    QVERIFY(!copy.testOption(AxisSettings::LowerLimit));
    QCOMPARE(copy.optionValue(AxisSettings::LowerLimit), 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, copy);
    QCOMPARE(copySilent.count(), 1);
    // The option bit and its value are reported together under 0x1000.
    QCOMPARE(int(copySilent.at(0).at(1).value<AxisSettings::Changes>()), 0x1000);

    // The value alone, with the bit already set, is a change too.
    copy.setOptionValue(AxisSettings::MinimalUpperBound, 8.0);
    plot.setAxisSettings(QwtPlot::yLeft, copy);
    QCOMPARE(copySilent.count(), 2);
    QCOMPARE(int(copySilent.at(1).at(1).value<AxisSettings::Changes>()), 0x1000);
}

// Asking a wrapper for its settings class by name has to give the very object the plot's accessor
// returns. The wrapper holds the settings itself, and the plot keeps no second copy that could
// drift apart.
void TestPlotSettings::metaCastYieldsSettings()
{
    AbstractPlotWidget plot;
    const struct
    {
        const char* name;
        const char* settingsClass;
        const void* settings;
    } rows[] = {
        {"yRight", "AxisSettings", &plot.axisSettings(QwtPlot::yRight)},
        {"Cursor", "CursorSettings", &plot.cursorSettings()},
        {"Data", "DataSettings", &plot.dataSettings()},
        {"Grid", "GridSettings", &plot.gridSettings()},
        {"Legend", "LegendSettings", &plot.legendSettings()},
        {"Picker", "PickerSettings", &plot.pickerSettings()},
    };
    for (const auto& row : rows) {
        QWidget* wrapper = plot.findChild<QWidget*>(QLatin1String(row.name));
        QVERIFY2(wrapper, row.name);
        // The wrappers are widgets so that style sheets can reach them, but a shown one would
        // cover part of the plot.
        QVERIFY(wrapper->isHidden());
        QCOMPARE(static_cast<const void*>(wrapper->qt_metacast(row.settingsClass)), row.settings);
    }
    // Nine are the four axes plus cursor, data, grid, legend and picker. The list position of
    // xBottom equals its QwtPlot index, 2.
    QCOMPARE(plot.settingsWrappers().size(), 9);
    QCOMPARE(plot.settingsWrappers().at(2)->objectName(), QStringLiteral("xBottom"));
}

void TestPlotSettings::borderRadiusIsFuzzy()
{
    LegendSettings legend;
    legend.setBorderRadius(-2.0);
    QCOMPARE(legend.borderRadius(), 0.0);
    legend.setBorderRadius(4.0);
    // Doubles just above 4.0 are about 8.9e-16 apart, so this sum is a different number from 4.0,
    // but by the last bit only.
    legend.setBorderRadius(4.0 + 1e-15);
    QCOMPARE(legend.borderRadius(), 4.0);
}

void TestPlotSettings::styleSheetReachesCursors()
{
    const QString sheet = fixture("plotstyle.qss");
    QVERIFY(!sheet.isEmpty());
    AbstractPlotWidget plot;
    PlotCursor a(1, 100.0, QString());
    PlotCursor b(2, 200.0, QString());
    QVERIFY(plot.addCursor(&a, CursorType(3)));
    QVERIFY(plot.addCursor(&b, CursorType(3)));
    // With one cursor selected and one not, the new size has to be told apart from the selected
    // width. Both cursors exist before the sheet is set, so the size must reach items already on
    // the plot.
    plot.selectCursor(2);
    plot.setStyleSheet(sheet);
    plot.ensurePolished();
    plot.show();
    // Lets the pending show and style events run before the values are read.
    QCoreApplication::processEvents();

    QCOMPARE(plot.cursorSettings().size(), 3);
    QCOMPARE(plot.cursorItem(1)->linePen().width(), 3);
    // The selected cursor keeps the selected width.
    QCOMPARE(plot.cursorItem(2)->linePen().width(), plot.cursorSettings().primarySelectedSize());
}

void TestPlotSettings::styleSheetBaseUnitResetsPrefixRange()
{
    const QString sheet = fixture("plotunit.qss");
    QVERIFY(!sheet.isEmpty());
    AbstractPlotWidget plot;
    AxisSettings copy = plot.axisSettings(QwtPlot::yLeft);
    // The unit and range are set to something else first, so the sheet has to replace both and not
    // merely confirm a default.
    copy.setBaseUnit(QStringLiteral("V"), 5, 6);
    plot.setAxisSettings(QwtPlot::yLeft, copy);
    plot.setStyleSheet(sheet);
    plot.show();
    QCoreApplication::processEvents();
    const AxisSettings& axis = plot.axisSettings(QwtPlot::yLeft);
    QCOMPARE(axis.baseUnit(), QStringLiteral("A"));
    QCOMPARE(axis.prefixRangeBegin(), 3);
    QCOMPARE(axis.prefixRangeEnd(), 9);
    QCOMPARE(axis.titleFont().pointSize(), 14);
    // Checks the scale draw of the Qwt axis as well, since that object writes the labels; settings
    // that hold the right unit are not enough. The cast gives null if the axis uses another kind
    // of scale draw.
    auto* draw = dynamic_cast<QwtSiScaleDraw*>(plot.plot()->axisScaleDraw(QwtPlot::yLeft));
    QVERIFY(draw);
    QCOMPARE(draw->baseUnit(), QStringLiteral("A"));
}

void TestPlotSettings::defaultThemeStylesPlots()
{
    QFile file(QStringLiteral(":/stylesheets/default.qss"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    AbstractPlotWidget plot;
    plot.setStyleSheet(QString::fromUtf8(file.readAll()));
    plot.ensurePolished();
    // Qt applies a sheet to a widget when it is polished, normally on first show. Nothing is shown
    // here, so each child is polished by hand.
    for (QWidget* wrapper : plot.findChildren<QWidget*>())
        wrapper->ensurePolished();
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).titleFont().family(), QStringLiteral("Helvetica"));
    QCOMPARE(plot.axisSettings(QwtPlot::xBottom).titleFont().pointSize(), 12);
    QCOMPARE(plot.cursorSettings().labelFont().family(), QStringLiteral("Helvetica"));
    QCOMPARE(plot.legendSettings().backgroundColor(), QColor(211, 210, 210, 192));
    QCOMPARE(plot.legendSettings().textColor(), QColor(Qt::black));
    // Scope plot sizes do not reach other plots.
    QCOMPARE(plot.cursorSettings().size(), 1);
}

void TestPlotSettings::metaTypesRegistered()
{
    // The name doubles as the failure message, because the loop would otherwise not tell which
    // type is unknown.
    for (const char* name : {"AxisSettings", "CursorSettings", "DataSettings", "GridSettings",
                             "LegendSettings", "PickerSettings", "PlotCursorPairList"})
        QVERIFY2(QMetaType::type(name) != QMetaType::UnknownType, name);
    // A value crosses a queued connection intact.
    AxisSettings settings;
    settings.setTitle(QStringLiteral("queued"));
    // Storing and reading back each make a copy, so the title has to survive two of them.
    const QVariant v = QVariant::fromValue(settings);
    QCOMPARE(v.value<AxisSettings>().title(), QStringLiteral("queued"));
}

// Creates the QApplication that widgets need. The moc output is included after the class because
// Q_OBJECT is used in a source file.
QTEST_MAIN(TestPlotSettings)
#include "tst_plotsettings.moc"
