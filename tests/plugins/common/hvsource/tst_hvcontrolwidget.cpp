// The HV control panel as the operator sees it, driven through its widgets (clicks, keys) at
// the width of the measuring screen's side bar, with the test source and the generic peer
// behind it: units and limits, test lengths, the HV state with its pictures (kept as PNGs with
// the test output), the mode list, and no request above the maximum in force.

#include "hvsourcefixture.h"
#include "logcapture.h"
#include "uitestsupport.h"

#include "common/hvsource/controlwidget.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "guitestenvironment.h"
#include "ui/kit/combobox.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/radiobutton.h"
#include "ui/kit/toolbutton.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QListView>
#include <QLocale>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QtTest>

namespace {

using Source = HvSourcesBase;
// The side bar of the measuring screen: at most 3/10 of the 1280 px window.
constexpr int SidebarWidth = 1280 * 3 / 10;
constexpr int Timeout = SourceFixture::Timeout;

const QColor Green(46, 160, 67);
const QColor Yellow(240, 200, 30);
const QColor Red(215, 40, 40);
const QColor Dark(40, 40, 40);

class Panel
{
public:
    explicit Panel(const QJsonObject& scenario = {})
        : fixture(scenario)
    {}

    bool start()
    {
        if (!fixture.start())
            return false;
        window.setFixedWidth(SidebarWidth);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        fixture.source->createWidget(2, layout);
        widget = window.findChild<ControlWidget*>();
        window.show();
        return widget && QTest::qWaitForWindowExposed(&window);
    }

    // Opens the source and waits until the panel shows its measurement page.
    bool open()
    {
        return fixture.open() &&
               QTest::qWaitFor([this] { return page() == QLatin1String("measurementPage"); },
                               Timeout);
    }

    template <typename T> T* child(const char* name) const
    {
        return widget->findChild<T*>(QLatin1String(name));
    }
    ComboBox* modes() const { return child<ComboBox>("operationModeCombo"); }
    DoubleSpinBox* duration() const { return child<DoubleSpinBox>("durationSpinBox"); }
    DoubleSpinBox* maximum() const { return child<DoubleSpinBox>("spinboxVoltageRange"); }
    DoubleSpinBox* voltage() const { return child<DoubleSpinBox>("voltageSpinBox"); }
    Label* picture() const { return child<Label>("hvImageLabel"); }
    QString page() const
    {
        return child<QStackedWidget>("operationModeStackedWidget")->currentWidget()->objectName();
    }
    QString statePage() const
    {
        return child<QStackedWidget>("stateWidget")->currentWidget()->objectName();
    }

    // Chooses the entry whose mode has that operation mode, as the operator does.
    bool choose(OperationMode mode)
    {
        for (int i = 0; i < modes()->count(); ++i) {
            if (modes()->itemData(i).value<OperationModeInfo>().operationMode() == mode)
                return clickComboEntry(modes(), modes()->itemText(i));
        }
        return false;
    }

    QVariant parameter(int id) const { return fixture.source->parameterValue(id); }
    bool set(int id, const QVariant& value)
    {
        return fixture.source->setParameterValue(id, value) == 0;
    }

    // Types the text into the box and confirms it with Return.
    static void type(QAbstractSpinBox* box, const QString& text)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    bool save(const QString& name)
    {
        return !saveTestImage(grabImage(&window), name + QStringLiteral(".png")).isEmpty();
    }

