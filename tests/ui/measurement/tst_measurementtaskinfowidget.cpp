// The task information band of the top bar following the controller's current task and its
// cable: texts, units, the measuring end and markup in stored texts.

#include "guifixtures.h"
#include "guitestenvironment.h"
#include "layoutcheck.h"

#include "cables/cable.h"
#include "cables/station.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/task.h"
#include "devices/taskcontroller.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/label.h"
#include "ui/measurement/measurementtaskinfowidget.h"

#include <QApplication>
#include <QFontInfo>
#include <QTest>
#include <QTimer>

#include <climits>

namespace {
// The plan's station pictures are Qt Quick items: drawn without OpenGL when offscreen.
const bool SoftwareQuick = qputenv("QT_QUICK_BACKEND", "software");

TaskController* controller()
{
    return CoreContext::instance()->taskController();
}

QString text(const MeasurementTaskInfoWidget& band, const char* name)
{
    // The plan has labels of its own; the band's are in its bottom row.
    auto* row = band.findChild<QWidget*>(QStringLiteral("bottomLabelRow"));
    auto* label = row ? row->findChild<Label*>(QLatin1String(name)) : nullptr;
    return label ? label->text() : QStringLiteral("<missing>");
}

Cable* cityCable(const QString& number, double metres, double uo)
{
    GuiTest::CableSpec spec;
    spec.number = number;
    spec.operationVoltage = uo;
    spec.sectionLengths = {metres, metres, metres};
    Cable* cable = GuiTest::buildCable(spec);
    if (cable) {
        cable->stationA()->setCity(QStringLiteral("Northfield"));
        cable->stationB()->setCity(QStringLiteral("Southport"));
    }
    return cable;
}

Task* currentTask(Cable* cable, bool atStationB)
{
    GuiTest::TaskSpec spec;
    spec.cableId = cable->id();
    spec.current = false;
    Task* task = GuiTest::buildTask(spec);
    if (!task)
        return nullptr;
    task->setStationId(atStationB ? cable->stationB()->id() : cable->stationA()->id());
    controller()->setCurrentMeasurementTask(task->taskEntity().id());
    return controller()->currentTask() == task ? task : nullptr;
}
const char* const BandLabels[] = {"cableNumberLabel", "locationLabel", "taskDateLabel",
                                  "operationVoltageLabel", "cableLengthLabel"};

Label* bandLabel(const MeasurementTaskInfoWidget& band, const char* name)
{
    auto* row = band.findChild<QWidget*>(QStringLiteral("bottomLabelRow"));
    return row ? row->findChild<Label*>(QLatin1String(name)) : nullptr;
}

// What the label draws, lines separated by '\n'.
QString drawnText(const Label* label)
{
    return label->property("shownText").toString();
}

// What the label draws, lines joined by a blank.
QString shownText(const Label* label)
{
    QString shown = drawnText(label);
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown;
}

// Whether every text of the band is shown whole within its label; the first that is not in
// `fault`.
bool allWhole(const MeasurementTaskInfoWidget& band, QString* fault)
{
    for (const char* name : BandLabels) {
        Label* label = bandLabel(band, name);
        if (label->isHidden())
            continue;
        const QSize needed = label->fontMetrics().size(0, drawnText(label));
        if (shownText(label) != label->text() || label->text() != label->toolTip() ||
            needed.width() > label->contentsRect().width() ||
            needed.height() > label->contentsRect().height()) {
            *fault = QStringLiteral("%1 shows \"%2\" of \"%3\" in %4 x %5 px")
                         .arg(QLatin1String(name), drawnText(label), label->text())
                         .arg(label->contentsRect().width())
                         .arg(label->contentsRect().height());
            return false;
        }
    }
    return true;
}

int smallestPixelSize(const MeasurementTaskInfoWidget& band)
{
    int smallest = INT_MAX;
    for (const char* name : BandLabels) {
        if (!bandLabel(band, name)->isHidden())
            smallest = qMin(smallest, bandLabel(band, name)->fontInfo().pixelSize());
    }
    return smallest;
}

// The texts the band has hidden, in the order they give way: the date first, then the city, the
// length and Uo; the cable number never.
QStringList givenWay(const MeasurementTaskInfoWidget& band)
{
    QStringList hidden;
    for (const char* name : {"taskDateLabel", "locationLabel", "cableLengthLabel",
                             "operationVoltageLabel", "cableNumberLabel"}) {
        if (bandLabel(band, name)->isHidden())
            hidden << QLatin1String(name);
    }
    return hidden;
}
} // namespace

