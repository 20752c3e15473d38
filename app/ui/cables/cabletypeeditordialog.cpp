/*
 * Edits a cable type or creates one: name, favourite mark, insulation and velocity. Choosing an
 * insulation loads its velocity as the default, shown as placeholder, and a typed number takes
 * precedence over it when the dialog is applied. With a description set, onAccepted updates that
 * one; without, it adds a new one. Velocities are held in metres per second as the full value,
 * while the field shows and reads half of it per microsecond in the user's length unit.
 */
#include "ui/cables/cabletypeeditordialog.h"

#include "ui_cabletypeeditordialog.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmentisolation.h"
#include "cables/segmenttype.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "cables/viewmodels/segmentisolationlistviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "plots/siprefixhelper.h"
#include "ui/kit/inputmessage.h"

#include <QEvent>
#include <QLocale>
#include <QRegularExpressionValidator>

namespace {

// Metres per microsecond to metres per second.
double microFactor()
{
    return SiPrefixHelper::factor(4);
}

} // namespace

CableTypeEditorDialog::CableTypeEditorDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::CableTypeEditorDialog)
{
    ui->setupUi(this);
    descriptionModel = new SegmentDescriptionListViewModel(this);
    insulationModel = new SegmentIsolationListViewModel(this);
    // A cable type has a name; its velocity, when one is typed, is a positive number (empty
    // takes the insulation's, shown as the placeholder).
    ui->descriptionLineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*\\S.*")), ui->descriptionLineEdit));
    auto* velocityRule =
        new PositiveNumberValidator(tr("Must be a positive velocity"), ui->velocityLineEdit);
    velocityRule->setEmptyAllowed(true);
    ui->velocityLineEdit->setValidator(velocityRule);
    connect(ui->addButton, &QPushButton::clicked, this, &CableTypeEditorDialog::onAccepted);
    connect(ui->cancelButton, &QPushButton::clicked, this, &CableTypeEditorDialog::onRejected);
    connect(ui->isolationComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CableTypeEditorDialog::onIsolationChanged);
    // Types are saved under the segment type for which isCable() holds; if several do, the last
    // one counts.
    if (CableManager* cables = CoreContext::instance()->cableManager()) {
        for (const SegmentType* type : cables->segmentTypes()) {
            if (type && type->isCable())
                cableSegmentTypeId = type->id();
        }
    }
    ui->isolationComboBox->setModel(insulationModel);
    if (ui->isolationComboBox->currentIndex() < 0 && insulationModel->rowCount() > 0)
        ui->isolationComboBox->setCurrentIndex(0);
    // Called directly so that the starting velocity is set even if filling the combo box raised no
    // index signal.
    onIsolationChanged();
    setFixedWidth(400);
    updateVelocityLabel();
}

CableTypeEditorDialog::~CableTypeEditorDialog() = default;

void CableTypeEditorDialog::updateVelocityLabel()
{
    ui->velocityLabel->setText(tr("v/2") + QStringLiteral(" [") +
                               GlobalConfiguration::instance()->velocityUnitText() +
                               QStringLiteral("]"));
}

// Takes the full velocity in metres per second. For 160000000 the placeholder is 160000000 / (2 *
// 1000000) = 80, converted to the display length. A typed number stays in the field and hides the
// placeholder, except that a value of 0 clears it.
void CableTypeEditorDialog::showVelocity(double value)
{
    velocity = value;
    if (value == 0.0)
        ui->velocityLineEdit->clear();
    const double shown =
        GlobalConfiguration::instance()->metersToDisplayLength(value / (2.0 * microFactor()));
    ui->velocityLineEdit->setPlaceholderText(QString::number(shown, 'g', 6));
}

// Null leaves the dialog without a description, so applying it creates a new type.
void CableTypeEditorDialog::setSegmentDescription(SegmentDescription* segmentDescription)
{
    if (segmentDescription == description)
        return;
    if (description)
        description->disconnect(this);
    description = segmentDescription;
    if (!description)
        return;
    // Later changes pass false, so they do not undo a favourite mark the user has just set.
    connect(description, &SegmentDescription::changed, this,
            [this] { onSegmentDescriptionChanged(false); });
    onSegmentDescriptionChanged(true);
}

