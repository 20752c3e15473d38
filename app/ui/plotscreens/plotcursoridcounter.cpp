#include "ui/plotscreens/plotcursoridcounter.h"

#include "devices/idcounter.h"

IdCounter& plotCursorIdCounter()
{
    // IdCounter::instance creates the counter once under its own guard.
    return IdCounter::instance();
}
