/*
 * Builds the shared message boxes through one chain: makeBox creates a box and words its Yes and
 * No buttons, makeYesNoBox adds a default button for two-way questions, and shareMessageBox wraps
 * the raw pointer. The public functions supply the texts and then adjust what the chain leaves
 * open, such as other button labels, the text format or a check box. Acting on the answer is left
 * to the caller; only the report-view choice is stored from here, by the check box's own signal.
 */
#include "ui/kit/messageboxes.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"

#include <QAbstractButton>
#include <QObject>
#include <QPushButton>

namespace {

// Labels other than Yes and No stay as Qt words them, so a function that asks for further buttons
// sets their texts itself. Passing false for modal leaves the box's modality untouched.
QSharedPointer<QMessageBox> makeBox(QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QWidget* parent, bool modal = true)
{
    auto* box = new QMessageBox(icon, title, text, buttons, parent,
                                Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    if (modal)
        box->setModal(true);
    // button() returns null for a button that was not requested, so a box with only Ok passes both
    // checks unchanged.
    if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->setText(QObject::tr("Yes"));
    if (QAbstractButton* no = box->button(QMessageBox::No))
        no->setText(QObject::tr("No"));
    return shareMessageBox(box);
}

QSharedPointer<QMessageBox> makeYesNoBox(const QString& title, const QString& text,
                                         QMessageBox::StandardButton defaultButton, QWidget* parent)
{
    auto box =
        makeBox(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // NoButton means no explicit default, which leaves the choice to Qt.
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    return box;
}

} // namespace

// Takes ownership of the box. Call it once per box: a second call on the same raw pointer would
// start a separate reference count and delete the box twice.
QSharedPointer<QMessageBox> shareMessageBox(QMessageBox* box)
{
    return QSharedPointer<QMessageBox>(box);
}

QSharedPointer<QMessageBox> makeSwitchToReportBox(QWidget* parent)
{
    auto box = makeBox(QMessageBox::Question, QObject::tr("Measurement Task loaded"),
                       QObject::tr("<b>Do you want to switch to the \"Report\" view?</b>"),
                       QMessageBox::Yes | QMessageBox::No, parent, false);
    // makeBox sets no default button, so a function that bypasses makeYesNoBox has to do it here.
    box->setDefaultButton(QMessageBox::Yes);
    auto* always = new CheckBox(QObject::tr("Always switch to Report view"));
    // The check box is made without a parent; the message box takes ownership of it here and
    // deletes it with itself.
    box->setCheckBox(always);
    // Written at the tick, so the choice holds whatever the answer; unticking stores nothing.
    QObject::connect(always, &QCheckBox::stateChanged, always, [](int state) {
        if (state == Qt::Checked)
            GlobalConfiguration::instance()->setAlwaysSwitchToReport(true);
    });
    return box;
}

QSharedPointer<QMessageBox> makeDeleteCableTypeBox(QWidget* parent)
{
    // No is the default, so pressing Enter at once deletes nothing.
    return makeYesNoBox(QObject::tr("Delete Cable Type?"),
                        QObject::tr("Do you want to delete this cable type?"), QMessageBox::No,
                        parent);
}

QSharedPointer<QMessageBox> makeRemoveDeviceBox(QWidget* parent)
{
    return makeYesNoBox(QObject::tr("Remove Device?"),
                        QObject::tr("Do you really want to remove the selected device?"),
                        QMessageBox::No, parent);
}

QSharedPointer<QMessageBox> makeDeleteJointTypeBox(QWidget* parent)
{
    return makeYesNoBox(QObject::tr("Delete Joint Type?"),
                        QObject::tr("Do you want to delete this joint type?"),
                        QMessageBox::NoButton, parent);
}

QSharedPointer<QMessageBox> makeExitMeasurementBox(QWidget* parent)
{
    // Translated once, at the first use in the run, and kept from then on.
    static const QString title = QObject::tr("Exit Measurement Mode?");
    static const QString text = QObject::tr("Measurement not saved! Do you really want to exit?");
    return makeYesNoBox(title, text, QMessageBox::No, parent);
}

QSharedPointer<QMessageBox> makeStopRunningMeasurementBox(const QString& measurementName,
                                                          QWidget* parent)
{
    auto box = makeYesNoBox(QObject::tr("Measurement running"),
                            QObject::tr("The recording \"%1\" is still running. Stop it to leave?")
                                .arg(measurementName),
                            QMessageBox::No, parent);
    // The measurement name is inserted as it stands; as plain text, a name such as "<b>A</b>" is
    // shown literally instead of being read as markup.
    box->setTextFormat(Qt::PlainText);
    // Only the labels change, so the answer still arrives as Yes or No. makeYesNoBox requests both
    // buttons, hence neither pointer is null. This must come after makeBox, which writes its own
    // labels.
    box->button(QMessageBox::Yes)->setText(QObject::tr("Stop"));
    box->button(QMessageBox::No)->setText(QObject::tr("Stay"));
    return box;
}

QSharedPointer<QMessageBox> makeStartNewMeasurementBox(QWidget* parent)
{
    auto box = makeBox(
        QMessageBox::Question, QObject::tr("Start New Measurement?"),
        QObject::tr("Measurement not saved! Do you really want to start another measurement?"),
        QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No, parent);
    // YesToAll is a separate standard button, so the caller can tell "Yes, Always" from a single
    // Yes.
    box->button(QMessageBox::YesToAll)->setText(QObject::tr("Yes, Always"));
    box->setDefaultButton(QMessageBox::No);
    return box;
}

QSharedPointer<QMessageBox> makeRoutineEndedBox(bool afterPdev, QWidget* parent)
{
    const QString text =
        afterPdev ? QObject::tr("Check that the PDEV marker is on the last PD pulse, adjust if "
                                "necessary and then save the PDEV.")
                  : QObject::tr("Start another measurement to identify and save the PDEV.");
    auto box = makeBox(QMessageBox::Information, QObject::tr("Routine has ended!"), text,
                       QMessageBox::Ok, parent);
    // makeBox words only Yes and No, so Ok gets its translated label here.
    box->button(QMessageBox::Ok)->setText(QObject::tr("Ok"));
    return box;
}

QSharedPointer<QMessageBox> makeNextRoutineStepBox(const QStringList& stepLines,
                                                   const QString& measurementName, QWidget* parent)
{
    const QString question =
        QObject::tr("Do you want to perform a %1 measurement using the recommended voltage?")
            .arg(measurementName);
    // A blank line parts the question from the steps: the lines "A" and "B" give the question, an
    // empty line, A, then B. With no steps the text just ends in the line breaks.
    const QString text =
        question + QStringLiteral("\r\n\r\n") + stepLines.join(QStringLiteral("\r\n"));
    auto box =
        makeYesNoBox(QObject::tr("Next step of test routine"), text, QMessageBox::Yes, parent);
    // The step lines are program texts, never markup.
    box->setTextFormat(Qt::PlainText);
    return box;
}

QSharedPointer<QMessageBox> makeAdjustThresholdBox(QWidget* parent)
{
    // Ok is the sole button, so the answer carries no choice.
    return makeBox(QMessageBox::Question, QObject::tr("Adjust localization threshold!"),
                   QObject::tr("Make sure to adjust localization threshold!"), QMessageBox::Ok,
                   parent);
}
