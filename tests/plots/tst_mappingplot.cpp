// The mapping plot, its settings and events.
#include "canvasinput.h"
#include "plottestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "plots/mappingplotwidget.h"
#include "plots/plotcursor.h"
#include "plots/qwtplotmultisymbolchart.h"
#include "plots/qwtplotpickerex.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <qwt_symbol.h>

using namespace CanvasInput;

namespace {

using Events = QVector<MappingEvent*>;

// Owns the events it makes, as the mapping-event container does in the program.
struct EventStore
{
    // Hands out a plain pointer and keeps ownership. The pointer stays valid while the vector
    // grows, since growth moves the unique_ptrs and not the events. Calling it twice with one id
    // makes two separate events, which tests use to pass a changed version of an event.
    MappingEvent* make(int id, double x, double charge, int classification)
    {
        events.emplace_back(std::make_unique<MappingEvent>(id, x, charge, true, 0.0, 0.0, 0.0,
                                                           classification, 0, 0));
        return events.back().get();
    }
    std::vector<std::unique_ptr<MappingEvent>> events;
};

// A shown plot over [0, 100] x [0, 10] with channels 1 and 2, every class visible.
struct ShownMapping
{
    // The channels must exist before a test adds events to them, and the classes must be switched
    // on because a new plot starts with an empty set of visible classes and would drop every
    // selection. The fixed axes let pixel() turn plot values into stable mouse positions.
    ShownMapping()
    {
        plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
        plot.addChannel(2, QStringLiteral("L2"), Qt::blue, QwtSymbol::Rect);
        plot.setVisibleEventClasses(true, true, true, true, true);
        showFixed(plot, 0.0, 100.0, 0.0, 10.0);
    }
    // Mouse input goes to the inner canvas, not to the surrounding widget, so pixel() and the
    // click helpers work in canvas coordinates.
    QWidget* canvas() const { return plot.plot()->canvas(); }
    QPointF pixel(double x, double y) const { return toPixel(plot, QPointF(x, y)); }

    MappingPlotWidget plot;
    EventStore store;
};

// Unpacks the id list from a recorded signal argument. A variant that holds no such list gives an
// empty list, so comparing with a non-empty expectation also catches a wrong argument type.
QList<int> ids(const QVariant& value)
{
    return value.value<QList<int>>();
}

// Everything a caller can see of a plot's events: the selection signals in their order, the
// selection, and per channel the drawn order with flags and points, the drawn groups and the
// bounds.
struct Observed
{
    // Logging starts here, so signals sent while a test prepares its plot stay out of the log when
    // the object is made afterwards. Both lambdas capture this, so the object has to stay at its
    // address for as long as the plot can still emit.
    explicit Observed(MappingPlotWidget& plot)
        : plot(plot)
    {
        QObject::connect(&plot, &MappingPlotWidget::eventSelected, &plot,
                         [this](const QList<int>& list) { log << qMakePair(QChar('s'), list); });
        QObject::connect(&plot, &MappingPlotWidget::eventDeselected, &plot,
                         [this](const QList<int>& list) { log << qMakePair(QChar('d'), list); });
    }

    // Turns the whole picture into text, so two plots can be compared with one QCOMPARE and a
    // failure shows both descriptions. An event with id 1 and flags 0x4 at (10, 1.1) reads
    // 1:0x4@10,1.1.
    QString state() const
    {
        QStringList lines;
        // Kept in a local because begin() and end() below must come from the same set.
        const QSet<int> selection = plot.selectedEvents();
        QList<int> selected(selection.begin(), selection.end());
        // QSet has no defined order, so without sorting two equal selections could give different
        // text.
        std::sort(selected.begin(), selected.end());
        lines << QStringLiteral("selected %1").arg(toText(selected));
        // These are the two channels ShownMapping creates; a plot without them would give a null
        // channel here.
        for (int channel : {1, 2}) {
            const QwtEventSeriesData* series = plot.channel(channel)->eventData();
            QStringList drawn;
            for (int i = 0; i < int(series->size()); ++i) {
                // The ids are deliberately left unsorted: their order is part of what is compared,
                // since it decides which of two overlapping events lies on top.
                const int id = series->idAt(i);
                drawn << QStringLiteral("%1:0x%2@%3,%4")
                             .arg(id)
                             .arg(series->flagsOf(id), 0, 16)
                             .arg(series->sample(size_t(i)).x())
                             .arg(series->sample(size_t(i)).y());
            }
            QStringList groups;
            // Groups left without events draw nothing.
            for (const auto& group : series->flagGroups()) {
                // The first member holds the flags and the second the number of events, so 0x4x2
                // stands for two events with flags 0x4.
                if (group.second > 0)
                    groups << QStringLiteral("0x%1x%2").arg(group.first, 0, 16).arg(group.second);
            }
            const QRectF r = series->boundingRect();
            lines << QStringLiteral("channel %1: %2 | %3 | %4 %5 %6 %7")
                         .arg(channel)
                         .arg(drawn.join(' '), groups.join(' '))
                         .arg(r.left())
                         .arg(r.top())
                         .arg(r.right())
                         .arg(r.bottom());
        }
        // The log is never cleared, so each later call also repeats the earlier signals. Comparing
        // two states therefore compares the full history since construction.
        for (const auto& entry : log)
            lines << QStringLiteral("%1 %2").arg(entry.first).arg(toText(entry.second));
        return lines.join('\n');
    }

    static QString toText(const QList<int>& list)
    {
        QStringList parts;
        for (int id : list)
            parts << QString::number(id);
        return parts.join(',');
    }

    MappingPlotWidget& plot;
    // One list for both signals, marked s for selected and d for deselected, because two separate
    // spies could not show which of the two signals came first.
    QList<QPair<QChar, QList<int>>> log;
};

// The pattern has no end anchor. Alone it matches any message with the plot's prefix, and with a
// text appended it matches only messages that also contain that text.
const char warning[] = "^\\[MappingPlot\\]: .*";

} // namespace