void CableTypeEditorDialog::onSegmentDescriptionChanged(bool init)
{
    if (!description)
        return;
    ui->descriptionLineEdit->setText(description->name());
    if (init)
        ui->favoriteButton->setChecked(description->isFavorite());
    if (const SegmentIsolation* isolation = description->segmentIsolation()) {
        // Selecting another row runs onIsolationChanged, which loads the insulation's velocity.
        // The description's own velocity is therefore shown last, below; in the reverse order it
        // would be lost.
        const QModelIndexList hits = insulationModel->match(
            insulationModel->index(0, 0), Qt::UserRole, isolation->id(), 1, Qt::MatchExactly);
        if (!hits.isEmpty())
            ui->isolationComboBox->setCurrentIndex(hits.first().row());
    }
    showVelocity(description->velocity());
}

void CableTypeEditorDialog::onIsolationChanged()
{
    const int row = ui->isolationComboBox->currentIndex();
    if (row < 0)
        return;
    const QUuid id = insulationModel->index(row, 0).data(Qt::UserRole).toUuid();
    if (const SegmentIsolation* isolation = insulationModel->segmentIsolation(id))
        showVelocity(isolation->velocity());
}

void CableTypeEditorDialog::onAccepted()
{
    // A name made of blanks alone does not match the validator's pattern.
    if (!ui->descriptionLineEdit->updateValidInput()) {
        InputMessage::refuseApply(ui->descriptionLineEdit, tr("Enter a name for the cable type"));
        return;
    }
    if (!ui->velocityLineEdit->updateValidInput()) {
        InputMessage::refuseApply(ui->velocityLineEdit, tr("Must be a positive velocity"));
        return;
    }
    const int row = ui->isolationComboBox->currentIndex();
    const QUuid insulationId =
        row >= 0 ? insulationModel->index(row, 0).data(Qt::UserRole + 1).toUuid() : QUuid();

    // The default loaded last from the description or the insulation; it stands if the field is
    // empty.
    double value = velocity;
    const QString text = ui->velocityLineEdit->text().trimmed();
    bool ok = false;
    // The user's locale is tried first, so 80,5 works where the comma is the decimal sign. Text it
    // rejects is read again with a decimal point.
    double entered = QLocale().toDouble(text, &ok);
    if (!ok)
        entered = QLocale::c().toDouble(text, &ok);
    // Reverses showVelocity: 80 typed with metres as display unit becomes 2 * 1000000 * 80 =
    // 160000000.
    if (ok)
        value =
            2.0 * microFactor() * GlobalConfiguration::instance()->displayLengthToMeters(entered);
    // A velocity of 0 is passed on as null, meaning no value. The pointer refers to a local
    // variable and must not be kept beyond this method.
    const double* own = value == 0.0 ? nullptr : &value;

    QUuid id;
    if (description)
        id = descriptionModel->updateSegmentDescription(
            description->id(), cableSegmentTypeId, insulationId,
            ui->descriptionLineEdit->text().trimmed(), own);
    else
        id = descriptionModel->addSegmentDescription(
            cableSegmentTypeId, insulationId, ui->descriptionLineEdit->text().trimmed(), own);
    // The favourite mark is not part of the calls above, so it is set on the stored object and
    // saved separately. A null id skips this.
    if (SegmentDescription* saved =
            id.isNull() ? nullptr : descriptionModel->segmentDescription(id)) {
        saved->setFavorite(ui->favoriteButton->isChecked());
        saved->save();
    }
    close();
}

// Nothing has to be undone, as the models are written in onAccepted alone.
void CableTypeEditorDialog::onRejected()
{
    close();
}

void CableTypeEditorDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // Comes after retranslateUi, which may reset the label to its text from the form, without
        // the unit.
        updateVelocityLabel();
    }
    QDialog::changeEvent(event);
}
