#pragma once

// The words of the damped-AC controller's event packets: controller states, the controller's
// and the PC's event codes, and the two packet layouts that travel on its network variables.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QtGlobal>

#include "devices/operationmode.h"

// Controller states, byte 1 of every packet from the controller.
enum SYSST : int
{
    SYSST_NONE = 0,
    SYSST_FATALERR = 1,
    SYSST_STARTUP = 2,
    SYSST_UNCONNECTED = 3,
    SYSST_SYSCONFIG = 4,
    SYSST_DISCHARGED = 5,
    SYSST_MODECONFIG = 6,
    SYSST_REGACC = 7,
    SYSST_MODECONFIG_DAC = 8,
    SYSST_PREPARE = 9,
    SYSST_HV_READY = 10,
    SYSST_HV_PREPARE = 11,
    SYSST_HV_CONFIG = 12,
    SYSST_HV_CHARGE = 13,
    SYSST_HV_CHARGED = 14,
    SYSST_HV_CALIB = 15,
    SYSST_HV_DAC = 16,
    SYSST_DISCHARGE = 17,
};

// Events the PC sends (group 0x12).
enum EVPC_TYPE : uchar
{
    EVPC_NOEVENT = 0,
    EVPC_CONNECTIONLOST = 1,
    EVPC_INTWRN_SVCTOOL = 2,
    EVPC_INTERR_SVCTOOL = 3,
    EVPC_INTWRN_PDSOFTWARE = 4,
    EVPC_INTERR_PDSOFTWARE = 5,
    EVPC_MASTERCONSOLE_MISO = 6,
    EVPC_REGWR = 7,
    EVPC_REGRD = 8,
    EVPC_REGRDALL = 9,
    EVPC_CALIBRD = 10,
    EVPC_CALIBWR = 11,
    EVPC_CONNECT = 12,
    EVPC_SYSCONFRDY = 13,
    EVPC_DISCONNECT = 14,
    EVPC_MODECONFRDY = 15,
    EVPC_SWHVOFF = 16,
    EVPC_HVCONFRDY = 17,
    EVPC_DAC = 18,
    EVPC_DISCHARGED = 19,
    EVPC_RESET = 20,
    EVPC_MEASUREMENT_STARTED = 21,
    EVPC_CALIBSTORE = 22,
    EVPC_REGACC_ABORT = 23,
    EVPC_LOADDET_C_FROM_DAC = 24,
    EVPC_LOGGING_DUMMYMESSAGE = 25,
};

// The controller's events (group 0x11) the PC acts on.
enum EVCTRL_TYPE : uchar
{
    EVCTRL_NOEVENT = 0,
    EVCTRL_STATEREQUESTIGNORED = 2,
    EVCTRL_RDY = 5,
    EVCTRL_INTWRN = 9,
    EVCTRL_INTERR = 10,
    EVCTRL_REGCONTENT = 15,
    EVCTRL_REGRDALL_RDY = 18,
    EVCTRL_SAFETY_STATE_UPDATE = 21,
    EVCTRL_HV_READY_TIMEOUT = 22,
    EVCTRL_CHARGE_PROGRESS = 33,
    EVCTRL_LOADDET_RESULT = 36,
    EVCTRL_RES_VDET_ERROR = 41,
    EVCTRL_RES_VDET_INFO = 42,
    EVCTRL_RES_VDET_CONTINUOUS = 43,
    EVCTRL_HARD_DISCONNECT = 63,
};

namespace Dampex {

constexpr uchar ControllerGroup = 0x11;
constexpr uchar PcGroup = 0x12;

// Network-variable selectors (high byte, low byte).
constexpr uchar ControllerNode = 0x11;
constexpr uchar PcNode = 0x12;
constexpr uchar AliveNv = 0x01;
constexpr uchar AliveReplyNv = 0x02;
constexpr uchar PcEventNv = 0x11;
constexpr uchar ControllerEventNv = 0x12;
constexpr uchar AsyncDataNv = 0x22;

constexpr int EventPacketSize = 20;
constexpr int AlivePacketSize = 13;
constexpr int AliveReplySize = 12;
constexpr int AsyncDataSize = 29;
constexpr int ConsoleTextMax = 25;

// Message types of byte 0.
constexpr uchar TypeEvent = 1;
constexpr uchar TypeStateRequest = 2;
constexpr uchar TypeIgnored = 3;
constexpr uchar TypeStateChange = 4;

// Class and flags the PC writes into bytes 16 and 15 for each of its codes.
struct PcEventInfo
{
    uchar eventClass;
    uchar flags;
};
PcEventInfo pcEventInfo(uchar code);
constexpr int PcEventCount = 26;

} // namespace Dampex

// One event packet, the same 20 bytes in both directions.
struct NVD_MSG
{
    uchar msgType = 0;
    uchar state = 0;
    uchar previousState = 0;
    uchar group = 0;
    uchar code = 0;
    uchar data[10] = {};
    uchar flags = 0;
    uchar eventClass = 0;
    uchar sequence = 0;
    uchar reserved[2] = {};

    // False unless the bytes are exactly one packet.
    static bool fromBytes(const QByteArray& bytes, NVD_MSG* message);
    QByteArray toBytes() const;
    // Big-endian 16-bit value of data bytes n and n + 1.
    int word(int n) const { return int(data[n]) << 8 | data[n + 1]; }
};
static_assert(sizeof(NVD_MSG) == 20, "an event packet is 20 bytes");

// Asynchronous data from the controller: a log record (kind 1) or console text (kind 2).
struct NVD_CTRL_TO_PC_ASYNCDATA
{
    uchar kind = 0;
    uchar data[28] = {};

    static bool fromBytes(const QByteArray& bytes, NVD_CTRL_TO_PC_ASYNCDATA* message);
};
static_assert(sizeof(NVD_CTRL_TO_PC_ASYNCDATA) == 29, "asynchronous data are 29 bytes");

// The process-flow reports of the controller object to its device object.
enum InfoProcessFlow : int
{
    InfoConnecting = 0,
    InfoDisconnecting = 1,
    InfoConnected = 2,
    InfoDisconnected = 3,
    InfoStarted = 4,
    InfoStopped = 5,
    InfoReady = 6,
    InfoNotReady = 7,
    InfoTerminated = 8,
    InfoRequestDischarge = 9,
    InfoConnectionLost = 10,
    InfoHvRequested = 11,
    InfoNotStartable = 12,
    InfoStartable = 13,
};

// The operation modes the controller offers.
using OpModeList = QList<OperationMode>;

Q_DECLARE_METATYPE(InfoProcessFlow)
Q_DECLARE_METATYPE(OpModeList)

// Registers the plugin's own record types with the meta-type system (once per process).
void registerDampexMetaTypes();