// Qt Test runs initTestCase first and calls each slot ending in _data to supply the rows for the
// slot of the same name. Every test builds its own plots, so the only state carried from one to
// the next is the global locale and unit system.
class TestMappingPlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void settingsValue();
    void newPlotDropsSelection();
    void allFalseVisibleClasses_data();
    void allFalseVisibleClasses();
    void visibleClassesByGroup_data();
    void visibleClassesByGroup();
    void classSymbols_data();
    void classSymbols();
    void unknownCombinationNeverDrawn();
    void hiddenSelectionDeselected();
    void sameSelectionTwice();
    void leftClickSelection();
    void smallRectangle();
    void rectangleZoomAndRightClick();
    void eventOfAnotherChannel();
    void clearChannelKeepsExcluded();
    void minimalBoundsOnLastEvent();
    void clickTolerance_data();
    void clickTolerance();
    void negativeBorderSize();
    void hiddenChannelNotHit();
    void removalWarnings();
    void imperialPositions();
    void latestEventAndEnabledState();
    void noAxisLabelIsCut();
    void replaceAsClearAndAdd_data();
    void replaceAsClearAndAdd();
    void eventsAboveMarkerLines();
};

void TestMappingPlot::initTestCase()
{
    // Number formatting must not depend on the machine the tests run on.
    QLocale::setDefault(QLocale::c());
    // The configuration is a single object shared by all tests. Positions are expected in metres,
    // so a test that turns imperial units on has to turn them off again.
    GlobalConfiguration::instance()->setUnitSystem(false);
}

void TestMappingPlot::settingsValue()
{
    MappingSettings s;
    QCOMPARE(s.eventSize(), 9);
    QCOMPARE(s.rejectedColor(), QColor(127, 127, 127));
    QCOMPARE(s.unknownBrightness(), 175);
    QCOMPARE(s.eventBorderSizeSelected(), 2);
    // 0x17f is every class bit from 0x1 to 0x40 plus 0x100. Bit 0x80 is absent; it marks a
    // selected event, as in 0x84 for a selected 0x4.
    QCOMPARE(int(s.viewMask()), 0x17f);
    // Zero is kept as it is and not raised to a minimum.
    s.setEventSize(0);
    QCOMPARE(s.eventSize(), 0);

    MappingPlotWidget plot;
    // The wrapper is found by its object name, so renaming it would break this lookup.
    auto* wrapper = plot.findChild<MappingSettingsWrapper*>(QStringLiteral("Mapping"));
    QVERIFY(wrapper);
    QVERIFY(wrapper->isHidden());
    QCOMPARE(plot.settingsWrappers().last(), wrapper);
    QSignalSpy changed(wrapper, &MappingSettingsWrapper::changed);
    // setProperty returns true only for a declared property, so the name is tested along with the
    // write. Each of the two writes must send its own changed signal.
    QVERIFY(wrapper->setProperty("rejectedColor", QColor(Qt::lightGray)));
    QVERIFY(wrapper->setProperty("eventSize", 12));
    QCOMPARE(changed.count(), 2);
    QCOMPARE(plot.mappingSettings().eventSize(), 12);

    // The getter gives a copy to edit. Two fields are altered and handed over at once, which must
    // give one signal that carries both change bits, 0x10 and 0x80, rather than one signal per
    // field.
    MappingSettings value = plot.mappingSettings();
    value.setEventBorderSize(3);
    value.setViewMask(MappingEventClass::Flag(0x7));
    plot.setMappingSettings(value);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(int(changed.last().at(0).value<MappingSettings::Changes>()), 0x10 | 0x80);
    // Setting an equal value must stay silent, so the count remains 3.
    plot.setMappingSettings(value);
    QCOMPARE(changed.count(), 3);
    // Looking a type up by name succeeds only after it was registered under exactly that spelling.
    QVERIFY(QMetaType::type("MappingEventClass::Flags") != QMetaType::UnknownType);
    QVERIFY(QMetaType::type("MappingEventClass::Flag") != QMetaType::UnknownType);
}

void TestMappingPlot::noAxisLabelIsCut()
{
    // Charges in pC on a logarithmic axis, as the mapping screen shows them: the lowest label's
    // unit reaches below the digits.
    MappingPlotWidget plot;
    EventStore store;
    AxisSettings charge = plot.axisSettings(QwtPlot::yLeft);
    charge.setBaseUnit(QStringLiteral("C"), 2, 2);
    charge.setLogarithmic(true);
    charge.setAutoScaling(false);
    // Four decades, from 10 pC to 100 nC, with both charges added below, 2 nC and 8 nC, inside the
    // range. Automatic scaling is off so that the axis keeps these limits.
    charge.setInterval(1e-11, 1e-7, 0.0);
    plot.setAxisSettings(QwtPlot::yLeft, charge);
    plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
    plot.setVisibleEventClasses(true, true, true, true, true);
    QVERIFY(plot.addEvent(1, {store.make(1, 20, 2e-9, 0x4), store.make(2, 60, 8e-9, 0x4)}));
    plot.resize(640, 480);
    plot.show();
    // The window has to be on screen before it is grabbed and its labels are measured, because
    // layout and axis sizes are settled only then.
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    saveTestImage(grabImage(&plot), QStringLiteral("mapping-axes.png"));
    // All four axes are checked, and the labels that were cut become the failure message.
    for (int axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom, QwtPlot::xTop})
        QVERIFY2(cutTickLabels(plot, axis).isEmpty(),
                 qPrintable(cutTickLabels(plot, axis).join(QLatin1Char('\n'))));
}

