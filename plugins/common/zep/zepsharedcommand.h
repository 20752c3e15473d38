#pragma once

#include <QtGlobal>

// Command numbers (group × 256 + command) that both PD device generations serve with the same
// job: the device log and the chunked file transfer.
namespace ZepSharedCommand {
constexpr quint16 ReadLogFile = 0x0F04;
constexpr quint16 FileTransferStart = 0x0F60;
constexpr quint16 FileTransferBlock = 0x0F61;
constexpr quint16 FileTransferChecksum = 0x0F80;
// The device answers 0x0F81 during a file transfer; it has no name and is never sent.
constexpr quint16 FileTransferUnnamedAnswer = 0x0F81;
} // namespace ZepSharedCommand
