#pragma once

// Lets QtTest compare, print and pass PdLocStatus values in data-driven tests. Header-only;
// include by relative path.

#include "processing/pdanalysis/pdlocstatus.h"

#include <QMetaType>
#include <QtTest>

Q_DECLARE_METATYPE(PdLocStatus)

namespace QTest {
template <> inline char* toString(const PdLocStatus& status)
{
    static const char* const names[] = {"Ok", "Failed", "InvalidParameter", "OutOfMemory"};
    const int code = int(status);
    if (code >= 0 && code <= 3)
        return qstrdup(names[code]);
    return qstrdup(QByteArray::number(code).constData());
}
} // namespace QTest
