/*
 * Collects the inputs of the PD processing steps and declares their entry points. A caller creates
 * a processor, hands it channel and store pointers plus parameters through the setters, and then
 * starts it. The pointers are not owned, so the channels and stores must outlive the processor.
 * The larger processors embed the smaller ones by value: the raw processor holds a signal and an
 * event processor, and the event processor holds a signal processor of its own.
 */
#pragma once

#include "data/channels/typedchannel.h"
#include "data/parameters/pdlocatorparams.h"
#include "processing/processors/virtualchannelprocessor.h"

// Forward declarations are enough because this header uses both classes only through pointers;
// code that calls into them needs the full headers.
class Data;
class PdEventChannel;

namespace Processors {

// PdRaw -> Pd: calibrated and band-pass filtered, with the largest magnitude of the span.
class PdChannelProcessor : public Base::VirtualChannelProcessor
{
public:
    PdChannelProcessor() = default;

    bool isValid() override;
    void setLowFrequency(double frequency) { m_lowFrequency = frequency; }
    void setHighFrequency(double frequency) { m_highFrequency = frequency; }
    void setCalibrationFactor(double factor) { m_calibrationFactor = factor; }
    double maxAmplitude() const { return m_maxAmplitude; }

protected:
    ChannelChangeSet processAppended(const Timespan& timespan) override;
    ChannelChangeSet processReplaced(const Timespan& timespan) override;

private:
    // The limits and the factor stay at zero until set. The service sets all three together in
    // configurePdProcessor, where an unreadable calibration factor becomes 1.0 rather than this
    // zero.
    double m_lowFrequency = 0.0;
    double m_highFrequency = 0.0;
    double m_calibrationFactor = 0.0;
    // A result, not an input: it has a getter but no setter and reads 0.0 until processing has
    // written it.
    double m_maxAmplitude = 0.0;
};

// Completes located PD events: positions along the cable, pulse amplitudes and test voltage;
// in calibration measurements the calibrated cable data.
class PdEventChannelProcessor
{
public:
    PdEventChannelProcessor() = default;
    // Virtual, so that a derived processor can be deleted through a pointer to this class.
    virtual ~PdEventChannelProcessor();

    void setCableLength(double length) { m_cableLength = length; }
    // The full propagation velocity v in m/s.
    void setCableVelocity(double velocity) { m_cableVelocity = velocity; }
    // Uses the numbering of ProcessingContext, where 2 and 3 are the calibration kinds; the
    // default 0 is neither.
    void setContainerSemantic(int semantic) { m_containerSemantic = semantic; }
    void setData(const Data* data) { m_data = data; }
    void setPdChannel(FloatChannel* channel);
    void setPdRawChannel(FloatChannel* channel);
    void setPdEventChannel(PdEventChannel* channel) { m_pdEventChannel = channel; }
    void setVoltageAmplitudeChannel(FloatChannel* channel) { m_voltageAmplitudeChannel = channel; }
    // The service calls this only for calibration measurements that have a PdRaw channel; in other
    // cases the default-constructed parameters stay in place.
    void setParams(const PdLocatorParams& params) { m_params = params; }
    // Gives access to the embedded processor so that filter limits and factor are set in place.
    // The reference is valid only while this object lives.
    PdChannelProcessor& pdProcessor() { return m_pdProcessor; }

    // Over a range of event indices.
    ChannelChangeSet process(const Timespan& indices);
    ChannelChangeSet updateEvents(const Timespan& indices, double cableLength, double velocity);
    // The test voltage of the events of an index range, or of a time range.
    ChannelChangeSet updateVoltageAmplitudes(const Timespan& timespan, bool byIndex);

private:
    double m_cableLength = 0.0;
    double m_cableVelocity = 0.0;
    int m_containerSemantic = 0;
    const Data* m_data = nullptr;
    FloatChannel* m_pdChannel = nullptr;
    PdChannelProcessor m_pdProcessor;
    PdEventChannel* m_pdEventChannel = nullptr;
    PdLocatorParams m_params;
    FloatChannel* m_pdRawChannel = nullptr;
    FloatChannel* m_voltageAmplitudeChannel = nullptr;
};

// A raw PD delivery: the Pd signal with its running maximum, located events with their test
// voltage and, in calibration measurements, the calibration factor and the cable data.
class PdRawChannelProcessor : public Base::RawChannelProcessor
{
public:
    PdRawChannelProcessor() = default;

