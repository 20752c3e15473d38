#include "protocol/zepcommandtranslator_v2.h"

#include "device/corvanewrapper_v2.h"

#include <qxtlogger.h>

using C = ZepPdCommand;

ZepCommandTranslator_v2::ZepCommandTranslator_v2(QObject* parent)
    : ZepCommandTranslatorBase(parent)
{
    // Measurement state: read only, in the order of the answer's fields.
    const int states[] = {1010, 1013, 1014, 1015, 1011, 1012};
    for (int k = 0; k < 6; ++k)
        addReadOnlyEntry(states[k], C::GetMeasurementState, 0, k);

    // Timings of channel c: muxer, test voltage, charge 0 to 2.
    for (int c = 0; c < 5; ++c) {
        for (int k = 0; k < 5; ++k)
            addEntry(1017 + 5 * c + k, C::SetMeasurementTimings, C::GetMeasurementTimings,
                     quint8(c), k);
    }

    for (int trigger = 0; trigger < 2; ++trigger) {
        for (int k = 0; k < 4; ++k)
            addEntry(1043 + 5 * trigger + k, C::SetTriggerParameters, C::GetTriggerParameters,
                     quint8(trigger), k);
    }

    // Filter f of ADC a sits at index 32 a + f.
    for (int adc = 0; adc < 3; ++adc) {
        for (int f = 0; f < 5; ++f)
            addEntry(1053 + 6 * adc + f, C::SetFilterParameters, C::GetFilterParameters,
                     quint8(32 * adc + f), 0);
    }

    // Gating: 3 system, 2 user (activation, level, hold time), 0 and 1 digital, 4-7 ADC overflow.
    for (int k = 0; k < 3; ++k) {
        addEntry(1098 + k, C::SetGating, C::GetGating, 3, k);
        addEntry(1101 + k, C::SetGating, C::GetGating, 2, k);
    }
    for (int k = 0; k < 2; ++k)
        addEntry(1104 + k, C::SetGating, C::GetGating, quint8(k), 0);
    for (int k = 0; k < 4; ++k)
        addEntry(1106 + k, C::SetGating, C::GetGating, quint8(4 + k), 0);

    // Gain g: the value is set and read, its levels only read.
    for (int g = 0; g < 9; ++g) {
        addEntry(1072 + 3 * g, C::SetGain, C::GetGain, quint8(g), 0);
        addReadOnlyEntry(1071 + 3 * g, C::GetGainParameters, quint8(g), 0);
    }

    // Identify answers firmware version before protocol version.
    const int identify[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1009, 1008};
    for (int k = 0; k < 9; ++k)
        addReadOnlyEntry(identify[k], C::Identify, 0, k);

    // Device configuration; the info string (index 3) is read only.
    const int configIds[] = {1116, 1117, 1118, 1119, 1120, 1121, 1123, 1124};
    const quint8 configIndexes[] = {0, 1, 2, 4, 5, 6, 7, 8};
    for (int k = 0; k < 8; ++k)
        addEntry(configIds[k], C::SetDeviceParameter, C::GetDeviceParameter, configIndexes[k], 0);
    addReadOnlyEntry(1122, C::GetDeviceParameter, 3, 0);

    for (int k = 0; k < 5; ++k)
        addEntry(1180 + k, C::SetFanControlParams, C::GetFanControlParams, 0, k);

    // Muxer: dual channel enable, gating enable, channel 0, channel 1.
    const int muxer[] = {1113, 1114, 1111, 1112};
    for (int k = 0; k < 4; ++k)
        addEntry(muxer[k], C::SetExtendedMuxer, C::GetExtendedMuxer, 0, k);

    for (int adc = 0; adc < 4; ++adc)
        addEntry(1126 + adc, C::SetAdcConfig, C::GetAdcConfig, quint8(adc), 0);

    for (int k = 0; k < 4; ++k)
        addReadOnlyEntry(1186 + k, C::GetAdcStatisticsParams, 0, k);

    // Digital channel d: inversion, positive edge, negative edge, hold time.
    for (int d = 0; d < 8; ++d) {
        for (int k = 0; k < 4; ++k)
            addEntry(1131 + 5 * d + k, C::SetDigitalChannelParams, C::GetDigitalChannelParams,
                     quint8(d), k);
    }

    rebuildCommandIndex();
}

void ZepCommandTranslator_v2::addEntry(int parameterId, ZepPdCommand set, ZepPdCommand get,
                                       quint8 index, int subIndex)
{
    addEntry(parameterId, zepCommandNumber(set), zepCommandNumber(get), index, subIndex);
}

void ZepCommandTranslator_v2::addReadOnlyEntry(int parameterId, ZepPdCommand get, quint8 index,
                                               int subIndex)
{
    addEntry(parameterId, NoCommand, zepCommandNumber(get), index, subIndex);
}

QString ZepCommandTranslator_v2::parameterName(int parameterId) const
{
    return CorvaneWrapper_v2::parameterName(parameterId);
}