void TestMappingPlot::newPlotDropsSelection()
{
    MappingPlotWidget plot;
    EventStore store;
    // A plot nobody configured has an empty set of visible classes. That differs from passing
    // false for all groups, which fills the set with 40 combinations.
    QVERIFY(plot.visibleEventClasses().isEmpty());
    plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
    QVERIFY(plot.addEvent(1, {store.make(5, 10, 1, 0x4)}));
    // Drawn by class and view mask alone.
    QCOMPARE(plot.plotFlags(5), 0x4);
    QSignalSpy selected(&plot, &MappingPlotWidget::eventSelected);
    QSignalSpy deselected(&plot, &MappingPlotWidget::eventDeselected);
    // The event is drawn, yet its flags are not in the empty set, so the selection is refused: the
    // caller gets a deselected signal for id 5 and no selected signal at all.
    plot.selectEvents({5});
    QCOMPARE(deselected.count(), 1);
    QCOMPARE(ids(deselected.last().at(0)), QList<int>{5});
    QCOMPARE(selected.count(), 0);
    QVERIFY(plot.selectedEvents().isEmpty());
}

// Builds each visible combination from one of four bits and at most one of five others: 4 x 5 =
// 20, and 40 with the selected bit 0x80 added. For example 0x4 with 0x20 gives 0x24 and 0xa4.
void TestMappingPlot::allFalseVisibleClasses_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<bool>("visible");
    for (int s : {0x1, 0x2, 0x4, 0x40}) {
        for (int u : {0x0, 0x8, 0x10, 0x20, 0x100}) {
            QTest::addRow("0x%x", s | u) << (s | u) << true;
            QTest::addRow("0x%x selected", s | u | 0x80) << (s | u | 0x80) << true;
        }
    }
    // The remaining rows must be absent: a bit of the second group without one of the first, two
    // bits of the second group (0x18), or two of the first (0x3).
    QTest::newRow("0x8 alone") << 0x8 << false;
    QTest::newRow("0x10 alone") << 0x10 << false;
    QTest::newRow("0x20 alone") << 0x20 << false;
    QTest::newRow("0x100 alone") << 0x100 << false;
    QTest::newRow("0x18") << 0x18 << false;
    QTest::newRow("0x3") << 0x3 << false;
}

void TestMappingPlot::allFalseVisibleClasses()
{
    QFETCH(int, flags);
    QFETCH(bool, visible);
    MappingPlotWidget plot;
    plot.setVisibleEventClasses(false, false, false, false, false);
    QCOMPARE(plot.visibleEventClasses().contains(flags), visible);
    // With 40 different rows expected to be present, the size check proves that the set holds
    // nothing beyond them.
    QCOMPARE(plot.visibleEventClasses().size(), 40);
}

// The argument is the position of the one parameter set to true. The lists leave out the selected
// variants, which the test adds itself.
void TestMappingPlot::visibleClassesByGroup_data()
{
    QTest::addColumn<int>("argument");
    QTest::addColumn<QList<int>>("expected");
    // A group covers its own bits alone and its 0x20, 0x10 or 0x8 bit joined with each of 0x40,
    // 0x1, 0x2 and 0x4. Here 0x20 gives 0x60, 0x21, 0x22 and 0x24.
    QTest::newRow("high / valid") << 0 << QList<int>{0x20, 0x4, 0x60, 0x21, 0x22, 0x24};
    QTest::newRow("medium / unknown") << 1 << QList<int>{0x10, 0x2, 0x50, 0x11, 0x12, 0x14};
    QTest::newRow("low / rejected") << 2 << QList<int>{0x8, 0x1, 0x48, 0x9, 0xa, 0xc};
    QTest::newRow("not localised") << 3 << QList<int>{0x40, 0x60, 0x50, 0x48};
    QTest::newRow("sensitivity") << 4 << QList<int>{0x100};
}

void TestMappingPlot::visibleClassesByGroup()
{
    QFETCH(int, argument);
    QFETCH(QList<int>, expected);
    MappingPlotWidget plot;
    bool on[5] = {false, false, false, false, false};
    on[argument] = true;
    plot.setVisibleEventClasses(on[0], on[1], on[2], on[3], on[4]);
    QSet<int> set;
    // Every combination is expected with and without 0x80; otherwise an event would vanish from
    // the visible set the moment it is selected.
    for (int flags : expected)
        set << flags << (flags | 0x80);
    QCOMPARE(plot.visibleEventClasses(), set);
}

void TestMappingPlot::classSymbols_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("look");
    // Where two bits meet, 0x8, 0x10 or 0x20 decides the look and the other bit does not. So 0xc
    // (0x8 with 0x4) looks rejected, while 0x21 (0x20 with 0x1) looks valid.
    const QList<QPair<QString, QList<int>>> rows{
        {"rejected", {0x1, 0x8, 0x9, 0xa, 0xc, 0x48, 0x108}},
        {"unknown", {0x2, 0x10, 0x11, 0x12, 0x14, 0x50, 0x110}},
        {"valid", {0x4, 0x20, 0x21, 0x22, 0x24, 0x60, 0x120}},
        {"unlocated", {0x40, 0x100}}};
    for (const auto& row : rows) {
        for (int flags : row.second) {
            QTest::addRow("0x%x", flags) << flags << row.first;
            QTest::addRow("0x%x", flags | 0x80) << (flags | 0x80) << row.first;
        }
    }
    // An empty look means that no symbol may exist. These are no class at all, the selected bit
    // alone, and pairs that have no look, such as 0x101 and 0x44.
    for (int flags : {0x0, 0x80, 0x101, 0x44, 0x3, 0x18})
        QTest::addRow("0x%x", flags) << flags << QString();
}

