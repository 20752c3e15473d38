/*
 * Shows the sections of a cable in a table and lets the user add, insert, edit, remove and cut
 * them. The detail view model supplies the cable and the list, a proxy model feeds the table, and
 * changes to the cable go through CableBuilder or the dialogs. The selection is kept twice, as a
 * section id and as a row: the id survives changes to the list, and the row is looked up from it
 * again. Selecting a row calls back into the widget and overwrites both, so the order of selecting
 * and storing matters. Button states follow from the cable, the selected id and the cutting mode,
 * and are refreshed after each action.
 */
#include "ui/cables/cablesegmentlistwidget.h"

#include "ui_cablesegmentlistwidget.h"

#include "cables/cable.h"
#include "cables/cablebuilder.h"
#include "cables/cablemanager.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentneighbours.h"
#include "cables/viewmodels/abstractlistviewmodel.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/segmentlistfilterviewmodel.h"
#include "cables/viewmodels/segmentlistviewmodel.h"
#include "core/corecontext.h"
#include "ui/cables/cablesegmentadddialog.h"
#include "ui/cables/cablesegmenteditdialog.h"
#include "ui/cables/cablesegmentinsertdialog.h"

#include <QDate>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTimer>

namespace {

constexpr int PhaseColumn = 0;
constexpr int IdColumn = 2;
constexpr int ResizeDelayMs = 50;

// Three-way order by phase first and position second; 0 means that both are equal.
int compareSegments(const Segment* left, const Segment* right)
{
    if (left->phaseIndex() != right->phaseIndex())
        return left->phaseIndex() < right->phaseIndex() ? -1 : 1;
    if (left->position() != right->position())
        return left->position() < right->position() ? -1 : 1;
    return 0;
}

// Registered cables take precedence; a temporary cable is returned only if the manager has no
// registered one under this id.
Cable* cableOf(const QUuid& id)
{
    CableManager* cables = CoreContext::instance()->cableManager();
    if (!cables || id.isNull())
        return nullptr;
    Cable* cable = cables->cable(id);
    return cable ? cable : cables->temporaryCable(id);
}

} // namespace

bool CableSegmentListWidget::segmentsAscending(const Segment* left, const Segment* right)
{
    // Null entries sort last and two nulls count as equal, which keeps this a strict ordering as
    // sort algorithms require.
    if (!left || !right)
        return left && !right;
    return compareSegments(left, right) < 0;
}

// Phases still ascend, only the positions within a phase descend: phase 0 with positions 2, 1
// comes before phase 1 with positions 2, 1. Nulls go last here too.
bool CableSegmentListWidget::segmentsReversePositions(const Segment* left, const Segment* right)
{
    if (!left || !right)
        return left && !right;
    if (left->phaseIndex() != right->phaseIndex())
        return left->phaseIndex() < right->phaseIndex();
    return left->position() > right->position();
}

CableSegmentListWidget::CableSegmentListWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CableSegmentListWidget)
{
    ui->setupUi(this);
    proxyModel = new SegmentListFilterViewModel(this);
    resizeTimer = new QTimer(this);
    resizeTimer->setObjectName(QStringLiteral("resizeTimer"));
    resizeTimer->setSingleShot(true);
    ui->editFrame->hide();
    // The model has to be set before selectionModel() is used below, because setModel() gives the
    // view a new selection model and a connection to the old one would be lost.
    ui->segmentTableView->setModel(proxyModel);
    ui->segmentTableView->setColumnTinted(0, false);
    // Column names on two lines where that keeps every column within the page.
    ui->segmentTableView->setCompactHeader();

    connect(ui->addSegmentButton, &QPushButton::clicked, this,
            &CableSegmentListWidget::onAddSegmentClicked);
    connect(ui->insertSegmentButton, &QPushButton::clicked, this,
            &CableSegmentListWidget::onInsertSegmentClicked);
    connect(ui->editSegmentButton, &QPushButton::clicked, this,
            &CableSegmentListWidget::handleEditSegmentClicked);
    connect(ui->removeSegmentButton, &QPushButton::clicked, this,
            &CableSegmentListWidget::onRemoveSegmentClicked);
    // After the buttons' own slots, so that a dialog runs before the cutting mode is reset.
    for (QPushButton* button :
         {ui->cutOnePhaseButton, ui->cutAllPhaseButton, ui->addSegmentButton,
          ui->insertSegmentButton, ui->editSegmentButton, ui->removeSegmentButton})
        connect(button, &QPushButton::clicked, this, &CableSegmentListWidget::onCuttingModeChanged);
    connect(proxyModel, &QAbstractItemModel::rowsInserted, this,
            &CableSegmentListWidget::onSegmentListChanged);
    connect(proxyModel, &QAbstractItemModel::rowsRemoved, this,
            &CableSegmentListWidget::onSegmentListChanged);
    connect(ui->segmentTableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CableSegmentListWidget::onCurrentRowChanged);
    connect(ui->segmentTableView, &QAbstractItemView::doubleClicked, this,
            &CableSegmentListWidget::handleEditSegmentClicked);
    connect(resizeTimer, &QTimer::timeout, this, &CableSegmentListWidget::onSegmentListChanged);

    selectRow(currentRow);
    ui->insertSegmentButton->setEnabled(false);
    ui->editSegmentButton->setEnabled(false);
    ui->removeSegmentButton->setEnabled(false);
    updateEditButtons();
}

