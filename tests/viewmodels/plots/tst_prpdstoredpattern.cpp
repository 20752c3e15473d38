// The PRPD pattern of a stored measurement: recorded from raw charge and raw test voltage as a
// PD device delivers them, saved, reloaded from its files as a stored task is, and then shown
// whole or restricted to selected events.

#include "../../core/coretestsupport.h"
#include "storedrecording.h"

#include "data/channels/prpdchannel.h"
#include "data/jobs/jobhandle.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "workertestcase.h"

#include <QtTest>

#include <algorithm>

namespace {

using namespace StoredRecording;

float total(const QVector<QVector3D>& pattern)
{
    float sum = 0.0f;
    for (const QVector3D& point : pattern)
        sum += point.z();
    return sum;
}

} // namespace

class TestPrPdStoredPattern : public WorkerTestCase
{
    Q_OBJECT

private slots:
    // The PRPD channel keeps nothing in files: a reloaded measurement's pattern is rebuilt from
    // its raw charge and phase, and a selection restricts it to the selected events.
    void storedPatternIsRebuiltAndRestricted()
    {
        Recording recording;
        Measurement* live = recording.record();
        QVERIFY(live);
        QVERIFY(waitForWorker());
        // The phase of the test voltage is known from its second rising zero crossing (40 ms)
        // on; the four pulses before it have no phase.
        const int pulseCount = pulses().size() - 4;

        QVector<QVector3D> recorded;
        {
            PrPdPlotViewModel model;
            model.setTask(recording.task.get(), {live}, Phase);
            QTRY_COMPARE_WITH_TIMEOUT(total(model.prPdData()), float(pulseCount), 20000);
            recorded = model.prPdData();
        }
        // The two pulse kinds lie in two cells: the large ones at 90 degrees, the small ones at
        // 270 degrees (the cell centres of the one-degree phase bins).
        QCOMPARE(recorded.size(), 2);
        for (const QVector3D& cell : recorded)
            QCOMPARE(cell.x(), cell.y() > 1e-10f ? 90.5f : 270.5f);

        Measurement* stored = recording.saveAndReload(live);
        QVERIFY(stored);

        PrPdPlotViewModel model;
        model.setTask(recording.task.get(), {stored}, Phase);
        QTRY_COMPARE_WITH_TIMEOUT(total(model.prPdData()), float(pulseCount), 20000);
        QCOMPARE(model.prPdData(), recorded);

        // Two large pulses and one small one selected: their cells only, with their counts.
        const QList<Pulse> all = pulses();
        const QList<Pulse> chosen{all.at(6), all.at(10), all.at(13)};
        QList<PrPdFilterEvent> selection;
        for (const Pulse& pulse : chosen)
            selection.append({pulse.charge, pulse.time});
        model.setRanges(selection);
        QTRY_COMPARE_WITH_TIMEOUT(total(model.prPdData()), 3.0f, 20000);
        QCOMPARE(model.prPdData().size(), 2);
        for (const QVector3D& cell : model.prPdData()) {
            const auto same = [&](const QVector3D& other) {
                return other.x() == cell.x() && other.y() == cell.y();
            };
            QVERIFY(std::any_of(recorded.cbegin(), recorded.cend(), same));
            // The large pulses (2e-10 C) counted twice, the small one once.
            QCOMPARE(cell.z(), cell.y() > 1e-10f ? 2.0f : 1.0f);
        }

        // Lifting the selection brings the whole pattern back.
        model.setRanges({});
        QTRY_COMPARE_WITH_TIMEOUT(total(model.prPdData()), float(pulseCount), 20000);
        QCOMPARE(model.prPdData(), recorded);

        // A threshold between the two pulse kinds derives the charge again from the raw charge
        // (now over the chunks the first pass placed) and keeps the large pulses only.
        model.setChargeThreshold(1e-10);
        QTRY_COMPARE_WITH_TIMEOUT(total(model.prPdData()), float(pulseCount / 2), 20000);
        QCOMPARE(model.prPdData().size(), 1);
        QCOMPARE(model.prPdData().first().x(), 90.5f);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestPrPdStoredPattern)
#include "tst_prpdstoredpattern.moc"
