/*
 * Lets the user pick a cable type, a joint type, a length, an installation date and a phase for
 * one section, and keeps these in step with a CableSegmentEditorViewModel. The cable types run
 * from a list model through a filter model into the table, and the current table row decides the
 * type that is announced. Widget and view model are connected in both directions, with unchanged
 * values stopping the loop. Filter, sorting and last length are stored in the configuration. A
 * host sets the cable, then the view model, then a reference section if there is one.
 */
#include "ui/cables/cablesegmenteditorwidget.h"

#include "ui_cablesegmenteditorwidget.h"

#include "ui/kit/inputmessage.h"

#include "cables/cable.h"
#include "cables/segment.h"
#include "cables/segmentdescription.h"
#include "cables/segmentneighbours.h"
#include "cables/viewmodels/abstractlistviewmodel.h"
#include "cables/viewmodels/cabledetailviewmodel.h"
#include "cables/viewmodels/cableviewmodel.h"
#include "cables/viewmodels/segmentdescriptionfiltermodel.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "core/globalconfiguration.h"
#include "ui/cables/cablesegmenteditorviewmodel.h"
#include "ui/cables/cabletypeeditordialog.h"
#include "ui/kit/inputmessage.h"
#include "ui/kit/messageboxes.h"

#include <qxtlogger.h>

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString FavoriteFilterKey = QStringLiteral("CableSegmentEditorWidget/favoriteFilter");
const QString SortColumnKey = QStringLiteral("CableSegmentEditorWidget/cableTypeSortColumn");
const QString SortOrderKey = QStringLiteral("CableSegmentEditorWidget/cableTypeSortOrder");
// Unlike the three keys above, this one goes through defaultsValue and setDefaultsValue.
const QString LastLengthKey = QStringLiteral("lastSegmentLength");
// These positions have to match the columns of SegmentDescriptionListViewModel. Rows are
// identified through IdColumn, which stays readable although the table hides it.
constexpr int StarColumn = 0;
constexpr int FlagColumn = 2;
constexpr int IdColumn = 4;

GlobalConfiguration* configuration()
{
    return GlobalConfiguration::instance();
}

void writeIfChanged(const QString& key, const QVariant& value, const QVariant& defaultValue)
{
    // A missing entry reads as the default, so choosing the default does not create an entry. The
    // default passed here must be the one used when the key is read.
    if (configuration()->value(key, defaultValue) != value)
        configuration()->setValue(key, value);
}

int savedDefaultLength()
{
    // Gives 0 when no length was stored; setEditReference takes that as nothing to restore.
    return configuration()->defaultsValue(LastLengthKey).toInt();
}

} // namespace

