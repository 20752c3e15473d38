#include "ui/measurement/calibrating.h"

Calibrating::Calibrating(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                         QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(tr("Calibration"));
}
