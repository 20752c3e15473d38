#pragma once

#include "processing/processors/prpdprocessors.h"
#include "processing/processors/virtualchannelprocessor.h"

class AbstractChannel;
class Data;

namespace Processors {

// Raw charge -> Charge: calibrates, sets charge below the detect level to 0 and, on request,
// finds the largest magnitude and the PD extinction time of the span.
class ChargeChannelProcessor : public Base::VirtualChannelProcessor
{
public:
    ChargeChannelProcessor(bool computeMaxAmplitude = false, bool computePdevTime = false);

    bool isValid() override;

    void setComputeMaxAmplitude(bool on) { m_computeMaxAmplitude = on; }
    void setComputePdevTime(bool on) { m_computePdevTime = on; }
    void setDetectLevel(double level) { m_detectLevel = level; }
    void setCalibrationFactor(double factor) { m_calibrationFactor = factor; }
    void setData(const Data* data) { m_data = data; }
    double detectLevel() const { return m_detectLevel; }
    double calibrationFactor() const { return m_calibrationFactor; }
    double maxAmplitude() const { return m_maxAmplitude; }
    double pdevTime() const { return m_pdevTime; }

    void computePdevTimeOver(const Timespan& timespan);

protected:
    ChannelChangeSet processAppended(const Timespan& timespan) override;
    ChannelChangeSet processReplaced(const Timespan& timespan) override;

private:
    bool m_computeMaxAmplitude = false;
    bool m_computePdevTime = false;
    double m_detectLevel = 0.0;
    double m_calibrationFactor = 0.0;
    const Data* m_data = nullptr;
    double m_maxAmplitude = 0.0;
    double m_pdevTime = 0.0;
};

// A raw charge delivery: Charge, the IEC maximum (Amplitude), one Charge VWD value, the actual
// charge of a calibration, the PD extinction time and, outside calibrations, the PRPD.
class ChargeRawChannelProcessor : public Base::RawChannelProcessor
{
public:
    ChargeRawChannelProcessor();

    ChannelChangeSet process(const Timespan& timespan) override;
    bool isValid() override;

    void setChargeRawChannel(AbstractChannel* channel);
    void setChargeChannel(AbstractChannel* channel);
    void setChargeVwdChannel(AbstractChannel* channel) { m_chargeVwdChannel = channel; }
    void setPrPdChannel(PrPdChannel* channel);
    void setCalibrationFactor(double factor) { m_charge.setCalibrationFactor(factor); }
    void setDetectLevel(double level);
    void setData(const Data* data);
    void setIsCalibration(bool on) { m_isCalibration = on; }
    void setStoredMaximum(double value) { m_storedMaximum = value; }
    void setOperationMode(int mode) { m_operationMode = mode; }
    void setVoltageFrequency(double frequency) { m_voltageFrequency = frequency; }

    ChannelChangeSet updateIecMaximum(const Timespan& timespan);
    double maxHoldValue(const Timespan& timespan);
    ChannelChangeSet pushMaximum(const Timespan& timespan, double value);
    // The window of the maximum hold in the sine modes for the test-voltage frequency.
    static double maxHoldWindow(double voltageFrequency);

private:
    ChargeChannelProcessor m_charge;
    PrPdChannelProcessor m_prPd;
    PrPdPushProcessor m_prPdPush;
    AbstractChannel* m_chargeRawChannel = nullptr;
    AbstractChannel* m_chargeVwdChannel = nullptr;
    const Data* m_data = nullptr;
    bool m_isCalibration = false;
    double m_storedMaximum = 0.0;
    int m_operationMode = -1;
    double m_voltageFrequency = 0.0;
};

// The Overflow parameter from a charge-overflow delivery.
class ChargeOverflowChannelProcessor : public Base::RawChannelProcessor
{
public:
    ChargeOverflowChannelProcessor() = default;

    ChannelChangeSet process(const Timespan& timespan) override;
    bool isValid() override;

    void setOverflowChannel(AbstractChannel* channel) { m_overflowChannel = channel; }
    void setData(const Data* data) { m_data = data; }

private:
    AbstractChannel* m_overflowChannel = nullptr;
    const Data* m_data = nullptr;
};

// Appends one sample spanning the delivery's time to a VWD channel; empty without channel.
ChannelChangeSet pushVwdValue(AbstractChannel* channel, const Timespan& timespan, double value);

} // namespace Processors