    SourceFixture fixture;
    QWidget window;
    ControlWidget* widget = nullptr;
};

QString radioName(int unit)
{
    return QStringList{"kVPeakRadio", "kVRmsRadio", "xU0Radio"}.value(unit);
}

QList<QJsonObject> panelModes()
{
    return {peerMode(3, "VLF", 1, 1000, 40000),
            peerMode(5, "VLF", 1, 1000, 40000, "00:02:30", "01:00:00"),
            peerMode(7, "VLF", 1, 1000, 30000, "00:01:00", "02:00:00"),
            peerMode(0, "VLF", 1, 1000, 28000), peerMode(4, "VLF", 1, 0, 0)};
}

void forgetDurations()
{
    for (int mode = -1; mode <= 11; ++mode) {
        for (const QString& kind : {QStringLiteral("ShotCount"), QStringLiteral("Duration")})
            qApp->setProperty(
                QStringLiteral("ControlWidget/%1/Mode%2").arg(kind).arg(mode).toLatin1(),
                QVariant());
    }
}

// The widgets whose text the operator must read whole: nothing is cut off.
QString clippedText(QWidget* panel)
{
    for (QLabel* label : panel->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(panel) || label->text().isEmpty() || label->wordWrap())
            continue;
        if (label->width() < label->sizeHint().width())
            return QStringLiteral("label \"%1\" is %2 px, needs %3")
                .arg(label->text())
                .arg(label->width())
                .arg(label->sizeHint().width());
    }
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(panel) && button->width() < button->sizeHint().width())
            return QStringLiteral("button \"%1\" is %2 px, needs %3")
                .arg(button->text())
                .arg(button->width())
                .arg(button->sizeHint().width());
    }
    for (QAbstractSpinBox* box : panel->findChildren<QAbstractSpinBox*>()) {
        // The size hint holds the widest value with its suffix.
        if (box->isVisibleTo(panel) && box->width() < box->sizeHint().width())
            return QStringLiteral("box \"%1\" is %2 px, needs %3")
                .arg(box->text())
                .arg(box->width())
                .arg(box->sizeHint().width());
    }
    for (QComboBox* combo : panel->findChildren<QComboBox*>()) {
        if (combo->isVisibleTo(panel) && combo->width() < combo->minimumSizeHint().width())
            return QStringLiteral("list \"%1\" is cut off").arg(combo->currentText());
    }
    return QString();
}

} // namespace

class TestHvControlWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void unitsOfTheVoltageBox_data();
    void unitsOfTheVoltageBox();
    void otherDevicesLimitTheMaximum();
    void maximumGoesToTheTopOfItsRange_data();
    void maximumGoesToTheTopOfItsRange();
    void testDurations();
    void shotCountsAndUnlimited();
    void hvStates_data();
    void hvStates();
    void notConnectedAndNoisePages();
    void controlsLockedDuringATest();
    void pictureFollowsTheLabelSize();
    void modeListNames_data();
    void modeListNames();
    void switchOperationModeWraps();
    void nothingCutOffAtTheSideBarWidth();
    void longModeNamesKeepTheSideBarWidth();
    void modeNameWholeBesideOrUnderItsCaption();
    void nothingAboveTheMaximumReachesTheSource();
};

void TestHvControlWidget::initTestCase()
{
    CoreContext::registerMetaTypes();
    QLocale locale(QStringLiteral("en_US"));
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(locale);
    GuiTest::Environment::applyStyleSheet();
}

void TestHvControlWidget::init()
{
    qApp->setProperty("MaxVoltages", QVariant());
    forgetDurations();
}

// The voltage box shows the nominal voltage in the chosen unit: kV peak, kV rms (over the
// square root of 2, except in VLF CR Test) or multiples of Uo.
void TestHvControlWidget::unitsOfTheVoltageBox_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<double>("uo");
    QTest::addColumn<QString>("shown");
    QTest::newRow("peak") << 3 << 0 << 20000.0 << 20000.0 << "20.0";
    QTest::newRow("rms, sine") << 3 << 1 << 20000.0 << 20000.0 << "14.1";
    QTest::newRow("rms, VLF CR Test") << 5 << 1 << 20000.0 << 20000.0 << "20.0";
    QTest::newRow("x Uo, sine") << 3 << 2 << 40000.0 << 20000.0 << "2.00";
    QTest::newRow("x Uo, VLF CR Test") << 5 << 2 << 20000.0 << 20000.0 << "1.41";
    // At the maximum the box's top is rounded down: 40 kV are 2.828 x Uo here.
    QTest::newRow("x Uo, at the maximum") << 5 << 2 << 40000.0 << 20000.0 << "2.82";
    QTest::newRow("x Uo, no Uo") << 3 << 2 << 40000.0 << 0.0 << "0.00";
}

void TestHvControlWidget::unitsOfTheVoltageBox()
{
    QFETCH(int, mode);
    QFETCH(int, unit);
    QFETCH(double, nominal);
    QFETCH(double, uo);
    QFETCH(QString, shown);
    LogCapture log;
    Panel panel(scenarioWithModes(panelModes()));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.choose(OperationMode(mode)));
    QVERIFY(panel.set(Source::ParamCableOperatingVoltage, uo));
    // Another unit first, so that the click below is a change.
    QTest::mouseClick(panel.child<RadioButton>(qPrintable(radioName(unit == 0 ? 2 : 0))),
                      Qt::LeftButton);
    QVERIFY(panel.set(Source::ParamNominalVoltageSet, nominal));
    QTest::mouseClick(panel.child<RadioButton>(qPrintable(radioName(unit))), Qt::LeftButton);
    QCOMPARE(panel.voltage()->cleanText(), shown);
    if (uo == 0.0)
        QVERIFY(
            log.contains(QStringLiteral("[ControlWidget]: Invalid Cable Operation Voltage: 0kV")));
}

