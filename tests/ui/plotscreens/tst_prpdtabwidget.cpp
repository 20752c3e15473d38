// The PRPD page: three phase frames, visibility by phase, event filters per phase and the task.

#include "plotscreentestsupport.h"

#include "data/channels/prpdchannel.h"
#include "plots/mappingevent.h"
#include "plots/plotspectrocurve.h"
#include "plots/prpdplotwidget.h"
#include "processing/kernels/prpdaxes.h"
#include "ui/kit/label.h"
#include "ui/plotscreens/prpdplot.h"
#include "ui/plotscreens/prpdtabwidget.h"
#include "uitestsupport.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "workertestcase.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

namespace {

// A stored measurement with a PRPD channel on every phase, each holding a pattern of a few cells
// as the processing publishes it: phase bins in rows, charge bins in columns.
struct StoredPatterns : PlotFixture
{
    StoredPatterns()
    {
        measurement = addMeasurement(7);
        for (int phase = 0; phase < 3; ++phase)
            channels << addChannel(measurement, 10008, phase, 40 + phase, 10);
        const PrPdAxes axes = PrPdAxes::standard();
        for (int phase = 0; phase < 3; ++phase) {
            auto matrix = PrPdMatrixPtr::create();
            matrix->allocate(axes.chargeEdges.size(), axes.phaseEdges.size());
            for (int i = 0; i < 10; ++i) {
                const size_t row = size_t(45 + 90 * phase + i);
                matrix->data[row * size_t(matrix->cols) + size_t(150 + 5 * i)] = 1u + unsigned(i);
            }
            const ChannelKey key = channels.at(phase);
            Measurement* m = measurement;
            inWorker([m, key, matrix] {
                if (auto* channel = dynamic_cast<PrPdChannel*>(m->data()->channel(key).data()))
                    channel->setPrPdMatrix(matrix);
            });
        }
    }

    Measurement* measurement = nullptr;
    QList<ChannelKey> channels;
};

// How many cells the frame's plot draws for its phase.
int drawnCells(PrpdFrameWidget* frame)
{
    PrPdPlotWidget* widget = frame->plot()->ui().prpd;
    PlotSpectroCurve* curve = widget->dataCurve(frame->phaseId());
    return curve && curve->series() ? int(curve->series()->size()) : 0;
}

} // namespace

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

    void framesDrawTheStoredPatterns()
    {
        RecordingEngine* log = installRecordingEngine();
        StoredPatterns fixture;
        PrpdTabWidget tab;
        tab.resize(1280, 800);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.setTask(fixture.task.get());
        for (int phase = 0; phase < 3; ++phase)
            QTRY_VERIFY_WITH_TIMEOUT(drawnCells(tab.frame(phase)) > 0, 20000);

        // Events of L2 selected: only the L2 frame's model is restricted, to exactly those
        // events; the other frames keep their patterns.
        MappingEvent first(1, 10.0, -3e-10, false, 0.001, 0.0, 0.0, 0x04, 0, 1);
        MappingEvent second(2, 20.0, 2e-10, true, 0.002, 0.0, 0.0, 0x04, 0, 1);
        tab.setFilterEvents({UiMappingEvent(1, &first), UiMappingEvent(1, &second)});
        const QList<PrPdFilterEvent>& restricted =
            tab.frame(1)->plot()->viewModel()->filter().events();
        // Kept in order of charge, each charge with its own event's time.
        QCOMPARE(restricted.size(), 2);
        QVERIFY(restricted.at(0).charge == 2e-10f && restricted.at(0).time == 0.002);
        QVERIFY(restricted.at(1).charge == 3e-10f && restricted.at(1).time == 0.001);
        for (int phase : {0, 2}) {
            QVERIFY(tab.frame(phase)->plot()->viewModel()->filter().events().isEmpty());
            QVERIFY(drawnCells(tab.frame(phase)) > 0);
        }

        // These stored data hold no raw charge, raw voltage and phase to restrict the pattern
        // with: the L2 frame keeps its whole pattern and says that it is unfiltered and why;
        // the operator is warned once. The other frames have nothing selected.
        settle();
        tab.frame(1)->plot()->viewModel()->accumulatePrPdData();
        QVERIFY(drawnCells(tab.frame(1)) > 0);
        const QLabel* unfiltered = tab.frame(1)->plot()->ui().unfilteredLabel;
        QVERIFY(unfiltered->isVisible());
        // Listed as the locale joins a list.
        const QString missing = QLocale().createSeparatedList(
            {QStringLiteral("raw charge"), QStringLiteral("raw voltage"), QStringLiteral("phase")});
        QCOMPARE(unfiltered->text(),
                 QStringLiteral("Unfiltered: no %1 data to select the events by").arg(missing));
        QCOMPARE(log->texts(QxtLogger::WarningLevel)
                     .count(QStringLiteral("[UI] The PRPD pattern of L2 cannot be restricted to "
                                           "the selected events: the measurement holds no %1 "
                                           "data. The whole pattern is shown.")
                                .arg(missing)),
                 1);
        for (int phase : {0, 2}) {
            QVERIFY(drawnCells(tab.frame(phase)) > 0);
            QVERIFY(!tab.frame(phase)->plot()->ui().unfilteredLabel->isVisible());
        }

        saveTestImage(grabImage(&tab), QStringLiteral("prpd-unfiltered.png"));

        // The selection lifted: the mark goes.
        tab.resetFilterEvents();
        QVERIFY(!unfiltered->isVisible());
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestPrpdTabWidget)
#include "tst_prpdtabwidget.moc"
