#pragma once

// One message handed to the network interface, tracked until its outcome is known. Its fields
// are read and written only under the link's mutex.

#include "common/lon/expappbuffer.h"
#include "common/lon/lonresult.h"

class COrder
{
public:
    COrder() = default;

    Result getResult() const { return result; }

    ExpAppBuffer buffer;
    quint8 sent = 0;

protected:
    friend class CNm;
    friend class LonTypesTest;

    // The first verdict wins: a decided order never changes its result.
    void okResult()
    {
        if (result == ResultPending)
            result = ResultOk;
    }
    void failedResult()
    {
        if (result == ResultPending)
            result = ResultFailed;
    }

private:
    Result result = ResultPending;
};
