#include "dischargedialog.h"

#include "ui_dischargedialog.h"

#include <QEvent>
#include <QShowEvent>

DischargeDialog::DischargeDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::DischargeDialog)
{
    ui->setupUi(this);
    Qt::WindowFlags flags = windowFlags();
    flags &= ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    flags |= Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setResult(0);
}

DischargeDialog::~DischargeDialog()
{
    delete ui;
}

void DischargeDialog::on_btnDischarged_clicked()
{
    done(1);
}

void DischargeDialog::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void DischargeDialog::showEvent(QShowEvent* event)
{
    // The form's height leaves no room for the wrapped request and rules at larger fonts: the
    // rules would be squeezed until their lines are cut.
    const int needed = heightForWidth(width());
    if (needed > height())
        resize(width(), needed);
    QDialog::showEvent(event);
}