void TestMappingPlot::classSymbols()
{
    QFETCH(int, flags);
    QFETCH(QString, look);
    MappingPlotWidget plot;
    const QColor channel(200, 40, 40);
    plot.addChannel(1, QStringLiteral("L1"), channel, QwtSymbol::Diamond);
    // A null pointer is the regular answer for flags without a look, so callers have to test for
    // it.
    const QwtSymbol* symbol = plot.channel(1)->classSymbol(flags);
    if (look.isEmpty()) {
        QVERIFY(!symbol);
        return;
    }
    // QVERIFY leaves the test when it fails, which keeps the lines below from using a null symbol.
    QVERIFY(symbol);
    const bool selected = flags & 0x80;
    QCOMPARE(symbol->style(), QwtSymbol::Diamond);
    // Selection doubles the default size of 9 to 18.
    QCOMPARE(symbol->size(), selected ? QSize(18, 18) : QSize(9, 9));
    const QColor grey(127, 127, 127);
    // The fill starts as the channel colour. Rejected and unlocated events use the default
    // rejected grey instead, and unknown ones a channel colour lightened by the default brightness
    // of 175.
    QColor brush = channel;
    if (look == "rejected" || look == "unlocated")
        brush = grey;
    else if (look == "unknown")
        brush = channel.lighter(175);
    QCOMPARE(symbol->brush().color(), brush);
    // An event with the grey unlocated look shows its channel only through the border, so the pen
    // takes the channel colour. The other looks have a black border.
    if (look == "unlocated") {
        QCOMPARE(symbol->pen().color(), channel);
        QCOMPARE(symbol->pen().width(), selected ? 2 : 2);
    } else {
        QCOMPARE(symbol->pen().color(), QColor(Qt::black));
        QCOMPARE(symbol->pen().width(), selected ? 2 : 1);
    }
}

void TestMappingPlot::unknownCombinationNeverDrawn()
{
    ShownMapping shown;
    QSignalSpy clicked(&shown.plot, &MappingPlotWidget::eventClicked);
    // The event is accepted and listed by its channel, but it has no symbol, so neither the area
    // query nor a click at its exact position may find it.
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(3, 50, 5, 0x101)}));
    QCOMPARE(shown.plot.channel(1)->eventIds(), QList<int>{3});
    QVERIFY(shown.plot.eventsAt(shown.canvas()->contentsRect()).isEmpty());
    click(shown.canvas(), shown.pixel(50, 5));
    QCOMPARE(clicked.count(), 0);

    // The same spot with a drawable class is hit.
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(3, 50, 5, 0x4)}));
    click(shown.canvas(), shown.pixel(50, 5));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(ids(clicked.last().at(0)), QList<int>{3});
}

void TestMappingPlot::hiddenSelectionDeselected()
{
    ShownMapping shown;
    QVERIFY(
        shown.plot.addEvent(1, {shown.store.make(1, 10, 1, 0x4), shown.store.make(2, 20, 1, 0x1)}));
    MappingSettings settings = shown.plot.mappingSettings();
    // Only class 0x4 passes the mask now, which hides event 2 with class 0x1.
    settings.setViewMask(MappingEventClass::Flag(0x4));
    shown.plot.setMappingSettings(settings);

    QSignalSpy selected(&shown.plot, &MappingPlotWidget::eventSelected);
    QSignalSpy deselected(&shown.plot, &MappingPlotWidget::eventDeselected);
    // Asking for a hidden event is answered with a deselected signal, so a caller that already
    // marked it can take the mark back.
    shown.plot.selectEvents({2});
    QCOMPARE(deselected.count(), 1);
    QCOMPARE(ids(deselected.last().at(0)), QList<int>{2});
    QCOMPARE(selected.count(), 0);

    shown.plot.selectEvents({1});
    QCOMPARE(selected.count(), 1);
    // 0x84 is the class 0x4 with the selected bit 0x80.
    QCOMPARE(shown.plot.plotFlags(1), 0x84);
    // Hiding the class of a selected event drops it from the selection.
    shown.plot.setVisibleEventClasses(false, true, true, true, true);
    QCOMPARE(deselected.count(), 2);
    QCOMPARE(ids(deselected.last().at(0)), QList<int>{1});
    QVERIFY(shown.plot.selectedEvents().isEmpty());
}

void TestMappingPlot::sameSelectionTwice()
{
    ShownMapping shown;
    QVERIFY(
        shown.plot.addEvent(1, {shown.store.make(1, 10, 1, 0x4), shown.store.make(2, 20, 1, 0x4)}));
    QSignalSpy selected(&shown.plot, &MappingPlotWidget::eventSelected);
    QSignalSpy deselected(&shown.plot, &MappingPlotWidget::eventDeselected);
    shown.plot.selectEvents({1, 2});
    // The selection is already the same, so the second call sends nothing and the count below
    // stays at 1.
    shown.plot.selectEvents({1, 2});
    QCOMPARE(selected.count(), 1);
    QCOMPARE(ids(selected.last().at(0)), (QList<int>{1, 2}));
    // The new selection replaces the old one. The deselected signal names just the event that
    // dropped out, while the selected signal names 2 although it was selected before.
    shown.plot.selectEvents({2});
    QCOMPARE(ids(deselected.last().at(0)), QList<int>{1});
    QCOMPARE(ids(selected.last().at(0)), QList<int>{2});

    shown.plot.setEventsSelectable(false);
    // While events are not selectable the call is ignored, and the existing selection survives
    // instead of being emptied.
    shown.plot.selectEvents({1});
    QCOMPARE(shown.plot.selectedEvents(), QSet<int>{2});
}

