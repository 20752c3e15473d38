#pragma once

#include "common/zep/zepsharedcommand.h"

#include <QtGlobal>

// Command numbers of the second-generation PD device protocol: group × 256 + command. Group 0x01
// holds only Identify, every other command is in group 0x0F. A block's get command lies 0x20
// above its set command.
enum class ZepPdCommand : quint16
{
    Identify = 0x0100,
    StartMeasurement = 0x0F00,
    StopMeasurement = 0x0F01,
    DoFirmwareUpdate = 0x0F03,
    ReadLogFile = ZepSharedCommand::ReadLogFile,
    DiscardData = 0x0F06,
    SetMeasurementTimings = 0x0F22,
    SetTriggerParameters = 0x0F24,
    SetFilterParameters = 0x0F25,
    SetGating = 0x0F26,
    SetGain = 0x0F27,
    SetExtendedMuxer = 0x0F2A,
    SetAdcConfig = 0x0F2B,
    SetDigitalChannelParams = 0x0F2C,
    GetMeasurementState = 0x0F41,
    GetMeasurementTimings = 0x0F42,
    GetTriggerParameters = 0x0F44,
    GetFilterParameters = 0x0F45,
    GetGating = 0x0F46,
    GetGain = 0x0F47,
    GetGainParameters = 0x0F48,
    GetExtendedMuxer = 0x0F4A,
    GetAdcConfig = 0x0F4B,
    GetDigitalChannelParams = 0x0F4C,
    GetAdcStatisticsParams = 0x0F4F,
    TransferData = 0x0F5B,
    FileTransferStart = ZepSharedCommand::FileTransferStart,
    FileTransferBlock = ZepSharedCommand::FileTransferBlock,
    SetDeviceParameter = 0x0F63,
    SetFanControlParams = 0x0F64,
    FileTransferChecksum = ZepSharedCommand::FileTransferChecksum,
    GetDeviceParameter = 0x0F83,
    GetFanControlParams = 0x0F84,
};

constexpr quint16 ZepFileTransferUnnamedAnswer = ZepSharedCommand::FileTransferUnnamedAnswer;

constexpr quint16 zepCommandNumber(ZepPdCommand command)
{
    return static_cast<quint16>(command);
}
