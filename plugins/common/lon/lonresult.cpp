/*
 * Turns a result code into its enumerator's name by using the code as a table index.
 */
#include "common/lon/lonresult.h"

#include <array>

QString lonResultCodeText(LonResultCode code)
{
    // The order must follow LonResultCode, whose values run from 0 to 17 without a gap.
    static const std::array<const char*, 18> texts = {
        "LonResultOk",
        "InterfaceError",
        "UsageError",
        "IncompleteDataError",
        "DoubleItemError",
        "OutOfRangeError",
        "NodeNotAvailableError",
        "InternalError",
        "ConfigError",
        "DeviceVersionNotInImageError",
        "InvalidSystemError",
        "FileLoadError",
        "WriteToUnboundNvError",
        "WriteToInputNvError",
        "PollUnboundNvError",
        "PollOutputNvError",
        "InvalidNvSelectorError",
        "PollGroupNvError",
    };
    const auto index = static_cast<qint64>(code);
    // The signed 64-bit index lets one test catch negative codes and codes past the table, such as
    // 18.
    if (index < 0 || index >= static_cast<qint64>(texts.size()))
        return {};
    return QString::fromLatin1(texts[static_cast<size_t>(index)]);
}