void TestMappingPlot::leftClickSelection()
{
    ShownMapping shown;
    QVERIFY(
        shown.plot.addEvent(1, {shown.store.make(1, 20, 2, 0x4), shown.store.make(2, 30, 3, 0x4)}));
    click(shown.canvas(), shown.pixel(20, 2));
    QCOMPARE(shown.plot.selectedEvents(), QSet<int>{1});
    // A click on an empty spot clears the selection.
    click(shown.canvas(), shown.pixel(80, 8));
    QVERIFY(shown.plot.selectedEvents().isEmpty());

    // A selection rectangle ends with a left release that must not undo it.
    QSignalSpy rectangles(&shown.plot, &MappingPlotWidget::rectangleSelected);
    QSignalSpy modes(&shown.plot, &MappingPlotWidget::actionModeChanged);
    shown.plot.changeActionMode(MappingPlotWidget::SelectionMode);
    // The rectangle runs from (10, 9) to (40, 1) and so encloses both events, at (20, 2) and (30,
    // 3).
    drag(shown.canvas(), shown.pixel(10, 9), shown.pixel(40, 1));
    QCOMPARE(shown.plot.selectedEvents(), (QSet<int>{1, 2}));
    QCOMPARE(rectangles.count(), 1);
    QVERIFY(!shown.plot.zoom().isZoomed());
    QCOMPARE(shown.plot.actionMode(), int(MappingPlotWidget::SelectionMode));
    // The single signal comes from changeActionMode. A completed rectangle keeps the selection
    // mode, so no second one follows.
    QCOMPARE(modes.count(), 1);
    // The picker's mark for a finished rectangle has to be down again, or the next plain click
    // could be mistaken for the end of a drag.
    QVERIFY(!shown.plot.picker()->rectangleSelected());

    // Right click in selection mode empties the selection.
    click(shown.canvas(), shown.pixel(80, 8), Qt::RightButton);
    QVERIFY(shown.plot.selectedEvents().isEmpty());
}

void TestMappingPlot::smallRectangle()
{
    ShownMapping shown;
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(1, 50, 5, 0x4)}));
    QSignalSpy modes(&shown.plot, &MappingPlotWidget::actionModeChanged);
    shown.plot.setActionMode(MappingPlotWidget::SelectionMode, false);
    const QPointF at = shown.pixel(50, 5);
    // Pixels 4 wide and 40 high, both edges counted.
    drag(shown.canvas(), at - QPointF(1, 20), at + QPointF(2, 19));
    QVERIFY(shown.plot.selectedEvents().isEmpty());
    QVERIFY(!shown.plot.zoom().isZoomed());
    QCOMPARE(shown.plot.actionMode(), int(MappingPlotWidget::ZoomMode));
    // One signal for entering the selection mode and one for the fall back to zoom mode, whose
    // value is the 0 checked next.
    QCOMPARE(modes.count(), 2);
    QCOMPARE(modes.last().at(0).toInt(), 0);
}

void TestMappingPlot::rectangleZoomAndRightClick()
{
    ShownMapping shown;
    // In the mode a new plot starts with, a left drag zooms to the rectangle.
    drag(shown.canvas(), shown.pixel(20, 8), shown.pixel(60, 2));
    QVERIFY(shown.plot.zoom().isZoomed());
    // The bound is compared with a tolerance because the drag ends on a pixel, which seldom lands
    // on exactly 60.
    QVERIFY(qAbs(shown.plot.axisSettings(QwtPlot::xBottom).upperBound() - 60.0) < 0.5);
    // Settings arriving while zoomed keep the view and become what a reset restores.
    AxisSettings x = shown.plot.axisSettings(QwtPlot::xBottom);
    x.setInterval(0.0, 200.0, 0.0);
    x.setTitle(QStringLiteral("Position"));
    shown.plot.setAxisSettings(QwtPlot::xBottom, x);
    QVERIFY(qAbs(shown.plot.axisSettings(QwtPlot::xBottom).upperBound() - 60.0) < 0.5);
    QCOMPARE(shown.plot.axisSettings(QwtPlot::xBottom).title(), QStringLiteral("Position"));
    click(shown.canvas(), shown.pixel(30, 5), Qt::RightButton);
    QVERIFY(!shown.plot.zoom().isZoomed());
    // After the reset the interval reads 0 to 100, the range from before the zoom, and not the 200
    // passed in while zoomed.
    QCOMPARE(shown.plot.axisSettings(QwtPlot::xBottom).interval(), qMakePair(0.0, 100.0));

    shown.plot.setZoomable(false);
    drag(shown.canvas(), shown.pixel(20, 8), shown.pixel(60, 2));
    QVERIFY(!shown.plot.zoom().isZoomed());
}

void TestMappingPlot::eventOfAnotherChannel()
{
    ShownMapping shown;
    MappingEvent* shared = shown.store.make(1, 10, 1, 0x4);
    QVERIFY(shown.plot.addEvent(1, {shared}));
    // An ignored message that never arrives fails the test, so these calls also check that both
    // warnings are given.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QString::fromLatin1(warning) +
                                            "Event 1 already added to another channel! Remove "
                                            "before insert into another channel!"));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QString::fromLatin1(warning) + "Event at index 1 is 0!"));
    // The false result reports that something was refused, not that nothing was done: event 2 is
    // still added, although the two entries before it were rejected.
    QVERIFY(!shown.plot.addEvent(2, {shared, nullptr, shown.store.make(2, 20, 1, 0x4)}));
    QCOMPARE(shown.plot.channel(1)->eventIds(), QList<int>{1});
    QCOMPARE(shown.plot.channel(2)->eventIds(), QList<int>{2});
    QVERIFY(!shown.plot.addEvent(9, {shown.store.make(3, 20, 1, 0x4)}));

    // Removed from the first, it may join the second.
    QVERIFY(shown.plot.removeEvent(1));
    QVERIFY(shown.plot.addEvent(2, {shared}));
}

void TestMappingPlot::clearChannelKeepsExcluded()
{
    ShownMapping shown;
    const Events events{shown.store.make(1, 10, 1, 0x4), shown.store.make(2, 20, 1, 0x4),
                        shown.store.make(3, 30, 1, 0x4)};
    QVERIFY(shown.plot.addEvent(1, events));
    shown.plot.selectEvents({1, 2});
    QSignalSpy deselected(&shown.plot, &MappingPlotWidget::eventDeselected);
    // Id 1 is excluded from the deselection, not from the clearing: the channel ends up empty, but
    // 1 stays selected without an event. This lets a caller refill a channel without losing the
    // selection.
    shown.plot.clearChannelEvents(1, {1});
    QCOMPARE(deselected.count(), 1);
    QCOMPARE(ids(deselected.last().at(0)), QList<int>{2});
    QVERIFY(shown.plot.channel(1)->eventIds().isEmpty());
    // When the events return, 1 is drawn as selected at once (0x84) and no further signal is sent.
    QVERIFY(shown.plot.addEvent(1, events));
    QCOMPARE(deselected.count(), 1);
    QCOMPARE(shown.plot.selectedEvents(), QSet<int>{1});
    QCOMPARE(shown.plot.plotFlags(1), 0x84);
}

