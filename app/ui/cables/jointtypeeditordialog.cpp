/*
 * Lets the operator name a joint type and mark it as the default, for a new type as well as an
 * existing one. setSegmentDescription switches the dialog from adding to editing and fills the
 * fields. On acceptance the name goes through the list view model, which gives back the id that
 * the default setting and the final save both work with.
 */
#include "ui/cables/jointtypeeditordialog.h"

#include "ui_jointtypeeditordialog.h"

#include "cables/cablemanager.h"
#include "cables/segmentdescription.h"
#include "cables/segmenttype.h"
#include "cables/viewmodels/segmentdescriptionlistviewmodel.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "ui/kit/inputmessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpressionValidator>

namespace {

const QString DefaultJointKey = QStringLiteral("DefaultJoint");

} // namespace

JointTypeEditorDialog::JointTypeEditorDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::JointTypeEditorDialog)
{
    ui->setupUi(this);
    descriptionModel = new SegmentDescriptionListViewModel(this);
    // A joint type has a name.
    ui->descriptionLineEdit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\s*\\S.*")), ui->descriptionLineEdit));
    connect(ui->addButton, &QPushButton::clicked, this, &JointTypeEditorDialog::onAccepted);
    connect(ui->cancelButton, &QPushButton::clicked, this, &JointTypeEditorDialog::onRejected);
    if (CableManager* cables = CoreContext::instance()->cableManager()) {
        for (const SegmentType* type : cables->segmentTypes()) {
            // A later joint type replaces an earlier one, so the last one listed gives the id for
            // new descriptions. Without a cable manager or a joint type the id stays null.
            if (type && type->isJoint())
                jointSegmentTypeId = type->id();
        }
    }
}

JointTypeEditorDialog::~JointTypeEditorDialog() = default;

void JointTypeEditorDialog::setSegmentDescription(SegmentDescription* segmentDescription)
{
    if (segmentDescription == description)
        return;
    // The old description must stop reporting here, or its later changes would still reach this
    // dialog.
    if (description)
        description->disconnect(this);
    description = segmentDescription;
    if (!description)
        return;
    connect(description, &SegmentDescription::changed, this,
            &JointTypeEditorDialog::onSegmentDescriptionChanged);
    ui->descriptionLineEdit->setText(description->name());
    ui->addButton->setText(QCoreApplication::translate("FileDialog", "Save"));
    const SegmentType* type = description->segmentType();
    const QUuid defaultId =
        GlobalConfiguration::instance()->defaultsValue(DefaultJointKey).toUuid();
    // Kept as the state at loading, so that onAccepted can tell a changed check box from an
    // untouched one.
    wasDefault = type && type->isJoint() && description->id() == defaultId;
    ui->defaultCheckBox->setChecked(wasDefault);
}

void JointTypeEditorDialog::onSegmentDescriptionChanged()
{
    if (description)
        ui->descriptionLineEdit->setText(description->name());
}

void JointTypeEditorDialog::onAccepted()
{
    if (!ui->descriptionLineEdit->updateValidInput()) {
        InputMessage::refuseApply(ui->descriptionLineEdit, tr("Enter a name for the joint type"));
        return;
    }
    QUuid id;
    if (description) {
        const SegmentType* type = description->segmentType();
        id = descriptionModel->updateSegmentDescription(
            description->id(), type ? type->id() : QUuid(), QUuid(),
            ui->descriptionLineEdit->text().trimmed(), nullptr);
    } else {
        id = descriptionModel->addSegmentDescription(
            jointSegmentTypeId, QUuid(), ui->descriptionLineEdit->text().trimmed(), nullptr);
    }
    const bool isDefault = ui->defaultCheckBox->isChecked();
    // Written after the add or update, since a new type has no id before. An untouched box leaves
    // the setting alone; unticking it stores a null id.
    if (isDefault != wasDefault)
        GlobalConfiguration::instance()->setDefaultsValue(DefaultJointKey,
                                                          isDefault ? id : QUuid());
    if (!id.isNull()) {
        if (SegmentDescription* saved = descriptionModel->segmentDescription(id))
            saved->save();
    }
    close();
}

void JointTypeEditorDialog::onRejected()
{
    close();
}

void JointTypeEditorDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // retranslateUi puts the form's own button text back, so the text for editing has to be
        // set again.
        if (description)
            ui->addButton->setText(QCoreApplication::translate("FileDialog", "Save"));
    }
    QDialog::changeEvent(event);
}
