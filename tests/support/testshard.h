#pragma once

#include <QtGlobal>

namespace TestShard {

// Whether a data row belongs to this process. A test that CTest runs in parts (CORVANE_TEST_SHARDS
// in its folder's testlibs.cmake) gets every CORVANE_TEST_SHARDS-th row from CORVANE_TEST_SHARD
// on; run by hand, without the two variables, it takes every row.
inline bool isMine(int row)
{
    bool ok = false;
    const int shards = qEnvironmentVariable("CORVANE_TEST_SHARDS").toInt(&ok);
    if (!ok || shards < 2)
        return true;
    return row % shards == qEnvironmentVariableIntValue("CORVANE_TEST_SHARD");
}

} // namespace TestShard