// "MaxVoltages" entries of devices other than HV sources lower the maximum box; those of HV
// sources ("-0") do not.
void TestHvControlWidget::otherDevicesLimitTheMaximum()
{
    Panel panel;
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.choose(OperationModeSinus));
    QCOMPARE(panel.maximum()->maximum(), 40.0);
    qApp->setProperty("MaxVoltages", QVariantMap{{"A1-1", 30000}, {"B2-0", 20000}});
    QCOMPARE(panel.maximum()->maximum(), 30.0);
    QCOMPARE(panel.maximum()->value(), 30.0);
    QCOMPARE(panel.parameter(Source::ParamMaximalNominalTestVoltage), QVariant(30000.0));
    qApp->setProperty("MaxVoltages", QVariantMap{{"B2-0", 20000}, {"HV-7-0", 40000}});
    QCOMPARE(panel.maximum()->maximum(), 40.0);
    QCOMPARE(panel.maximum()->value(), 40.0);
}

// The maximum box goes to the top of its range on a "MaxVoltages" change, a renewal of the
// source's parameters and the choice of a mode.
void TestHvControlWidget::maximumGoesToTheTopOfItsRange_data()
{
    QTest::addColumn<QString>("event");
    QTest::newRow("MaxVoltages") << "maxvoltages";
    QTest::newRow("parameters renewed") << "parameters";
    QTest::newRow("mode chosen again") << "mode";
}

void TestHvControlWidget::maximumGoesToTheTopOfItsRange()
{
    QFETCH(QString, event);
    Panel panel;
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.choose(OperationModeSinus));
    Panel::type(panel.maximum(), QStringLiteral("20"));
    QCOMPARE(panel.maximum()->value(), 20.0);
    QCOMPARE(panel.parameter(Source::ParamMaximalNominalTestVoltage), QVariant(20000.0));
    if (event == QLatin1String("maxvoltages")) {
        qApp->setProperty("MaxVoltages", QVariantMap{{"B2-0", 20000}});
    } else if (event == QLatin1String("parameters")) {
        // The source names its modes anew.
        QSignalSpy renewed(panel.fixture.source, &TestHvSource::deviceParametersChanged);
        QVERIFY(panel.fixture.peer.control(QStringLiteral(
            "send {\"parameters\": {\"version\": \"HV peer 1.1\", \"currentMode\": "
            "{\"operationMode\": 3, \"deviceModeName\": \"VLF\", \"hvSourceType\": 1}, "
            "\"modes\": [{\"mode\": {\"operationMode\": 3, \"deviceModeName\": \"VLF\", "
            "\"hvSourceType\": 1}, \"voltageRange\": [1000, 40000], \"currentRange\": [0, 0.05], "
            "\"frequencyRange\": [0.1, 0.1], \"timeRange\": [null, null]}]}}")));
        QVERIFY(renewed.wait(Timeout));
    } else {
        QVERIFY(panel.choose(OperationModeSinusTest));
        QVERIFY(panel.choose(OperationModeSinus));
    }
    QVERIFY(QTest::qWaitFor([&] { return panel.maximum()->value() == 40.0; }, Timeout));
    QCOMPARE(panel.parameter(Source::ParamMaximalNominalTestVoltage), QVariant(40000.0));
}

