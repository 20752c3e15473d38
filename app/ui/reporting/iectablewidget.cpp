/*
 * Shows a table of IEC values for three phases and lets the user change the three voltage factors
 * behind it. Setting a task or changing a factor hands the factors to the task and queues a
 * calculation job; the finished job fills the cells and is then released. The table stays disabled
 * while it waits for a result. Row numbers are shared with the job's results, and each factor
 * belongs to a pair of neighbouring rows that must show the same value.
 */
#include "ui/reporting/iectablewidget.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "data/data.h"
#include "data/parameters/parameterhelper.h"
#include "devices/task.h"
#include "reports/reportcalculateiec.h"
#include "ui/kit/doublespinbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSpacerItem>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Rows are addressed by fixed number in pairIndex, buildTable, onFinishRefreshData and
// changeVoltageFactor, so a row added or moved here needs all of them changed too.
const int RowCount = 13;
const int ColumnCount = 4;
const int PhaseColumnWidth = 125;
const int TableWidth = 800;
// Used whole when the task has no data, and entry by entry to fill up a list that is too short.
const QVector<double> DefaultFactors{1.0, 1.7, 2.0};

// The report's IEC table and this page share one translation of the row titles.
const char* const RowTitles[RowCount] = {
    //: %1 will be replaced by SI-Prifix (e.g. p)
    QT_TRANSLATE_NOOP("IecTableGenerator", "Disturbance level [%1C]"),
    //: %1 will be replaced by SI-Prifix (e.g. p)
    QT_TRANSLATE_NOOP("IecTableGenerator", "Sensitivity level [%1C]"),
    //: %1 will be replaced by SI-Prifix (e.g. k)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PDIV [%1V rms]"),
    //: %1 will be replaced by SI-Prifix (e.g. k)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PDEV [%1V rms]"),
    //: %1 will be replaced by SI-Prifix (e.g. p)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD max [%1C] (PDIV)"),
    //: %1 will be replaced by SI-Prifix (e.g. p) and %2 with a factor (e.g. 1.7)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD max [%1C] (%2 Uo)"),
    //: %1 will be replaced by SI-Prifix (e.g. p) and %2 with a factor (e.g. 1.7)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD Level [%1C] (%2 Uo)"),
    //: %1 will be replaced by SI-Prifix (e.g. p) and %2 with a factor (e.g. 1.7)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD max [%1C] (%2 Uo)"),
    //: %1 will be replaced by SI-Prifix (e.g. p) and %2 with a factor (e.g. 1.7)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD Level [%1C] (%2 Uo)"),
    //: %1 will be replaced by SI-Prifix (e.g. p) and %2 with a factor (e.g. 1.7)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD max [%1C] (%2 Uo)"),
    //: %1 will be replaced by SI-Prifix (e.g. p) and %2 with a factor (e.g. 1.7)
    QT_TRANSLATE_NOOP("IecTableGenerator", "PD Level [%1C] (%2 Uo)"),
    //: %1 will be replaced by SI-Prifix (e.g. k)
    QT_TRANSLATE_NOOP("IecTableGenerator", "Frequency [%1Hz]"),
    QT_TRANSLATE_NOOP("IecTableGenerator", "Operating Mode"),
};
// One entry for each title, in the same order. The frequency title has a place for a prefix but
// gets an empty one, so it reads [Hz].
const char* const RowPrefixes[RowCount] = {"p", "p", "k", "k", "p", "p", "p",
                                           "p", "p", "p", "p", "",  ""};

// The rows of one factor: the adjustable PD maximum and the PD level beside it.
int pairIndex(int row)
{
    // Integer division gives both rows of a pair one index: 5 and 6 give 0, 7 and 8 give 1, 9 and
    // 10 give 2. Any other row gives -1.
    return row >= 5 && row <= 10 ? (row - 5) / 2 : -1;
}

} // namespace