class TestMeasurementTaskInfoWidget : public QObject
{
    Q_OBJECT
private slots:
    void noTaskHidesPlanAndLabels();
    void labelsOfTheMeasuringEnd();
    void imperialLength();
    void cableChangeWithoutTaskChange();
    void markupShownAsTyped();
    void textsFitTheBand_data();
    void textsFitTheBand();
    void textsFollowTheBandsWidth();
    void stationNamesFitOnceThePlanShows_data();
    void stationNamesFitOnceThePlanShows();
};

void TestMeasurementTaskInfoWidget::noTaskHidesPlanAndLabels()
{
    controller()->setCurrentMeasurementTask(QUuid());
    MeasurementTaskInfoWidget band;
    band.show();
    auto* plan = band.findChild<CablePlan*>(QStringLiteral("cablePlan"));
    QVERIFY(plan->isHidden());
    QVERIFY(band.findChild<QWidget*>(QStringLiteral("bottomLabelRow"))->isHidden());
    QCOMPARE(text(band, "taskDateLabel"), QString());

    // A task that goes again before its plan has shown leaves no plan behind.
    Cable* cable = cityCable(QStringLiteral("K-21"), 800.0, 20000.0);
    QVERIFY(cable);
    QVERIFY(currentTask(cable, false));
    QVERIFY(!band.findChild<QWidget*>(QStringLiteral("bottomLabelRow"))->isHidden());
    controller()->setCurrentMeasurementTask(QUuid());
    // A 0 ms timer started now runs after the band's own.
    bool passed = false;
    QTimer::singleShot(0, &band, [&passed] { passed = true; });
    QTRY_VERIFY(passed);
    QVERIFY(plan->isHidden());
    QVERIFY(band.findChild<QWidget*>(QStringLiteral("bottomLabelRow"))->isHidden());
}

void TestMeasurementTaskInfoWidget::labelsOfTheMeasuringEnd()
{
    Cable* cable = cityCable(QStringLiteral("K-20"), 1000.0, 20000.0);
    QVERIFY(cable);
    MeasurementTaskInfoWidget band;
    band.show();
    auto* plan = band.findChild<CablePlan*>(QStringLiteral("cablePlan"));

    Task* atA = currentTask(cable, false);
    QVERIFY(atA);
    QCOMPARE(band.taskId(), atA->taskEntity().id());
    // The texts at once, the plan in the next pass of the event loop.
    QTRY_VERIFY(!plan->isHidden());
    QCOMPARE(text(band, "cableNumberLabel"), QStringLiteral("K-20"));
    QCOMPARE(text(band, "locationLabel"), QStringLiteral("Northfield"));
    QCOMPARE(text(band, "operationVoltageLabel"), QStringLiteral("Uo: 14.14 kV rms"));
    QCOMPARE(text(band, "cableLengthLabel"), QStringLiteral("Length: 1000 m"));
    QVERIFY(!text(band, "taskDateLabel").isEmpty());
    QVERIFY(!plan->isReverted());

    Task* atB = currentTask(cable, true);
    QVERIFY(atB);
    QCOMPARE(text(band, "locationLabel"), QStringLiteral("Southport"));
    QVERIFY(plan->isReverted());
}

void TestMeasurementTaskInfoWidget::imperialLength()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    config->setUnitSystem(true);
    Cable* cable = cityCable(QStringLiteral("K-ft"), 1000.0, 20000.0);
    QVERIFY(cable);
    QVERIFY(currentTask(cable, false));
    {
        MeasurementTaskInfoWidget band;
        band.show();
        QCOMPARE(text(band, "cableLengthLabel"), QStringLiteral("Length: 3280.8 ft"));
    }
    config->setUnitSystem(false);
}

void TestMeasurementTaskInfoWidget::cableChangeWithoutTaskChange()
{
    Cable* first = cityCable(QStringLiteral("K-1"), 500.0, 20000.0);
    Cable* second = cityCable(QStringLiteral("K-2"), 800.0, 10000.0);
    QVERIFY(first && second);
    second->stationA()->setCity(QStringLiteral("Eastham"));
    Task* task = currentTask(first, false);
    QVERIFY(task);
    MeasurementTaskInfoWidget band;
    band.show();
    QCOMPARE(text(band, "cableNumberLabel"), QStringLiteral("K-1"));

    task->setCableId(second->id());
    QTRY_COMPARE(text(band, "cableNumberLabel"), QStringLiteral("K-2"));
    QCOMPARE(text(band, "locationLabel"), QStringLiteral("Eastham"));
    QCOMPARE(text(band, "cableLengthLabel"), QStringLiteral("Length: 800 m"));
    QCOMPARE(band.taskId(), task->taskEntity().id());

    // A later change of the cable itself reaches the band too.
    second->setCableNumber(QStringLiteral("K-2b"));
    QTRY_COMPARE(text(band, "cableNumberLabel"), QStringLiteral("K-2b"));
}

