/*
 * Edits a list of voltage ranges, or of single levels when m_rangeMode is off, with check states
 * per phase and optional PDIV and PDEV boxes. The spin boxes hold the values that doRangeAdd and
 * doRangeEdit put into the table, and selecting a row loads them back. Edits in the cells arrive
 * through the model's dataChanged, are put in order by normaliseRow with signals held, and end in
 * endTableChange, which emits changedTable. setTableData and tableData convert between the table
 * and records keyed by column, where negative numbers stand for an open upper end or a marker
 * record.
 */
#include "ui/reporting/templateeditor/templateeditorphasevoltagewidget.h"

#include "ui_templateeditorphasevoltagewidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/styleditemdelegate.h"
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLocale>
#include <QSignalBlocker>
#include <QTableWidgetItem>

#include <algorithm>

namespace {

constexpr int FromColumn = 0;
constexpr int ToColumn = 1;
constexpr int AllPhasesColumn = 2;
// Phase codes are added to this column number, so codes 0 to 2 fill columns 3 to 5 and a further
// one would run into PeriodsColumn.
constexpr int FirstPhaseColumn = 3;
constexpr int PeriodsColumn = 6;
constexpr int ColumnCount = 7;
constexpr int AllPhases = 1000;
// The markers stand in both range columns of a record that carries the PDIV or PDEV boxes instead
// of a range. They must stay different from -1.0, which means an open upper end.
constexpr double PdivMarker = -2.0;
constexpr double PdevMarker = -3.0;
const QSize SymbolSize(26, 26);

// Numbers typed with a point read as such whatever the user's locale; a comma is never taken
// for a group separator there.
QLocale cLocale()
{
    QLocale locale = QLocale::c();
    // In a locale with a decimal comma "1,500" is 1.5; without this option the C locale would take
    // it for 1500.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    return locale;
}

bool anyChecked(const QMap<int, CheckBox*>& boxes)
{
    return std::any_of(boxes.cbegin(), boxes.cend(),
                       [](const CheckBox* box) { return box->isChecked(); });
}

bool isCheckColumn(int column)
{
    return column >= AllPhasesColumn && column < PeriodsColumn;
}

// Blocks an object's signals and gives back the blocking it found.
class SignalHold
{
public:
    // The object must outlive the hold. Keeping the earlier state lets holds nest: an inner one
    // that ends leaves the object blocked for the outer one.
    explicit SignalHold(QObject* object)
        : m_object(object)
        , m_wasBlocked(object->blockSignals(true))
    {}
    ~SignalHold() { m_object->blockSignals(m_wasBlocked); }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    QObject* m_object;
    bool m_wasBlocked;
};

} // namespace

TemplateEditorPhaseVoltageWidget::TemplateEditorPhaseVoltageWidget(QWidget* parent)
    : TemplateEditorPhaseVoltageWidget(QString(), true, true, parent)
{}

TemplateEditorPhaseVoltageWidget::TemplateEditorPhaseVoltageWidget(const QString& headline,
                                                                   bool showAllPhases,
                                                                   bool rangeMode, QWidget* parent)
    : BaseFrame(parent)
    , m_ui(new Ui::TemplateEditorPhaseVoltageWidget)
    , m_showAllPhases(showAllPhases)
    , m_rangeMode(rangeMode)
{
    setUp(headline);
}

TemplateEditorPhaseVoltageWidget::~TemplateEditorPhaseVoltageWidget() = default;

