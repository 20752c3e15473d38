#pragma once

#include "data/testroutinestep.h"

#include <QWidget>

class DoubleSpinBox;
class PushButton;
class QTableWidget;

// The step table of a test routine: one row per step with its voltage (in Uo) and its three
// counts, a delete button per row and, while fewer than ten steps are shown, a row with the add
// button below them.
class RoutineSettingsSequenceWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaximumSteps = 10;

    explicit RoutineSettingsSequenceWidget(QWidget* parent = nullptr);

    // The steps as the table shows them, top down.
    TestRoutineSteps steps() const;
    // Shows at most the first ten steps.
    void setSteps(const TestRoutineSteps& steps);

    QTableWidget* table() const { return m_table; }
    // The cell's spin box (columns 1 to 4) or button (column 5, or column 0 of the add row).
    QWidget* cellWidget(int row, int column) const;
    PushButton* addButton() const;

signals:
    void stepsChanged();

public slots:
    void retranslateUi();
    void onValueChange(double value);
    void onAddStepButtonPressed();
    void onRemoveStepButtonPressed();

private:
    void updateTable(const TestRoutineSteps& steps);
    void appendStepRow();
    DoubleSpinBox* spinBox(int row, int column) const;

    QTableWidget* m_table = nullptr;
    TestRoutineSteps m_steps;
};
