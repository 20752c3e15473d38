#pragma once

#include "processing/processors/virtualchannelprocessor.h"

class Data;

namespace Processors {

// Voltage -> Phase: the phase kernel turns the copied voltage samples into phase angles in place
// and gives the time of the last zero crossing.
class PhaseChannelProcessor : public Base::VirtualChannelProcessor
{
public:
    PhaseChannelProcessor() = default;

    bool isValid() override { return m_data != nullptr; }

    void setData(const Data* data) { m_data = data; }
    void setOperationMode(int operationMode) { m_operationMode = operationMode; }
    int operationMode() const { return m_operationMode; }

protected:
    ChannelChangeSet processAppended(const Timespan& timespan) override;
    ChannelChangeSet processReplaced(const Timespan& timespan) override;

private:
    const Data* m_data = nullptr;
    int m_operationMode = -1;
};

} // namespace Processors
