#include "dischargedialog.h"

#include "ui_dischargedialog.h"

#include <QEvent>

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
