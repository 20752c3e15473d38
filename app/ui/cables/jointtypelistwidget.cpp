/*
 * Offers the joint types in a combo box and adds, edits or removes them through the buttons beside
 * it. The list model feeds a filter model and the combo box shows the filter model, so a combo row
 * is also a filter model row and leads to the type's id. The list is meant to stay empty until
 * setTypeFilter asks for joint types, which also selects the stored default. Selections go out
 * through selectedDescriptionIdChanged. The cable given by setCable decides together with the
 * default flag whether removal is offered.
 */
#include "ui/cables/jointtypelistwidget.h"

#include "ui_jointtypelistwidget.h"

#include "cables/cable.h"
#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/viewmodels/segmentdescriptionfiltermodel.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "ui/cables/jointtypeeditordialog.h"
#include "ui/kit/messageboxes.h"

#include <qxtlogger.h>

#include <QEvent>

namespace {

const QString DefaultJointKey = QStringLiteral("DefaultJoint");
// Cells of this column give the description's id under Qt::UserRole.
constexpr int IdColumn = 4;
constexpr int FlagColumn = 2;

QUuid storedDefaultJointId()
{
    return GlobalConfiguration::instance()->defaultsValue(DefaultJointKey).toUuid();
}

} // namespace

JointTypeListWidget::JointTypeListWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::JointTypeListWidget)
{
    ui->setupUi(this);
    filterModel = new SegmentDescriptionFilterModel(this);
    listModel = new SegmentDescriptionListViewModel(this);
    filterModel->setSourceModel(listModel);
    filterModel->setTypeFilter(SegmentDescriptionFilterModel::NoTypes);
    filterModel->filterFavoritesOnly(false);
    filterModel->filterDuplicates(true);
    filterModel->filterEmptyNames(false);
    // Column 1 is also the one the combo box shows, so the entries read in ascending order.
    filterModel->sort(1, Qt::AscendingOrder);

    ui->jointTypeComboBox->setModel(filterModel);
    ui->jointTypeComboBox->setModelColumn(1);
    ui->jointTypeComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    CableManager* cables = CoreContext::instance()->cableManager();
    // A stored id that the cable manager doesn't know is replaced by CableManager's own default
    // here, before setTypeFilter looks for it in the list.
    if (!cables || !cables->segmentDescription(storedDefaultJointId()))
        GlobalConfiguration::instance()->setDefaultsValue(
            DefaultJointKey, CableManager::defaultJointDescriptionId());

    connect(ui->addJointTypeButton, &QPushButton::clicked, this,
            &JointTypeListWidget::onAddClicked);
    connect(ui->editJointTypeButton, &QPushButton::clicked, this,
            &JointTypeListWidget::onEditClicked);
    connect(ui->removeJointTypeButton, &QPushButton::clicked, this,
            &JointTypeListWidget::onRemoveClicked);
    connect(filterModel, &QAbstractItemModel::dataChanged, this,
            &JointTypeListWidget::onJointListChanged);
    connect(ui->jointTypeComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &JointTypeListWidget::onSelectedJointTypeChanged);
    setEditable(false);
}

JointTypeListWidget::~JointTypeListWidget() = default;

void JointTypeListWidget::setEditable(bool editable)
{
    ui->editFrame->setEnabled(editable);
    ui->editFrame->setVisible(editable);
}

void JointTypeListWidget::setTypeFilter(int code)
{
    if (code != SegmentDescriptionFilterModel::JointTypes) {
        filterModel->setTypeFilter(SegmentDescriptionFilterModel::NoTypes);
        return;
    }
    const QUuid id = storedDefaultJointId();
    // The filter has to let the joint types in before the search, because match looks at the
    // filtered rows and NoTypes leaves none to find.
    filterModel->setTypeFilter(SegmentDescriptionFilterModel::JointTypes);
    const QModelIndexList hits =
        filterModel->match(filterModel->index(0, IdColumn), Qt::UserRole, id, 1, Qt::MatchExactly);
    if (!hits.isEmpty()) {
        ui->jointTypeComboBox->setCurrentIndex(hits.first().row());
        // The combo box signals a change of row alone; this emit also tells listeners when the
        // default was already the current row. After a real change they hear the id twice, once
        // from onSelectedJointTypeChanged.
        emit selectedDescriptionIdChanged(id);
    }
}