// A mode with a test time asks for the remembered time, else a minute (or the mode's shortest
// time in whole minutes), and shows exactly what is in force.
void TestHvControlWidget::testDurations()
{
    Panel panel(scenarioWithModes(panelModes()));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    const auto inForce = [&panel] {
        return panel.parameter(Source::ParamTestDuration).value<TestDuration>().time();
    };
    QVERIFY(panel.choose(OperationModeSinusTest));
    QCOMPARE(inForce(), QTime(0, 1));
    QCOMPARE(panel.duration()->text(), QStringLiteral("1 min"));
    QVERIFY(panel.duration()->isVisible());

    // VLF CR Test takes at least 2:30: three minutes.
    QVERIFY(panel.choose(OperationModeCosRectTest));
    QCOMPARE(inForce(), QTime(0, 3));
    QCOMPARE(panel.duration()->text(), QStringLiteral("3 min"));

    // Entered and left: remembered for the mode.
    QVERIFY(panel.choose(OperationModeSinusTest));
    Panel::type(panel.duration(), QStringLiteral("15"));
    panel.voltage()->setFocus();
    QCOMPARE(inForce(), QTime(0, 15));
    QVERIFY(panel.choose(OperationModeCosRectTest));
    QVERIFY(panel.choose(OperationModeSinusTest));
    QCOMPARE(inForce(), QTime(0, 15));
    QCOMPARE(panel.duration()->text(), QStringLiteral("15 min"));

    // A test routine's longer test is shown as it is.
    QVERIFY(panel.set(Source::ParamTestDuration, QVariant::fromValue(TestDuration(QTime(2, 0)))));
    QCOMPARE(panel.duration()->text(), QStringLiteral("120 min"));
    QCOMPARE(inForce(), QTime(2, 0));
}

void TestHvControlWidget::shotCountsAndUnlimited()
{
    Panel panel(scenarioWithModes(panelModes()));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.choose(OperationModeDacPos));
    QCOMPARE(panel.duration()->text(), QStringLiteral("1 shot"));
    QCOMPARE(panel.parameter(Source::ParamTestDuration).value<TestDuration>().shotCount(), 1);
    Panel::type(panel.duration(), QStringLiteral("12"));
    QCOMPARE(panel.duration()->text(), QStringLiteral("12 shots"));
    QCOMPARE(panel.parameter(Source::ParamTestDuration).value<TestDuration>().shotCount(), 12);
    QVERIFY(panel.set(Source::ParamTestDuration, QVariant::fromValue(TestDuration())));
    QCOMPARE(panel.duration()->text(), QStringLiteral("unlimited"));
}

// The HV state as the source reports it, safety first: page and picture (kept as PNG).
void TestHvControlWidget::hvStates_data()
{
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<int>("flags");
    QTest::addColumn<QString>("statePage");
    QTest::addColumn<QColor>("pictureColour");
    const QColor none;
    QTest::newRow("off") << QStringList{"state 3"} << -1 << "hvOffPage" << none;
    QTest::newRow("hv requested") << QStringList{"state 5"} << -1 << "hvOffPage" << Green;
    QTest::newRow("hv on") << QStringList{"state 8"} << -1 << "hvOnPage" << Yellow;
    QTest::newRow("requested and on")
        << QStringList{} << int(StatusHvRequested | StatusHv) << "hvOffPage" << Green;
    QTest::newRow("interlock over hv on")
        << QStringList{"state 8", "safety 1 Interlock open"} << -1 << "interlockPage" << Dark;
    QTest::newRow("emergency stop")
        << QStringList{"safety 2 Emergency stop"} << -1 << "emergencyPage" << Red;
    QTest::newRow("safety circuit open")
        << QStringList{"state 8", "safety 3 Door open"} << -1 << "hvOffPage" << none;
}

void TestHvControlWidget::hvStates()
{
    QFETCH(QStringList, controls);
    QFETCH(int, flags);
    QFETCH(QString, statePage);
    QFETCH(QColor, pictureColour);
    Panel panel;
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.choose(OperationModeSinus));
    for (const QString& line : controls)
        QVERIFY(panel.fixture.peer.control(line));
    if (flags >= 0)
        emit panel.fixture.source->statusChangeEvent(StatusChangeEventData(StatusFlags(flags)));
    QVERIFY2(QTest::qWaitFor([&] { return panel.statePage() == statePage; }, Timeout),
             qPrintable(panel.statePage()));
    QTest::qWait(50);
    const QString name =
        QStringLiteral("hvstate-") + QString(QTest::currentDataTag()).replace(' ', '-');
    QVERIFY(panel.save(name));
    Label* picture = panel.picture();
    QCOMPARE(picture->isVisible(), pictureColour.isValid());
    if (pictureColour.isValid()) {
        const QImage image = grabImage(picture);
        QVERIFY2(
            countPixels(image, pictureColour, 30) > 200,
            qPrintable(QStringLiteral("%1 pixels").arg(countPixels(image, pictureColour, 30))));
    }
    if (statePage == QLatin1String("hvOnPage")) {
        auto* bar = panel.child<QProgressBar>("hvChargeProgressBar");
        QVERIFY(bar->isVisible());
        QVERIFY(bar->text().endsWith(QStringLiteral(" kV")));
        QVERIFY(panel.child<ToolButton>("hvOffButton")->isVisible());
    }
}

