#pragma once

// The fixed vocabulary of the second-generation PD device: its channels and the rows of its
// device parameters, in registration order. Channel ids and parameter ids are separate spaces.
namespace CorvaneCatalogue_v2 {

struct ChannelRow
{
    int id;
    const char* name;
    int semantic;
    int type;
    const char* unit;
    double sampleRate;
};

struct ParameterRow
{
    int id;
    bool isGroup;
    // The display name passes through translation in the device class's context.
    bool translated;
    const char* name;
    // The name in log lines (see CorvaneWrapper_v2::parameterName).
    const char* logName;
};

// Semantic classes of the catalogue besides the program's parameter semantics.
constexpr int DeviceParameterSemantic = 1000;
constexpr int GroupHeadingSemantic = 1001;

constexpr int ChannelCount = 54;
constexpr int DeviceParameterRowCount = 181;

extern const ChannelRow channelRows[ChannelCount];
extern const ParameterRow deviceParameterRows[DeviceParameterRowCount];

} // namespace CorvaneCatalogue_v2