IecTableWidget::IecTableWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("IecTableWidget"));
    resize(1033, 464);
    m_layout = new QHBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("horizontalLayout"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    // This spacer and its twin behind the table share the spare width, which keeps the table
    // centred.
    m_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("iecTableWidget"));
    m_table->setMinimumWidth(TableWidth);
    m_table->setMaximumWidth(TableWidth);
    m_table->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setDropIndicatorShown(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    m_layout->addWidget(m_table);
    m_layout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buildTable();
}

void IecTableWidget::buildTable()
{
    m_table->setColumnCount(ColumnCount);
    m_table->setRowCount(RowCount);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    m_table->setHorizontalHeaderItem(0, new QTableWidgetItem(tr("Measured value")));
    for (int phase = 0; phase < 3; ++phase)
        m_table->setHorizontalHeaderItem(phase + 1,
                                         new QTableWidgetItem(configuration->phaseName(phase)));
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    // The phase columns take 3 x 125 = 375 of the 800 pixels; the stretching title column gets
    // what is left.
    for (int column = 1; column < ColumnCount; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        m_table->setColumnWidth(column, PhaseColumnWidth);
    }
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    for (int row = 0; row < RowCount; ++row) {
        RowInfo info;
        info.title = RowTitles[row];
        // The first row of each pair carries the arrows; the second follows it in
        // changeVoltageFactor.
        info.adjustable = row == 5 || row == 7 || row == 9;
        info.prefix = QLatin1String(RowPrefixes[row]);
        info.label = new Label(rowLabelText(info));
        info.label->setObjectName(QStringLiteral("rowLabel%1").arg(row));
        // Appended before the cell is filled, because adjustableTitle takes the label from m_rows.
        m_rows.append(info);
        // The table takes ownership of the cell widget. In an adjustable row that is a container,
        // which holds the label together with its arrows.
        m_table->setCellWidget(row, 0, info.adjustable ? adjustableTitle(row) : info.label);
        // Each title is connected, but changeVoltageFactor ignores rows that are not adjustable.
        // The delta 0.0 asks for the dialog instead of a step.
        connect(info.label, &Label::clicked, this, [this, row] { changeVoltageFactor(row, 0.0); });
        for (int column = 1; column < ColumnCount; ++column) {
            // Each value cell gets its item here, since the later code calls setText on item()
            // without a null check.
            auto* item = new QTableWidgetItem();
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, column, item);
        }
    }
}

QWidget* IecTableWidget::adjustableTitle(int row)
{
    auto* container = new QWidget();
    container->setObjectName(QStringLiteral("factorCell%1").arg(row));
    auto* grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The label spans both grid rows, so the two arrows can stand one above the other beside it.
    grid->addWidget(m_rows[row].label, 0, 0, 2, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 1);
    auto* up = new Label(container);
    up->setObjectName(QStringLiteral("upArrow%1").arg(row));
    up->setPixmap(QPixmap(QStringLiteral(":/icons/default/arrows/up_small.png")));
    up->setAlignment(Qt::AlignRight);
    auto* down = new Label(container);
    down->setObjectName(QStringLiteral("downArrow%1").arg(row));
    down->setPixmap(QPixmap(QStringLiteral(":/icons/default/arrows/down_small.png")));
    down->setAlignment(Qt::AlignRight);
    grid->addWidget(up, 0, 2, Qt::AlignRight);
    grid->addWidget(down, 1, 2, Qt::AlignRight);
    connect(up, &Label::clicked, this, [this, row] { changeVoltageFactor(row, m_factorStep); });
    connect(down, &Label::clicked, this, [this, row] { changeVoltageFactor(row, -m_factorStep); });
    return container;
}