void TemplateEditorPhaseVoltageWidget::setUp(const QString& headline)
{
    m_ui->setupUi(this);
    setUpTable();
    setHeadline(headline);
    // Without a headline the bar is hidden and the details are open from the start; with one they
    // stay closed until showDetailsButton is toggled on.
    const bool hasHeadline = !headline.isEmpty();
    m_ui->headlineWidget->setVisible(hasHeadline);
    m_ui->detailsWidget->setVisible(!hasHeadline);

    for (DoubleSpinBox* box :
         {m_ui->voltageMinimumDoubleSpinBox, m_ui->voltageMaximumDoubleSpinBox})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this,
                &TemplateEditorPhaseVoltageWidget::changeSpinBox);
    connect(m_ui->addPushButton, &QPushButton::clicked, this,
            &TemplateEditorPhaseVoltageWidget::doRangeAdd);
    connect(m_ui->delPushButton, &QPushButton::clicked, this,
            &TemplateEditorPhaseVoltageWidget::doRangeDelete);
    connect(m_ui->editPushButton, &QPushButton::clicked, this,
            &TemplateEditorPhaseVoltageWidget::doRangeEdit);
    connect(m_ui->upPushButton, &QPushButton::clicked, this,
            &TemplateEditorPhaseVoltageWidget::doRangeUp);
    connect(m_ui->downPushButton, &QPushButton::clicked, this,
            &TemplateEditorPhaseVoltageWidget::doRangeDown);
    connect(m_ui->showDetailsButton, &QPushButton::toggled, m_ui->detailsWidget,
            &QWidget::setVisible);
    // setChecked does not emit clicked, so the call in changeSpinBoxToMax does not lead back here.
    connect(m_ui->voltageMaximumCheckBox, &QCheckBox::clicked, this,
            QOverload<bool>::of(&TemplateEditorPhaseVoltageWidget::changeSpinBoxToMax));
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TemplateEditorPhaseVoltageWidget::doUpdateButtons);
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TemplateEditorPhaseVoltageWidget::doLoadRow);
    // Added rows need no connection of their own: addRow sets their items one by one, and each
    // setItem emits dataChanged.
    connect(table->model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                changeTable(topLeft, bottomRight);
            });
    connect(table->model(), &QAbstractItemModel::rowsMoved, this, [this] { changeTable(); });
    connect(table->model(), &QAbstractItemModel::rowsRemoved, this, [this] { changeTable(); });
    connect(table, &QTableWidget::cellClicked, this,
            &TemplateEditorPhaseVoltageWidget::cellClicked);

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // The phase code is the key in the maps and an offset in the layout: code 1 gets a PDIV box in
    // row 0 and a PDEV box in row 1, both in layout column 2.
    for (int phase : GlobalConfiguration::phaseList(false, false)) {
        for (int row = 0; row < 2; ++row) {
            auto* box = new CheckBox(configuration->phaseName(phase), m_ui->pdivPdevWidget);
            box->setObjectName(QStringLiteral("%1CheckBox%2")
                                   .arg(row == 0 ? QLatin1String("pdiv") : QLatin1String("pdev"))
                                   .arg(phase));
            box->setRecolorIcon(false);
            box->setIcon(configuration->phasePixmap(phase, SymbolSize));
            box->setIconSize(SymbolSize);
            m_ui->pdivPdevLayout->addWidget(box, row, phase + 1, Qt::AlignCenter);
            (row == 0 ? m_pdivBoxes : m_pdevBoxes).insert(phase, box);
            connect(box, &QCheckBox::stateChanged, this, [this] { changeTable(); });
        }
    }

    if (!m_rangeMode) {
        m_ui->voltageRangeFromLabel->setText(tr("Voltage of Interest"));
        m_ui->voltageRangeToLabel->hide();
        m_ui->voltageMinimumDoubleSpinBox->hide();
    }
    m_ui->periodsWidget->hide();
    m_ui->pdivPdevWidget->hide();
    m_ui->voltageMaximumCheckBox->show();
    retranslate();
    // The boxes show their longest value whole, at any font size.
    for (DoubleSpinBox* box :
         {m_ui->voltageMinimumDoubleSpinBox, m_ui->voltageMaximumDoubleSpinBox})
        box->setMinimumWidth(std::max(box->minimumWidth(), box->widthForValues()));
}