CableSegmentEditorWidget::CableSegmentEditorWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::CableSegmentEditorWidget)
{
    ui->setupUi(this);
    applyPhaseNames();
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    // Widens a short year to four digits, so that the century can be seen: dd.MM.yy becomes
    // dd.MM.yyyy. An existing yyyy is matched as a whole and stays the same.
    format.replace(QRegularExpression(QStringLiteral("y{2,}")), QStringLiteral("yyyy"));
    ui->installationDateEdit->setDisplayFormat(format);

    // A section has a length: nought, a minus or letters are refused with the rule.
    ui->segmentLengthSpinBox->setValidator(
        new PositiveNumberValidator(tr("Must be a positive length"), ui->segmentLengthSpinBox));
    // The saved default is kept as typed, in the display unit.
    ui->segmentLengthSpinBox->setValue(savedDefaultLength());

    connect(ui->addCableTypeButton, &QPushButton::clicked, this,
            &CableSegmentEditorWidget::onAddCableTypeClicked);
    connect(ui->editCableTypeButton, &QPushButton::clicked, this,
            &CableSegmentEditorWidget::onEditCableTypeClicked);
    connect(ui->removeCableTypeButton, &QPushButton::clicked, this,
            &CableSegmentEditorWidget::onRemoveCableTypeClicked);
    cableTypeListModel = new SegmentDescriptionListViewModel(this);
    cableTypeFilterModel = new SegmentDescriptionFilterModel(this);
    cableTypeFilterModel->setSourceModel(cableTypeListModel);
    cableTypeFilterModel->setTypeFilter(SegmentDescriptionFilterModel::CableTypes);
    cableTypeFilterModel->setSortCaseSensitivity(Qt::CaseInsensitive);
    // Setting the model gives the view a new selection model, so the selectionModel() connections
    // below have to come after this line.
    ui->cableTypeView->setModel(cableTypeFilterModel);

    connect(cableTypeFilterModel, &QAbstractItemModel::rowsInserted, this,
            &CableSegmentEditorWidget::onSegmentDescriptionsChanged);
    connect(cableTypeFilterModel, &QAbstractItemModel::rowsRemoved, this,
            &CableSegmentEditorWidget::onSegmentDescriptionsChanged);
    connect(ui->cableTypeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CableSegmentEditorWidget::onCurrentCableTypeSelectionChanged);
    // The remove button follows the current row, however it was reached, so the built-in
    // default type is never offered for deletion.
    connect(ui->cableTypeView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CableSegmentEditorWidget::updateRemoveButton);
    connect(cableTypeFilterModel, &QAbstractItemModel::modelReset, this,
            &CableSegmentEditorWidget::updateRemoveButton);
    connect(ui->cableTypeView, &QAbstractItemView::doubleClicked, this,
            &CableSegmentEditorWidget::onEditCableTypeClicked);
    connect(ui->cableTypeView, &QAbstractItemView::clicked, this,
            &CableSegmentEditorWidget::onChangedSelectedCableType);
    // The typed text is set as a regular expression pattern, so a dot or an asterisk has its
    // pattern meaning.
    connect(ui->searchLineEdit, &QLineEdit::textChanged, cableTypeFilterModel,
            QOverload<const QString&>::of(&QSortFilterProxyModel::setFilterRegExp));
    connect(ui->favoriteFilterPushButton, &QPushButton::toggled, cableTypeFilterModel,
            &SegmentDescriptionFilterModel::filterFavoritesOnly);
    connect(ui->favoriteFilterPushButton, &QPushButton::toggled, this,
            &CableSegmentEditorWidget::onFavoriteFilterChanged);
    connect(ui->cableTypeView->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            &CableSegmentEditorWidget::onChangedSorting);

    // The filter is also set directly, because setChecked emits toggled only when the state
    // changes and a stored false may find the button already off.
    const bool favorites = configuration()->value(FavoriteFilterKey, false).toBool();
    ui->favoriteFilterPushButton->setChecked(favorites);
    cableTypeFilterModel->filterFavoritesOnly(favorites);
    selectCableTypeRow(0);
    ui->cableTypeView->setSortingEnabled(true);
    onCurrentCableTypeSelectionChanged();

    const int sortColumn = configuration()->value(SortColumnKey, 1).toInt();
    const int sortOrder = configuration()->value(SortOrderKey, 0).toInt();
    // Any stored order other than Qt::DescendingOrder sorts ascending. onChangedSorting is already
    // connected here, but writeIfChanged skips values that are already stored.
    ui->cableTypeView->sortByColumn(
        sortColumn, sortOrder == Qt::DescendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
    ui->cableTypeView->setColumnHidden(IdColumn, true);
    ui->cableTypeView->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Has to follow the call for all columns, which would otherwise set column 1 back to fitting
    // its contents.
    ui->cableTypeView->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);

    ui->jointListWidget->setEditable(true);
    ui->jointListWidget->setTypeFilter(SegmentDescriptionFilterModel::JointTypes);
    connect(ui->jointListWidget, &JointTypeListWidget::selectedDescriptionIdChanged, this,
            &CableSegmentEditorWidget::jointDescriptionIdChanged);

    // Connected after the stored length was put into the spin box, so loading the default does not
    // save it again.
    connect(ui->segmentLengthSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
            QOverload<double>::of(&CableSegmentEditorWidget::saveDefaultSegmentLength));
    // Changing from one button to another toggles both, so the handler can run twice for one
    // choice; it has to bear being repeated.
    for (QRadioButton* button : {static_cast<QRadioButton*>(ui->allPhasesRadioButton),
                                 static_cast<QRadioButton*>(ui->phaseL1RadioButton),
                                 static_cast<QRadioButton*>(ui->phaseL2RadioButton),
                                 static_cast<QRadioButton*>(ui->phaseL3RadioButton)})
        connect(button, &QRadioButton::toggled, this,
                &CableSegmentEditorWidget::onPhaseSelectionChanged);
    ui->reduceFollowingSegmentCheckBox->hide();
    updateRemoveButton();
    updateLengthLabel();
}

