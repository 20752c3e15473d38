#include "ui/reporting/reporting.h"

Reporting::Reporting(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                     QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(tr("Report"));
}
