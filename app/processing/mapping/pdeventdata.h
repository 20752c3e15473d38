#pragma once

#include "data/channelkey.h"
#include "data/pdeventid.h"
#include "processing/pdanalysis/pdlocevent.h"

// One located PD event as the mapping sees it: a private copy of the event record together with
// where it came from (channel, phase, id and index) and what the record does not keep (test
// voltage used for filtering, the polarities of both pulses). Copies are deep.
class PdEventData
{
public:
    PdEventData();
    PdEventData(const PdEventId& id, int index, const ChannelKey& channelKey, int phaseId);
    PdEventData(const PdEventData& other) = default;
    PdEventData& operator=(const PdEventData& other) = default;
    virtual ~PdEventData();

    bool isNull() const { return m_isNull; }
    PdEventId id() const { return m_id; }
    int index() const { return m_index; }
    ChannelKey channelKey() const { return m_channelKey; }
    int phaseId() const { return m_phaseId; }

    double amplitude() const { return m_event.amplitude(); }
    void setAmplitudes(double first, double second);
    double time() const { return m_event.time(); }
    double secondTime() const { return m_event.secondTime(); }
    void setTimes(double first, double second);
    double position() const { return m_event.position(); }
    double distanceFromFarEnd() const { return m_event.distanceFromFarEnd(); }
    void setPositions(double position, double distanceFromFarEnd);
    int classification() const { return m_event.effectiveClass(); }
    void setClassification(int classification);
    bool isNearEnd() const { return !m_event.fromFarEnd(); }
    void setNearEnd(bool nearEnd) { m_event.setFromFarEnd(!nearEnd); }
    int operationMode() const { return m_event.operationMode(); }
    void setOperationMode(int mode) { m_event.setOperationMode(mode); }
    double testVoltage() const { return m_testVoltage; }
    void setTestVoltage(double voltage) { m_testVoltage = voltage; }
    bool firstAmplitudePositive() const { return m_firstAmplitudePositive; }
    bool secondAmplitudePositive() const { return m_secondAmplitudePositive; }
    void setPolarities(bool first, bool second);

    // The record itself; the statistics move positions and write system classes through it.
    PdLocEvent* eventRecord() { return &m_event; }
    const PdLocEvent* eventRecord() const { return &m_event; }

private:
    PdLocEvent m_event;
    PdEventId m_id;
    int m_index = 0;
    ChannelKey m_channelKey;
    int m_phaseId = -1;
    bool m_isNull = true;
    double m_testVoltage = 0.0;
    bool m_firstAmplitudePositive = false;
    bool m_secondAmplitudePositive = false;
};
