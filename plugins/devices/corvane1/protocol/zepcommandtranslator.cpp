#include "protocol/zepcommandtranslator.h"

#include "device/corvaneparameters.h"

ZepCommandTranslator::ZepCommandTranslator(QObject* parent)
    : ZepCommandTranslatorBase(parent)
{
    // Each block lists its parameters in sub-index order; 0xFFFF marks a block without a set
    // command (read only).
    addBlock(0x0F20, 0x0F40, 0, {1011, 1012});
    addBlock(NoCommand, 0x0F41, 0, {1013});
    addBlock(NoCommand, 0x0F5C, 0, {1090});
    addBlock(NoCommand, 0x0F5C, 1, {1089});
    addBlock(0x0F22, 0x0F42, 0, {1018, 1019, 1020});
    addBlock(0x0F22, 0x0F42, 1, {1015, 1016, 1017});
    addBlock(0x0F24, 0x0F44, 0, {1022, 1023, 1024});
    addBlock(0x0F25, 0x0F45, 0, {1026});
    addBlock(0x0F25, 0x0F45, 1, {1028});
    // Gating sources; ADC1 and ADC2 overflow keep their values at the lower id.
    addBlock(0x0F26, 0x0F46, 0, {1060, 1061});
    addBlock(0x0F26, 0x0F46, 1, {1063, 1064});
    addBlock(0x0F26, 0x0F46, 2, {1066, 1067});
    addBlock(0x0F26, 0x0F46, 3, {1069, 1070});
    addBlock(0x0F26, 0x0F46, 4, {1072, 1073});
    addBlock(0x0F26, 0x0F46, 5, {1076, 1075});
    addBlock(0x0F26, 0x0F46, 6, {1079, 1078});
    addBlock(0x0F26, 0x0F46, 7, {1081, 1082});
    // Gain stage g: its value is set and read, its minimum, maximum and step only read.
    for (int g = 0; g < 6; ++g) {
        const int group = 1029 + 5 * g;
        addBlock(0x0F27, 0x0F47, quint8(g), {group + 4});
        addBlock(NoCommand, 0x0F48, quint8(g), {group + 1, group + 2, group + 3});
    }
    // The identify answer carries the firmware version after the protocol version.
    addBlock(NoCommand, 0x0100, 0, {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1009, 1008});
    const int configuration[] = {1092, 1093, 1094, 1098, 1095, 1096, 1097, 1099};
    for (int k = 0; k < 8; ++k)
        addBlock(0x0F63, 0x0F83, quint8(k), {configuration[k]});
    addBlock(0x0F2A, 0x0F4A, 0, {1086, 1087, 1084, 1085});
    for (int adc = 0; adc < 4; ++adc)
        addBlock(0x0F2B, 0x0F4B, quint8(adc), {1106 + adc});
    // Digital channel n: inversion, positive edge, negative edge, hold time.
    for (int n = 0; n < 8; ++n) {
        const int first = 1111 + 5 * n;
        addBlock(0x0F2C, 0x0F4C, quint8(n), {first, first + 1, first + 2, first + 3});
    }
    rebuildCommandIndex();
}

void ZepCommandTranslator::addBlock(quint16 setCommand, quint16 getCommand, quint8 index,
                                    std::initializer_list<int> parameterIds)
{
    int subIndex = 0;
    for (int id : parameterIds)
        addEntry(id, setCommand, getCommand, index, subIndex++);
}

QString ZepCommandTranslator::parameterName(int parameterId) const
{
    return ::parameterName(parameterId);
}