void TestHvControlWidget::notConnectedAndNoisePages()
{
    Panel panel(scenarioWithModes(panelModes()));
    QVERIFY(panel.start());
    QCOMPARE(panel.page(), QStringLiteral("notConnectedPage"));
    QCOMPARE(panel.child<Label>("label_4")->text(), QStringLiteral("Not Connected"));
    QVERIFY(!panel.child<Label>("disconnected")->pixmap(Qt::ReturnByValue).isNull());
    QVERIFY(panel.save(QStringLiteral("panel-not-connected")));
    QVERIFY(panel.open());
    QVERIFY(panel.set(Source::ParamOperationModeInfo,
                      QVariant::fromValue(panel.fixture.modeInfo(OperationModeNoise))));
    QCOMPARE(panel.page(), QStringLiteral("noisePage"));
    QCOMPARE(panel.child<Label>("label")->text(), QStringLiteral("Disturbance level measurement"));
    QVERIFY(panel.save(QStringLiteral("panel-noise")));
    // HV reported on while the device is in the disturbance-level mode: the HV-off button
    // stays within reach, and the noise page comes back once HV is off.
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 8")));
    QVERIFY(QTest::qWaitFor([&] { return panel.page() == QLatin1String("measurementPage"); },
                            Timeout));
    QVERIFY(QTest::qWaitFor([&] { return panel.statePage() == QLatin1String("hvOnPage"); },
                            Timeout));
    QVERIFY(panel.child<ToolButton>("hvOffButton")->isVisible());
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 3")));
    QVERIFY(QTest::qWaitFor([&] { return panel.page() == QLatin1String("noisePage"); }, Timeout));
    panel.fixture.source->close();
    QVERIFY(QTest::qWaitFor([&] { return panel.page() == QLatin1String("notConnectedPage"); },
                            Timeout));
}

// While the source's parameters are locked the voltage of a mode without adjustable voltage is
// locked too; while a routine runs with HV on, voltage and length are.
void TestHvControlWidget::controlsLockedDuringATest()
{
    Panel panel(scenarioWithModes(panelModes()));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    const auto unitsEnabled = [&panel] {
        return panel.child<RadioButton>("kVPeakRadio")->isEnabled() &&
               panel.child<RadioButton>("kVRmsRadio")->isEnabled() &&
               panel.child<RadioButton>("xU0Radio")->isEnabled();
    };
    QVERIFY(panel.choose(OperationModeSinusTest));
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 4")));
    QVERIFY(QTest::qWaitFor([&] { return !panel.voltage()->isEnabled(); }, Timeout));
    QVERIFY(!unitsEnabled());
    QVERIFY(!panel.duration()->isEnabled());
    // The sine mode's voltage stays adjustable while locked.
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 3")));
    // A locked source refuses another mode: the choice waits until the program has seen it
    // unlock.
    QVERIFY(QTest::qWaitFor(
        [&] { return !panel.fixture.source->currentStatusFlags().testFlag(StatusParamsLocked); },
        Timeout));
    QVERIFY(panel.choose(OperationModeSinus));
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 4")));
    QVERIFY(QTest::qWaitFor(
        [&] { return panel.fixture.source->currentStatusFlags().testFlag(StatusParamsLocked); },
        Timeout));
    QVERIFY(panel.voltage()->isEnabled());
    QVERIFY(unitsEnabled());
    // A routine with HV on locks it.
    QVERIFY(panel.set(Source::ParamTestRoutineSteps, QVariantList{QPointF(2, 1.0)}));
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 8")));
    QVERIFY(QTest::qWaitFor([&] { return !panel.voltage()->isEnabled(); }, Timeout));
    QVERIFY(!unitsEnabled());
    QVERIFY(!panel.maximum()->isEnabled());
}