QString IecTableWidget::rowLabelText(const RowInfo& row)
{
    const QString source = QLatin1String(row.title);
    const QString translated = QCoreApplication::translate("IecTableGenerator", row.title);
    // The placeholders are looked for in the source text, so the choice does not depend on the
    // translation. Prefix p and factor 1.7 turn "PD max [%1C] (%2 Uo)" into "PD max [pC] (1.7
    // Uo)".
    if (source.contains(QLatin1String("%2")))
        return translated.arg(row.prefix).arg(row.factor, 0, 'f', 1);
    if (source.contains(QLatin1String("%1")))
        return translated.arg(row.prefix);
    return translated;
}

void IecTableWidget::setRowFactor(RowInfo& row, double factor)
{
    row.factor = factor;
    if (row.label)
        row.label->setText(rowLabelText(row));
}

void IecTableWidget::setTask(Task* task)
{
    // Setting the same task again does not recalculate; startRefreshData does that.
    if (task == m_task)
        return;
    m_task = task;
    if (!task) {
        // m_task is already null here, so this call only empties the value cells.
        startRefreshData();
        return;
    }
    // A newly set task is calculated with the configured levels, whereas startRefreshData takes
    // the factors from the task's data.
    const QVector<double> levels = GlobalConfiguration::instance()->reportPdLevel().toVector();
    ParameterHelper::addIecFactorList(task, levels);
    // The task takes the new list on the worker; the calculation queued behind it uses the
    // same list.
    startCalculation(levels);
}

void IecTableWidget::startRefreshData()
{
    if (!m_task) {
        // The cells stay, so a later calculation can fill them again.
        for (int row = 0; row < RowCount; ++row)
            for (int column = 1; column < ColumnCount; ++column)
                m_table->item(row, column)->setText(QString());
        return;
    }
    QVector<double> factors = DefaultFactors;
    if (const auto store = m_task->data())
        factors = ParameterHelper::iecFactorList(*store);
    startCalculation(factors);
}

void IecTableWidget::startCalculation(QVector<double> factors)
{
    if (!m_task)
        return;
    // Blocks the arrows and titles, so no factor can be changed from the table until
    // onFinishRefreshData enables it again.
    m_table->setEnabled(false);
    // A stored list may be shorter than the three factors the table shows.
    for (int i = factors.size(); i < DefaultFactors.size(); ++i)
        factors.append(DefaultFactors.at(i));
    // The list now has at least three entries: a stored {1.5} has become {1.5, 1.7, 2.0}.
    auto* job = new Jobs::ReportCalculateIEC(m_task->entityId(), factors);
    connect(job, &Jobs::ReportCalculateIEC::calculationFinished, this,
            &IecTableWidget::onFinishRefreshData);
    // A job whose table is gone is released at once instead of holding the worker until its
    // wait limit.
    QPointer<IecTableWidget> reader(this);
    // The job itself is the context object, so this connection outlives the table, whose own
    // connection ends with it. The QPointer is null by then, which is how the loss is noticed.
    connect(job, &Jobs::ReportCalculateIEC::calculationFinished, job, [reader, job] {
        if (!reader)
            job->free();
    });
    // Queued only after both connections are made, so the finished signal cannot be missed.
    CoreContext::instance()->addJob(job);
}

void IecTableWidget::onFinishRefreshData()
{
    // The results are read from the sender, so this slot has an effect only when the job's signal
    // calls it; a direct call returns here.
    auto* job = qobject_cast<Jobs::ReportCalculateIEC*>(sender());
    if (!job)
        return;
    // Covers rows 0 to 10 once each; rows 11 and 12 are filled separately above.
    static const int textRows[] = {0, 1, 2, 3, 4, 6, 5, 8, 7, 10, 9};
    for (int phase = 0; phase < 3; ++phase) {
        const int column = phase + 1;
        m_table->item(12, column)->setText(job->text(12, phase));
        QString frequency = UnitConverter::frequencyText(job->value(11, phase), false);
        // A frequency that reads exactly 0 is shown as a dash.
        if (frequency == QLatin1String("0"))
            frequency = QStringLiteral("-");
        m_table->item(11, column)->setText(frequency);
        for (int row : textRows)
            m_table->item(row, column)->setText(job->text(row, phase));
    }
    // The titles follow the factors the job really used. With {1.0, 1.5, 2.0}, rows 7 and 8 change
    // from 1.7 to 1.5 and the others stay. Pairs beyond the end of the list keep their title.
    const QVector<double> factors = job->voltageFactors();
    for (int row = 5; row <= 10; ++row) {
        const int entry = pairIndex(row);
        if (entry < factors.size() && m_rows[row].factor != factors.at(entry))
            setRowFactor(m_rows[row], factors.at(entry));
    }
    m_table->hide();
    m_table->setEnabled(true);
    m_table->show();
    // The job holds the worker until it is released.
    QTimer::singleShot(1, job, &Jobs::ReportCalculateIEC::free);
}