CableSegmentEditorWidget::~CableSegmentEditorWidget() = default;

void CableSegmentEditorWidget::applyPhaseNames()
{
    const QList<QRadioButton*> buttons{ui->phaseL1RadioButton, ui->phaseL2RadioButton,
                                       ui->phaseL3RadioButton};
    for (int phase = 0; phase < buttons.size(); ++phase) {
        // QAbstractButton::setText replaces the shortcut with the mnemonic in the new text or
        // clears it, so the old shortcut is kept and put back.
        const QKeySequence shortcut = buttons.at(phase)->shortcut();
        buttons.at(phase)->setText(configuration()->phaseName(phase));
        buttons.at(phase)->setShortcut(shortcut);
    }
}

void CableSegmentEditorWidget::updateLengthLabel()
{
    ui->lengthLabel->setText(tr("Length") + QStringLiteral(" [") +
                             configuration()->lengthUnitText() + QStringLiteral("]"));
}

Cable* CableSegmentEditorWidget::boundCable() const
{
    if (!cableDetailViewModel || !cableDetailViewModel->cableViewModel())
        return nullptr;
    return cableDetailViewModel->cableViewModel()->cable();
}

// Takes over the cable's joint list and installation date, then selects the first cable type and
// announces type and phase again. A model that has no cable view model yet is stored, and the
// method ends there.
void CableSegmentEditorWidget::setCableDetailViewModel(CableDetailViewModel* model)
{
    if (model == cableDetailViewModel)
        return;
    cableDetailViewModel = model;
    if (model) {
        if (!model->cableViewModel())
            return;
        Cable* cable = boundCable();
        ui->jointListWidget->setCable(cable);
        if (cable) {
            const QDate date = cable->installationDate();
            const bool known = date.isValid();
            // A cable without a date shows today's date in a disabled field with the unknown box
            // ticked, so the field holds a valid date once the box is cleared.
            ui->installationDateEdit->setDate(known ? date : QDate::currentDate());
            ui->dateUnkownButton->setChecked(!known);
            ui->installationDateEdit->setEnabled(known);
            if (viewModel)
                viewModel->setInstallationDateUnknown(!known);
        }
    }
    // A restored favourites filter can leave the table empty. Unchecking the button lifts the
    // filter through its toggled signal and stores the new state as well.
    if (cableTypeFilterModel->rowCount() == 0 && ui->favoriteFilterPushButton->isChecked())
        ui->favoriteFilterPushButton->setChecked(false);
    selectCableTypeRow(0);
    onCurrentCableTypeSelectionChanged();
    // Emitted although no button changed, so that a connected host works out again what depends on
    // phase and cable.
    emit phaseSelectionChanged();
}

