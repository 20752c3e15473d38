#pragma once

// Outcomes of the LON stack: the result code of a configuration or traffic operation with four
// detail bytes naming the failing item, and the three-way outcome of an order or a worker.

#include <QString>
#include <QtGlobal>

enum LonResultCode : qint32
{
    LonResultOk = 0,
    InterfaceError = 1,
    UsageError = 2,
    IncompleteDataError = 3,
    DoubleItemError = 4,
    OutOfRangeError = 5,
    NodeNotAvailableError = 6,
    InternalError = 7,
    ConfigError = 8,
    DeviceVersionNotInImageError = 9,
    InvalidSystemError = 10,
    FileLoadError = 11,
    WriteToUnboundNvError = 12,
    WriteToInputNvError = 13,
    PollUnboundNvError = 14,
    PollOutputNvError = 15,
    InvalidNvSelectorError = 16,
    PollGroupNvError = 17,
};

// The enumerator's own name; an empty text for a value outside the enumeration.
QString lonResultCodeText(LonResultCode code);

struct LonResult
{
    LonResult() = default;
    LonResult(LonResultCode c)
        : code(c)
    {} // NOLINT: a bare code is a result
    LonResult(LonResultCode c, quint8 first)
        : code(c)
        , detail1(first)
    {}
    LonResult(LonResultCode c, quint8 first, quint8 second, quint8 third, quint8 fourth)
        : code(c)
        , detail1(first)
        , detail2(second)
        , detail3(third)
        , detail4(fourth)
    {}

    bool isOk() const { return code == LonResultOk; }

    LonResultCode code = LonResultOk;
    quint8 detail1 = 0;
    quint8 detail2 = 0;
    quint8 detail3 = 0;
    quint8 detail4 = 0;
};

enum Result : qint32
{
    ResultOk = 0,
    ResultFailed = 1,
    ResultPending = 2,
};
