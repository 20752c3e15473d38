#include "ui/measurement/pinpointing.h"

#include "core/corecontext.h"
#include "devices/taskcontroller.h"
#include "ui/kit/toolbutton.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "viewmodels/measuringviewmodel.h"

namespace {
constexpr int PinpointingMode = 11;
constexpr int PinpointingPhase = 4;
constexpr int AllPhases = 1000;
} // namespace

PinPointing::PinPointing(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                         QVBoxLayout* sidebarBottom, QWidget* parent)
    : Measuring(sidebarTop, sidebarScroll, sidebarBottom, parent, true)
{
    setTitle(tr("Pinpointing"));
    // The fault is located on the TDR page alone; the operator does not switch views.
    m_ui->bottomToolbarWidget->hide();
    m_ui->localisationToolButton->click();
    viewModel()->setOperationMode(PinpointingMode);
    // The plots take up the pinpointing phase once the screen's parts are made; the control
    // panel takes the task up again in the pinpointing mode now.
    m_selectedPhase = PinpointingPhase;
    controlWidget()->setTask(CoreContext::instance()->taskController()->currentTask(), AllPhases);
}