CableSegmentListWidget::~CableSegmentListWidget() = default;

// Null when no detail view model is set or it has no cable view model, so callers have to check
// the result.
Cable* CableSegmentListWidget::boundCable() const
{
    if (!viewModel || !viewModel->cableViewModel())
        return nullptr;
    return viewModel->cableViewModel()->cable();
}

void CableSegmentListWidget::setViewModel(CableDetailViewModel* model)
{
    if (model == viewModel)
        return;
    // The old model and its cable view model are separate senders, so both are disconnected;
    // otherwise a previous cable would keep driving this table.
    if (viewModel) {
        disconnect(viewModel, nullptr, this, nullptr);
        if (viewModel->cableViewModel())
            disconnect(viewModel->cableViewModel(), nullptr, this, nullptr);
    }
    viewModel = model;
    if (model) {
        CableViewModel* cableModel = model->cableViewModel();
        connect(cableModel, &CableViewModel::segmentListChanged, this,
                &CableSegmentListWidget::onSegmentListChanged);
        connect(cableModel, &CableViewModel::segmentListChanged, this,
                &CableSegmentListWidget::updateEditButtons);
        connect(cableModel, &CableViewModel::cableIdChanged, this,
                &CableSegmentListWidget::onCableIdChanged);
        connect(cableModel, &CableViewModel::cableTypeIdChanged, this,
                &CableSegmentListWidget::onCableTypeIdChanged);
        proxyModel->setSourceModel(model->segmentListViewModel());
        QHeaderView* header = ui->segmentTableView->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Resize modes may only be set for existing sections, and the header can still have fewer
        // than three columns here.
        if (header->count() > IdColumn)
            header->setSectionResizeMode(IdColumn, QHeaderView::Stretch);
        // The type is taken from the cable the manager knows under this id. Type 0 leaves the
        // phase column as it is until a change signal brings a usable type.
        if (const Cable* cable = model->cable()) {
            if (const Cable* registered = cableOf(cable->id())) {
                if (registered->cableType() != 0) {
                    applyPhaseColumnRule(registered->cableType(), false);
                    updateEditButtons();
                }
            }
        }
    } else {
        proxyModel->setSourceModel(nullptr);
    }
    onSegmentListChanged();
    updateEditButtons();
}

void CableSegmentListWidget::setEditable(bool editable)
{
    ui->editFrame->setVisible(editable);
    if (editable) {
        ui->segmentTableView->setSelectionMode(QAbstractItemView::SingleSelection);
        selectRow(currentRow);
    } else {
        ui->segmentTableView->setSelectionMode(QAbstractItemView::NoSelection);
    }
}

// Shows the phase column for types 2 and 3 and hides it for others. Type 0 is the special case: it
// hides the column if unknownHides is set and otherwise changes nothing.
void CableSegmentListWidget::applyPhaseColumnRule(int cableType, bool unknownHides)
{
    if (cableType == 0 && !unknownHides)
        return;
    ui->segmentTableView->setColumnHidden(PhaseColumn, !(cableType == 2 || cableType == 3));
}

// Searches from row 0 for the first row whose id column holds exactly this id; -1 if there is
// none, which selectRow() ignores.
int CableSegmentListWidget::rowOfSegment(const QUuid& id) const
{
    if (id.isNull())
        return -1;
    const QModelIndexList hits =
        proxyModel->match(proxyModel->index(0, IdColumn), Qt::UserRole, id, 1, Qt::MatchExactly);
    return hits.isEmpty() ? -1 : hits.first().row();
}

void CableSegmentListWidget::selectRow(int row)
{
    if (row < 0 || row >= proxyModel->rowCount())
        return;
    // If this moves to another row, onCurrentRowChanged() runs before the call returns, overwrites
    // currentSegmentId and currentRow and emits segmentSelected.
    ui->segmentTableView->setCurrentIndex(proxyModel->index(row, 0));
    ui->segmentTableView->selectRow(row);
}