void IecTableWidget::changeVoltageFactor(int row, double delta)
{
    // Only rows 5, 7 and 9 get past this test, so pairIndex below cannot return -1.
    if (row < 0 || row >= m_rows.size() || !m_rows.at(row).adjustable)
        return;
    const double factor = m_rows.at(row).factor;
    double value = factor + delta;
    // A zero delta comes from a click on the title, and the dialog then supplies the value.
    if (delta == 0.0) {
        QDialog dialog(this);
        auto* layout = new QVBoxLayout(&dialog);
        auto* title = new Label(tr("Change Uo Voltage Factor"), &dialog);
        auto* spinBox =
            new DoubleSpinBox(m_minimumFactor, factor, m_maximumFactor, m_factorStep, &dialog);
        spinBox->setObjectName(QStringLiteral("factorSpinBox"));
        spinBox->setDecimals(1);
        spinBox->setValue(factor);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch();
        auto* ok = new PushButton(tr("Ok"), &dialog);
        auto* cancel = new PushButton(tr("Cancel"), &dialog);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addWidget(title);
        layout->addWidget(spinBox);
        layout->addLayout(buttons);
        connect(ok, &PushButton::clicked, &dialog, &QDialog::accept);
        connect(cancel, &PushButton::clicked, &dialog, &QDialog::reject);
        // The spin box is read while the dialog still exists, as it is destroyed at the end of
        // this block. Cancel gives back the old factor, which ends at the comparison below.
        value = dialog.exec() == QDialog::Accepted ? spinBox->value() : factor;
    }
    // Limits both arrow steps and dialog input. At the maximum, the up arrow is cut back to the
    // present factor, so nothing is stored or recalculated.
    if (value > m_maximumFactor)
        value = m_maximumFactor;
    if (value <= m_minimumFactor)
        value = m_minimumFactor;
    if (value == factor)
        return;
    const int pair = pairIndex(row);
    // For row 7 the pair is 1, which gives partner 8 and adjustable 7, the clicked row itself.
    const int partner = 6 + 2 * pair;
    const int adjustable = 5 + 2 * pair;
    setRowFactor(m_rows[partner], value);
    setRowFactor(m_rows[adjustable], value);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Pairs 0, 1 and 2 are stored as levels 1, 2 and 3. This happens without a task too, and
    // setTask reads the configured levels later.
    if (pair == 0)
        configuration->setReportPdLevel1(value);
    else if (pair == 1)
        configuration->setReportPdLevel2(value);
    else
        configuration->setReportPdLevel3(value);
    // Read after both rows were updated, so the new value is included. The order matches
    // pairIndex, which onFinishRefreshData uses to assign the factors back to rows.
    const QVector<double> factors{m_rows.at(6).factor, m_rows.at(8).factor, m_rows.at(10).factor};
    if (m_task) {
        // The task gets the list before it is saved and before the calculation is queued, so
        // neither step is started ahead of the change.
        ParameterHelper::addIecFactorList(m_task, factors);
        m_task->save();
        startCalculation(factors);
    }
}
