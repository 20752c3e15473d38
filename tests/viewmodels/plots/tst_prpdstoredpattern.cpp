// The PRPD pattern of a stored measurement: recorded from raw charge and raw test voltage as a
// PD device delivers them, saved, reloaded from its files as a stored task is, and then shown
// whole or restricted to selected events.

#include "../../core/coretestsupport.h"
#include "plottestsupport.h"

#include "core/globalconfiguration.h"
#include "data/channelhelper.h"
#include "data/channels/prpdchannel.h"
#include "data/jobs/jobhandle.h"
#include "data/parameters/parameterhelper.h"
#include "devices/operationmode.h"
#include "viewmodels/plots/prpdplotviewmodel.h"
#include "workertestcase.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int Phase = 1;
constexpr double ChargeRate = 200e3;
constexpr double VoltageRate = 100e3;
constexpr double Frequency = 50.0;
constexpr double ChunkSeconds = 0.1;
constexpr int Chunks = 3;

// One PD pulse of the recording: its time and charge.
struct Pulse
{
    double time;
    float charge;
};

// A pulse at 90 degrees of every period and a smaller one at 270 degrees.
QList<Pulse> pulses()
{
    QList<Pulse> result;
    const double period = 1.0 / Frequency;
    for (double start = 0.0; start + period <= Chunks * ChunkSeconds + 1e-9; start += period) {
        result.append({start + period / 4.0, 2e-10f});
        result.append({start + 3.0 * period / 4.0, 5e-11f});
    }
    return result;
}

ChannelData delivery(double begin, const QVector<float>& samples)
{
    ChannelData data;
    data.time = begin;
    data.data = makeSharedByteArray(QByteArray(reinterpret_cast<const char*>(samples.constData()),
                                               int(samples.size() * int(sizeof(float)))));
    return data;
}

QVector<float> voltageChunk(double begin)
{
    QVector<float> samples(int(ChunkSeconds * VoltageRate));
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = float(10000.0 * std::sin(2.0 * M_PI * Frequency * (begin + i / VoltageRate)));
    return samples;
}

QVector<float> chargeChunk(double begin)
{
    QVector<float> samples(int(ChunkSeconds * ChargeRate), 0.0f);
    for (const Pulse& pulse : pulses()) {
        const int index = int(std::lround((pulse.time - begin) * ChargeRate));
        if (index >= 0 && index < samples.size())
            samples[index] = pulse.charge;
    }
    return samples;
}

float total(const QVector<QVector3D>& pattern)
{
    float sum = 0.0f;
    for (const QVector3D& point : pattern)
        sum += point.z();
    return sum;
}

// A measurement task in the data folder with one measurement of phase L2 recorded from a PD
// device's raw charge and raw test voltage channels.
struct Recording
{
    Recording()
        : device(QUuid::createUuid())
    {
        Db::TaskEntity entity(QUuid::createUuid());
        entity.setTaskPath(
            QStringLiteral("Task_prpd_%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
        entity.setCreationDate(QDateTime::currentDateTime());
        QDir(GlobalConfiguration::instance()->dataPath()).mkpath(entity.taskPath());
        task = std::make_unique<Task>(entity, nullptr);
    }

    Measurement* record()
    {
        Measurement* measurement = task->addNewMeasurement();
        if (!measurement)
            return nullptr;
        measurement->setSemantic(7);
        // A continuous sine test voltage, as the HV source reports its operation mode.
        ParameterHelper::addOperationMode(measurement, OperationModeSinusAc);
        // As the PD device describes them: raw charge and test voltage of the phase.
        ChannelInfo charge = floatInfo(1018, QStringLiteral("Charge phase 0"), Phase);
        charge.semantic = ChannelSemantic::ChargeRaw;
        charge.unit = QStringLiteral("C");
        charge.sampleRate = ChargeRate;
        ChannelInfo voltage = floatInfo(1021, QStringLiteral("Test voltage"), Phase);
        voltage.semantic = ChannelSemantic::VoltageRaw;
        voltage.unit = QStringLiteral("V");
        voltage.sampleRate = VoltageRate;
        const ChannelKey chargeKey = measurement->addChannel(charge, device)->key();
        const ChannelKey voltageKey = measurement->addChannel(voltage, device)->key();
        measurement->prepare({});
        for (int i = 0; i < Chunks; ++i) {
            const double begin = i * ChunkSeconds;
            measurement->appendChannelData(voltageKey, delivery(begin, voltageChunk(begin)));
            measurement->appendChannelData(chargeKey, delivery(begin, chargeChunk(begin)));
        }
        return measurement;
    }

    std::unique_ptr<Task> task;
    ManagedDeviceUuid device;
};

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
        const QString path = live->path();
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

        QSignalSpy saved(live, &Measurement::saved);
        QVERIFY(live->save());
        QVERIFY(saved.wait(20000));
        QSignalSpy loaded(recording.task.get(), &Task::finishedLoadingMeasurements);
        recording.task->freeMeasurements();
        recording.task->loadMeasurements();
        QVERIFY(loaded.wait(20000));
        Measurement* stored = nullptr;
        for (const MeasurementUuid& id : recording.task->measurementIds()) {
            Measurement* candidate = recording.task->measurement(id);
            if (candidate && candidate->path() == path)
                stored = candidate;
        }
        QVERIFY(stored && stored->isStored());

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
