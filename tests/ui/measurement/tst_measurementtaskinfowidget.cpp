// The task information band of the top bar following the controller's current task and its
// cable: texts, units, the measuring end and markup in stored texts.

#include "guifixtures.h"
#include "guitestenvironment.h"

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
#include <QTest>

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
};

void TestMeasurementTaskInfoWidget::noTaskHidesPlanAndLabels()
{
    controller()->setCurrentMeasurementTask(QUuid());
    MeasurementTaskInfoWidget band;
    band.show();
    QVERIFY(band.findChild<CablePlan*>(QStringLiteral("cablePlan"))->isHidden());
    QVERIFY(band.findChild<QWidget*>(QStringLiteral("bottomLabelRow"))->isHidden());
    QCOMPARE(text(band, "taskDateLabel"), QString());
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
    QVERIFY(!plan->isHidden());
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

CORVANE_GUI_TEST_MAIN(TestMeasurementTaskInfoWidget)
#include "tst_measurementtaskinfowidget.moc"