void CableSegmentEditorWidget::setViewModel(CableSegmentEditorViewModel* model)
{
    // Undoes the connections to the previous model in both directions; otherwise the controls
    // would go on feeding the old model as well as the new one.
    if (viewModel) {
        disconnect(viewModel, nullptr, this, nullptr);
        disconnect(this, nullptr, viewModel, nullptr);
        disconnect(viewModel, nullptr, ui->dateUnkownButton, nullptr);
        disconnect(viewModel, nullptr, ui->installationDateEdit, nullptr);
        disconnect(ui->dateUnkownButton, nullptr, viewModel, nullptr);
        disconnect(ui->installationDateEdit, nullptr, viewModel, nullptr);
        disconnect(ui->segmentLengthSpinBox, nullptr, viewModel, nullptr);
        // This connection stays inside the widget but is made again below for the new model.
        // Without the disconnect the slot would run twice per toggle after a change of model.
        disconnect(ui->dateUnkownButton, &QCheckBox::toggled, this,
                   &CableSegmentEditorWidget::onDateUnknowButtonClicked);
    }
    viewModel = model;
    if (model) {
        connect(this, &CableSegmentEditorWidget::cableDescriptionIdChanged, model,
                &CableSegmentEditorViewModel::setDescriptionIdCable);
        connect(this, &CableSegmentEditorWidget::jointDescriptionIdChanged, model,
                &CableSegmentEditorViewModel::setDescriptionIdJoint);
        connect(model, &CableSegmentEditorViewModel::installationDateUnknownChanged,
                ui->dateUnkownButton, &QCheckBox::setChecked);
        connect(model, &CableSegmentEditorViewModel::installationDateChanged,
                ui->installationDateEdit, &QDateEdit::setDate);
        // The int overload alone is enough: it fires together with the double one, and the slot
        // reads the exact length from the model.
        connect(model, QOverload<int>::of(&CableSegmentEditorViewModel::segmentLengthChanged), this,
                &CableSegmentEditorWidget::onSegmentLengthChanged);
        connect(ui->dateUnkownButton, &QCheckBox::toggled, this,
                &CableSegmentEditorWidget::onDateUnknowButtonClicked);
        connect(ui->installationDateEdit, &QDateEdit::dateChanged, model,
                &CableSegmentEditorViewModel::setInstallationDate);
        connect(ui->segmentLengthSpinBox, QOverload<double>::of(&QDoubleSpinBox::valueChanged),
                model, QOverload<double>::of(&CableSegmentEditorViewModel::setSegmentLength));

        // A new model has missed the signals sent before it was connected, so the current state of
        // the controls is copied in. The length goes in as shown, in the display unit, and the
        // model converts it to metres.
        const SegmentDescription* current = currentSegmentDescription();
        model->setDescriptionIdCable(current ? current->id() : QUuid());
        model->setDescriptionIdJoint(ui->jointListWidget->currentJointTypeId());
        model->setInstallationDate(ui->installationDateEdit->date());
        model->setInstallationDateUnknown(ui->dateUnkownButton->isChecked());
        model->setSegmentLength(ui->segmentLengthSpinBox->value());
    }
    updateLengthLabel();
}

// Sets the reference for the phase buttons and the shorten text without loading the section's
// values, which setEditReference does in addition.
void CableSegmentEditorWidget::setInsertReference(Segment* segment)
{
    setReference(segment);
}

void CableSegmentEditorWidget::setReference(Segment* segment)
{
    referenceSegment = segment;
    // With the phase choice enabled, the reference's own phase and all phases stay available: for
    // phase index 1 the buttons of phases 0 and 2 are disabled. A null reference leaves the
    // buttons as they are.
    if (segment && ui->phaseSelectionFrame->isEnabled()) {
        ui->allPhasesRadioButton->setEnabled(true);
        for (int phase = 0; phase < 3; ++phase)
            phaseButton(phase)->setEnabled(phase == segment->phaseIndex());
    }
    onSegmentLengthChanged();
}

void CableSegmentEditorWidget::setEditReference(Segment* segment)
{
    setReference(segment);
    if (!segment)
        return;
    Cable* cable = segment->cable();
    // The joint in front of the section is preselected; without one, or without its description,
    // the joint list keeps its selection.
    const Segment* joint = cable ? jointBefore(cable, segment->id()) : nullptr;
    if (joint && joint->segmentDescription())
        ui->jointListWidget->selectJointType(joint->segmentDescription()->id());

    const SegmentDescription* type = segment->segmentDescription();
    const QUuid typeId = type ? type->id() : QUuid();
    int row = indexOfDescription(typeId);
    // The type may exist but be hidden by the favourites filter. The filter is lifted for a second
    // search and set again if the type is still not found, so it is not lost for nothing.
    if (row < 0 && ui->favoriteFilterPushButton->isChecked()) {
        ui->favoriteFilterPushButton->setChecked(false);
        row = indexOfDescription(typeId);
        if (row < 0)
            ui->favoriteFilterPushButton->setChecked(true);
    }
    selectCableTypeRow(row);
    onCurrentCableTypeSelectionChanged();

    // Filling the spin box triggers saveDefaultSegmentLength, which would make the edited
    // section's length the default for new ones. With 500 stored and a section shown as 120, 120
    // is written first and 500 put back afterwards. If nothing above 0 was stored, the section's
    // length remains as the default.
    const int previousDefault = savedDefaultLength();
    ui->segmentLengthSpinBox->setValue(configuration()->metersToDisplayLength(segment->length()));
    if (previousDefault > 0)
        saveDefaultSegmentLength(previousDefault);

    if (viewModel) {
        const QDate date = segment->installationDate();
        // The date goes first and the flag second; the model's signals then update the date field
        // and the tick box, whose toggle enables or disables the field.
        viewModel->setInstallationDate(date);
        viewModel->setInstallationDateUnknown(!date.isValid());
    }
}