void TestMappingPlot::minimalBoundsOnLastEvent()
{
    MappingPlotWidget plot;
    EventStore store;
    plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
    AxisSettings x = plot.axisSettings(QwtPlot::xBottom);
    // The two options make 0 to 50 the least range the axis shows; events outside it may widen it.
    x.setOption(AxisSettings::MinimalLowerBound | AxisSettings::MinimalUpperBound, true);
    x.setOptionValue(AxisSettings::MinimalLowerBound, 0.0);
    x.setOptionValue(AxisSettings::MinimalUpperBound, 50.0);
    plot.setAxisSettings(QwtPlot::xBottom, x);
    // Reads the interval from the plot on each call, so every check sees the current axis.
    auto shownX = [&plot] { return plot.axisInterval(QwtPlot::xBottom).maxValue(); };

    QVERIFY(plot.addEvent(1, {store.make(1, 400, 1, 0x4), store.make(2, 300, 1, 0x4)}));
    QVERIFY(shownX() >= 400.0);
    plot.clearChannelEvents(1);
    // Clearing a channel leaves the widened axis alone, so a clear followed by new events does not
    // make the view jump.
    QVERIFY(shownX() >= 400.0);

    QVERIFY(plot.addEvent(1, {store.make(1, 400, 1, 0x4)}));
    // Removing the last event one by one does shrink the axis, back to the minimal upper bound of
    // 50.
    QVERIFY(plot.removeEvent(1));
    QCOMPARE(shownX(), 50.0);
}

// The rows lie on both sides of the two limits: a click stops hitting between 5.4 and 5.6 pixels,
// a double click already between 4.4 and 5.4.
void TestMappingPlot::clickTolerance_data()
{
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("clickHits");
    QTest::addColumn<bool>("doubleClickHits");
    QTest::newRow("4.4 px") << 4.4 << true << true;
    QTest::newRow("5.4 px") << 5.4 << true << false;
    QTest::newRow("5.6 px") << 5.6 << false << false;
}

void TestMappingPlot::clickTolerance()
{
    QFETCH(double, offset);
    QFETCH(bool, clickHits);
    QFETCH(bool, doubleClickHits);
    ShownMapping shown;
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(1, 50, 5, 0x4)}));
    QSignalSpy clicked(&shown.plot, &MappingPlotWidget::eventClicked);
    QSignalSpy doubleClicked(&shown.plot, &MappingPlotWidget::eventDoubleClicked);
    // Every side alike.
    for (const QPointF& delta :
         {QPointF(offset, 0), QPointF(-offset, 0), QPointF(0, offset), QPointF(0, -offset)}) {
        const QPointF at = shown.pixel(50, 5) + delta;
        click(shown.canvas(), at);
        doubleClick(shown.canvas(), at);
    }
    // A double click begins with a click of its own.
    QCOMPARE(clicked.count(), clickHits ? 8 : 0);
    QCOMPARE(doubleClicked.count(), doubleClickHits ? 4 : 0);
    // The second signal argument is the mouse button.
    if (clickHits)
        QCOMPARE(clicked.last().at(1).toInt(), int(Qt::LeftButton));
}

void TestMappingPlot::negativeBorderSize()
{
    MappingPlotWidget plot;
    plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
    MappingSettings settings = plot.mappingSettings();
    settings.setEventBorderSize(-3);
    // The setter clamps -3 to 0.
    QCOMPARE(settings.eventBorderSize(), 0);
    plot.setMappingSettings(settings);
    // A border of 0 has to become NoPen, because Qt still draws a solid pen of width 0 as a line
    // one pixel wide.
    QCOMPARE(plot.channel(1)->classSymbol(0x4)->pen().style(), Qt::NoPen);
    QCOMPARE(plot.channel(1)->classSymbol(0x1)->pen().style(), Qt::NoPen);
    // Selected events have a border size of their own, so theirs stays visible.
    QCOMPARE(plot.channel(1)->classSymbol(0x84)->pen().style(), Qt::SolidLine);
    QCOMPARE(plot.channel(1)->symbol()->pen().style(), Qt::NoPen);
}

void TestMappingPlot::hiddenChannelNotHit()
{
    ShownMapping shown;
    QVERIFY(shown.plot.addEvent(2, {shown.store.make(1, 50, 5, 0x4)}));
    QVERIFY(shown.plot.setChannelVisible(2, false));
    QVERIFY(shown.plot.eventsAt(shown.canvas()->contentsRect()).isEmpty());
    QVERIFY(shown.plot.setChannelVisible(2, true));
    QCOMPARE(shown.plot.eventsAt(shown.canvas()->contentsRect()), QList<int>{1});

    // Overlapping hits: the lower channel id comes first.
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(2, 50, 5, 0x4)}));
    // Event 2 is in channel 1 and event 1 in channel 2, so the result 2, 1 shows that the channel
    // decides the order and not the event id.
    QCOMPARE(shown.plot.eventsAt(shown.canvas()->contentsRect()), (QList<int>{2, 1}));
}