void TestMeasurementTaskInfoWidget::markupShownAsTyped()
{
    const QString number = QStringLiteral("<b>K</b>&amp;<i>7</i>");
    Cable* cable = cityCable(number, 400.0, 20000.0);
    QVERIFY(cable);
    cable->stationA()->setCity(QStringLiteral("<h1>Big</h1>"));
    QVERIFY(currentTask(cable, false));
    MeasurementTaskInfoWidget band;
    band.show();
    QCOMPARE(text(band, "cableNumberLabel"), number);
    QCOMPARE(text(band, "locationLabel"), QStringLiteral("<h1>Big</h1>"));
    for (Label* label : band.findChildren<Label*>()) {
        if (label->parentWidget()->objectName() == QStringLiteral("bottomLabelRow"))
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
}

// The band in the top bar's 80 px: its texts go onto two lines and get smaller before anything is
// cut; a band too narrow even then hides the texts needed least, the date first; only a band
// too narrow for the cable number alone elides it, keeping the whole text in the tool tip.
void TestMeasurementTaskInfoWidget::textsFitTheBand_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<bool>("oneLine");
    QTest::addColumn<bool>("fullSize");
    QTest::addColumn<bool>("allShown");
    QTest::newRow("form size") << 712 << 394 << true << false << true << true;
    QTest::newRow("wide top bar") << 900 << 80 << true << true << true << true;
    QTest::newRow("beside three tiles") << 435 << 80 << true << false << false << true;
    QTest::newRow("beside two tiles") << 560 << 80 << true << false << false << true;
    QTest::newRow("beside four tiles") << 240 << 80 << true << false << false << false;
    QTest::newRow("too narrow") << 160 << 80 << true << false << false << false;
    QTest::newRow("narrower than the cable number") << 30 << 80 << false << true << false << false;
}

void TestMeasurementTaskInfoWidget::textsFitTheBand()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, whole);
    QFETCH(bool, oneLine);
    QFETCH(bool, fullSize);
    QFETCH(bool, allShown);
    Cable* cable = cityCable(QStringLiteral("K-2041"), 560.0, 20000.0);
    QVERIFY(cable);
    cable->stationA()->setCity(QStringLiteral("Riverside substation"));
    QVERIFY(currentTask(cable, false));
    MeasurementTaskInfoWidget band;
    band.setFixedSize(width, height);
    band.show();
    QVERIFY(QTest::qWaitForWindowExposed(&band));
    const int basePixels = QFontInfo(QApplication::font()).pixelSize();

    QString fault;
    if (whole) {
        QTRY_VERIFY2(allWhole(band, &fault), qPrintable(fault));
        // Smaller, but never below seven tenths of the window's text.
        QVERIFY(smallestPixelSize(band) >= basePixels * 7 / 10 - 1);
    } else {
        QTRY_VERIFY(!allWhole(band, &fault));
        Label* number = bandLabel(band, "cableNumberLabel");
        QCOMPARE(number->toolTip(), QStringLiteral("K-2041"));
        QCOMPARE(number->text(), QStringLiteral("K-2041"));
        QVERIFY(drawnText(number).contains(QChar(0x2026)));
        QVERIFY(number->fontMetrics().size(0, drawnText(number)).width() <=
                number->contentsRect().width());
    }
    const QStringList hidden = givenWay(band);
    const QStringList order{QStringLiteral("taskDateLabel"), QStringLiteral("locationLabel"),
                            QStringLiteral("cableLengthLabel"),
                            QStringLiteral("operationVoltageLabel")};
    QCOMPARE(hidden, order.mid(0, hidden.size()));
    QCOMPARE(hidden.isEmpty(), allShown);
    bool anyTwoLines = false;
    for (const char* name : BandLabels) {
        anyTwoLines = anyTwoLines || (!bandLabel(band, name)->isHidden() &&
                                      drawnText(bandLabel(band, name)).contains(QLatin1Char('\n')));
    }
    QCOMPARE(!anyTwoLines, oneLine);
    QCOMPARE(smallestPixelSize(band) >= basePixels, fullSize);
    // The plan keeps its place above the row.
    QVERIFY(band.findChild<CablePlan*>(QStringLiteral("cablePlan"))->height() >= 30 || height > 80);
}