    ChannelChangeSet process(const Timespan& timespan) override;
    bool isValid() override;

    void setSensitivityCheckLocation(bool farEnd) { m_sensitivityCheckLocation = farEnd; }
    void setContainerSemantic(int semantic);
    // The service reads calibration factor, filter limits and check location from the controller
    // store, while the channels and the stored maximum come from the store given to setData().
    void setControllerData(const Data* data) { m_controllerData = data; }
    void setData(const Data* data) { m_data = data; }
    // The service builds a new processor for each delivery, so the maximum reached earlier has to
    // be handed in; it is 0.0 when none can be read.
    void setStoredMaximum(double value) { m_storedMaximum = value; }
    void setPdChannel(FloatChannel* channel);
    void setPdRawChannel(FloatChannel* channel);
    void setPdEventChannel(PdEventChannel* channel);
    void setVoltageAmplitudeChannel(FloatChannel* channel);
    PdChannelProcessor& pdProcessor() { return m_pdProcessor; }

    ChannelChangeSet locateEvents();
    // Use two distinct objects: if in and out were the same one, writes to out would change the
    // input as well.
    ChannelChangeSet locate(const Timespan& timespan, const PdLocatorParams& in,
                            PdLocatorParams& out);
    ChannelChangeSet updateEventVoltages();

private:
    // Repeats the test of ProcessingContext::isCalibration(), so a new calibration kind has to be
    // added in both places.
    bool isCalibration() const { return m_containerSemantic == 2 || m_containerSemantic == 3; }

    bool m_sensitivityCheckLocation = false;
    // Contains its own PdChannelProcessor, separate from m_pdProcessor below. Values set through
    // pdProcessor() of this class reach only m_pdProcessor.
    PdEventChannelProcessor m_pdEvent;
    int m_containerSemantic = 0;
    const Data* m_controllerData = nullptr;
    const Data* m_data = nullptr;
    double m_storedMaximum = 0.0;
    FloatChannel* m_pdChannel = nullptr;
    PdChannelProcessor m_pdProcessor;
    PdEventChannel* m_pdEventChannel = nullptr;
    FloatChannel* m_pdRawChannel = nullptr;
    FloatChannel* m_voltageAmplitudeChannel = nullptr;
};

// Pd -> Sensitivity: the configured filters in a fixed order and, on request, located events.
class SensitivityChannelProcessor : public Base::VirtualChannelProcessor
{
public:
    SensitivityChannelProcessor() = default;

    // The event channel is required even when reprocessing of events is off. The service passes
    // null when there is no PdRaw channel, and the processor is then invalid.
    bool isValid() override { return m_pdEventChannel != nullptr; }

    void setBandPass0(bool enabled, double low, double high);
    void setFft(bool enabled, double a, double b, double c);
    void setBandPass1(bool enabled, double low, double high);
    void setReprocessPdEvents(bool on) { m_reprocessPdEvents = on; }
    void setSensitivityCheckLocation(bool farEnd) { m_sensitivityCheckLocation = farEnd; }
    void setOperationMode(int mode) { m_operationMode = mode; }
    void setParams(const PdLocatorParams& params) { m_params = params; }
    void setPdEventChannel(PdEventChannel* channel) { m_pdEventChannel = channel; }

protected:
    ChannelChangeSet processAppended(const Timespan& timespan) override;
    ChannelChangeSet processReplaced(const Timespan& timespan) override;

private:
    bool m_bandPass0Enabled = false;
    bool m_fftEnabled = false;
    bool m_bandPass1Enabled = false;
    bool m_reprocessPdEvents = false;
    bool m_sensitivityCheckLocation = false;
    double m_bandPass0Low = 0.0;
    double m_bandPass0High = 0.0;
    double m_fftParameterA = 0.0;
    double m_fftParameterB = 0.0;
    double m_fftParameterC = 0.0;
    double m_bandPass1Low = 0.0;
    double m_bandPass1High = 0.0;
    // Matches the -1 that the service passes when the operation mode cannot be read.
    int m_operationMode = -1;
    PdLocatorParams m_params;
    PdEventChannel* m_pdEventChannel = nullptr;
};

} // namespace Processors