// Searches the rows that pass the filter, so -1 can also mean that the type exists but is hidden.
// The row returned counts in the filter model and changes with sorting and filtering.
int CableSegmentEditorWidget::indexOfDescription(const QUuid& id) const
{
    if (id.isNull())
        return -1;
    for (int row = 0; row < cableTypeFilterModel->rowCount(); ++row) {
        if (cableTypeFilterModel->index(row, IdColumn)
                .data(AbstractListViewModel::RowIdRole)
                .toUuid() == id)
            return row;
    }
    return -1;
}

void CableSegmentEditorWidget::selectCableTypeRow(int row)
{
    if (row < 0 || row >= cableTypeFilterModel->rowCount()) {
        // clear() also removes the current index, so currentSegmentDescription returns null and a
        // null type id is announced. Row 0 of an empty table ends up here as well.
        ui->cableTypeView->selectionModel()->clear();
        return;
    }
    ui->cableTypeView->selectRow(row);
    // The code reads the type from the current index and not from the selection, so it is set
    // explicitly; this also places it in column 1, clear of the star column.
    ui->cableTypeView->setCurrentIndex(cableTypeFilterModel->index(row, 1));
}

bool CableSegmentEditorWidget::isThreePhaseCable() const
{
    const Cable* cable = boundCable();
    return cable && (cable->cableType() == 2 || cable->cableType() == 3);
}

QRadioButton* CableSegmentEditorWidget::phaseButton(int phase) const
{
    switch (phase) {
    case 0:
        return ui->phaseL1RadioButton;
    case 1:
        return ui->phaseL2RadioButton;
    case 2:
        return ui->phaseL3RadioButton;
    case AllPhases:
        return ui->allPhasesRadioButton;
    // An unknown number gives null; selectPhase then does nothing and isPhaseSelected answers
    // false.
    default:
        return nullptr;
    }
}

bool CableSegmentEditorWidget::isPhaseSelected(int phase) const
{
    // -1 asks whether no button is checked at all: with phase 1 checked, -1 gives false and 1
    // gives true.
    if (phase == -1) {
        for (int code : {0, 1, 2, AllPhases}) {
            if (phaseButton(code)->isChecked())
                return false;
        }
        return true;
    }
    const QRadioButton* button = phaseButton(phase);
    return button && button->isChecked();
}

void CableSegmentEditorWidget::selectPhase(int phase)
{
    if (QRadioButton* button = phaseButton(phase))
        button->setChecked(true);
}

void CableSegmentEditorWidget::setAllPhasesEnabled(bool enabled)
{
    ui->allPhasesRadioButton->setEnabled(enabled);
    // A disabled radio button stays checked and would still count as all phases in
    // isPhaseSelected, so the choice falls back to the first phase.
    if (!enabled && ui->allPhasesRadioButton->isChecked())
        ui->phaseL1RadioButton->setChecked(true);
}

void CableSegmentEditorWidget::setPhaseSelectionEnabled(bool enabled)
{
    // The checked button keeps its state while the frame is disabled, and isPhaseSelected still
    // reports it. setReference also looks at this state, so the order of the two calls matters.
    ui->phaseSelectionFrame->setEnabled(enabled);
}

