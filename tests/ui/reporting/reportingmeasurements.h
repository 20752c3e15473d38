#pragma once

// Measurements for the reporting side bar's lists, built through the real container and channel
// code: VWD charge and voltage channels of one phase, or the HV source's mean current and
// voltage channels of a leakage-current test, holding a number of chunks.

#include "fixtures/iecfixture.h"
#include "fixtures/measuredtaskfixture.h"
#include "fixtures/plotsectionfixture.h"
#include "guifixtures.h"

#include <QSignalSpy>

#include <cmath>

namespace ReportingMeasurements {

struct Spec
{
    int phase = 1;
    int chunks = 3;
    QVariant testVoltage = 17320.0;
    int operationMode = 5;
    // VWD channels (10009, 10010) or the HV source's mean current and voltage (10015, 10014).
    bool leakCurrent = false;
    bool vwdFlag = false;
    int semantic = 7;
    // Saved with a raw PD channel, so the task's analysis counts it by its kind.
    bool save = false;
};

inline Measurement* add(Task* task, const Spec& spec)
{
    Measurement* measurement = task->addNewMeasurement();
    if (!measurement)
        return nullptr;
    measurement->setSemantic(spec.semantic);
    ParameterHelper::addOperationMode(measurement, spec.operationMode);
    IecFixture::addParameter(measurement, 5, spec.phase, -1, spec.testVoltage, QStringLiteral("V"));
    if (spec.vwdFlag)
        measurement->setVwd(1);
    const int first = spec.leakCurrent ? 10015 : 10009;
    const int second = spec.leakCurrent ? 10014 : 10010;
    int offset = 0;
    for (int semantic : {first, second}) {
        ChannelInfo info;
        info.id = 300 + offset++ + 10 * spec.phase;
        info.name = QStringLiteral("Series %1").arg(semantic);
        info.type = 2;
        info.semantic = semantic;
        info.phaseId = spec.phase;
        info.sampleRate = 10.0;
        AbstractChannel* channel = measurement->addChannel(info, IecFixture::device());
        if (!channel)
            return nullptr;
        for (int chunk = 0; chunk < spec.chunks; ++chunk)
            measurement->appendChannelData(
                channel->key(), IecFixture::delivery(chunk, QVector<float>(10, 1.0f + chunk)));
    }
    if (spec.save) {
        ChannelInfo info;
        info.id = 320 + spec.phase;
        info.name = QStringLiteral("PD raw");
        info.type = 2;
        info.semantic = 1;
        info.phaseId = spec.phase;
        info.sampleRate = 1000.0;
        AbstractChannel* channel = measurement->addChannel(info, IecFixture::device());
        if (!channel)
            return nullptr;
        measurement->appendChannelData(channel->key(),
                                       IecFixture::delivery(0.0, QVector<float>(10, 0.0f)));
    }
    if (!ReportFixture::waitForWorker())
        return nullptr;
    if (spec.save) {
        QSignalSpy saved(measurement, &Measurement::saved);
        if (!measurement->save() || !(saved.count() > 0 || saved.wait(20000)))
            return nullptr;
        if (!ReportFixture::waitForWorker())
            return nullptr;
    }
    return measurement;
}

constexpr int CurvePhase = 1;
constexpr double CurveRate = 1e5;
constexpr double CurveSeconds = 0.04;

// A measurement of L2 beside the fixture's: 40 ms of a 50 Hz test voltage of 17 kV peak,
// discharges of 80 to 130 pC (within the fixture's range, which the mapping plot's level filter
// starts from) with their events located at 150 m, and 1 MHz PD samples of each pulse pair. A
// sensitivity check is semantic 10 with events of class 0x100.
inline Measurement* addCurves(Task* task, int timeoutMs = 60000, int semantic = 7,
                              int eventClass = 0x24)
{
    const double times[] = {0.0052, 0.0151, 0.0253, 0.0349};
    const double charges[] = {80e-12, 100e-12, 120e-12, 130e-12};
    GuiTest::MeasurementSpec spec;
    spec.semantic = semantic;
    spec.operationMode = 3;
    spec.phase = CurvePhase;
    spec.cableLength = 400.0;
    spec.chargeRate = CurveRate;
    spec.voltageRate = CurveRate;
    const int samples = int(CurveSeconds * CurveRate);
    GuiTest::ChunkSpec charge{0.0, QVector<float>(samples, 0.0f)};
    GuiTest::ChunkSpec voltage{0.0, QVector<float>(samples)};
    for (int i = 0; i < samples; ++i)
        voltage.samples[i] = float(17000.0 * std::sin(2.0 * M_PI * 50.0 * i / CurveRate));
    for (int i = 0; i < 4; ++i) {
        charge.samples[int(times[i] * CurveRate)] = float(charges[i]);
        PdLocEvent event = GuiTest::pdEvent(times[i], 150.0, charges[i], eventClass);
        event.setSecondTime(times[i] + 3.75e-6);
        event.setSecondAmplitude(charges[i] / 2.5);
        event.setDistanceFromFarEnd(250.0);
        event.setTestVoltage(0.8 * MeasuredTaskFixture::Uo);
        event.setOperationMode(3);
        event.clearPadding();
        spec.events << event;
    }
    spec.charge = {charge};
    spec.voltage = {voltage};
    const GuiTest::BuiltMeasurement built = GuiTest::buildMeasurement(task, spec);
    if (!built.saved)
        return nullptr;
    QVector<float> pd(int(CurveSeconds * 1e6), 0.0f);
    for (double time : times) {
        const int at = int(time * 1e6);
        for (int i = 0; i < 8; ++i) {
            pd[at + i] = float(1e-9 * std::sin(i * 0.8) * std::exp(-i * 0.3));
            pd[at + 4 + i] += float(0.4e-9 * std::sin(i * 0.8) * std::exp(-i * 0.3));
        }
    }
    const ChannelKey pdKey = PlotSectionFixture::addChannel(built.measurement, 20, 2, 10002,
                                                            CurvePhase, 1e6, spec.device);
    if (pdKey.id >= 0)
        PlotSectionFixture::appendSamples(built.measurement, pdKey, 0.0, pd);
    // The test voltage's frequency places the detail window; a device reports it with its raw
    // voltage (channel semantic 3), where the plots look for it.
    const ChannelKey rawKey = PlotSectionFixture::addChannel(built.measurement, 21, 2, 3,
                                                             CurvePhase, CurveRate, spec.device);
    if (rawKey.id < 0)
        return nullptr;
    PlotSectionFixture::addParameter(built.measurement, 15, CurvePhase, rawKey.id, 50.0,
                                     QStringLiteral("Hz"), spec.device);
    if (!ReportFixture::waitForWorker())
        return nullptr;
    QSignalSpy saved(built.measurement, &Measurement::saved);
    if (!built.measurement->save() || !(saved.count() > 0 || saved.wait(timeoutMs)))
        return nullptr;
    return ReportFixture::waitForWorker() ? built.measurement : nullptr;
}

} // namespace ReportingMeasurements
