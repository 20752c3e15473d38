#pragma once

#include <QDialog>

namespace Ui {
class DischargeDialog;
}

// Asks the operator to confirm that the HV system is discharged and earthed. It has no close
// button and stays above every window; "Confirm" finishes it with 1, any other end with 0.
class DischargeDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DischargeDialog(QWidget* parent = nullptr);
    ~DischargeDialog() override;

public slots:
    void on_btnDischarged_clicked();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    Ui::DischargeDialog* ui;
};