void TestHvControlWidget::pictureFollowsTheLabelSize()
{
    Panel panel;
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 8")));
    QVERIFY(QTest::qWaitFor([&] { return panel.picture()->isVisible(); }, Timeout));
    Label* picture = panel.picture();
    const int smallest = panel.window.minimumSizeHint().height();
    for (int height : {smallest, smallest + 300}) {
        panel.window.resize(SidebarWidth, height);
        QVERIFY(QTest::qWaitFor([&] { return panel.window.height() == height; }, Timeout));
        QCoreApplication::processEvents();
        const QSize size = picture->pixmap(Qt::ReturnByValue).size();
        const QSize label = picture->size();
        QVERIFY2(size.width() <= label.width() && size.height() <= label.height(),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(label.width())
                                .arg(label.height())));
        QVERIFY(size.width() == label.width() || size.height() == label.height());
    }
    QVERIFY(panel.fixture.peer.control(QStringLiteral("state 3")));
    QVERIFY(QTest::qWaitFor([&] { return !picture->isVisible(); }, Timeout));
}

// One device mode name: the plain names; several: "device mode name - name". The noise
// measurement is never listed.
void TestHvControlWidget::modeListNames_data()
{
    QTest::addColumn<QList<QJsonObject>>("offered");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("one device name")
        << QList<QJsonObject>{peerMode(3, "VLF", 1, 1000, 40000),
                              peerMode(7, "VLF", 1, 1000, 30000, "00:01:00", "02:00:00"),
                              peerMode(4, "VLF", 1, 0, 0)}
        << QStringList{"Wavora", "Wavora Withstand"};
    QTest::newRow("two device names")
        << QList<QJsonObject>{peerMode(3, "VLF", 1, 1000, 40000),
                              peerMode(0, "DAC", 2, 1000, 28000), peerMode(4, "DAC", 2, 0, 0)}
        << QStringList{"DAC - DAC positive", "VLF - Wavora"};
}

void TestHvControlWidget::modeListNames()
{
    QFETCH(QList<QJsonObject>, offered);
    QFETCH(QStringList, listed);
    Panel panel(scenarioWithModes(offered));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QStringList texts;
    for (int i = 0; i < panel.modes()->count(); ++i)
        texts << panel.modes()->itemText(i);
    QCOMPARE(texts, listed);
}

void TestHvControlWidget::switchOperationModeWraps()
{
    Panel panel;
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    ComboBox* combo = panel.modes();
    QCOMPARE(combo->count(), 3);
    combo->setCurrentIndex(combo->count() - 1);
    panel.widget->switchOperationMode();
    QCOMPARE(combo->currentIndex(), 0);
    panel.widget->switchOperationMode();
    QCOMPARE(combo->currentIndex(), 1);
    // The selection follows into the source.
    QCOMPARE(
        panel.parameter(Source::ParamOperationModeInfo).value<OperationModeInfo>().displayName(),
        combo->currentText());
    combo->setEnabled(false);
    panel.widget->switchOperationMode();
    QCOMPARE(combo->currentIndex(), 1);
}

// At the side bar's width every text of every page and unit is whole.
void TestHvControlWidget::nothingCutOffAtTheSideBarWidth()
{
    Panel panel(scenarioWithModes(panelModes()));
    QVERIFY(panel.start());
    QVERIFY(panel.widget->minimumSizeHint().width() <= SidebarWidth);
    QString fault = clippedText(panel.widget);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("not connected: ") + fault));
    QVERIFY(panel.open());
    for (OperationMode mode : {OperationModeSinus, OperationModeCosRectTest, OperationModeDacPos}) {
        QVERIFY(panel.choose(mode));
        for (int unit : {0, 1, 2}) {
            QTest::mouseClick(panel.child<RadioButton>(qPrintable(radioName(unit))),
                              Qt::LeftButton);
            fault = clippedText(panel.widget);
            QVERIFY2(
                fault.isEmpty(),
                qPrintable(QStringLiteral("mode %1 unit %2: %3").arg(mode).arg(unit).arg(fault)));
        }
    }
    const QList<QPair<QString, QString>> states = {
        {QStringLiteral("state 8"), QStringLiteral("hvOnPage")},
        {QStringLiteral("safety 1 Interlock"), QStringLiteral("interlockPage")},
        {QStringLiteral("safety 2 Stop"), QStringLiteral("emergencyPage")}};
    for (const auto& state : states) {
        QVERIFY(panel.fixture.peer.control(state.first));
        QVERIFY(QTest::qWaitFor([&] { return panel.statePage() == state.second; }, Timeout));
        fault = clippedText(panel.widget);
        QVERIFY2(fault.isEmpty(), qPrintable(state.first + QStringLiteral(": ") + fault));
    }
    QVERIFY(panel.set(Source::ParamOperationModeInfo,
                      QVariant::fromValue(panel.fixture.modeInfo(OperationModeNoise))));
    fault = clippedText(panel.widget);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("noise: ") + fault));
}

