#pragma once

#include "processing/pdanalysis/pdlocevent.h"
#include "processing/pdanalysis/pdlocparameters.h"
#include "processing/pdanalysis/pdlocpeaklist.h"
#include "processing/pdanalysis/pdlocstatus.h"

#include <QList>

struct PdLocPulsePair;
class PdLocPulsePairFinder;

class InterfacePdLocProcess
{
public:
    virtual ~InterfacePdLocProcess() = default;
    virtual PdLocStatus setParameters(PdLocParameters* parameters) = 0;
    virtual PdLocParameters parameters() const = 0;
    virtual PdLocStatus calibrateVelocity() = 0;
    virtual PdLocStatus calibrateCableLength() = 0;
    virtual PdLocStatus setApplyCalibration(bool apply) = 0;
    virtual PdLocStatus setMode(int mode) = 0;
    virtual PdLocStatus locate(const float* values, int count, QList<PdLocEvent>& events) = 0;
};

// Locates partial discharges along a cable by time-domain reflectometry: finds the pulses of one
// record, pairs every direct pulse with its reflection from the far end and turns the time
// between them into a position. In calibration mode it learns the propagation velocity or the
// cable length, and the pulse model values later runs judge pairs by, from an injected pulse.
//
// The velocity is the full propagation velocity v: a pair dt apart lies dt v / 2 from the far
// end.
class PdLocProcess : public InterfacePdLocProcess
{
public:
    enum Mode
    {
        Calibration = 1,
        Localisation = 2,
        SensitivityCheck = 3,
        Pinpointing = 4
    };

    PdLocProcess();
    ~PdLocProcess() override;
    PdLocProcess(const PdLocProcess&) = delete;
    PdLocProcess& operator=(const PdLocProcess&) = delete;

    // The record is not owned and must outlive the runs.
    PdLocStatus setParameters(PdLocParameters* parameters) override;
    // A copy of the record; default values when none is set.
    PdLocParameters parameters() const override;
    PdLocStatus calibrateVelocity() override;
    PdLocStatus calibrateCableLength() override;
    PdLocStatus setApplyCalibration(bool apply) override;
    PdLocStatus setMode(int mode) override;
    // Appends the located events to events; events appended before a failure stay.
    PdLocStatus locate(const float* values, int count, QList<PdLocEvent>& events) override;

    int mode() const { return m_mode; }
    float noiseLevel() const { return m_noiseLevel; }
    bool isLengthCalibration() const { return m_lengthCalibration; }
    bool isCalibrated() const { return m_calibrated; }
    const PdLocPeakList& peakList() const { return m_peaks; }

private:
    PdLocStatus setSearchRange();
    PdLocStatus configurePairFinder(PdLocPulsePairFinder& finder);
    PdLocStatus analyseCalibration(const float* values, int count);
    PdLocStatus applyCalibrationResults();
    PdLocStatus appendPairEvents(QList<PdLocEvent>& events) const;
    void appendUnpairedEvent(const float* values, int count, QList<PdLocEvent>& events) const;
    void setDistances(PdLocEvent& event) const;

    bool m_lengthCalibration = false;
    float m_noiseLevel = 0.0f;
    PdLocParameters* m_parameters = nullptr;
    int32_t m_mode = 0;
    PdLocPeakList m_peaks;
    int32_t m_pairCount = 0;
    const PdLocPulsePair* m_pairs = nullptr;

    float m_timeDifference;
    float m_firstAmplitude;
    float m_secondAmplitude;
    float m_firstWidth;
    float m_secondWidth;
    float m_levelDifference;
    float m_frequency;
    bool m_calibrated = false;
};
