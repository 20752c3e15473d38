/*
 * Loads an existing section into the embedded editor and, on Edit, writes the edited values back
 * through CableBuilder to that section or to the sections at the same distance in all three
 * phases. The editor keeps viewModel up to date, and its signals re-check the Edit button. Cable
 * and section are held by QPointer, so the methods test them again before use.
 */
#include "ui/cables/cablesegmenteditdialog.h"

#include "ui_cablesegmenteditdialog.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/segment.h"
#include "cables/segmentneighbours.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "ui/cables/cablesegmenteditorviewmodel.h"
#include "ui/cables/cablesegmentlistwidget.h"

#include <qxtlogger.h>

QString CableSegmentEditDialog::editTitle()
{
    // The placeholder stays in the returned text; the constructor fills it in with the start
    // distance.
    static const QString title = QObject::tr(
        "Edit cable section @%1m", "%1 is replaced with a distance value do not translate this "
                                   "placeholder");
    return title;
}

CableSegmentEditDialog::CableSegmentEditDialog(Segment* segment,
                                               CableDetailViewModel* detailViewModel,
                                               CableSegmentListWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CableSegmentEditDialog)
    , viewModel(new CableSegmentEditorViewModel)
    , referenceSegment(segment)
{
    ui->setupUi(this);
    setWindowTitle(editTitle().arg(segment ? segment->distance(false) : 0.0));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    cable = detailViewModel ? detailViewModel->cable() : nullptr;
    CableSegmentEditorWidget* editor = ui->editorWidget;
    editor->setCableDetailViewModel(detailViewModel);
    // The view model has to be in place before setEditReference, which writes the section's
    // installation date into it and passes the length on through the spin box connection.
    editor->setViewModel(viewModel.get());
    editor->setEditReference(segment);

    editor->setJointSelectionVisible(hasNeighbourCableSection());
    const int type = cable ? cable->cableType() : 0;
    // For type 3 the phase buttons are shown but locked, so the user sees the section's phase
    // without being able to choose all phases.
    editor->setPhaseSelectionEnabled(cable && type == 2);
    editor->setPhaseSelectionVisible(type == 2 || type == 3);
    if (segment)
        editor->selectPhase(segment->phaseIndex());

    connect(ui->editButton, &QPushButton::clicked, this, &CableSegmentEditDialog::onEditClicked);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(viewModel.get(), QOverload<int>::of(&CableSegmentEditorViewModel::segmentLengthChanged),
            this, &CableSegmentEditDialog::onSegmentLengthChanged);
    connect(viewModel.get(), &CableSegmentEditorViewModel::descriptionIdCableChanged, this,
            &CableSegmentEditDialog::onDescriptionIdCableChanged);
    connect(viewModel.get(), &CableSegmentEditorViewModel::descriptionIdJointChanged, this,
            &CableSegmentEditDialog::onDescriptionIdJointChanged);
    updateEditButton();
}

CableSegmentEditDialog::~CableSegmentEditDialog() = default;

// Looks for a cable section on either side of the edited one. Without a section or a cable it logs
// a warning and answers false, which also drops the need for a joint.
bool CableSegmentEditDialog::hasNeighbourCableSection() const
{
    if (!referenceSegment || !cable) {
        qxtLog->warning(QStringLiteral("[CableSegmentEditDialog]:"),
                        QStringLiteral("Reference Segment not set!"));
        return false;
    }
    const QUuid id = referenceSegment->id();
    return !cableSegmentIdBefore(cable, id).isNull() || !cableSegmentIdAfter(cable, id).isNull();
}

void CableSegmentEditDialog::updateEditButton()
{
    // Length and cable type are required in every case, the joint type only beside another
    // section: a lone section can be saved without one.
    const bool enabled = viewModel->segmentLength() > 0.0 &&
                         !viewModel->descriptionIdCable().isNull() &&
                         (!viewModel->descriptionIdJoint().isNull() || !hasNeighbourCableSection());
    ui->editButton->setEnabled(enabled);
}

void CableSegmentEditDialog::onEditClicked()
{
    if (!cable || !referenceSegment)
        return;
    // A single phase is taken from the section itself and not from the buttons.
    const QList<int> phases = ui->editorWidget->isPhaseSelected(CableSegmentEditorWidget::AllPhases)
                                  ? QList<int>{0, 1, 2}
                                  : QList<int>{referenceSegment->phaseIndex()};
    // Read once before the first edit, so that a changed length or position cannot shift the
    // lookup for the phases that follow.
    const double start = referenceSegment->distance(false);
    for (int phase : phases) {
        // The sections of the other phases are found by distance, as their ids differ; a phase
        // with nothing there is left alone.
        const Segment* target = cable->segmentAtDistance(start, static_cast<unsigned int>(phase));
        if (!target)
            continue;
        CableBuilder::editSegment(cable, viewModel->segmentData(phase), target->id());
    }
    close();
}

void CableSegmentEditDialog::onSegmentLengthChanged()
{
    updateEditButton();
}

void CableSegmentEditDialog::onDescriptionIdCableChanged()
{
    updateEditButton();
}

void CableSegmentEditDialog::onDescriptionIdJointChanged()
{
    updateEditButton();
}