void CableSegmentListWidget::selectSegment(QUuid segmentId)
{
    const int row = rowOfSegment(segmentId);
    selectRow(row);
    // Stored after selectRow(), so that the requested id wins over what the row change has
    // written. If the section is not in the list, the id is kept with row -1 while the table
    // selection stays where it was.
    currentSegmentId = segmentId;
    currentRow = row;
}

// Moves to the given section only if validateStructure() returns false for it. Otherwise the
// current section is selected again, which finds its row anew after the list has changed.
void CableSegmentListWidget::selectIfUnjoined(const QUuid& id)
{
    const Cable* cable = boundCable();
    if (cable && !validateStructure(cable, id))
        selectSegment(id);
    else
        selectSegment(currentSegmentId);
}

void CableSegmentListWidget::refreshIcons() {}

// Splits a section in two: a new piece of the same cable type is inserted, the old section is
// shortened by that length and then replaced with data that carries its original installation
// date.
void CableSegmentListWidget::onSegmentCut(QUuid segmentId, double position)
{
    Cable* cable = boundCable();
    const Segment* segment = cable ? cable->segment(segmentId) : nullptr;
    const SegmentDescription* description = segment ? segment->segmentDescription() : nullptr;
    if (!description)
        return;
    const double length = segment->length();
    const auto phase = static_cast<unsigned int>(segment->phaseIndex());
    const bool first = cable->firstSegment(phase) == segment;
    // In the first section of a phase the position is counted from the other end. Cutting 10 m at
    // 3 gives a new piece of 7 m and a rest of 3 m there, but a piece of 3 m and a rest of 7 m
    // elsewhere.
    if (first)
        position = length - position;
    // A cut exactly at either end would leave a piece without length, so it is ignored.
    if (length - position == 0.0 || position == 0.0)
        return;

    CableBuilder::SegmentData piece;
    piece.phase = segment->phaseIndex();
    piece.cableDescriptionId = description->id();
    piece.jointDescriptionId = CableManager::defaultJointDescriptionId();
    piece.length = position;
    piece.installationDate = QDate::currentDate();
    // Read before the builder changes the phase, because the rest gets this date back while the
    // new piece is dated today.
    const QDate oldDate = segment->installationDate();
    const int before = cable->segmentsOfPhase(phase).size();
    CableBuilder::insertSegment(cable, piece, segmentId);
    // If the section count has not grown, nothing was inserted, and shortening the section would
    // lose cable length.
    if (cable->segmentsOfPhase(phase).size() <= before)
        return;
    if (!CableBuilder::setSegmentLength(cable, length - position, segmentId))
        return;
    CableBuilder::SegmentData rest;
    rest.phase = static_cast<int>(phase);
    rest.cableDescriptionId = description->id();
    rest.length = length - position;
    rest.installationDate = oldDate;
    CableBuilder::replaceSegment(cable, segmentId, rest);
}

void CableSegmentListWidget::onEditSegmentClicked(QUuid segmentId)
{
    // The selection comes first because the edit handler works on currentSegmentId.
    selectSegment(segmentId);
    handleEditSegmentClicked();
}

void CableSegmentListWidget::onCableIdChanged(QUuid cableId)
{
    const Cable* cable = cableOf(cableId);
    if (!cable || cable->cableType() == 0)
        return;
    applyPhaseColumnRule(cable->cableType(), false);
    updateEditButtons();
}

void CableSegmentListWidget::onAddSegmentClicked()
{
    CableSegmentAddDialog dialog(viewModel, this);
    dialog.exec();
    selectRow(currentRow);
    updateEditButtons();
}

void CableSegmentListWidget::onInsertSegmentClicked()
{
    if (currentSegmentId.isNull() || !viewModel || !viewModel->segmentListViewModel())
        return;
    Segment* segment = viewModel->segmentListViewModel()->segment(currentSegmentId);
    if (!segment)
        return;
    CableSegmentInsertDialog dialog(segment, viewModel, this);
    dialog.exec();
    selectIfUnjoined(currentSegmentId);
    updateEditButtons();
}

void CableSegmentListWidget::onRemoveSegmentClicked()
{
    Cable* cable = boundCable();
    if (currentSegmentId.isNull() || !cable || !cable->segment(currentSegmentId))
        return;
    // Both neighbours are looked up before the removal, since afterwards the id no longer has a
    // place in the cable.
    const QUuid previous = cableSegmentIdBefore(cable, currentSegmentId);
    const QUuid next = cableSegmentIdAfter(cable, currentSegmentId);
    CableBuilder::removeSegment(cable, currentSegmentId);
    selectIfUnjoined(next);
    // The following section is preferred, the preceding one is used at the end. With neither, a
    // null id is stored and the buttons that need a selection are disabled.
    const QUuid chosen = next.isNull() ? previous : next;
    selectSegment(chosen);
    updateEditButtons();
}