// A source that lists many modes under long names (as a van does, for every source it carries)
// leaves the panel within the side bar's width; the list shows every name whole.
void TestHvControlWidget::longModeNamesKeepTheSideBarWidth()
{
    const QString longName = QStringLiteral("Resonance test system with booster");
    Panel panel(scenarioWithModes(
        {peerMode(3, "VLF", 1, 1000, 40000),
         peerMode(7, longName, 2, 1000, 30000, "00:01:00", "02:00:00"),
         peerMode(5, longName, 2, 1000, 40000, "00:02:30", "01:00:00"),
         peerMode(4, "VLF", 1, 0, 0)}));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    ComboBox* combo = panel.modes();
    QCOMPARE(combo->count(), 3);
    int longest = 0;
    for (int i = 0; i < combo->count(); ++i)
        longest = qMax(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    QVERIFY(longest > SidebarWidth);
    QVERIFY2(panel.widget->sizeHint().width() <= SidebarWidth,
             qPrintable(QString::number(panel.widget->sizeHint().width())));
    QVERIFY(panel.widget->minimumSizeHint().width() <= SidebarWidth);
    QVERIFY(combo->listView()->minimumWidth() >= longest);
}
// The closed box shows the mode's name whole: beside its caption while the row holds both, in a
// row of its own under the caption when it does not.
void TestHvControlWidget::modeNameWholeBesideOrUnderItsCaption()
{
    const QString device = QStringLiteral("Resonance test system");
    Panel panel(scenarioWithModes({peerMode(3, "VLF", 1, 1000, 40000),
                                   peerMode(7, device, 2, 1000, 30000, "00:01:00", "02:00:00"),
                                   peerMode(4, "VLF", 1, 0, 0)}));
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    QVERIFY(panel.choose(OperationModeSinusTest));
    ComboBox* combo = panel.modes();
    auto* caption = panel.child<Label>("modeLabel");
    QVERIFY(combo->currentText().startsWith(device));
    const auto field = [combo] {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.currentText = combo->currentText();
        return combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                              QStyle::SC_ComboBoxEditField, combo);
    };
    const int text = combo->fontMetrics().horizontalAdvance(combo->currentText());
    const int around = combo->width() - field().width();
    const int captionWidth = caption->sizeHint().width();
    // The panel's own margins and those of its page, with some room to spare.
    const int margins = 16 + 8;
    struct Case
    {
        const char* name;
        int width;
        bool beside;
    };
    const QList<Case> cases{
        {"row for the box alone", text + around + margins, false},
        {"row for caption and box", text + around + captionWidth + margins + 8, true}};
    // Where the caption stands against the box: beside it on its row, or above it.
    const auto arrangement = [&] {
        const QRect box(combo->mapTo(panel.widget, QPoint(0, 0)), combo->size());
        const QRect label(caption->mapTo(panel.widget, QPoint(0, 0)), caption->size());
        if (label.right() < box.left() && label.bottom() > box.top())
            return QStringLiteral("beside");
        return label.bottom() <= box.top() ? QStringLiteral("above") : QStringLiteral("overlapping");
    };
    for (const Case& row : cases) {
        panel.window.setFixedWidth(row.width);
        const QString expected = row.beside ? QStringLiteral("beside") : QStringLiteral("above");
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return panel.widget->width() == row.width &&
                                text <= field().width() && caption->isVisible() &&
                                caption->width() >= captionWidth && arrangement() == expected;
                     },
                     Timeout),
                 qPrintable(QStringLiteral("%1: %2 px of the %3 px name shown, caption %4")
                                .arg(QLatin1String(row.name))
                                .arg(field().width())
                                .arg(text)
                                .arg(arrangement())));
    }
    QVERIFY(panel.save(QStringLiteral("hvcontrolwidget-long-mode-name")));
}


