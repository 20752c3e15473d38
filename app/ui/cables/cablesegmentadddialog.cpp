/*
 * Collects the values of a new section in the embedded editor and, on Add, hands them to
 * CableBuilder once per selected phase. The editor writes into viewModel, whose change signals
 * re-check the Add button; a change of phase also decides whether a joint has to be chosen. The
 * constructor gives the editor the cable first and the view model afterwards, because setViewModel
 * copies the editor's current values into the model.
 */
#include "ui/cables/cablesegmentadddialog.h"

#include "ui_cablesegmentadddialog.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/segmentneighbours.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "ui/cables/cablesegmentlistwidget.h"

namespace {

bool isThreePhase(const Cable* cable)
{
    return cable && (cable->cableType() == 2 || cable->cableType() == 3);
}

} // namespace

QString CableSegmentAddDialog::addTitle()
{
    // The static keeps the text of the first call, so a language change after that leaves the
    // title as it is.
    static const QString title = QObject::tr("Add Cable Section");
    return title;
}

CableSegmentAddDialog::CableSegmentAddDialog(CableDetailViewModel* detailViewModel,
                                             CableSegmentListWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CableSegmentAddDialog)
{
    ui->setupUi(this);
    setWindowTitle(addTitle());
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    cable = detailViewModel ? detailViewModel->cable() : nullptr;
    ui->contentWidget->setCableDetailViewModel(detailViewModel);
    updatePhaseSelection();
    ui->contentWidget->setViewModel(&viewModel);

    connect(ui->addButton, &QPushButton::clicked, this, &CableSegmentAddDialog::onAddClicked);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(&viewModel, QOverload<int>::of(&CableSegmentEditorViewModel::segmentLengthChanged),
            this, &CableSegmentAddDialog::onSegmentLengthChanged);
    connect(&viewModel, &CableSegmentEditorViewModel::descriptionIdCableChanged, this,
            &CableSegmentAddDialog::onDescriptionIdCableChanged);
    connect(&viewModel, &CableSegmentEditorViewModel::descriptionIdJointChanged, this,
            &CableSegmentAddDialog::onDescriptionIdJointChanged);
    connect(ui->contentWidget, &CableSegmentEditorWidget::phaseSelectionChanged, this,
            &CableSegmentAddDialog::onPhaseSelectionChanged);
    // setViewModel filled viewModel before the signals above were connected, so the first state of
    // the button and the joint list is set by hand.
    updateAddButton();
    updateJointSelection();
    updatePhaseSelection();
}

CableSegmentAddDialog::~CableSegmentAddDialog() = default;

// All phases means {0, 1, 2} on a three-phase cable and {0} on any other. Without a checked button
// the set is empty, and addSegments then adds nothing.
QSet<int> CableSegmentAddDialog::selectedPhases() const
{
    const CableSegmentEditorWidget* editor = ui->contentWidget;
    if (editor->isPhaseSelected(CableSegmentEditorWidget::AllPhases))
        return isThreePhase(cable) ? QSet<int>{0, 1, 2} : QSet<int>{0};
    for (int phase = 0; phase < 3; ++phase) {
        if (editor->isPhaseSelected(phase))
            return {phase};
    }
    return {};
}

bool CableSegmentAddDialog::anySelectedPhaseHasSegments() const
{
    if (!cable)
        return false;
    for (int phase : selectedPhases()) {
        if (cable->hasSegments(static_cast<unsigned int>(phase)))
            return true;
    }
    return false;
}

bool CableSegmentAddDialog::lastInsulationsEqual() const
{
    if (!cable)
        return true;
    // Phases 1 and 2 are compared with phase 0; updatePhaseSelection offers the all-phases choice
    // on a three-phase cable only when the three ends agree.
    const QUuid first = segmentIsolationIdOf(cable->lastSegment(0));
    return segmentIsolationIdOf(cable->lastSegment(1)) == first &&
           segmentIsolationIdOf(cable->lastSegment(2)) == first;
}

void CableSegmentAddDialog::updateAddButton()
{
    // A joint is required once a selected phase has a segment to join to. With phase 0 filled and
    // phase 1 empty, all phases needs a joint, while phase 1 alone does not.
    const bool enabled =
        viewModel.segmentLength() > 0.0 && !viewModel.descriptionIdCable().isNull() &&
        (!viewModel.descriptionIdJoint().isNull() || !anySelectedPhaseHasSegments());
    ui->addButton->setEnabled(enabled);
}

void CableSegmentAddDialog::updateJointSelection()
{
    ui->contentWidget->setJointSelectionVisible(cable && anySelectedPhaseHasSegments());
}

void CableSegmentAddDialog::updatePhaseSelection()
{
    CableSegmentEditorWidget* editor = ui->contentWidget;
    if (isThreePhase(cable)) {
        editor->setAllPhasesEnabled(lastInsulationsEqual());
        return;
    }
    editor->setAllPhasesEnabled(true);
    editor->selectPhase(CableSegmentEditorWidget::AllPhases);
    editor->setPhaseSelectionEnabled(false);
    editor->setPhaseSelectionVisible(false);
}

void CableSegmentAddDialog::addSegments()
{
    if (!cable)
        return;
    // QSet has no fixed order; sorting lets the builder receive the phases as 0, 1, 2.
    QList<int> phases = selectedPhases().values();
    std::sort(phases.begin(), phases.end());
    for (int phase : std::as_const(phases))
        CableBuilder::addSegment(cable, viewModel.segmentData(phase), true);
}

void CableSegmentAddDialog::onAddClicked()
{
    addSegments();
    if (!ui->keepOpenCheckBox->isChecked()) {
        close();
        return;
    }
    // The new sections can change both answers: a phase that was empty now needs a joint, and ends
    // that differ now rule out all phases.
    updateJointSelection();
    updatePhaseSelection();
    updateAddButton();
}

void CableSegmentAddDialog::onSegmentLengthChanged()
{
    updateAddButton();
}

void CableSegmentAddDialog::onDescriptionIdCableChanged()
{
    updateAddButton();
}

void CableSegmentAddDialog::onDescriptionIdJointChanged()
{
    updateAddButton();
}

void CableSegmentAddDialog::onPhaseSelectionChanged()
{
    updateJointSelection();
    updateAddButton();
}
