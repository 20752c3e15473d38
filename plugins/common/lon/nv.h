#pragma once

#include <QtGlobal>

// The definition of one network variable.
struct Nv
{
    quint8 length = 0;      // value bytes, at most 31
    quint8 flags = 0;       // bit 0 direction (1 output), bit 1 priority
    quint16 selectorHi = 0; // low 6 bits used
    quint16 selectorLo = 0; // low 8 bits used
    quint8 service = 0; // 0 acknowledged, 1 unacknowledged-repeated, 2 unacknowledged, 3 request

    bool isOutput() const { return flags & 0x01; }
    bool hasPriority() const { return flags & 0x02; }
    bool operator==(const Nv& other) const
    {
        return length == other.length && flags == other.flags && selectorHi == other.selectorHi &&
               selectorLo == other.selectorLo && service == other.service;
    }
    bool operator!=(const Nv& other) const { return !(*this == other); }
};
