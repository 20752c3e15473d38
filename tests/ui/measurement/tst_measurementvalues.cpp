// The live value tiles of the top bar, fed from a current measurement of the task controller
// whose parameters change as a device's would.

#include "guifixtures.h"
#include "guitestenvironment.h"

#include "cables/cable.h"
#include "core/corecontext.h"
#include "data/channelhelper.h"
#include "data/channels/abstractchannel.h"
#include "data/parameters/model/parameterhelper.h"
#include "data/parameters/parameterhelper.h"
#include "devices/measurement.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/kit/label.h"
#include "ui/measurement/measuredvaluedisplay.h"
#include "ui/measurement/measurementvalues.h"

#include <QApplication>
#include <QFontInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {
// The one device id that addChannel and setParameter pass on. setChargeAmplitude takes the device
// from the channel's key instead, so an amplitude always goes to the device of the channel it is
// given.
const ManagedDeviceUuid Device(QUuid(QStringLiteral("{8a1c0000-0000-4000-8000-0000000000c3}")));

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

// Only the id and the semantic differ between the test's channels, and the semantic is what tells
// a charge amplitude from a voltage amplitude. If the measurement hands back no channel, the
// caller gets a default-constructed key and no error.
ChannelKey addChannel(Measurement* measurement, int id, int semantic)
{
    ChannelInfo info;
    info.id = id;
    info.type = 2;
    info.semantic = semantic;
    info.phaseId = 0;
    info.sampleRate = 1000.0;
    info.name = QStringLiteral("Channel %1").arg(id);
    AbstractChannel* channel = measurement->addChannel(info, Device);
    return channel ? channel->key() : ChannelKey();
}

// The id is derived from the semantic, so a second call with the same semantic addresses the same
// parameter: semantic 35 gives id 735 each time, which is how a test moves a step from 0 to 2. A
// call without a name sends "P35" in the info, so the tests compare tile names before such a call,
// not after it.
void setParameter(Measurement* measurement, int semantic, const QVariant& value,
                  const QString& name = QString())
{
    ParameterInfo info;
    info.id = 700 + semantic;
    info.semantic = semantic;
    info.name = name.isEmpty() ? QStringLiteral("P%1").arg(semantic) : name;
    ParameterHelper::addOrSetParameter(measurement, info, Device, value);
}

// Starts from the ready-made amplitude info and replaces the name, the unit and the channel.
// Calling it again with the same key changes the value of the same amplitude.
void setChargeAmplitude(Measurement* measurement, const ChannelKey& charge, double value)
{
    // Two classes named ParameterHelper are in use: the one in Common::Base::Model builds the
    // description of a parameter, the global one below stores it with its value in the
    // measurement.
    ParameterInfo info = Common::Base::Model::ParameterHelper::amplitudeInfo(0);
    info.name = QStringLiteral("Charge");
    // As the PD device publishes it: coulombs with SI prefixes.
    info.baseunit = QStringLiteral("C");
    info.unitSemantic = 0;
    // The channel decides the tile. The amplitude semantic is shared by several channels, and
    // positionOf puts it at 0 for a charge channel, at 1 for a voltage channel and nowhere for
    // others.
    info.channelId = charge.id;
    ParameterHelper::addOrSetParameter(measurement, info, charge.deviceUuid, value);
}

// Names in the order of displays(), with hidden tiles included: a routine step at 0 is still
// listed here although its tile is hidden. Use tileFaces where only visible tiles should count.
QStringList tileNames(const MeasurementValues& values)
{
    QStringList names;
    for (MeasuredValueDisplay* tile : values.displays())
        names << tile->name();
    return names;
}
} // namespace

// The tests share one controller, so each builds on a fresh task and, where it needs one, a fresh
// measurement. The widget is constructed before the measurement starts. The tests emit the
// controller's signals themselves and then poll with the QTRY macros, because the tiles may follow
// a change only in a later pass of the event loop.
class TestMeasurementValues : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void positions_data();
    void positions();
    void chargeTileOverflow();
    void routineStep();
    void halfVelocity();
    void valuesThatAreNoNumber_data();
    void valuesThatAreNoNumber();
    void valuesNotMeasuredYetReadNoValue();
    void tilesStandInTheirOrderWhateverOrderTheyCome();
    void unchangedValueDoesNotFlash();
    void flashReusesOneAnimation();
    void backgroundIsTheGradientAtItsAlpha_data();
    void backgroundIsTheGradientAtItsAlpha();
    void defaultStyleSheetGivesTheColours();
    void plainTextLabels();
    void mainModeClearsTiles();
    void aNewRecordingShowsNothingOfTheLastOne();
    void tilesKeptReadyShowOnlyTheirNewValues();
    void fourTilesTakeTheCompactFace();

