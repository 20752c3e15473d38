#include "ui/measurement/sensitivity.h"

namespace SensitivityCheck {

Sensitivity::Sensitivity(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                         QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(QStringLiteral("Sensitivity Check"));
}

} // namespace SensitivityCheck