void TestMappingPlot::removalWarnings()
{
    ShownMapping shown;
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(1, 10, 1, 0x4)}));
    shown.plot.selectEvents({1});
    // Each warning must be announced before the call that causes it. The wording differs between
    // the calls, "doesn't exist" and "does not exist", and the patterns follow it.
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression(QString::fromLatin1(warning) + "Event 7 doesn't exist!"));
    QVERIFY(!shown.plot.removeEvent(7));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warning) +
                                                          "Channel 9 doesn't exist!"));
    QVERIFY(!shown.plot.setChannelVisible(9, false));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(warning) +
                                                          "Channel 9 does not exist!"));
    shown.plot.clearChannelEvents(9);
    QVERIFY(!shown.plot.removeChannel(9));

    QSignalSpy deselected(&shown.plot, &MappingPlotWidget::eventDeselected);
    // Removing a channel takes its events out of the selection and reports them, like a removal
    // one by one.
    QVERIFY(shown.plot.removeChannel(1));
    QCOMPARE(ids(deselected.last().at(0)), QList<int>{1});
    QVERIFY(!shown.plot.channel(1));
    // Channel 2 is still there, so the legend stays until the last channel goes.
    QVERIFY(shown.plot.legendSettings().isVisible());
    shown.plot.clearChannels();
    QVERIFY(!shown.plot.legendSettings().isVisible());
}

void TestMappingPlot::imperialPositions()
{
    GlobalConfiguration::instance()->setUnitSystem(true);
    MappingEvent event(1, 100.0, 1e-9, true, 0.0, 0.0, 0.0, 0x4, 0, 0);
    // Restored before the first check, since a failing QVERIFY leaves the test and would hand
    // imperial units on to the tests that follow.
    GlobalConfiguration::instance()->setUnitSystem(false);
    // The event converts its position when it is built, so it keeps feet after the switch back:
    // 100 / 0.3048 = 328.08399.
    QVERIFY(qAbs(event.position() - 328.08399) < 1e-5);

    MappingPlotWidget plot;
    plot.addChannel(1, QStringLiteral("L1"), Qt::red, QwtSymbol::Ellipse);
    // The event lives on the stack and is declared before the plot, so it outlasts it.
    QVERIFY(plot.addEvent(1, {&event}));
    QVERIFY(plot.channel(1)->boundingRect().right() > 328.0);
}

void TestMappingPlot::latestEventAndEnabledState()
{
    ShownMapping shown;
    shown.plot.setSelectLatestEvent(true);
    QVERIFY(
        shown.plot.addEvent(1, {shown.store.make(1, 10, 1, 0x4), shown.store.make(2, 20, 1, 0x2)}));
    // Only the last event of the added list becomes selected, not the whole list.
    QCOMPARE(shown.plot.selectedEvents(), QSet<int>{2});
    // A last event of a class without a look is not selected.
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(3, 30, 1, 0x101)}));
    QCOMPARE(shown.plot.selectedEvents(), QSet<int>{2});

    QVERIFY(shown.plot.picker()->isEnabled());
    // Disabling the widget has to reach the picker as well, since it is the picker that handles
    // the mouse on the canvas.
    shown.plot.setEnabled(false);
    QVERIFY(!shown.plot.picker()->isEnabled());
    shown.plot.setEnabled(true);
    QVERIFY(shown.plot.picker()->isEnabled());
    QSignalSpy resized(&shown.plot, &MappingPlotWidget::resized);
    shown.plot.resize(500, 400);
    QApplication::processEvents();
    QCOMPARE(resized.count(), 1);
}

// Each row gives channel 1 before and after a refresh, the selection in between and whether the
// latest event is to be selected. Rows with changed events, a repeated id or event 9 cannot be
// told as a list of changes and skip that part.
void TestMappingPlot::replaceAsClearAndAdd_data()
{
    // Events as (id, x, class); channel 2 holds event 9 throughout.
    using Spec = QVector<QVector<int>>;
    QTest::addColumn<Spec>("before");
    QTest::addColumn<QSet<int>>("selection");
    QTest::addColumn<Spec>("after");
    QTest::addColumn<bool>("latest");
    const Spec start{{1, 10, 0x4}, {2, 20, 0x1}, {3, 30, 0x2}, {4, 40, 0x4}};
    QTest::newRow("same events") << start << QSet<int>{2} << start << false;
    QTest::newRow("grown") << start << QSet<int>{2, 4}
                           << Spec{{1, 10, 0x4}, {2, 20, 0x1}, {3, 30, 0x2},
                                   {4, 40, 0x4}, {5, 50, 0x4}, {6, 60, 0x10}}
                           << false;
    QTest::newRow("selected one gone")
        << start << QSet<int>{2, 3} << Spec{{1, 10, 0x4}, {3, 30, 0x2}, {4, 40, 0x4}} << false;
    QTest::newRow("classes and places change")
        << start << QSet<int>{1} << Spec{{4, 45, 0x1}, {1, 10, 0x101}, {3, 30, 0x20}, {2, 25, 0x4}}
        << false;
    // Event 1 moves to class 0x8, which is not among the combinations the test makes visible, so
    // it has to leave the selection.
    QTest::newRow("hidden class") << start << QSet<int>{1}
                                  << Spec{{1, 10, 0x8}, {2, 20, 0x1}, {3, 30, 0x2}} << false;
    QTest::newRow("other channel's event")
        << start << QSet<int>{9, 1} << Spec{{1, 10, 0x4}, {9, 90, 0x4}, {2, 20, 0x1}} << false;
    QTest::newRow("duplicate id") << start << QSet<int>{}
                                  << Spec{{1, 10, 0x4}, {1, 15, 0x2}, {2, 20, 0x1}} << false;
    QTest::newRow("emptied") << start << QSet<int>{3} << Spec{} << false;
    QTest::newRow("latest selected")
        << start << QSet<int>{1} << Spec{{1, 10, 0x4}, {2, 20, 0x1}, {7, 70, 0x4}} << true;
}

