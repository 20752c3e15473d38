/*
 * Edits the steps of a test routine in a table with one row per step and, below the maximum, a
 * last row with the add button. The spin boxes hold the current values: steps() reads them back,
 * and adding or removing changes that list and hands it to updateTable(). updateTable() adjusts
 * the number of rows and rewrites the values without emitting, so its callers emit stepsChanged
 * once afterwards.
 */
#include "ui/settings/routinesettingssequencewidget.h"

#include "ui/kit/doublespinbox.h"
#include "ui/kit/pushbutton.h"
#include "ui/settings/widgetalignmentproxy.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

namespace {

// Column 0 holds the step number or the add button, 1 to 4 the spin boxes and 5 the remove button.
constexpr int ColumnCount = 6;
constexpr int RowHeight = 60;
constexpr int DeleteColumn = 5;
const QString CompactSpinBox =
    QStringLiteral("QDoubleSpinBox { padding-left: 0px; padding-right: 0px; }");

// At least the width asked for, and as wide and high as the style needs to show the value whole
// at any font size.
void fixSize(QWidget* widget, int width)
{
    // A spin box asked to be 140 wide that needs 165 gets 165; a button keeps the width asked for.
    if (auto* box = qobject_cast<DoubleSpinBox*>(widget))
        width = std::max(width, box->widthForValues());
    widget->setFixedWidth(width);
    widget->setFixedHeight(std::max(20, widget->sizeHint().height()));
}

} // namespace

RoutineSettingsSequenceWidget::RoutineSettingsSequenceWidget(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QGridLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { border: 0px; }"));
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_table->verticalHeader()->hide();
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_table->setShowGrid(false);
    // The columns must exist before a resize mode can be set for DeleteColumn and before
    // retranslateUi() labels them.
    m_table->setColumnCount(ColumnCount);
    // Each column as wide as its fields, the delete buttons' column taking what is left: equal
    // columns would cut the fields short on a narrow screen.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(DeleteColumn, QHeaderView::Stretch);
    m_table->setStyleSheet(
        QStringLiteral("QTableWidget::item { padding: 0px; margin: 0px; padding-right: 10px; }"));
    layout->addWidget(m_table, 0, 0);
    retranslateUi();
    updateTable(m_steps);
}

void RoutineSettingsSequenceWidget::retranslateUi()
{
    // The unit on a line of its own keeps the columns as narrow as their fields.
    auto header = [](const QString& name, const QString& unit) {
        // "Voltage" with the unit "Uo" becomes "Voltage" above "[Uo]".
        return unit.isEmpty() ? name : name + QStringLiteral("\n[") + unit + QStringLiteral("]");
    };
    const QStringList labels{tr("Step"),
                             header(tr("Voltage"), tr("Uo")),
                             header(tr("DAC +/-"), tr("shots")),
                             header(tr("Wavor"), tr("periods")),
                             header(tr("Slope"), tr("periods")),
                             tr("Remove")};
    m_table->setHorizontalHeaderLabels(labels);
    // Two lines of text, whatever the font.
    QHeaderView* headerView = m_table->horizontalHeader();
    // Polishing first makes the font metrics those of the styled header. With a line spacing of 18
    // the minimum height is 2 * 18 + 12 = 48.
    headerView->ensurePolished();
    headerView->setMinimumHeight(2 * headerView->fontMetrics().lineSpacing() + 12);
}

QWidget* RoutineSettingsSequenceWidget::cellWidget(int row, int column) const
{
    // Buttons and spin boxes sit in the cells inside an alignment proxy, so a cast of the table's
    // own cell widget would not find them.
    auto* proxy = qobject_cast<WidgetAlignmentProxy*>(m_table->cellWidget(row, column));
    return proxy ? proxy->widget() : nullptr;
}

DoubleSpinBox* RoutineSettingsSequenceWidget::spinBox(int row, int column) const
{
    return qobject_cast<DoubleSpinBox*>(cellWidget(row, column));
}

PushButton* RoutineSettingsSequenceWidget::addButton() const
{
    const int last = m_table->rowCount() - 1;
    // A spin box in the last row means that it is a step: the table is full and has no add button.
    if (last < 0 || spinBox(last, 1))
        return nullptr;
    return qobject_cast<PushButton*>(cellWidget(last, 0));
}

TestRoutineSteps RoutineSettingsSequenceWidget::steps() const
{
    TestRoutineSteps result;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        DoubleSpinBox* boxes[4];
        for (int column = 1; column <= 4; ++column) {
            boxes[column - 1] = spinBox(row, column);
            // The row of the add button has no spin boxes and ends the list.
            if (!boxes[column - 1])
                return result;
        }
        // The casts lose nothing, as these three boxes have no decimals. The order of the columns
        // must match step.value(column - 1) in updateTable().
        result.append(TestRoutineStep(boxes[0]->value(), int(boxes[1]->value()),
                                      int(boxes[2]->value()), int(boxes[3]->value())));
    }
    return result;
}

void RoutineSettingsSequenceWidget::setSteps(const TestRoutineSteps& steps)
{
    m_steps = steps;
    // Steps beyond MaximumSteps get no row, so steps() does not return them.
    updateTable(m_steps);
    emit stepsChanged();
}

