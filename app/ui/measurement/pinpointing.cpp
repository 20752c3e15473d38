#include "ui/measurement/pinpointing.h"

PinPointing::PinPointing(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                         QVBoxLayout* sidebarBottom, QWidget* parent)
    : Measuring(sidebarTop, sidebarScroll, sidebarBottom, parent, true)
{
    setTitle(tr("Pinpointing"));
}