private:
    Measurement* startMeasurement(int kind);
    // Set once in initTestCase and read by init for each task, so the cable has to outlast all the
    // tests.
    QUuid m_cableId;
};

// Runs once before all tests. If a check fails here, Qt Test runs none of the test functions, so
// init can rely on a valid cable id.
void TestMeasurementValues::initTestCase()
{
    Cable* cable = GuiTest::buildCable();
    QVERIFY(cable);
    m_cableId = cable->id();
}

// Runs before every test function and again before every data row, so no row works on the task of
// the row before it.
void TestMeasurementValues::init()
{
    GuiTest::TaskSpec spec;
    spec.cableId = m_cableId;
    QVERIFY(GuiTest::buildTask(spec));
}

// Makes the measurement but leaves announcing it to the caller, who emits
// currentMeasurementStarted once the channels, and mostly the parameters too, are in place. The
// kind decides which parameters get a tile: 10 shows the charge alone, 2 shows length and v/2, and
// 7 shows charge, voltage and frequency among others.
Measurement* TestMeasurementValues::startMeasurement(int kind)
{
    controller()->newMeasurement(kind);
    return controller()->currentMeasurement();
}

// A channelSemantic of -1 means the parameter has no channel, and a position of -1 means it gets
// no tile. A position is a rank and not an index into displays(): the frequency has position 2 but
// stands at index 0 while it is the only tile.
void TestMeasurementValues::positions_data()
{
    QTest::addColumn<int>("semantic");
    QTest::addColumn<int>("channelSemantic");
    QTest::addColumn<int>("position");
    QTest::newRow("length") << 9 << -1 << 0;
    QTest::newRow("v/2") << 10 << 5 << 1;
    QTest::newRow("charge amplitude") << 16 << 2 << 0;
    QTest::newRow("voltage amplitude") << 16 << 3 << 1;
    // The same semantic 16 as in the two rows above; the channel alone turns position 0 or 1 into
    // no tile.
    QTest::newRow("amplitude of another channel") << 16 << 1 << -1;
    QTest::newRow("frequency") << 15 << 3 << 2;
    QTest::newRow("capacitance") << 17 << -1 << 3;
    QTest::newRow("dielectric loss") << 26 << -1 << 4;
    QTest::newRow("routine step") << 35 << -1 << 5;
    QTest::newRow("12") << 12 << -1 << 6;
    QTest::newRow("13") << 13 << -1 << 7;
    // Semantic 36 is the number of steps. It has no tile of its own because it is shown as the
    // second half of the routine step's text, as in "0/5".
    QTest::newRow("none") << 36 << -1 << -1;
}

void TestMeasurementValues::positions()
{
    QFETCH(int, semantic);
    QFETCH(int, channelSemantic);
    QFETCH(int, position);
    MeasurementValues values;
    QCOMPARE(values.positionOf(semantic, channelSemantic), position);
}