void TemplateEditorPhaseVoltageWidget::setUpTable()
{
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    table->setColumnCount(ColumnCount);
    table->setItemDelegate(new StyledItemDelegate(table));
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView* header = table->horizontalHeader();
    // The general mode must come first, as it applies to all sections and would undo the two
    // stretched ones.
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(FromColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(ToColumn, QHeaderView::Stretch);
    // Hidden columns still hold items, so a row has the same seven cells in both modes and the
    // column numbers stay valid.
    table->setColumnHidden(FromColumn, !m_rangeMode);
    table->setColumnHidden(AllPhasesColumn, !m_showAllPhases);
    table->setColumnHidden(PeriodsColumn, true);
    // The table is as high as its rows: the page scrolls, not the table.
    table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHeaders();
}

void TemplateEditorPhaseVoltageWidget::setHeaders()
{
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    // Creates the header item on the first call and reuses it later, so a change of language only
    // replaces texts and icons.
    auto header = [table](int column) {
        QTableWidgetItem* item = table->horizontalHeaderItem(column);
        if (!item) {
            item = new QTableWidgetItem;
            table->setHorizontalHeaderItem(column, item);
        }
        return item;
    };
    header(FromColumn)->setText(tr("Min Uo Factor"));
    header(ToColumn)->setText(m_rangeMode ? tr("Max Uo Factor") : tr("Uo Factor"));
    header(AllPhasesColumn)->setText(configuration->phaseName(AllPhases));
    for (int phase : GlobalConfiguration::phaseList(false, false)) {
        QTableWidgetItem* item = header(FirstPhaseColumn + phase);
        item->setText(configuration->phaseName(phase));
        item->setIcon(QIcon(configuration->phasePixmap(phase, SymbolSize)));
    }
    header(PeriodsColumn)->setText(tr("Periods"));
}

void TemplateEditorPhaseVoltageWidget::setMaximumOptionVisible(bool visible)
{
    m_maximumOptionVisible = visible;
    m_ui->voltageMaximumCheckBox->setVisible(visible);
}

void TemplateEditorPhaseVoltageWidget::setPdivPdevVisible(bool visible)
{
    // The flag governs more than the display: tableData writes marker records and setTableData
    // accepts them only while it is set, so it has to be set before the rows are loaded.
    m_pdivPdevVisible = visible;
    m_ui->pdivPdevWidget->setVisible(visible);
    doUpdateSummary();
}

CheckBox* TemplateEditorPhaseVoltageWidget::pdivPdevBox(int row, int phase) const
{
    return (row == 0 ? m_pdivBoxes : m_pdevBoxes).value(phase);
}

void TemplateEditorPhaseVoltageWidget::setHeadline(const QString& text)
{
    AbstractReportTemplateConsumer::showHeadline(this, m_ui->labelHeadline, text);
}

void TemplateEditorPhaseVoltageWidget::retranslate()
{
    m_ui->retranslateUi(this);
    // The form's retranslateUi can bring back the form's own texts, so the label for levels and
    // the empty button text below have to follow it.
    if (!m_rangeMode)
        m_ui->voltageRangeFromLabel->setText(tr("Voltage of Interest"));
    m_ui->addPushButton->setWhatsThis(tr("Add"));
    m_ui->delPushButton->setWhatsThis(tr("Delete"));
    m_ui->editPushButton->setWhatsThis(tr("Edit"));
    m_ui->upPushButton->setWhatsThis(tr("Move Up"));
    m_ui->downPushButton->setWhatsThis(tr("Move Down"));
    m_ui->showDetailsButton->setText(QString());
    doUpdateSummary();
    setHeaders();
}

QString TemplateEditorPhaseVoltageWidget::maxText() const
{
    return tr("max");
}

QString TemplateEditorPhaseVoltageWidget::numberText(double value) const
{
    return QLocale().toString(value, 'f', 1);
}

// Reads a cell in the user's locale. A missing item or text that is no number, such as the word
// from maxText, gives -1.0, which addRow turns back into that word; ok, if given, tells whether a
// number was read.
double TemplateEditorPhaseVoltageWidget::cellValue(int row, int column, bool* ok) const
{
    const QTableWidgetItem* item = m_ui->voltagePhaseTableWidget->item(row, column);
    bool parsed = false;
    const double value = item ? QLocale().toDouble(item->text(), &parsed) : 0.0;
    if (ok)
        *ok = parsed;
    return parsed ? value : -1.0;
}

// The spin boxes.

void TemplateEditorPhaseVoltageWidget::changeSpinBox()
{
    DoubleSpinBox* from = m_ui->voltageMinimumDoubleSpinBox;
    DoubleSpinBox* to = m_ui->voltageMaximumDoubleSpinBox;
    if (m_ui->voltageMaximumCheckBox->isChecked())
        from->setMaximum(from->value() + 1.0);
    // Each box may go 0.1 past the other, and the checks below then pull the other one along. With
    // 1.0 and 2.0 the upper box goes down to 0.9 and the lower one up to 2.1; moving the lower one
    // to 2.1 sets the upper one to 2.1 as well, and the signal from that raises the lower box's
    // limit to 2.2.
    if (m_rangeMode) {
        to->setMinimum(std::max(from->value() - 0.1, 0.0));
        from->setMaximum(to->value() + 0.1);
    } else {
        to->setMinimum(0.0);
        from->setValue(to->value());
    }
    // sender() tells which box reported the change: that one keeps its value and the other gives
    // way.
    if (sender() == from && from->value() > to->value())
        to->setValue(from->value());
    else if (sender() == to && from->value() > to->value())
        from->setValue(std::max(to->value(), 0.0));
}

void TemplateEditorPhaseVoltageWidget::changeSpinBoxToMax()
{
    changeSpinBoxToMax(true);
}

void TemplateEditorPhaseVoltageWidget::changeSpinBoxToMax(bool toMax)
{
    DoubleSpinBox* from = m_ui->voltageMinimumDoubleSpinBox;
    if (m_ui->voltageMaximumCheckBox->isChecked())
        from->setMaximum(from->value() + 1.0);
    // The box is disabled and the option checked together, because doRangeAdd asks the one and
    // doRangeEdit the other whether the upper end is open.
    m_ui->voltageMaximumDoubleSpinBox->setEnabled(!toMax);
    m_ui->voltageMaximumCheckBox->setChecked(toMax);
}

// Rows.

bool TemplateEditorPhaseVoltageWidget::addRow(const Row& row)
{
    // A record without entries adds nothing, while single missing columns count as 0.0, which is
    // an unchecked state or the number zero.
    if (row.isEmpty())
        return false;
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const int at = table->rowCount();
    table->insertRow(at);
    for (int column = 0; column < ColumnCount; ++column) {
        auto* item = new QTableWidgetItem;
        if (isCheckColumn(column)) {
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setData(Qt::CheckStateRole, int(row.value(column, 0.0)));
        } else {
            const double value = row.value(column, 0.0);
            item->setText(value < 0.0 ? maxText() : numberText(value));
        }
        // Each setItem runs changeTable for its cell. The range can only be put in order once the
        // ToColumn item is in place, which is why normaliseRow has to cope with a missing item.
        table->setItem(at, column, item);
    }
    return true;
}

void TemplateEditorPhaseVoltageWidget::doRangeAdd()
{
    Row row;
    row.insert(FromColumn, m_ui->voltageMinimumDoubleSpinBox->value());
    // A disabled upper box means an open end, stored as -1.0 and shown by addRow as the text of
    // maxText.
    row.insert(ToColumn, m_ui->voltageMaximumDoubleSpinBox->isEnabled()
                             ? m_ui->voltageMaximumDoubleSpinBox->value()
                             : -1.0);
    row.insert(AllPhasesColumn, Qt::Checked);
    for (int phase : GlobalConfiguration::phaseList(false, false))
        row.insert(FirstPhaseColumn + phase, Qt::Checked);
    row.insert(PeriodsColumn, m_ui->periodsDoubleSpinBox->value());
    addRow(row);
}

void TemplateEditorPhaseVoltageWidget::doRangeDelete()
{
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const int row = table->currentRow();
    if (row < 0 || row >= table->rowCount())
        return;
    table->removeRow(row);
    setWindowModified(true);
}

void TemplateEditorPhaseVoltageWidget::doRangeEdit()
{
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const int row = table->currentRow();
    if (row < 0 || row >= table->rowCount())
        return;
    {
        // Held so that the row is not put in order half-written. When 0.5 to 1.0 is changed into
        // 1.5 to 2.0, the first setText would leave 1.5 above 1.0, normaliseRow would swap them to
        // 1.0 and 1.5, and the second would end at 1.0 to 2.0.
        const SignalHold hold(table->model());
        auto text = [table, row](int column, const QString& value) {
            if (QTableWidgetItem* item = table->item(row, column))
                item->setText(value);
        };
        text(FromColumn, numberText(m_ui->voltageMinimumDoubleSpinBox->value()));
        text(ToColumn, m_ui->voltageMaximumCheckBox->isChecked()
                           ? maxText()
                           : numberText(m_ui->voltageMaximumDoubleSpinBox->value()));
        text(PeriodsColumn, QLocale().toString(m_ui->periodsDoubleSpinBox->value(), 'g', 6));
    }
    // The view did not hear of the change from the held model, so it has to be told to repaint.
    table->viewport()->update();
    setWindowModified(true);
    // An edit is a change of the table like any other: the owner hears of it.
    endTableChange();
}

void TemplateEditorPhaseVoltageWidget::moveRow(int offset)
{
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const int row = table->currentRow();
    const int other = row + offset;
    if (row < 0 || other < 0 || other >= table->rowCount())
        return;
    {
        // Both rows are whole already; normalising between the single exchanges would mix
        // the ends of one row with the other's.
        const SignalHold hold(table->model());
        exchangeRows(row, other);
    }
    table->viewport()->update();
    // The selection follows the moved row, so that repeated moves carry the same row on.
    table->selectRow(other);
    endTableChange();
}

void TemplateEditorPhaseVoltageWidget::exchangeRows(int row, int other)
{
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    // The contents of the items are exchanged and not the items themselves, so the table keeps
    // owning both and no cell is empty in between.
    for (int column = 0; column < ColumnCount; ++column) {
        QTableWidgetItem* mine = table->item(row, column);
        QTableWidgetItem* theirs = table->item(other, column);
        if (!mine || !theirs)
            continue;
        if (column >= AllPhasesColumn) {
            const QVariant state = mine->data(Qt::CheckStateRole);
            const Qt::ItemFlags flags = mine->flags();
            mine->setData(Qt::CheckStateRole, theirs->data(Qt::CheckStateRole));
            mine->setFlags(theirs->flags());
            theirs->setData(Qt::CheckStateRole, state);
            theirs->setFlags(flags);
        }
        const QString text = mine->text();
        mine->setText(theirs->text());
        theirs->setText(text);
    }
}

void TemplateEditorPhaseVoltageWidget::doRangeUp()
{
    moveRow(-1);
}

void TemplateEditorPhaseVoltageWidget::doRangeDown()
{
    moveRow(1);
}

void TemplateEditorPhaseVoltageWidget::cellClicked(int row, int column)
{
    const QTableWidgetItem* item = m_ui->voltagePhaseTableWidget->item(row, column);
    if (item && item->data(Qt::CheckStateRole).isValid())
        m_ui->voltagePhaseTableWidget->selectRow(row);
}

bool TemplateEditorPhaseVoltageWidget::isSelected(int row) const
{
    const QTableWidget* table = m_ui->voltagePhaseTableWidget;
    return row >= 0 && row < table->rowCount() &&
           table->selectionModel()->isRowSelected(row, QModelIndex());
}

void TemplateEditorPhaseVoltageWidget::doUpdateButtons()
{
    const QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const bool selected = table->selectionModel()->hasSelection();
    const int row = table->currentRow();
    m_ui->delPushButton->setEnabled(selected);
    m_ui->editPushButton->setEnabled(selected);
    // With three rows, row 0 can only move down and row 2 only up; moveRow checks the same bounds
    // again.
    m_ui->upPushButton->setEnabled(selected && row > 0);
    m_ui->downPushButton->setEnabled(selected && row >= 0 && row < table->rowCount() - 1);
    doUpdateSummary();
}

void TemplateEditorPhaseVoltageWidget::doLoadRow()
{
    const QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const int row = table->currentRow();
    if (!table->selectionModel()->hasSelection() || !isSelected(row))
        return;
    bool toParsed = false;
    const double to = cellValue(row, ToColumn, &toParsed);
    bool fromParsed = false;
    double from = cellValue(row, FromColumn, &fromParsed);
    if (!fromParsed)
        from = 0.0;
    DoubleSpinBox* fromBox = m_ui->voltageMinimumDoubleSpinBox;
    DoubleSpinBox* toBox = m_ui->voltageMaximumDoubleSpinBox;
    // The limits have to move before the values, as setValue cuts to them. With 0.5 and 1.0 in the
    // boxes the lower one stops at 1.1, so loading 2.0 to 3.0 would put 1.1 there; the new limits
    // are 3.1 for the lower box and 1.9 for the upper.
    fromBox->setMaximum((toParsed ? to : from) + 0.1);
    toBox->setMinimum(std::max(from - 0.1, 0.0));
    fromBox->setValue(from);
    if (toParsed) {
        changeSpinBoxToMax(false);
        toBox->setValue(to);
    } else {
        changeSpinBoxToMax(true);
    }
}

// Normalisation.

void TemplateEditorPhaseVoltageWidget::changeTable(const QModelIndex& topLeft,
                                                   const QModelIndex& bottomRight)
{
    // Valid indexes mean that cells were changed and need putting in order. The overload without
    // arguments passes invalid ones for moved or removed rows and for the PDIV and PDEV boxes,
    // which only have to be announced.
    if (topLeft.isValid() && bottomRight.isValid()) {
        QTableWidget* table = m_ui->voltagePhaseTableWidget;
        // Without the holds each setText in normaliseRow would emit dataChanged and enter this
        // method again.
        const SignalHold holdTable(table);
        const SignalHold holdModel(table->model());
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
            normaliseRow(row, topLeft.column(), bottomRight.column());
        table->viewport()->update();
    }
    endTableChange();
}

void TemplateEditorPhaseVoltageWidget::changeTable(const QModelIndex& topLeft)
{
    changeTable(topLeft, QModelIndex());
}

void TemplateEditorPhaseVoltageWidget::changeTable()
{
    changeTable(QModelIndex(), QModelIndex());
}

void TemplateEditorPhaseVoltageWidget::normaliseRow(int row, int firstColumn, int lastColumn)
{
    QTableWidget* table = m_ui->voltagePhaseTableWidget;
    const QLocale locale;
    bool rangeChanged = false;
    // Cuts the changed columns down to the two of the range. A click on a phase box in column 4
    // gives a loop from 4 to 1, which does not run, and rangeChanged then ends the method early.
    for (int column = std::max(firstColumn, FromColumn); column <= std::min(lastColumn, ToColumn);
         ++column) {
        QTableWidgetItem* item = table->item(row, column);
        if (!item)
            continue;
        rangeChanged = true;
        bool ok = false;
        // The point is tried first: under a locale with a decimal comma "1.7" is rewritten as
        // "1,7", while "1,7" fails here and is accepted as it stands by the locale below.
        const double typed = cLocale().toDouble(item->text(), &ok);
        if (ok) {
            item->setText(locale.toString(typed, 'g', 6));
            continue;
        }
        locale.toDouble(item->text(), &ok);
        // Text that is no number either way becomes the open end in the upper column, if that
        // option is offered, and zero otherwise. The word from maxText comes this way too and is
        // kept while the option is offered.
        if (!ok)
            item->setText(column == ToColumn && m_maximumOptionVisible ? maxText()
                                                                       : numberText(0.0));
    }
    QTableWidgetItem* fromItem = table->item(row, FromColumn);
    QTableWidgetItem* toItem = table->item(row, ToColumn);
    if (!rangeChanged || !fromItem || !toItem)
        return;
    const double limit = m_ui->voltageMaximumDoubleSpinBox->maximum();
    const auto clamped = [limit](double value) { return std::clamp(value, 0.0, limit); };
    const double from = std::max(locale.toDouble(fromItem->text()), 0.0);
    // An open end has no number to compare with, so only the lower end is limited.
    if (toItem->text() == maxText()) {
        fromItem->setText(numberText(clamped(from)));
        return;
    }
    const double to = clamped(locale.toDouble(toItem->text()));
    if (!m_rangeMode) {
        // A level is its own range: the hidden lower end follows it, so that a lower level
        // typed into the cell is not swapped back to the old one.
        fromItem->setText(numberText(to));
        toItem->setText(numberText(to));
        return;
    }
    // Ends in the wrong order are exchanged: 2.0 and 1.5 become 1.5 and 2.0. Both are written with
    // one decimal.
    fromItem->setText(numberText(std::min(clamped(from), to)));
    toItem->setText(numberText(std::max(clamped(from), to)));
}

void TemplateEditorPhaseVoltageWidget::endTableChange()
{
    // The flag is set before the signal, because a listener such as the mapping page reads
    // isWindowModified when changedTable arrives.
    setWindowModified(true);
    doUpdateButtons();
    emit changedTable();
}

// Content.

bool TemplateEditorPhaseVoltageWidget::isPdivSelected() const
{
    // The flag is asked and not isVisible(), which is also false while a parent is hidden. Boxes
    // left checked while the option is off do not count.
    return m_pdivPdevVisible && anyChecked(m_pdivBoxes);
}

bool TemplateEditorPhaseVoltageWidget::isPdevSelected() const
{
    return m_pdivPdevVisible && anyChecked(m_pdevBoxes);
}

bool TemplateEditorPhaseVoltageWidget::isEmpty() const
{
    return m_ui->voltagePhaseTableWidget->rowCount() == 0 && !isPdivSelected() && !isPdevSelected();
}

QString TemplateEditorPhaseVoltageWidget::summaryText() const
{
    return m_ui->labelSummary->text();
}

void TemplateEditorPhaseVoltageWidget::doUpdateSummary()
{
    const int rows = m_ui->voltagePhaseTableWidget->rowCount();
    const bool pdiv = isPdivSelected();
    const bool pdev = isPdevSelected();
    QString text;
    if (m_rangeMode) {
        if (!m_pdivPdevVisible)
            text = tr("%1 ranges selected");
        else if (pdiv && pdev)
            text = tr("%1 ranges, PDIV and PDEV selected");
        else if (pdev)
            text = tr("%1 ranges and PDEV selected");
        else if (pdiv)
            text = tr("%1 ranges and PDIV selected");
        else
            text = tr("%1 ranges and no PDIV/PDEV selected");
    } else {
        if (!m_pdivPdevVisible)
            text = tr("%1 levels selected");
        else if (pdiv && pdev)
            text = tr("%1 levels, PDIV and PDEV selected");
        else if (pdev)
            text = tr("%1 levels and PDEV selected");
        else if (pdiv)
            text = tr("%1 levels and PDIV selected");
        else
            text = tr("%1 levels and no PDIV/PDEV selected");
    }
    m_ui->labelSummary->setText(text.arg(rows));
}

QList<TemplateEditorPhaseVoltageWidget::Row> TemplateEditorPhaseVoltageWidget::tableData() const
{
    QList<Row> rows;
    const QTableWidget* table = m_ui->voltagePhaseTableWidget;
    for (int row = 0; row < table->rowCount(); ++row) {
        Row record;
        record.insert(FromColumn, cellValue(row, FromColumn));
        record.insert(ToColumn, cellValue(row, ToColumn));
        for (int column = AllPhasesColumn; column < PeriodsColumn; ++column) {
            const QTableWidgetItem* item = table->item(row, column);
            record.insert(column, item ? item->data(Qt::CheckStateRole).toInt() : 0);
        }
        // One value holds for the whole table: the spin box is written to each range and the
        // hidden cells are not read.
        record.insert(PeriodsColumn, m_ui->periodsDoubleSpinBox->value());
        rows.append(record);
    }
    if (m_pdivPdevVisible) {
        const auto marker = [](double kind, const QMap<int, CheckBox*>& boxes) {
            // The kind fills both range columns, and the phase states are 2 or 0 as for the
            // ranges: a checked box for phase 1 puts 2 into column 4.
            Row record{{FromColumn, kind},    {ToColumn, kind},          {AllPhasesColumn, 0},
                       {FirstPhaseColumn, 0}, {FirstPhaseColumn + 1, 0}, {FirstPhaseColumn + 2, 0},
                       {PeriodsColumn, 1}};
            for (auto it = boxes.constBegin(); it != boxes.constEnd(); ++it)
                record.insert(FirstPhaseColumn + it.key(), it.value()->isChecked() ? 2 : 0);
            return record;
        };
        // Prepending twice leaves PDEV first, PDIV second and the ranges after them.
        rows.prepend(marker(PdivMarker, m_pdivBoxes));
        rows.prepend(marker(PdevMarker, m_pdevBoxes));
    }
    return rows;
}

bool TemplateEditorPhaseVoltageWidget::setTableData(const QList<Row>& rows)
{
    // The earlier content goes first, so boxes for which the list has no marker stay unchecked.
    m_ui->voltagePhaseTableWidget->setRowCount(0);
    for (CheckBox* box : m_pdivBoxes)
        box->setChecked(false);
    for (CheckBox* box : m_pdevBoxes)
        box->setChecked(false);
    for (const Row& record : rows) {
        const double kind = record.value(ToColumn, 0.0);
        if (kind == PdivMarker || kind == PdevMarker) {
            // Markers are skipped here and not passed to addRow, which would show their negative
            // numbers as open ranges.
            if (!m_pdivPdevVisible)
                continue;
            const QMap<int, CheckBox*>& boxes = kind == PdivMarker ? m_pdivBoxes : m_pdevBoxes;
            for (auto it = boxes.constBegin(); it != boxes.constEnd(); ++it)
                it.value()->setChecked(record.value(FirstPhaseColumn + it.key(), 0.0) == 2.0);
            continue;
        }
        addRow(record);
    }
    if (!rows.isEmpty())
        m_ui->periodsDoubleSpinBox->setValue(rows.first().value(PeriodsColumn, 0.0));
    // Filling the table went through endTableChange, which sets the flag, so it is cleared last.
    // changedTable has been emitted by then, and an owner that shows the flag has to look again.
    setWindowModified(false);
    return true;
}
