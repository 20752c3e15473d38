#pragma once

#include <QMap>
#include <QWidget>

class Label;
class QFormLayout;
class QFrame;
class QLineEdit;
class QVBoxLayout;

// The report side bar's read-only view of the sensitivity level saved for each phase.
class SensitivityLevelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SensitivityLevelWidget(QWidget* parent = nullptr);

    // Phase 0 to 2 shows in its field, 1000 in all three; any other phase changes nothing.
    void setSensitivity(int phase, double level);
    // The levels of phases 0 to 2; a missing phase shows 0.
    void setSensitivities(const QMap<int, double>& levels);

    // The text of a level in coulomb: whole picocoulombs.
    static QString levelText(double level);

    QLineEdit* field(int phase) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();

    QVBoxLayout* m_verticalLayout2 = nullptr;
    Label* m_labelInfo = nullptr;
    QVBoxLayout* m_verticalLayout = nullptr;
    QFrame* m_frame = nullptr;
    QFormLayout* m_formLayout = nullptr;
    Label* m_phaseLabels[3] = {};
    QLineEdit* m_lineEdits[3] = {};
};