// Follows one charge tile into overflow and back. The number, its unit and the label's height all
// have to return although no new amplitude is sent after the overflow ends.
void TestMeasurementValues::chargeTileOverflow()
{
    MeasurementValues values;
    // Without a measurement there are no tiles, and the whole widget hides itself.
    QVERIFY(values.isHidden());
    Measurement* measurement = startMeasurement(10);
    QVERIFY(measurement);
    const ChannelKey charge = addChannel(measurement, 1, ChannelSemantic::ChargeRaw);
    const ChannelKey voltage = addChannel(measurement, 2, ChannelSemantic::VoltageRaw);
    setChargeAmplitude(measurement, charge, 0.0);
    // The voltage here and the frequency below are added so that the check for a single tile has
    // something to leave out.
    ParameterHelper::addAmplitude(measurement, voltage, QStringLiteral("Voltage"), 0);
    ParameterHelper::addOverflow(measurement, charge, false);
    setParameter(measurement, 15, 50.0);
    emit controller()->currentMeasurementStarted();

    // Kind 10 shows the charge amplitude alone.
    QTRY_COMPARE(tileNames(values), QStringList{QStringLiteral("Charge")});
    QVERIFY(!values.isHidden());
    MeasuredValueDisplay* tile = values.displays().first();

    // 1.5e-10 C divided by 1e-12 is 150 pC, so the tile has to choose the prefix as well as scale
    // the number.
    setChargeAmplitude(measurement, charge, 1.5e-10);
    QTRY_COMPARE(tile->valueText(), QStringLiteral("150"));
    QCOMPARE(tile->unit(), QStringLiteral("pC"));
    // Kept to compare with after the overflow: the same text must come back from the amplitude
    // already stored.
    const QString before = tile->valueText();

    ParameterHelper::addOverflow(measurement, charge, true);
    QTRY_COMPARE(tile->valueText(), QStringLiteral("-OVFL-"));
    QVERIFY(!tile->isUnitVisible());
    QVERIFY(tile->isBlinking());
    QVERIFY(tile->isFlashing());
    auto* valueLabel = tile->findChild<Label*>(QStringLiteral("valueLabel"));
    // Blinking collapses the value label to a maximum height of 0 in its dark phase, so the test
    // polls until that phase comes round.
    QTRY_COMPARE(valueLabel->maximumHeight(), 0);

    ParameterHelper::addOverflow(measurement, charge, false);
    QTRY_COMPARE(tile->valueText(), before);
    QVERIFY(tile->isUnitVisible());
    QCOMPARE(tile->unit(), QStringLiteral("pC"));
    QVERIFY(!tile->isBlinking());
    // If blinking stopped in the dark phase and left the height at 0, the value would stay
    // invisible although its text is right.
    QTRY_VERIFY(valueLabel->maximumHeight() > 0);
}

// Semantics 35 and 36 make one tile between them, "step/steps". At step 0 the tile stays in
// displays() with its text up to date but is hidden, so it can appear without being added again.
void TestMeasurementValues::routineStep()
{
    MeasurementValues values;
    Measurement* measurement = startMeasurement(7);
    setParameter(measurement, 35, 0, QStringLiteral("Step"));
    setParameter(measurement, 36, 5);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(tileNames(values), QStringList{QStringLiteral("Step")});
    MeasuredValueDisplay* tile = values.displays().first();
    QTRY_COMPARE(tile->valueText(), QStringLiteral("0/5"));
    QVERIFY(tile->isHidden());

    // Reaches the parameter set above, as the same semantic gives the same id; the tile pointer
    // taken before therefore still shows it.
    setParameter(measurement, 35, 2);
    QTRY_COMPARE(tile->valueText(), QStringLiteral("2/5"));
    QVERIFY(!tile->isHidden());
    setParameter(measurement, 35, 0);
    QTRY_VERIFY(tile->isHidden());
}

// The parameter holds the full velocity in m/s and the tile shows half of it in m/µs: 166000000 /
// 2 = 83000000 m/s, and divided by 1000000 that is 83.
void TestMeasurementValues::halfVelocity()
{
    MeasurementValues values;
    Measurement* measurement = startMeasurement(2);
    ParameterHelper::addCableLength(measurement, 0, 1000.0);
    ParameterHelper::addCableVelocity(measurement, 0, 166000000.0);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(values.displays().size(), 2);
    // Length has position 0 and v/2 position 1, so with both present the velocity is the second
    // tile.
    MeasuredValueDisplay* velocity = values.displays().at(1);
    QTRY_COMPARE(velocity->valueText(), QStringLiteral("83"));
    QCOMPARE(velocity->unit(), QStringLiteral("m/µs"));
}

void TestMeasurementValues::valuesThatAreNoNumber_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("value");
    // Tiles besides the voltage, which is left out here.
    QTest::addColumn<int>("tiles");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Charge and frequency.
    QTest::newRow("measurement, NaN") << 7 << nan << 2;
    QTest::newRow("measurement, infinite") << 7 << inf << 2;
    // Length and v/2.
    QTest::newRow("calibration, NaN") << 2 << nan << 2;
    QTest::newRow("calibration, infinite") << 2 << -inf << 2;
}

