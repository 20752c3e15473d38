/*
 * Puts a new section with a joint into a cable at a given section. The editor widget works on a
 * view model owned by the dialog; its change signals switch the insert button, and a click turns
 * its data into one builder insertion for each affected phase. The reference section's start
 * distance picks the target section in each phase, and the target can then be shortened to make
 * room.
 */
#include "ui/cables/cablesegmentinsertdialog.h"

#include "ui_cablesegmentinsertdialog.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/segment.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "ui/cables/cablesegmenteditorviewmodel.h"
#include "ui/cables/cablesegmentlistwidget.h"

#include <algorithm>

namespace {

// Lower limit for a shortened section. With 5 m in place and 8 m inserted, max(5 - 8, 1) leaves 1
// m, so the phase grows by 4 m instead of keeping its length.
constexpr double ShortestRemainder = 1.0;

// A length set on its own is not announced by the builder; the list and the plan follow these.
void announce(Cable* cable)
{
    // Distances and location maps are refreshed before the signals go out, so that slots reading
    // the cable find the new values.
    cable->updateDistances();
    cable->updateLocationMaps();
    cable->emitSegmentListChanged();
    cable->emitLengthChanged();
    cable->emitVelocityChanged();
    cable->emitChanged();
}

} // namespace

QString CableSegmentInsertDialog::insertTitle()
{
    static const QString title = QObject::tr(
        "Insert Cable Section @%1m", "%1 is replaced with a distance value do not translate this "
                                     "placeholder");
    return title;
}

CableSegmentInsertDialog::CableSegmentInsertDialog(Segment* segment,
                                                   CableDetailViewModel* detailViewModel,
                                                   CableSegmentListWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CableSegmentInsertDialog)
    , viewModel(new CableSegmentEditorViewModel)
    , referenceSegment(segment)
{
    ui->setupUi(this);
    setWindowTitle(insertTitle().arg(segment ? segment->distance(false) : 0.0));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    cable = detailViewModel ? detailViewModel->cable() : nullptr;
    CableSegmentEditorWidget* editor = ui->insertWidget;
    editor->setCableDetailViewModel(detailViewModel);
    editor->setViewModel(viewModel.get());
    editor->setInsertReference(segment);

    editor->setJointSelectionVisible(true);
    editor->setShortenOptionVisible(true);
    // Without a cable the type counts as 0, which hides the phase selection. Type 3 shows it but
    // keeps it disabled; only type 2 lets the user change it.
    const int type = cable ? cable->cableType() : 0;
    editor->setPhaseSelectionEnabled(cable && type == 2);
    editor->setPhaseSelectionVisible(type == 2 || type == 3);
    if (segment)
        editor->selectPhase(segment->phaseIndex());

    connect(ui->insertButton, &QPushButton::clicked, this,
            &CableSegmentInsertDialog::onInsertClicked);
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(viewModel.get(), QOverload<int>::of(&CableSegmentEditorViewModel::segmentLengthChanged),
            this, &CableSegmentInsertDialog::onSegmentLengthChanged);
    connect(viewModel.get(), &CableSegmentEditorViewModel::descriptionIdCableChanged, this,
            &CableSegmentInsertDialog::onDescriptionIdCableChanged);
    connect(viewModel.get(), &CableSegmentEditorViewModel::descriptionIdJointChanged, this,
            &CableSegmentInsertDialog::onDescriptionIdJointChanged);
    // The connections are made after the editor has been set up, so nothing that changed during
    // the setup reached the dialog and the button state has to be set once here.
    updateInsertButton();
}

// Defaulted here because unique_ptr needs the complete form and view model types to delete them,
// and the header only declares them.
CableSegmentInsertDialog::~CableSegmentInsertDialog() = default;

void CableSegmentInsertDialog::updateInsertButton()
{
    ui->insertButton->setEnabled(viewModel->segmentLength() > 0.0 &&
                                 !viewModel->descriptionIdCable().isNull() &&
                                 !viewModel->descriptionIdJoint().isNull());
}

void CableSegmentInsertDialog::onInsertClicked()
{
    // Both are QPointers and become null if their object is destroyed while the dialog is open.
    if (!cable || !referenceSegment)
        return;
    const QList<int> phases = ui->insertWidget->isPhaseSelected(CableSegmentEditorWidget::AllPhases)
                                  ? QList<int>{0, 1, 2}
                                  : QList<int>{referenceSegment->phaseIndex()};
    // Read once before the loop, so that each phase is searched at the same distance even if an
    // insertion moves the reference section.
    const double start = referenceSegment->distance(false);
    const bool shorten = ui->insertWidget->isShortenChecked();
    for (int phase : phases) {
        const auto index = static_cast<unsigned int>(phase);
        const Segment* target = cable->segmentAtDistance(start, index);
        if (!target)
            continue;
        // Id and length are copied first, so that the target pointer is not needed once the
        // builder has changed the phase.
        const QUuid targetId = target->id();
        const double targetLength = target->length();
        const int before = cable->segmentsOfPhase(index).size();
        const CableBuilder::SegmentData data = viewModel->segmentData(phase);
        CableBuilder::insertSegment(cable, data, targetId);
        // Success is judged by the grown section count. Without this check a refused insertion
        // would still shorten the target.
        const bool inserted = cable->segmentsOfPhase(index).size() > before;
        if (inserted && shorten &&
            CableBuilder::setSegmentLength(
                cable, std::max(targetLength - data.length, ShortestRemainder), targetId))
            announce(cable);
    }
    close();
}

void CableSegmentInsertDialog::onSegmentLengthChanged()
{
    updateInsertButton();
}

void CableSegmentInsertDialog::onDescriptionIdCableChanged()
{
    updateInsertButton();
}

void CableSegmentInsertDialog::onDescriptionIdJointChanged()
{
    updateInsertButton();
}