void CableSegmentEditorWidget::setPhaseSelectionVisible(bool visible)
{
    ui->phaseSelectionFrame->setVisible(visible);
    ui->phaseSelectionLabel->setVisible(visible);
}

void CableSegmentEditorWidget::setJointSelectionVisible(bool visible)
{
    ui->jointLabel->setVisible(visible);
    ui->jointSelectionWidget->setVisible(visible);
}

void CableSegmentEditorWidget::setShortenOptionVisible(bool visible)
{
    ui->reduceFollowingSegmentCheckBox->setVisible(visible);
}

bool CableSegmentEditorWidget::isShortenChecked() const
{
    // The tick does not depend on the box being shown; hiding the option does not clear it.
    return ui->reduceFollowingSegmentCheckBox->isChecked();
}

SegmentDescription* CableSegmentEditorWidget::currentSegmentDescription() const
{
    // The current cell may lie in any column, so its row is combined with IdColumn to get the id,
    // which the filter model then resolves to the description. Without a current row the result is
    // null.
    const QModelIndex current = ui->cableTypeView->currentIndex();
    if (!current.isValid())
        return nullptr;
    const QUuid id =
        cableTypeFilterModel->index(current.row(), IdColumn).data(Qt::UserRole).toUuid();
    return cableTypeFilterModel->segmentDescription(id);
}

void CableSegmentEditorWidget::onDateUnknowButtonClicked(bool dateUnknown)
{
    ui->installationDateEdit->setEnabled(!dateUnknown);
    if (viewModel)
        viewModel->setInstallationDateUnknown(dateUnknown);
}

void CableSegmentEditorWidget::onAddCableTypeClicked()
{
    auto* dialog = new CableTypeEditorDialog(this);
    dialog->exec();
    // The widget is the dialog's parent, so without this delete every closed dialog would stay in
    // memory until the widget goes.
    delete dialog;
}

void CableSegmentEditorWidget::onEditCableTypeClicked()
{
    SegmentDescription* current = currentSegmentDescription();
    if (!current)
        return;
    auto* dialog = new CableTypeEditorDialog(this);
    dialog->setSegmentDescription(current);
    dialog->exec();
    delete dialog;
}

void CableSegmentEditorWidget::onRemoveCableTypeClicked()
{
    const QSharedPointer<QMessageBox> question = makeDeleteCableTypeBox(this);
    if (question->exec() != QMessageBox::Yes)
        return;
    // Read after the question was answered, since exec runs an event loop in which the current row
    // or its description may change.
    const SegmentDescription* current = currentSegmentDescription();
    Cable* cable = boundCable();
    if (!current || !cableTypeListModel || !cable)
        return;
    // The bound cable is asked first; for other cables the list model decides and returns a null
    // id when it refuses.
    if (cable->usesSegmentDescription(current->id())) {
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("Can't delete cable type because it is used in current cable."));
        return;
    }
    if (cableTypeListModel->removeSegmentDescription(current->id()).isNull())
        qxtLog->warning(
            QStringLiteral("[UI]"),
            tr("Can't delete cable type because it is used in at least one existing cable."));
}

void CableSegmentEditorWidget::updateRemoveButton()
{
    const QModelIndex current = ui->cableTypeView->currentIndex();
    const bool isDefault =
        current.isValid() && cableTypeFilterModel->index(current.row(), FlagColumn)
                                 .data(SegmentDescriptionListViewModel::DefaultRole)
                                 .toBool();
    // The button needs a current row that is not flagged as default; the flag is read from
    // FlagColumn whichever cell is current.
    ui->removeCableTypeButton->setEnabled(current.isValid() && !isDefault);
}

void CableSegmentEditorWidget::onChangedSelectedCableType(QModelIndex index)
{
    if (!index.isValid())
        return;
    updateRemoveButton();
    // A click on the star switches the favourite mark; in any other column it only refreshes the
    // remove button.
    if (index.column() != StarColumn)
        return;
    const QUuid id = cableTypeFilterModel->index(index.row(), IdColumn).data(Qt::UserRole).toUuid();
    onCableTypeIsFavoriteChanged(id);
}

