#pragma once

#include "ui/kit/baseframe.h"

#include <QList>
#include <QMap>
#include <QModelIndex>

#include <memory>

class CheckBox;

namespace Ui {
class TemplateEditorPhaseVoltageWidget;
}

// The test-voltage ranges (or single levels) a report section covers, in multiples of the
// cable's U0, each for a chosen set of phases; optionally also the phases for which PDIV and
// PDEV are reported. Its content converts to and from the row records a template stores:
// keys 0 from, 1 to (-1 an open end), 2 to 5 the check states of all phases and L1 to L3, 6 the
// periods; marker records (from and to -2 for PDIV, -3 for PDEV) carry the PDIV/PDEV choice.
class TemplateEditorPhaseVoltageWidget : public BaseFrame
{
    Q_OBJECT
public:
    using Row = QMap<int, double>;

    // No headline, the "All Phases" column and ranges.
    explicit TemplateEditorPhaseVoltageWidget(QWidget* parent = nullptr);
    TemplateEditorPhaseVoltageWidget(const QString& headline, bool showAllPhases, bool rangeMode,
                                     QWidget* parent = nullptr);
    ~TemplateEditorPhaseVoltageWidget() override;

    void setMaximumOptionVisible(bool visible);
    void setPdivPdevVisible(bool visible);

    QList<Row> tableData() const;
    bool setTableData(const QList<Row>& rows);
    bool addRow(const Row& row);

    bool isEmpty() const;
    bool isPdivSelected() const;
    bool isPdevSelected() const;
    QString summaryText() const;

    void setHeadline(const QString& text);
    void retranslate();

    const Ui::TemplateEditorPhaseVoltageWidget& ui() const { return *m_ui; }
    // The PDIV (row 0) or PDEV (row 1) box of a phase code.
    CheckBox* pdivPdevBox(int row, int phase) const;

signals:
    void changedTable();

public slots:
    void changeSpinBox();
    void changeSpinBoxToMax(bool toMax);
    void changeSpinBoxToMax();
    void doRangeAdd();
    void doRangeDelete();
    void doRangeEdit();
    void doRangeUp();
    void doRangeDown();
    void doUpdateButtons();
    void doUpdateSummary();
    void doLoadRow();
    void changeTable(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void changeTable(const QModelIndex& topLeft);
    void changeTable();
    void cellClicked(int row, int column);

private:
    void setUp(const QString& headline);
    void setUpTable();
    void setHeaders();
    void normaliseRow(int row, int firstColumn, int lastColumn);
    void endTableChange();
    void moveRow(int offset);
    void exchangeRows(int row, int other);
    QString maxText() const;
    QString numberText(double value) const;
    // The cell as a number in the user's locale; -1 when it does not read as one.
    double cellValue(int row, int column, bool* ok = nullptr) const;
    bool isSelected(int row) const;

    std::unique_ptr<Ui::TemplateEditorPhaseVoltageWidget> m_ui;
    const bool m_showAllPhases;
    const bool m_rangeMode;
    bool m_pdivPdevVisible = false;
    bool m_maximumOptionVisible = true;
    // Phase code to its PDIV and its PDEV box.
    QMap<int, CheckBox*> m_pdivBoxes;
    QMap<int, CheckBox*> m_pdevBoxes;
};
