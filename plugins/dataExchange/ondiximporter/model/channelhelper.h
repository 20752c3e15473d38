#pragma once

#include "data/channelinfo.h"

#include <QCoreApplication>

namespace OndixImporter {

// The raw channels of an imported measurement. Their texts share the translations of the
// program's channel descriptions.
class ChannelHelper
{
    Q_DECLARE_TR_FUNCTIONS(Common::Base::Model::ChannelHelper)

public:
    static ChannelInfo pdRawInfo();
    static ChannelInfo chargeRawInfo();
    static ChannelInfo voltageRawInfo();

    // Float channels of the measurement's phase under the session's channel id.
    static ChannelInfo pdRaw(double sampleRate, int phaseIndex, int channelId);
    static ChannelInfo voltageRaw(double sampleRate, int phaseIndex, int channelId);
    static ChannelInfo chargeRaw(double sampleRate, int phaseIndex, int channelId);
};

} // namespace OndixImporter