// Every row sets the same parameters and lets the kind choose which become tiles. Charge, length,
// velocity and frequency all get the bad value, so whichever tile appears must read "-".
void TestMeasurementValues::valuesThatAreNoNumber()
{
    QFETCH(int, kind);
    QFETCH(double, value);
    QFETCH(int, tiles);
    MeasurementValues values;
    Measurement* measurement = startMeasurement(kind);
    const ChannelKey charge = addChannel(measurement, 1, ChannelSemantic::ChargeRaw);
    const ChannelKey voltage = addChannel(measurement, 2, ChannelSemantic::VoltageRaw);
    setChargeAmplitude(measurement, charge, value);
    ParameterHelper::addAmplitude(measurement, voltage, QStringLiteral("Voltage"), 0);
    ParameterHelper::addCableLength(measurement, 0, value);
    ParameterHelper::addCableVelocity(measurement, 0, value);
    setParameter(measurement, 15, value, QStringLiteral("Frequency"));
    emit controller()->currentMeasurementStarted();
    // At least, not exactly: kind 7 can also have the voltage tile, which the expected number
    // leaves out.
    QTRY_VERIFY(values.displays().size() >= tiles);
    int shown = 0;
    for (MeasuredValueDisplay* tile : values.displays()) {
        // The voltage was added without the row's value, so its text says nothing about how NaN or
        // infinity is handled.
        if (tile->name() == QLatin1String("Voltage"))
            continue;
        ++shown;
        QTRY_COMPARE(tile->valueText(), QStringLiteral("-"));
    }
    // Without this count the loop would also pass if the expected tiles had never appeared.
    QCOMPARE(shown, tiles);

    // The tile shows the same for a value it is handed as a number.
    MeasuredValueDisplay tile;
    // Goes straight to the tile, past the measurement and its parameters, so the tile's own
    // handling of a double is checked as well.
    tile.updateValue(value);
    QCOMPARE(tile.valueText(), QStringLiteral("-"));
    // A bad value must not stick: the next finite number is shown normally.
    tile.updateValue(12.5);
    QCOMPARE(tile.valueText(), QStringLiteral("12.5"));
}

// A parameter can exist before it has a value. Its tile then stands in the row with "-" and no
// unit, which must stay distinct from a measured 0 with its unit.
void TestMeasurementValues::valuesNotMeasuredYetReadNoValue()
{
    MeasurementValues values;
    Measurement* measurement = startMeasurement(7);
    const ChannelKey voltage = addChannel(measurement, 2, ChannelSemantic::VoltageRaw);
    // As the measurement's set-up adds them: nothing measured yet.
    ParameterHelper::addAmplitude(measurement, voltage, QStringLiteral("Test Voltage"), 1);
    ParameterHelper::addFrequency(measurement, voltage);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(tileNames(values),
                 (QStringList{QStringLiteral("Test Voltage"), QStringLiteral("Frequency")}));
    for (MeasuredValueDisplay* tile : values.displays()) {
        QTRY_COMPARE(tile->valueText(), QStringLiteral("-"));
        QCOMPARE(tile->unit(), QString());
    }

    // The first measured frequency is a number with its unit; a measured 0 stays a 0.
    ParameterInfo frequency = Common::Base::Model::ParameterHelper::frequencyInfo();
    // With the channel set, the info matches the frequency added above, so the values below reach
    // the existing tile at index 1.
    frequency.channelId = voltage.id;
    MeasuredValueDisplay* frequencyTile = values.displays().at(1);
    // 50 goes first so that the 0 after it is a real change of the tile. A check that took 0 for
    // "no value" would leave "-" here.
    for (const double hertz : {50.0, 0.0}) {
        ParameterHelper::addOrSetParameter(measurement, frequency, voltage.deviceUuid, hertz);
        QTRY_COMPARE(frequencyTile->valueText(), QString::number(hertz));
        QCOMPARE(frequencyTile->unit(), QStringLiteral("Hz"));
    }
    // Only the frequency was measured, so the voltage tile must not have changed with it.
    QCOMPARE(values.displays().at(0)->valueText(), QStringLiteral("-"));
}

// The top bar reads charge, voltage, frequency left to right, even when the frequency comes
// first and the charge last.
void TestMeasurementValues::tilesStandInTheirOrderWhateverOrderTheyCome()
{
    MeasurementValues values;
    Measurement* measurement = startMeasurement(7);
    const ChannelKey charge = addChannel(measurement, 1, ChannelSemantic::ChargeRaw);
    const ChannelKey voltage = addChannel(measurement, 2, ChannelSemantic::VoltageRaw);
    // Emitted before any parameter exists, unlike in most tests here, so that the tiles arrive one
    // by one. The wait after each step makes sure a tile is in the row before the next one comes
    // and has to be inserted in front of it.
    emit controller()->currentMeasurementStarted();
    ParameterHelper::addFrequency(measurement, voltage);
    QTRY_COMPARE(tileNames(values), QStringList{QStringLiteral("Frequency")});
    ParameterHelper::addAmplitude(measurement, voltage, QStringLiteral("Test Voltage"), 1);
    QTRY_COMPARE(tileNames(values),
                 (QStringList{QStringLiteral("Test Voltage"), QStringLiteral("Frequency")}));
    setChargeAmplitude(measurement, charge, 0.0);
    QTRY_COMPARE(tileNames(values),
                 (QStringList{QStringLiteral("Charge"), QStringLiteral("Test Voltage"),
                              QStringLiteral("Frequency")}));
}

