#include "ostradebugwidget.h"

#include "brantelostra.h"

namespace Ostra {

DebugWidget::DebugWidget(QWidget* parent)
    : QWidget(parent)
{}

void DebugWidget::setDevice(BrantelOstra* device)
{
    m_device = device;
}

} // namespace Ostra
