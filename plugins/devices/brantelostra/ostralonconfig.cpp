#include "ostralonconfig.h"

#include "ostranv.h"

namespace OstraLon {

namespace {

// Flags: direction in bit 0 (1 output), priority in bit 1, service in bits 3 and 4.
constexpr quint8 input = 0x00;
constexpr quint8 output = 0x01;
constexpr quint8 unacknowledgedRepeated = 1 << 3;

// The host's variables; their order gives the host NV index the presets refer to.
const NvPreset hostNvs[6] = {
    {0, NVD_WATCH::size, input | unacknowledgedRepeated, NVD_WATCH::selectorHi,
     NVD_WATCH::selectorLo},
    {1, NVD_ALIVE_X::size, output, NVD_ALIVE_X::selectorHi, NVD_ALIVE_X::selectorLo},
    {2, NVD_PDM_TO_VLF::size, output, NVD_PDM_TO_VLF::selectorHi, NVD_PDM_TO_VLF::selectorLo},
    {3, NVD_VLF_TO_PDM::size, input, NVD_VLF_TO_PDM::selectorHi, NVD_VLF_TO_PDM::selectorLo},
    {4, NVD_SDATA::size, output, NVD_SDATA::selectorHi, NVD_SDATA::selectorLo},
    {5, NVD_MDATA::size, input, NVD_MDATA::selectorHi, NVD_MDATA::selectorLo},
};

const DEVICE hostDevice = {subnet, hostNode, 0, hostNvs, 6};

// The alive answer and the requests go to node 18, the setpoint to node 20; the inputs stay
// unbound (15).
const HostNvIndexPreset hostNvIndexes[6] = {{0, 15, 0}, {1, 1, 0}, {2, 1, 0},
                                            {3, 15, 0}, {4, 2, 0}, {5, 15, 0}};

// Index (not read), type, member or node, domain, retry, repeat timer, transmit timer, receive
// timer, group or subnet: the host as member 3 of group 1 (size 4), then nodes 18 and 20.
const HostAddrPreset hostAddresses[3] = {{0, 0x84, 3, 0, 3, 3, 6, 5, 1},
                                         {1, 1, 18, 0, 3, 2, 5, 4, subnet},
                                         {2, 1, 20, 0, 3, 2, 5, 4, subnet}};

constexpr quint8 controllerNode = 20;

} // namespace

const quint16 presetVersions[9] = {0x22B, 0x22C, 0x22D, 0x22E, 0x22F, 0x230, 0x301, 0x302, 0x303};

LonSocketConfig networkConfiguration(int interfaceType)
{
    LonSocketConfig config;
    config.addDevice(hostDevice);
    for (quint16 version : presetVersions)
        config.addHostPreset(
            HOST_PRESET{controllerNode, version, hostNvIndexes, 6, hostAddresses, 3});
    config.addSubnetId(QStringLiteral("VT1_USER"), 18, subnet);
    config.addSubnetId(QStringLiteral("VT3_CTRL"), controllerNode, subnet);
    config.addSubnetId(QStringLiteral("VT2_PROT"), 19, subnet);
    config.setHost(hostNode, subnet);
    config.setInterfaceType(interfaceType);
    return config;
}

} // namespace OstraLon