void TestMeasurementValues::unchangedValueDoesNotFlash()
{
    MeasuredValueDisplay tile;
    tile.updateValue(QStringLiteral("5"));
    QVERIFY(tile.isFlashing());
    // The flash of the first value must be over, or the check after the repeated "5" could not
    // tell an old flash from a new one.
    QTRY_VERIFY(!tile.isFlashing());
    tile.updateValue(QStringLiteral("5"));
    QVERIFY(!tile.isFlashing());
    tile.updateValue(QStringLiteral("6"));
    QVERIFY(tile.isFlashing());
    // Not animated: no flash at all.
    tile.setAnimated(false);
    // Waits out the flash that "6" started, so that one seen after "7" could only be new.
    QTRY_VERIFY(!tile.isFlashing());
    tile.updateValue(QStringLiteral("7"));
    QVERIFY(!tile.isFlashing());
}

// Sends a thousand changes faster than a flash can finish. If each change made an animation object
// of its own, the number of child objects would grow with the updates.
void TestMeasurementValues::flashReusesOneAnimation()
{
    MeasuredValueDisplay tile;
    tile.updateValue(0);
    // Counted after the first update, so that an animation created on first use already belongs to
    // the base number.
    const int children = tile.findChildren<QObject*>().size();
    for (int i = 1; i <= 1000; ++i) {
        tile.updateValue(i);
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    QCOMPARE(tile.findChildren<QObject*>().size(), children);
    QCOMPARE(tile.valueText(), QStringLiteral("1000"));
    // The last flash still runs to its end and restores the full colour.
    QTRY_VERIFY(!tile.isFlashing());
    // A flash lowers the alpha of the background. Restarting it many times must not leave the tile
    // partly transparent.
    QCOMPARE(tile.backgroundAlpha(), 255);
}

void TestMeasurementValues::backgroundIsTheGradientAtItsAlpha_data()
{
    QTest::addColumn<int>("alpha");
    QTest::newRow("opaque") << 255;
    QTest::newRow("flash") << 100;
    QTest::newRow("clear") << 0;
}

// Paints the tile over a plain host and compares single pixels with a blend worked out by hand,
// for the top and the bottom end of the gradient.
void TestMeasurementValues::backgroundIsTheGradientAtItsAlpha()
{
    QFETCH(int, alpha);
    const QColor top(QStringLiteral("#d04020"));
    const QColor bottom(QStringLiteral("#20a060"));
    QWidget host;
    // Makes the host paint its own background, so that a translucent tile has a defined colour
    // beneath it.
    host.setAutoFillBackground(true);
    auto* tile = new MeasuredValueDisplay(&host);
    // After the style sheet's colours.
    tile->ensurePolished();
    tile->setTopColor(top);
    tile->setBottomColor(bottom);
    tile->setBackgroundAlpha(alpha);
    const QSize size = tile->sizeHint();
    tile->setGeometry(QRect(QPoint(0, 0), size));
    // Twice the tile's height: the lower half stays uncovered and supplies the colour beneath for
    // the blend.
    host.resize(size.width(), size.height() * 2);
    const QImage picture = host.grab().toImage();

    const int x = size.width() / 2;
    const QColor beneath = picture.pixelColor(x, host.height() - 1);
    // Ordinary source-over blending per channel. At alpha 100, a red of 208 over 240 gives (208 *
    // 100 + 240 * 155) / 255, about 227.5; at 255 the tile's colour remains, at 0 the one beneath.
    const auto over = [&](const QColor& color) {
        const auto channel = [&](int value, int under) {
            return (value * alpha + under * (255 - alpha)) / 255.0;
        };
        return std::make_tuple(channel(color.red(), beneath.red()),
                               channel(color.green(), beneath.green()),
                               channel(color.blue(), beneath.blue()));
    };
    // The first and last rows lie in the tile's margin: its gradient over what is beneath, at
    // the end colours but for the half pixel the row lies inside the gradient.
    const std::pair<QColor, QColor> rows[] = {{picture.pixelColor(x, 0), top},
                                              {picture.pixelColor(x, size.height() - 1), bottom}};
    for (const auto& row : rows) {
        const auto expected = over(row.second);
        // Four steps per channel allow for rounding and for the part of the gradient already
        // passed at the centre of the edge row.
        QVERIFY2(std::fabs(row.first.red() - std::get<0>(expected)) <= 4 &&
                     std::fabs(row.first.green() - std::get<1>(expected)) <= 4 &&
                     std::fabs(row.first.blue() - std::get<2>(expected)) <= 4,
                 qPrintable(QStringLiteral("%1 for %2 over %3 at alpha %4")
                                .arg(row.first.name(), row.second.name(), beneath.name())
                                .arg(alpha)));
    }
}

void TestMeasurementValues::defaultStyleSheetGivesTheColours()
{
    // The default style sheet gives the tile its colours.
    MeasurementValues values;
    auto* styled = new MeasuredValueDisplay(&values);
    values.show();
    // Style sheet properties are applied when a widget is polished; this makes sure it has
    // happened before the colours are read.
    styled->ensurePolished();
    QCOMPARE(styled->topColor(), QColor(QStringLiteral("#6372AA")));
    QCOMPARE(styled->bottomColor(), QColor(QStringLiteral("#394B79")));
}

// Names and units come from parameters, so their text may hold anything. Under Qt's automatic
// format "<b>Q</b>" would be drawn as a bold Q without its tags.
void TestMeasurementValues::plainTextLabels()
{
    MeasuredValueDisplay tile;
    tile.setName(QStringLiteral("<b>Q</b>"));
    tile.setUnit(QStringLiteral("<i>pC</i>"));
    tile.updateValue(QStringLiteral("<h1>5</h1>"));
    for (Label* label : tile.findChildren<Label*>())
        QCOMPARE(label->textFormat(), Qt::PlainText);
}

// Only the length is set, so kind 2 has one tile and not two: a tile needs its parameter to exist.
// Entering main mode empties the row and hides the widget again.
void TestMeasurementValues::mainModeClearsTiles()
{
    MeasurementValues values;
    Measurement* measurement = startMeasurement(2);
    ParameterHelper::addCableLength(measurement, 0, 1000.0);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(values.displays().size(), 1);
    emit controller()->mainModeEntered();
    QTRY_COMPARE(values.displays().size(), 0);
    QVERIFY(values.isHidden());
}

// The second measurement is never given an overflow parameter, so a blinking tile or a hidden unit
// could only be left over from the first.
void TestMeasurementValues::aNewRecordingShowsNothingOfTheLastOne()
{
    MeasurementValues values;
    Measurement* first = startMeasurement(10);
    const ChannelKey charge = addChannel(first, 1, ChannelSemantic::ChargeRaw);
    setChargeAmplitude(first, charge, 1.5e-10);
    ParameterHelper::addOverflow(first, charge, true);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(tileNames(values), QStringList{QStringLiteral("Charge")});
    QTRY_VERIFY(values.displays().first()->isBlinking());

    // The overflow of the last recording does not hold for the new one.
    Measurement* second = startMeasurement(10);
    const ChannelKey nextCharge = addChannel(second, 1, ChannelSemantic::ChargeRaw);
    setChargeAmplitude(second, nextCharge, 2.5e-10);
    emit controller()->currentMeasurementStarted();
    // The row is read afresh at each poll because the tiles may change with the recording. The
    // size is tested first, so first() is never called on an empty list.
    QTRY_VERIFY(values.displays().size() == 1 &&
                values.displays().first()->valueText() == QStringLiteral("250"));
    MeasuredValueDisplay* tile = values.displays().first();
    QVERIFY(!tile->isBlinking());
    QVERIFY(tile->isUnitVisible());
    QCOMPARE(tile->unit(), QStringLiteral("pC"));
    QVERIFY(!values.isHidden());

    // Another kind: its own tile alone.
    Measurement* third = startMeasurement(2);
    ParameterHelper::addCableLength(third, 0, 1000.0);
    emit controller()->currentMeasurementStarted();
    QTRY_VERIFY(values.displays().size() == 1 && values.displays().first()->unit() == "m");
    QVERIFY(!values.isHidden());
}

// Tiles wait ready for a recording of another kind (new ones are made between recordings, those
// that leave the row go back to them): the row shows the new recording's names, values and units
// in them, and nothing of what a tile showed before.
void TestMeasurementValues::tilesKeptReadyShowOnlyTheirNewValues()
{
    QWidget window;
    auto* values = new MeasurementValues(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto tilesMade = [values] {
        return values->findChildren<MeasuredValueDisplay*>(QString(), Qt::FindDirectChildrenOnly);
    };
    // Sorted because child objects are not kept in row order. isVisible() also needs the window to
    // be shown, hence the wait above.
    const auto shown = [&] {
        QStringList names;
        for (MeasuredValueDisplay* tile : tilesMade()) {
            if (tile->isVisible())
                names << tile->name();
        }
        names.sort();
        return names;
    };

    // A measurement's row, its charge in overflow.
    Measurement* first = startMeasurement(7);
    const ChannelKey charge = addChannel(first, 1, ChannelSemantic::ChargeRaw);
    const ChannelKey voltage = addChannel(first, 2, ChannelSemantic::VoltageRaw);
    setChargeAmplitude(first, charge, 1.5e-10);
    ParameterHelper::addOverflow(first, charge, true);
    ParameterHelper::addAmplitude(first, voltage, QStringLiteral("Voltage"), 0);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(tileNames(*values),
                 (QStringList{QStringLiteral("Charge"), QStringLiteral("Voltage")}));
    QTRY_VERIFY(values->displays().first()->isBlinking());
    // Tiles for the next kind are made meanwhile, one a step, hidden and out of the row; seven
    // wait ready, and a row takes the newest first.
    QTRY_COMPARE(tilesMade().size(), 2 + 7);
    QCOMPARE(shown(), (QStringList{QStringLiteral("Charge"), QStringLiteral("Voltage")}));
    QCOMPARE(values->displays().size(), 2);
    // Taken once all nine tiles exist, so any tile of the next row missing from this list must
    // have been newly made.
    const QList<MeasuredValueDisplay*> before = tilesMade();

    // A calibration: its row comes out of the ready tiles.
    Measurement* second = startMeasurement(2);
    ParameterHelper::addCableLength(second, 0, 1000.0);
    ParameterHelper::addCableVelocity(second, 0, 166000000.0);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(values->displays().size(), 2);
    QTRY_COMPARE(values->displays().at(0)->valueText(), QStringLiteral("1000"));
    QCOMPARE(values->displays().at(0)->unit(), QStringLiteral("m"));
    QTRY_COMPARE(values->displays().at(1)->valueText(), QStringLiteral("83"));
    QCOMPARE(values->displays().at(1)->unit(), QStringLiteral("m/µs"));
    QCOMPARE(shown().size(), 2);
    for (MeasuredValueDisplay* tile : values->displays())
        QVERIFY(before.contains(tile));

    // A measurement again, no overflow now: the tiles it takes (the last row's among them)
    // neither blink nor hide their unit.
    Measurement* third = startMeasurement(7);
    const ChannelKey nextCharge = addChannel(third, 1, ChannelSemantic::ChargeRaw);
    const ChannelKey nextVoltage = addChannel(third, 2, ChannelSemantic::VoltageRaw);
    setChargeAmplitude(third, nextCharge, 2.5e-10);
    ParameterHelper::addAmplitude(third, nextVoltage, QStringLiteral("Voltage"), 0);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(tileNames(*values),
                 (QStringList{QStringLiteral("Charge"), QStringLiteral("Voltage")}));
    QTRY_COMPARE(values->displays().first()->valueText(), QStringLiteral("250"));
    MeasuredValueDisplay* chargeTile = values->displays().first();
    QVERIFY(!chargeTile->isBlinking());
    QVERIFY(chargeTile->isUnitVisible());
    QCOMPARE(chargeTile->unit(), QStringLiteral("pC"));
    QCOMPARE(shown(), (QStringList{QStringLiteral("Charge"), QStringLiteral("Voltage")}));
}

namespace {
// What the bar shows of each visible tile: the width its value's text takes and its value's
// type size in pixels.
QMap<QString, QPair<int, int>> tileFaces(const MeasurementValues& values)
{
    QMap<QString, QPair<int, int>> faces;
    for (MeasuredValueDisplay* tile : values.displays()) {
        if (tile->isHidden())
            continue;
        auto* value = tile->findChild<Label*>(QStringLiteral("valueLabel"));
        faces.insert(tile->name() + QLatin1Char('|') + tile->valueText() + QLatin1Char('|') +
                         tile->unit(),
                     {value->fontMetrics().horizontalAdvance(value->text()),
                      QFontInfo(value->font()).pixelSize()});
    }
    return faces;
}
} // namespace

// Four tiles leave the task band beside them too little room: from the fourth tile shown on,
// every tile takes a smaller face (narrower, smaller value), and the full face comes back when a
// tile goes. Names stay whole.
void TestMeasurementValues::fourTilesTakeTheCompactFace()
{
    MeasurementValues values;
    values.show();
    Measurement* measurement = startMeasurement(7);
    setParameter(measurement, 15, 200.0, QStringLiteral("Frequency"));
    setParameter(measurement, 17, 1.5e-6, QStringLiteral("Capacitance"));
    setParameter(measurement, 12, 0.02, QStringLiteral("Dissipation factor"));
    setParameter(measurement, 35, 0, QStringLiteral("Step"));
    setParameter(measurement, 36, 5);
    emit controller()->currentMeasurementStarted();
    QTRY_COMPARE(tileNames(values).size(), 4);
    // Four tiles are in the row but the step at 0 is hidden, so the full face must still apply.
    QTRY_COMPARE(tileFaces(values).size(), 3);
    // The faces are compared by what each tile shows: every value must have come ("-" until
    // then), or a value arriving later looks like a tile of its own.
    const auto valueMissing = [&values] {
        // A local copy, so that both iterators belong to the same list.
        const auto tiles = values.displays();
        return std::any_of(tiles.cbegin(), tiles.cend(), [](const MeasuredValueDisplay* tile) {
            return !tile->isHidden() && tile->valueText() == QLatin1String("-");
        });
    };
    QTRY_VERIFY(!valueMissing());
    // Lets pending layout work finish, because the faces taken next are the measure for everything
    // below.
    QApplication::processEvents();
    const QMap<QString, QPair<int, int>> full = tileFaces(values);
    for (MeasuredValueDisplay* tile : values.displays())
        QVERIFY(!tile->isCompact());

    setParameter(measurement, 35, 2);
    QTRY_COMPARE(tileFaces(values).size(), 4);
    QTRY_VERIFY(values.displays().last()->isCompact());
    // Every tile takes the smaller face; on a busy machine the tiles' layouts follow one by one.
    const auto notSmaller = [&values, &full] {
        // Walks the tiles of the full face, so the step, which was hidden then, is not compared. A
        // key no longer present yields a pair of zeros, and the test for a width above 0 reports
        // it instead of accepting it as smaller.
        const QMap<QString, QPair<int, int>> compact = tileFaces(values);
        for (auto it = full.cbegin(); it != full.cend(); ++it) {
            const QPair<int, int> now = compact.value(it.key());
            if (!(now.first > 0 && now.first < it->first && now.second < it->second))
                return QStringLiteral("tile %1: value %2 px wide in %3 px type, was %4 and %5")
                    .arg(it.key())
                    .arg(now.first)
                    .arg(now.second)
                    .arg(it->first)
                    .arg(it->second);
        }
        return QString();
    };
    // The faces are measured anew at each poll. An empty text means every tile is smaller in both
    // width and type; otherwise the first tile that is not gets named.
    QTRY_VERIFY2(notSmaller().isEmpty(), qPrintable(notSmaller()));
    for (MeasuredValueDisplay* tile : values.displays()) {
        auto* name = tile->findChild<Label*>(QStringLiteral("nameLabel"));
        // The smaller face may shrink the value, but the name must still fit its label without
        // being cut.
        QTRY_VERIFY2(name->contentsRect().width() >=
                         name->fontMetrics().horizontalAdvance(name->text()),
                     qPrintable(name->text()));
    }

    setParameter(measurement, 35, 0);
    QTRY_COMPARE(tileFaces(values).size(), 3);
    QApplication::processEvents();
    // Compares whole maps, so the same three tiles must be back with exactly their former widths
    // and type sizes, not merely larger ones.
    QCOMPARE(tileFaces(values), full);
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it;
// without that the meta-object would be missing at link time.
CORVANE_GUI_TEST_MAIN(TestMeasurementValues)
#include "tst_measurementvalues.moc"
