#pragma once

#include <QString>

// The device object the program drives for a second-generation PD device. For now it holds the
// log names of the parameter ids, which the protocol layer and the device object write.
class CorvaneWrapper_v2
{
public:
    // "(<id>)" followed directly by the id's log name; only the bracketed id for an id without
    // one. Safe from any thread.
    static QString parameterName(int id);
};