// Widening the band gives the texts their single line and their size back; a longer text on
// the same band is arranged anew.
void TestMeasurementTaskInfoWidget::textsFollowTheBandsWidth()
{
    Cable* cable = cityCable(QStringLiteral("K-2041"), 200.0, 20000.0);
    QVERIFY(cable);
    cable->stationA()->setCity(QStringLiteral("Riverside substation"));
    QVERIFY(currentTask(cable, false));
    MeasurementTaskInfoWidget band;
    band.setFixedSize(435, 80);
    band.show();
    QVERIFY(QTest::qWaitForWindowExposed(&band));
    QString fault;
    QTRY_VERIFY2(allWhole(band, &fault), qPrintable(fault));
    QTRY_VERIFY(drawnText(bandLabel(band, "locationLabel")).contains(QLatin1Char('\n')));

    band.setFixedSize(1000, 80);
    QTRY_COMPARE(drawnText(bandLabel(band, "locationLabel")),
                 QStringLiteral("Riverside substation"));
    QTRY_VERIFY(smallestPixelSize(band) >= QFontInfo(QApplication::font()).pixelSize());
    QVERIFY2(allWhole(band, &fault), qPrintable(fault));

    // Texts that gave way come back once there is room.
    band.setFixedSize(200, 80);
    QTRY_VERIFY(givenWay(band).contains(QStringLiteral("taskDateLabel")));
    band.setFixedSize(1000, 80);
    QTRY_VERIFY(givenWay(band).isEmpty());
    QTRY_VERIFY2(allWhole(band, &fault), qPrintable(fault));

    band.setFixedSize(435, 80);
    cable->stationA()->setCity(QStringLiteral("Riverside north substation"));
    QTRY_COMPARE(bandLabel(band, "locationLabel")->toolTip(),
                 QStringLiteral("Riverside north substation"));
    QCOMPARE(bandLabel(band, "locationLabel")->text(),
             QStringLiteral("Riverside north substation"));
    QTRY_VERIFY2(allWhole(band, &fault), qPrintable(fault));
}

// A task made current while the band is shown, as Apply does: the plan comes a pass later, and
// the station names above it are fitted again then, whole and no smaller than seven tenths of
// the program's styled font (the size they had before any fitting).
void TestMeasurementTaskInfoWidget::stationNamesFitOnceThePlanShows_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("beside three tiles") << 435;
    QTest::newRow("beside two tiles") << 560;
    QTest::newRow("wide top bar") << 900;
}

void TestMeasurementTaskInfoWidget::stationNamesFitOnceThePlanShows()
{
    QFETCH(int, width);
    controller()->setCurrentMeasurementTask(QUuid());
    Cable* cable = cityCable(QStringLiteral("K-2041"), 560.0, 20000.0);
    QVERIFY(cable);
    cable->stationA()->setCity(QStringLiteral("Riverside substation"));
    MeasurementTaskInfoWidget band;
    band.setFixedSize(width, 80);
    band.show();
    QVERIFY(QTest::qWaitForWindowExposed(&band));
    auto* plan = band.findChild<CablePlan*>(QStringLiteral("cablePlan"));
    QVERIFY(plan->isHidden());

    QVERIFY(currentTask(cable, false));
    QTRY_VERIFY(plan->isVisible());
    const QString names[] = {cable->stationA()->name(), cable->stationB()->name()};
    const char* const labels[] = {"stationALabel", "stationBLabel"};
    for (int i = 0; i < 2; ++i) {
        auto* station = plan->findChild<Label*>(QLatin1String(labels[i]));
        QVERIFY(station && !names[i].isEmpty());
        QCOMPARE(station->text(), names[i]);
        QVERIFY(station->isVisible());
    }
    QStringList faults;
    QTRY_VERIFY2((faults = GuiTest::layoutFaults({&band})).isEmpty(),
                 qPrintable(faults.join(QLatin1Char('\n'))));
}

CORVANE_GUI_TEST_MAIN(TestMeasurementTaskInfoWidget)
#include "tst_measurementtaskinfowidget.moc"
