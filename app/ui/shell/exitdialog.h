#pragma once

#include <QDialog>

class Label;
class QDialogButtonBox;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// Asks whether the program may end, and reminds the operator of the five safety rules for
// working on a cable that was under test voltage. Accepted means exit, rejected means stay.
class ExitDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ExitDialog(QWidget* parent = nullptr);

    QDialogButtonBox* buttonBox() const { return m_buttonBox; }

public slots:
    void on_buttonBox_accepted();
    void on_buttonBox_rejected();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QVBoxLayout* m_verticalLayout = nullptr;
    QHBoxLayout* m_horizontalLayout = nullptr;
    Label* m_exitIcon = nullptr;
    QWidget* m_widget = nullptr;
    Label* m_label2 = nullptr;
    Label* m_label4 = nullptr;
    Label* m_label5 = nullptr;
    Label* m_label6 = nullptr;
    Label* m_label7 = nullptr;
    Label* m_label9 = nullptr;
    QFrame* m_line = nullptr;
    QHBoxLayout* m_horizontalLayout2 = nullptr;
    Label* m_label3 = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};