void RoutineSettingsSequenceWidget::appendStepRow()
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* number = new QTableWidgetItem();
    number->setTextAlignment(Qt::AlignCenter);
    m_table->setItem(row, 0, number);
    for (int column = 1; column <= 4; ++column) {
        // The voltage runs from 0.05 to 3.0 in steps of 0.05, the three counts from 1 to 99.
        auto* box = column == 1 ? new DoubleSpinBox(0.05, 0.05, 3.0, 0.05)
                                : new DoubleSpinBox(1.0, 1.0, 99.0, 1.0);
        box->setAlignment(Qt::AlignCenter);
        // The arrows lie over the box's ends: without the kit's extra padding the four fields
        // of a step fit beside each other on the settings screen.
        box->setStyleSheet(CompactSpinBox);
        if (column == 1) {
            box->setDecimals(2);
            fixSize(box, 140);
        } else {
            box->setDecimals(0);
            fixSize(box, 120);
        }
        // Connected after the box is set up, so building a row emits nothing.
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &RoutineSettingsSequenceWidget::onValueChange);
        m_table->setCellWidget(row, column,
                               new WidgetAlignmentProxy(box, Qt::AlignTop | Qt::AlignHCenter, 10));
    }
    auto* remove = new PushButton();
    remove->setObjectName(QStringLiteral("removeStepButton"));
    remove->setIcon(QStringLiteral("://icons/default/misc/delete.png"));
    fixSize(remove, 100);
    connect(remove, &QPushButton::pressed, this,
            &RoutineSettingsSequenceWidget::onRemoveStepButtonPressed);
    m_table->setCellWidget(row, DeleteColumn,
                           new WidgetAlignmentProxy(remove, Qt::AlignTop | Qt::AlignRight, 0));
}

// Rows are added and removed only at the end; the values are then written into all step rows, so a
// step removed from the middle shows as the later ones moving up.
void RoutineSettingsSequenceWidget::updateTable(const TestRoutineSteps& steps)
{
    const int n = std::min(int(steps.size()), MaximumSteps);
    // Normally n steps need n + 1 rows. A table of exactly MaximumSteps rows is ambiguous, though:
    // it is either full of steps or one step short with the add button last, so it is always
    // rebuilt.
    if (m_table->rowCount() != n + 1 || m_table->rowCount() == MaximumSteps) {
        // Takes away the add button's row, or the last step of a full table, which is appended
        // again if needed. Going from 3 to 4 steps with a higher maximum, 4 rows shrink to 3, grow
        // to 4 and get the add button as row 4.
        if (m_table->rowCount() > 0)
            m_table->removeRow(m_table->rowCount() - 1);
        while (m_table->rowCount() > n)
            m_table->removeRow(m_table->rowCount() - 1);
        while (m_table->rowCount() < n)
            appendStepRow();
        if (m_table->rowCount() < MaximumSteps) {
            m_table->insertRow(n);
            auto* add = new PushButton();
            add->setObjectName(QStringLiteral("addStepButton"));
            add->setIcon(QStringLiteral("://icons/default/misc/plus.png"));
            fixSize(add, 100);
            connect(add, &QPushButton::pressed, this,
                    &RoutineSettingsSequenceWidget::onAddStepButtonPressed);
            m_table->setCellWidget(
                n, 0, new WidgetAlignmentProxy(add, Qt::AlignTop | Qt::AlignHCenter, 0));
        }
    }
    for (int row = 0; row < n; ++row) {
        const TestRoutineStep& step = steps.at(row);
        m_table->item(row, 0)->setText(QString::number(row + 1));
        for (int column = 1; column <= 4; ++column) {
            DoubleSpinBox* box = spinBox(row, column);
            // Without this, writing one step would emit stepsChanged up to four times, with the
            // rest of the table still out of date.
            const QSignalBlocker blocker(box);
            box->setValue(step.value(column - 1).toDouble());
        }
    }
}

void RoutineSettingsSequenceWidget::onValueChange(double)
{
    emit stepsChanged();
}

void RoutineSettingsSequenceWidget::onAddStepButtonPressed()
{
    TestRoutineSteps current = steps();
    // The zeros lie below the ranges of the boxes, which raise them to their minimum: the new row
    // shows 0.05, 1, 1 and 1, and steps() returns these values.
    current.append(TestRoutineStep(0.0, 0, 0, 0));
    m_steps = current;
    updateTable(m_steps);
    m_table->scrollToBottom();
    emit stepsChanged();
}

void RoutineSettingsSequenceWidget::onRemoveStepButtonPressed()
{
    TestRoutineSteps current = steps();
    // Every remove button is connected to this slot, so the sender tells which one was pressed. A
    // direct call has no sender and changes nothing.
    auto* button = qobject_cast<PushButton*>(sender());
    if (!button)
        return;
    int row = -1;
    // Steps and table rows share their index, so the row where the button is found is also the
    // step to remove. Looking it up now stays right after earlier removals, which a number stored
    // in the button would not.
    for (int i = 0; i < current.size(); ++i) {
        if (cellWidget(i, DeleteColumn) == button) {
            row = i;
            break;
        }
    }
    if (row < 0)
        return;
    const QModelIndex kept = m_table->model()->index(row, 0);
    current.remove(row);
    m_steps = current;
    // The button that was pressed goes with its row: let it finish its press first.
    updateTable(m_steps);
    m_table->scrollTo(kept);
    emit stepsChanged();
}