void CableSegmentListWidget::onCurrentRowChanged()
{
    ui->cutOnePhaseButton->setChecked(false);
    ui->cutAllPhaseButton->setChecked(false);
    const QModelIndex current = ui->segmentTableView->currentIndex();
    // Without a current row the last id and row are kept, so that the selection can be restored
    // later.
    if (!current.isValid())
        return;
    currentSegmentId = current.data(AbstractListViewModel::RowIdRole).toUuid();
    emit segmentSelected(currentSegmentId);
    currentRow = currentSegmentId.isNull() ? 0 : current.row();
    updateEditButtons();
}

void CableSegmentListWidget::onSegmentListChanged()
{
    // Any caller but the timer only restarts it, so a burst of changes costs one resize: changes
    // at 0, 20 and 40 ms lead to a single pass at about 90 ms.
    if (sender() != resizeTimer) {
        resizeTimer->start(ResizeDelayMs);
        return;
    }
    resizeTimer->stop();
    ui->segmentTableView->resizeColumnsToContents();
    ui->segmentTableView->resizeRowsToContents();
    QHeaderView* header = ui->segmentTableView->horizontalHeader();
    if (header->count() > IdColumn)
        header->setSectionResizeMode(IdColumn, QHeaderView::Stretch);
}

void CableSegmentListWidget::onCableTypeIdChanged(int cableType)
{
    // Unlike the other callers, a change to type 0 hides the phase column here.
    applyPhaseColumnRule(cableType, true);
}

void CableSegmentListWidget::onCuttingModeChanged()
{
    // The mode depends on which button was clicked: 3 for all phases, 1 for one phase, 0 for any
    // other button or when a cut button is switched off again. Unchecking the other button does
    // not emit clicked, so this slot is not entered twice.
    QObject* origin = sender();
    if (origin == ui->cutAllPhaseButton && ui->cutAllPhaseButton->isChecked()) {
        ui->cutOnePhaseButton->setChecked(false);
        emit cuttingModeChanged(3);
    } else if (origin == ui->cutOnePhaseButton && ui->cutOnePhaseButton->isChecked()) {
        ui->cutAllPhaseButton->setChecked(false);
        emit cuttingModeChanged(1);
    } else {
        ui->cutOnePhaseButton->setChecked(false);
        ui->cutAllPhaseButton->setChecked(false);
        emit cuttingModeChanged(0);
    }
    updateEditButtons();
}

void CableSegmentListWidget::updateEditButtons()
{
    const Cable* cable = boundCable();
    if (!cable) {
        // Without a cable only adding stays possible.
        ui->addSegmentButton->setEnabled(true);
        for (QPushButton* button :
             {ui->insertSegmentButton, ui->editSegmentButton, ui->removeSegmentButton,
              ui->cutOnePhaseButton, ui->cutAllPhaseButton})
            button->setEnabled(false);
        return;
    }
    const bool hasSegments = !cable->segments(Cable::AllPhases).isEmpty();
    // An id left over from a cable that is now empty would keep the edit buttons enabled.
    if (!hasSegments)
        currentSegmentId = QUuid();
    const bool selected = !currentSegmentId.isNull();
    const bool cutting = ui->cutOnePhaseButton->isChecked() || ui->cutAllPhaseButton->isChecked();
    ui->addSegmentButton->setEnabled(!cutting);
    ui->insertSegmentButton->setEnabled(selected && !cutting);
    ui->editSegmentButton->setEnabled(selected && !cutting);
    ui->removeSegmentButton->setEnabled(selected && !cutting);
    // The cut buttons do not depend on the cutting mode, so a second click can always end it.
    ui->cutOnePhaseButton->setEnabled(hasSegments);
    ui->cutAllPhaseButton->setEnabled(hasSegments);
}

void CableSegmentListWidget::handleEditSegmentClicked()
{
    Cable* cable = boundCable();
    if (currentSegmentId.isNull() || !cable || !viewModel->segmentListViewModel())
        return;
    Segment* segment = viewModel->segmentListViewModel()->segment(currentSegmentId);
    if (!segment)
        return;
    // Copied because the dialog runs an event loop and the selection can change during it.
    const QUuid edited = currentSegmentId;
    {
        CableSegmentEditDialog dialog(segment, viewModel, this);
        dialog.exec();
    }
    // Fetched again, as the bound cable may have changed or gone while the dialog was open.
    cable = boundCable();
    if (!cable)
        return;
    const QUuid next = cableSegmentIdAfter(cable, edited);
    // The selection may pass through the following section on the way, but the last call brings it
    // back to the edited one.
    selectIfUnjoined(edited);
    selectIfUnjoined(next);
    selectSegment(edited);
    updateEditButtons();
}

void CableSegmentListWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
