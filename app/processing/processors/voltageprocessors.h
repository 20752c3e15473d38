/*
 * Three processors carry voltage from the raw channel to the channels derived from it. The first
 * two work on one source and one target through the append and replace paths of their base class;
 * the third holds them by value, next to the charge, phase, PD event and PRPD processors, and
 * drives them from process(). Channels and settings come in through setters that forward them to
 * the members, so they have to be in place before process() is called.
 */
#pragma once

#include "processing/processors/chargeprocessors.h"
#include "processing/processors/pdprocessors.h"
#include "processing/processors/phasechannelprocessor.h"
#include "processing/processors/prpdprocessors.h"
#include "processing/processors/virtualchannelprocessor.h"

class Data;

namespace Processors {

// VoltageRaw -> Voltage: calibrated, or removed again in disturbance-level measurements.
class VoltageChannelProcessor : public Base::VirtualChannelProcessor
{
public:
    VoltageChannelProcessor() = default;

    // Needs no setup check, since a missing or mistyped target is caught when a span is processed.
    bool isValid() override { return true; }
    void setOperationMode(int mode) { m_operationMode = mode; }
    void setCalibrationFactor(double factor) { m_calibrationFactor = factor; }

protected:
    ChannelChangeSet processAppended(const Timespan& timespan) override;
    ChannelChangeSet processReplaced(const Timespan& timespan) override;

private:
    // -1 differs from the disturbance level, so until a mode is set the voltage is scaled and not
    // erased.
    int m_operationMode = -1;
    // Goes to the scale kernel as it stands, which means 0.0 until the setter has been called.
    double m_calibrationFactor = 0.0;
};

// Voltage -> Voltage Amplitude, with the running maximum as the channel's Amplitude parameter.
class VoltageAmplitudeProcessor : public Base::VirtualChannelProcessor
{
public:
    VoltageAmplitudeProcessor() = default;

    // The kernel lookup and the Amplitude parameter both go through m_data, so nothing can be
    // processed without it.
    bool isValid() override { return m_data != nullptr; }
    void setData(const Data* data) { m_data = data; }
    void setStoredMaximum(double value) { m_storedMaximum = value; }
    void setOperationMode(int mode) { m_operationMode = mode; }
    // The maximum of the span processed last, not the running maximum that goes into the
    // parameter.
    double maxAmplitude() const { return m_maxAmplitude; }

protected:
    ChannelChangeSet processAppended(const Timespan& timespan) override;
    ChannelChangeSet processReplaced(const Timespan& timespan) override;

private:
    const Data* m_data = nullptr;
    // Lower bound for the Amplitude parameter: the larger of this and the span's maximum is
    // written.
    double m_storedMaximum = 0.0;
    double m_maxAmplitude = 0.0;
    int m_operationMode = -1;
};

// A raw voltage delivery: voltage, amplitude, one Voltage VWD value, the test voltage of the PD
// events of its time and, outside calibrations, charge again, phase and the PRPD.
class VoltageRawChannelProcessor : public Base::RawChannelProcessor
{
public:
    VoltageRawChannelProcessor();

    ChannelChangeSet process(const Timespan& timespan) override;
    bool isValid() override;

    void setData(const Data* data);
    void setVoltageRawChannel(AbstractChannel* channel);
    void setVoltageChannel(AbstractChannel* channel);
    void setVoltageAmplitudeChannel(AbstractChannel* channel);
    void setVoltageVwdChannel(AbstractChannel* channel) { m_voltageVwdChannel = channel; }
    void setOperationMode(int mode);
    void setVoltageCalibrationFactor(double factor) { m_voltage.setCalibrationFactor(factor); }
    void setStoredVoltageAmplitude(double value) { m_voltageAmplitude.setStoredMaximum(value); }
    void setChargeCalibrationFactor(double factor);
    void setDetectLevel(double level);
    void setChargeRawChannel(AbstractChannel* channel);
    void setChargeChannel(AbstractChannel* channel);
    void setPhaseChannel(AbstractChannel* channel);
    void setPdEventChannel(PdEventChannel* channel) { m_pdEvent.setPdEventChannel(channel); }
    void setPrPdChannel(PrPdChannel* channel);
    void setContainerSemantic(int semantic) { m_containerSemantic = semantic; }

    ChannelChangeSet pushMaximum(const Timespan& timespan, double value);

private:
    ChargeChannelProcessor m_charge;
    PhaseChannelProcessor m_phase;
    PdEventChannelProcessor m_pdEvent;
    PrPdChannelProcessor m_prPd;
    PrPdPushProcessor m_prPdPush;
    VoltageChannelProcessor m_voltage;
    VoltageAmplitudeProcessor m_voltageAmplitude;
    // The values 2 and 3 end process() after the PD events; the default 0 lets charge, phase and
    // PRPD run.
    int m_containerSemantic = 0;
    int m_operationMode = -1;
    // Held as a plain pointer and not deleted here, so the channel must stay alive while process()
    // can be called.
    AbstractChannel* m_voltageRawChannel = nullptr;
    AbstractChannel* m_voltageVwdChannel = nullptr;
};

} // namespace Processors
