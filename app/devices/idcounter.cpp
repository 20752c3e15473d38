#include "devices/idcounter.h"

IdCounter& IdCounter::instance()
{
    // A function-local static is created once, thread-safely, and never destroyed.
    static IdCounter* counter = new IdCounter;
    return *counter;
}
