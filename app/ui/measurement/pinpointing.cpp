#include "ui/measurement/pinpointing.h"

#include "ui/kit/toolbutton.h"
#include "viewmodels/measuringviewmodel.h"

namespace {
constexpr int PinpointingMode = 11;
constexpr int PinpointingPhase = 4;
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
    m_selectedPhase = PinpointingPhase;
    onNextMeasurementRequested();
}
