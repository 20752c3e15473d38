// The PRPD page: three phase frames, visibility by phase, event filters per phase and the task.

#include "plotscreentestsupport.h"

#include "plots/mappingevent.h"
#include "plots/prpdplotwidget.h"
#include "ui/kit/label.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/prpdtabwidget.h"
#include "workertestcase.h"

#include <QApplication>
#include <QtTest>

class TestPrpdTabWidget : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void cleanup() { finishQueuedJobs(); }

    void framesCarryTheirPhases()
    {
        PrpdTabWidget tab;
        const char* names[] = {"prpdL1Widget", "prpdL2Widget", "prpdL3Widget"};
        for (int phase = 0; phase < 3; ++phase) {
            auto* frame = tab.findChild<PrpdFrameWidget*>(QLatin1String(names[phase]));
            QVERIFY(frame);
            QCOMPARE(frame, tab.frame(phase));
            QCOMPARE(frame->phaseId(), phase);
            QCOMPARE(frame->phaseLabel()->text(), QStringLiteral("L%1").arg(phase + 1));
            QCOMPARE(frame->phaseLabel()->textFormat(), Qt::PlainText);
        }
    }

    void phaseVisibility()
    {
        PrpdTabWidget tab;
        tab.show();
        tab.setPhaseVisible(4, false);
        for (int phase = 0; phase < 3; ++phase)
            QVERIFY(tab.frame(phase)->isVisible());
        tab.setPhaseVisible(1, false);
        QVERIFY(!tab.frame(1)->isVisible());
        QVERIFY(tab.frame(0)->isVisible());
        tab.setPhaseVisible(1, true);
        QVERIFY(tab.frame(1)->isVisible());
    }

    void selectedEventsRestrictOnlyTheirPhase()
    {
        PlotFixture fixture;
        PrpdTabWidget tab;
        tab.setTask(fixture.task.get());
        MappingEvent first(1, 10.0, 3e-10, true, 0.001, 0.0, 0.0, 0x04, 0, 1);
        MappingEvent second(2, 20.0, 2e-10, true, 0.002, 0.0, 0.0, 0x04, 0, 1);
        tab.setFilterEvents({UiMappingEvent(1, &first), UiMappingEvent(1, &second)});
        QCOMPARE(tab.frame(1)->plot()->filterEvents().size(), 2);
        QVERIFY(tab.frame(0)->plot()->filterEvents().isEmpty());
        QVERIFY(tab.frame(2)->plot()->filterEvents().isEmpty());
        tab.resetFilterEvents();
        QVERIFY(tab.frame(1)->plot()->filterEvents().isEmpty());

        for (int phase = 0; phase < 3; ++phase)
            QCOMPARE(tab.frame(phase)->plot()->ui().prpd->phase(), phase);
        tab.setTask(nullptr);
        for (int phase = 0; phase < 3; ++phase)
            QCOMPARE(tab.frame(phase)->plot()->ui().prpd->phase(), -1);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestPrpdTabWidget)
#include "tst_prpdtabwidget.moc"