// A scripted run: routine steps far beyond the maximum, the panel's boxes at their tops in every
// unit during the test, and raw requests of a debug page. No set-up and no new target voltage
// above the maximum in force reaches the source.
void TestHvControlWidget::nothingAboveTheMaximumReachesTheSource()
{
    Panel panel(QJsonObject{{"jump", true}});
    QVERIFY(panel.start());
    QVERIFY(panel.open());
    qApp->setProperty("MaxVoltages", QVariantMap{{"PD1-1", 25000}});
    QVERIFY(panel.choose(OperationModeSinus));
    QVERIFY(panel.set(Source::ParamCableOperatingVoltage, 12000.0));
    QVERIFY(panel.set(Source::ParamTestDuration, QVariant::fromValue(TestDuration())));
    QVERIFY(panel.set(Source::ParamTestRoutineSteps, QVariantList{QPointF(2, 10.0)}));
    TestHvSource* source = panel.fixture.source;
    const auto hvOn = [source] { return source->currentStatusFlags().testFlag(StatusHv); };
    // The routine asks for 10 x Uo.
    source->start();
    QVERIFY(panel.fixture.waitForRequest(QStringLiteral("setupTest")));
    QVERIFY(QTest::qWaitFor(hvOn, Timeout));
    source->stop(false);
    QVERIFY(QTest::qWaitFor([&] { return !source->isStarted() && !hvOn(); }, Timeout));

    // Without routine the operator raises the voltage to the top of the box in every unit.
    QVERIFY(panel.set(Source::ParamTestRoutineSteps, QVariantList()));
    QVERIFY(panel.set(Source::ParamNominalVoltageSet, 10000.0));
    source->start();
    QVERIFY(panel.fixture.waitForRequest(QStringLiteral("setupTest"), 2));
    QVERIFY(QTest::qWaitFor(hvOn, Timeout));
    QVERIFY(panel.voltage()->isEnabled());
    for (int unit : {0, 1, 2}) {
        QTest::mouseClick(panel.child<RadioButton>(qPrintable(radioName(unit))), Qt::LeftButton);
        Panel::type(panel.voltage(), QStringLiteral("999"));
        QTest::keyClick(panel.voltage(), Qt::Key_PageUp);
        QVERIFY(panel.parameter(Source::ParamNominalVoltageSet).toDouble() <= 25000.0);
    }
    QVERIFY(panel.fixture.waitForRequest(QStringLiteral("modifyVoltage"), 3));
    source->stop(false);
    QVERIFY(QTest::qWaitFor([&] { return !source->isStarted() && !hvOn(); }, Timeout));

    // The debug page asks for far too much.
    source->inspect(
        InspectRequestPrepare,
        {{QStringLiteral("mode"), QVariant::fromValue(panel.fixture.modeInfo(OperationModeSinus))},
         {QStringLiteral("targetVoltage"), 90000.0},
         {QStringLiteral("voltageRange"), 90000.0}});
    QVERIFY(panel.fixture.waitForRequest(QStringLiteral("setupTest"), 3));
    QVERIFY(QTest::qWaitFor(hvOn, Timeout));
    const int modifies = panel.fixture.requests(QStringLiteral("modifyVoltage")).size();
    source->inspect(InspectRequestSetTargetVoltage, {{QStringLiteral("targetVoltage"), 90000.0}});
    QVERIFY(panel.fixture.waitForRequest(QStringLiteral("modifyVoltage"), modifies + 1));

    // What reached the source: every set-up within its own maximum, the program's within the
    // maximum in force (the PD device's 25 kV), the debug page's within the mode's 40 kV, and
    // every new target voltage within the maximum of its test.
    const QList<QJsonObject> requests = panel.fixture.requests();
    double testMaximum = 0.0;
    int setups = 0;
    for (const QJsonObject& request : requests) {
        const QString op = request.value("op").toString();
        if (op == QLatin1String("setupTest")) {
            ++setups;
            testMaximum = request.value("maximalVoltage").toDouble();
            QVERIFY(request.value("voltage").toDouble() <= testMaximum);
            QVERIFY(testMaximum <= (setups < 3 ? 25000.0 : 40000.0));
        } else if (op == QLatin1String("modifyVoltage")) {
            QVERIFY2(request.value("voltage").toDouble() <= testMaximum,
                     qPrintable(QString::number(request.value("voltage").toDouble())));
        }
    }
    QCOMPARE(setups, 3);
    for (const QJsonObject& record : panel.fixture.peer.records())
        QVERIFY2(!record.contains(QStringLiteral("refused")),
                 qPrintable(record.value(QStringLiteral("refused")).toString()));
}

QTEST_MAIN(TestHvControlWidget)

#include "tst_hvcontrolwidget.moc"