// Three plots start alike. One is cleared and refilled and serves as the reference, one gets the
// new events through setChannelEvents, and one gets only the differences through
// changeChannelEvents. All must end with the same drawing, selection and signals.
void TestMappingPlot::replaceAsClearAndAdd()
{
    using Spec = QVector<QVector<int>>;
    QFETCH(Spec, before);
    QFETCH(QSet<int>, selection);
    QFETCH(Spec, after);
    QFETCH(bool, latest);
    EventStore store;
    // Every call makes fresh events, so no two plots share one. The charge follows from the id,
    // 1.4 for id 4, which keeps an unchanged entry at the same place before and after.
    auto make = [&store](const Spec& spec) {
        Events events;
        for (const QVector<int>& e : spec)
            events << store.make(e.at(0), e.at(1), 1.0 + e.at(0) / 10.0, e.at(2));
        return events;
    };
    // The other channel's event and the shown classes are the same for both plots.
    auto prepare = [&](ShownMapping& shown) {
        shown.plot.setVisibleClassCombinations(
            {{0x4, 0}, {0x1, 0}, {0x2, 0}, {0, 0x20}, {0, 0x10}});
        QVERIFY(shown.plot.addEvent(2, make({{9, 90, 0x4}})));
        QVERIFY(shown.plot.addEvent(1, make(before)));
        shown.plot.selectEvents(selection);
        shown.plot.setSelectLatestEvent(latest);
    };
    ShownMapping cleared;
    ShownMapping replaced;
    ShownMapping changed;
    prepare(cleared);
    prepare(replaced);
    prepare(changed);
    // Created after the preparation, so the logs hold only the signals of the refresh.
    Observed expected(cleared.plot);
    Observed actual(replaced.plot);
    Observed told(changed.plot);
    // Told as changes where the events kept are the same: those that went by id, the new ones.
    QVector<int> removedIds;
    Spec joined;
    // Stays true only if each kept event is unchanged, no id is repeated and event 9 of channel 2
    // does not appear. In the row "grown" removedIds is empty and joined holds events 5 and 6.
    bool asChanges = true;
    for (const QVector<int>& e : before) {
        const auto kept = std::find_if(after.cbegin(), after.cend(),
                                       [&e](const QVector<int>& a) { return a.at(0) == e.at(0); });
        if (kept == after.cend())
            removedIds << e.at(0);
        else
            asChanges = asChanges && *kept == e;
    }
    QSet<int> afterIds;
    for (const QVector<int>& e : after) {
        asChanges = asChanges && !afterIds.contains(e.at(0)) && e.at(0) != 9;
        afterIds.insert(e.at(0));
        if (std::none_of(before.cbegin(), before.cend(),
                         [&e](const QVector<int>& b) { return b.at(0) == e.at(0); }))
            joined << e;
    }

    const bool foreign = std::any_of(after.cbegin(), after.cend(),
                                     [](const QVector<int>& e) { return e.at(0) == 9; });
    // Two warnings are expected, one from addEvent on the cleared plot and one from
    // setChannelEvents on the replaced one.
    if (foreign) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    }
    cleared.plot.clearChannelEvents(1);
    const bool added = cleared.plot.addEvent(1, make(after));
    // The return values have to agree too: both are false when event 9 is refused.
    QCOMPARE(replaced.plot.setChannelEvents(1, make(after)), added);
    QCOMPARE(actual.state(), expected.state());
    for (const QVector<int>& e : after)
        QCOMPARE(replaced.plot.plotFlags(e.at(0)), cleared.plot.plotFlags(e.at(0)));
    if (asChanges) {
        // Takes the ids that went, the events that are new and the full list in its final order.
        QVERIFY(changed.plot.changeChannelEvents(1, removedIds, make(joined), make(after)));
        QCOMPARE(told.state(), expected.state());
        for (const QVector<int>& e : after)
            QCOMPARE(changed.plot.plotFlags(e.at(0)), cleared.plot.plotFlags(e.at(0)));
    }
    // Told too few events it holds, it does nothing.
    if (!before.isEmpty()) {
        ShownMapping untouched;
        prepare(untouched);
        Observed untold(untouched.plot);
        const QString was = untold.state();
        // The full list is doubled and no removals are given, so the counts cannot agree. In the
        // row "grown" four held and two new events make six, while the list names twelve.
        QVERIFY(
            !untouched.plot.changeChannelEvents(1, {}, make(joined), make(after) + make(after)));
        // The state includes the signal log, so a refused call must not send a signal either.
        QCOMPARE(untold.state(), was);
    }

    // And the next refresh with the same events changes nothing that a caller sees.
    cleared.plot.clearChannelEvents(1);
    cleared.plot.addEvent(1, make(after));
    // The earlier signals are still in both logs, so any extra selection signal from this second
    // refresh would show up as a difference.
    replaced.plot.setChannelEvents(1, make(after));
    QCOMPARE(actual.state(), expected.state());
}

void TestMappingPlot::eventsAboveMarkerLines()
{
    ShownMapping shown;
    QVERIFY(shown.plot.addEvent(1, {shown.store.make(1, 50, 5, 0x4)}));
    // Both cursors stand at x = 50 and run through the event; one is left plain and the other
    // selected, so that a line drawn either way is covered by the event.
    PlotCursor plain(101, 50.0, QString());
    PlotCursor selected(102, 50.0, QString());
    QVERIFY(shown.plot.addCursor(&plain, EnclosedCursor));
    QVERIFY(shown.plot.addCursor(&selected, EnclosedCursor));
    for (int id : {101, 102}) {
        QVERIFY(shown.plot.setCursorColor(id, Qt::green));
        QVERIFY(shown.plot.setCursorSelectable(id, true));
    }
    shown.plot.selectCursor(102);
    // Drawn before the grab, so that the image shows the colours and the selection just set.
    shown.plot.replot();
    const QImage image = shown.plot.plot()->grab().toImage();
    auto colourAt = [&](double x, double y) {
        // pixel() counts from the canvas, but the image shows the whole plot with its axes, so the
        // position of the canvas within the plot is added.
        return image.pixelColor((shown.pixel(x, y) + shown.plot.plot()->canvas()->pos()).toPoint());
    };
    // The line is drawn above and below the event, which covers it where they meet.
    QCOMPARE(colourAt(50, 8), QColor(Qt::green));
    QCOMPARE(colourAt(50, 5), QColor(Qt::red));
}

QTEST_MAIN(TestMappingPlot)
#include "tst_mappingplot.moc"