void CableSegmentEditorWidget::onCableTypeIsFavoriteChanged(QUuid segmentDescriptionId)
{
    SegmentDescription* description =
        cableTypeFilterModel->segmentDescription(segmentDescriptionId);
    if (!description)
        return;
    // The mark is flipped and saved at once, independently of the dialog being confirmed or
    // cancelled.
    description->setFavorite(!description->isFavorite());
    description->save();
}

void CableSegmentEditorWidget::onChangedSorting(int column, Qt::SortOrder order)
{
    // The defaults 1 and 0 have to equal those the constructor reads with; otherwise a choice
    // could be taken for the default and not stored.
    writeIfChanged(SortColumnKey, column, 1);
    writeIfChanged(SortOrderKey, static_cast<int>(order), 0);
}

void CableSegmentEditorWidget::saveDefaultSegmentLength(double length)
{
    // The default is kept as a whole number: 12.4 is stored as 12 and 12.5 as 13.
    saveDefaultSegmentLength(static_cast<int>(std::lround(length)));
}

void CableSegmentEditorWidget::saveDefaultSegmentLength(int length)
{
    const QVariant stored = configuration()->defaultsValue(LastLengthKey);
    // A missing entry also converts to 0, so isValid() is tested to let a first length of 0 be
    // stored.
    if (!stored.isValid() || stored.toInt() != length)
        configuration()->setDefaultsValue(LastLengthKey, length);
}

void CableSegmentEditorWidget::onPhaseSelectionChanged()
{
    // The type is announced again with the phase; the view model ignores it if it is unchanged.
    // The length step renews the shorten text, which differs between one phase and all phases.
    onCurrentCableTypeSelectionChanged();
    onSegmentLengthChanged();
    emit phaseSelectionChanged();
}

void CableSegmentEditorWidget::onCurrentCableTypeSelectionChanged()
{
    const SegmentDescription* current = currentSegmentDescription();
    emit cableDescriptionIdChanged(current ? current->id() : QUuid());
}

void CableSegmentEditorWidget::onSegmentDescriptionsChanged()
{
    // Once the last favourite is gone, an active filter would leave an empty table, so it is
    // switched off.
    if (ui->favoriteFilterPushButton->isChecked() && cableTypeFilterModel->rowCount() == 0)
        ui->favoriteFilterPushButton->setChecked(false);
}

void CableSegmentEditorWidget::onSegmentLengthChanged()
{
    // Without a reference there is nothing to shorten, and the spin box is not written back from
    // the model.
    if (!referenceSegment)
        return;
    const double c = referenceSegment->length();
    const double d = viewModel ? viewModel->segmentLength() : 0.0;
    // The remaining length shown is at least 1 m: 100 m less 30 m gives 70 m, while 30 m less 29.5
    // m gives 1 m.
    const double r = (c - d) > 1.0 ? c - d : 1.0;
    if (ui->allPhasesRadioButton->isChecked())
        ui->reduceFollowingSegmentCheckBox->setText(
            tr("Shorten all direct following Segment by %1 m").arg(d));
    else
        ui->reduceFollowingSegmentCheckBox->setText(
            tr("Shorten selected Segment from %1 m to %2 m").arg(c).arg(r));
    // The model holds metres and the spin box the display unit, so the value is converted before
    // the two are compared.
    const double shown = configuration()->metersToDisplayLength(d);
    // Only a real difference: the spin box rounds to its decimals, and writing back a rounded
    // value would feed itself.
    if (std::abs(ui->segmentLengthSpinBox->value() - shown) >= 0.05)
        ui->segmentLengthSpinBox->setValue(shown);
}

void CableSegmentEditorWidget::onFavoriteFilterChanged(bool checked)
{
    writeIfChanged(FavoriteFilterKey, checked, false);
}

void CableSegmentEditorWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // retranslateUi puts the form's own texts back, so the configured phase names and the
        // length unit have to be applied again after it.
        ui->retranslateUi(this);
        applyPhaseNames();
        updateLengthLabel();
    }
    QWidget::changeEvent(event);
}