void JointTypeListWidget::setCable(Cable* value)
{
    cable = value;
    updateRemoveButton();
}

void JointTypeListWidget::selectJointType(const QUuid& id)
{
    const QModelIndexList hits =
        filterModel->match(filterModel->index(0, IdColumn), Qt::UserRole, id, 1, Qt::MatchExactly);
    if (hits.isEmpty())
        return;
    ui->jointTypeComboBox->setCurrentIndex(hits.first().row());
    emit selectedDescriptionIdChanged(id);
}

QUuid JointTypeListWidget::currentJointTypeId() const
{
    const int row = ui->jointTypeComboBox->currentIndex();
    // An empty list or a cleared selection gives row -1, which is answered with a null id.
    if (row < 0)
        return QUuid();
    return filterModel->index(row, IdColumn).data(Qt::UserRole).toUuid();
}

SegmentDescription* JointTypeListWidget::currentJointType() const
{
    CableManager* cables = CoreContext::instance()->cableManager();
    const QUuid id = currentJointTypeId();
    return (cables && !id.isNull()) ? cables->segmentDescription(id) : nullptr;
}

void JointTypeListWidget::onAddClicked()
{
    auto* dialog = new JointTypeEditorDialog(this);
    dialog->exec();
    delete dialog;
}

void JointTypeListWidget::onEditClicked()
{
    auto* dialog = new JointTypeEditorDialog(this);
    dialog->setSegmentDescription(currentJointType());
    dialog->exec();
    delete dialog;
}

void JointTypeListWidget::onRemoveClicked()
{
    const QSharedPointer<QMessageBox> question = makeDeleteJointTypeBox(this);
    if (question->exec() != QMessageBox::Yes)
        return;
    // Use can't be ruled out without a cable, so nothing is removed.
    if (!cable) {
        qxtLog->debug(QStringLiteral("[JointTypeListWidget]:"),
                      QStringLiteral("No cable selected to check if it is okay to remove the "
                                     "joint type."));
        return;
    }
    const QUuid id = currentJointTypeId();
    // Asked again although the button is disabled for a used type, since the cable may have taken
    // up the type after the button was last updated.
    if (cable->usesSegmentDescription(id)) {
        qxtLog->warning(QStringLiteral("[UI]"),
                        tr("Can't delete joint type because it is used in current cable."));
        return;
    }
    listModel->removeSegmentDescription(id);
}

void JointTypeListWidget::onJointListChanged()
{
    // Setting the same filter again repeats the search for the default, so a data change while
    // joint types are shown moves the selection back to the default type if it is listed.
    setTypeFilter(filterModel->typeFilter());
    updateRemoveButton();
}

void JointTypeListWidget::onSelectedJointTypeChanged()
{
    const int row = ui->jointTypeComboBox->currentIndex();
    const bool isDefault = filterModel->index(row, FlagColumn)
                               .data(SegmentDescriptionListViewModel::DefaultRole)
                               .toBool();
    // Decides alone as long as there is no cable, because updateRemoveButton then returns at once.
    // With a cable that method replaces this state by its stricter test.
    ui->removeJointTypeButton->setEnabled(!isDefault);
    updateRemoveButton();
    emit selectedDescriptionIdChanged(
        filterModel->index(row, IdColumn).data(Qt::UserRole).toUuid());
}

void JointTypeListWidget::updateRemoveButton()
{
    if (!cable)
        return;
    // A built-in default type is never offered for deletion.
    const bool isDefault = filterModel->index(ui->jointTypeComboBox->currentIndex(), FlagColumn)
                               .data(SegmentDescriptionListViewModel::DefaultRole)
                               .toBool();
    ui->removeJointTypeButton->setEnabled(!isDefault &&
                                          !cable->usesSegmentDescription(currentJointTypeId()));
}

void JointTypeListWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QWidget::changeEvent(event);
}
