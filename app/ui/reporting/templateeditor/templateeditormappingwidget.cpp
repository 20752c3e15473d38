/*
 * Shows a report template's mapping settings as check boxes plus an embedded voltage table, and
 * writes them back on request. readFromTemplate keeps the loaded state of three boxes;
 * doUpdateIcon compares the boxes with it to tell whether the page is modified and, separately,
 * whether it is in use. Changes of the boxes and of phaseVoltageWidget both lead to doUpdateIcon,
 * which also refreshes the summary line. The event classes travel as one bit mask, packed on
 * writing and unpacked on reading.
 */
#include "ui/reporting/templateeditor/templateeditormappingwidget.h"

#include "ui_templateeditormappingwidget.h"

#include "reports/reporttemplate.h"

namespace {

// Each class of PD events owns a pair of bits of the template's filter mask.
constexpr int ValidBits = 0x24;
constexpr int UnknownBits = 0x12;
constexpr int RejectedBits = 0x09;
// A single bit, apart from the three pairs. No two masks share a bit, so each box can be recovered
// from the combined value: valid and rejected give 0x24 | 0x09 = 0x2D, in which UnknownBits finds
// nothing.
constexpr int UnlocalizedBits = 0x40;

} // namespace

TemplateEditorMappingWidget::TemplateEditorMappingWidget(QWidget* parent)
    : BaseFrame(parent)
    , AbstractReportTemplateConsumer({0, 1})
    , m_ui(new Ui::TemplateEditorMappingWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    m_ui->detailsWidget->hide();
    m_ui->validCheckBox->setChecked(true);
    m_ui->validCheckBox->setEnabled(false);
    connect(m_ui->phaseVoltageWidget, &TemplateEditorPhaseVoltageWidget::changedTable, this,
            &TemplateEditorMappingWidget::doUpdateIcon);
    // The casts give the elements one common type, without which the braced list could not be
    // deduced.
    for (QCheckBox* box : {static_cast<QCheckBox*>(m_ui->cableplanCheckBox),
                           static_cast<QCheckBox*>(m_ui->histogramCheckBox),
                           static_cast<QCheckBox*>(m_ui->importantPositionsChackbox),
                           static_cast<QCheckBox*>(m_ui->validCheckBox),
                           static_cast<QCheckBox*>(m_ui->unknownCheckBox),
                           static_cast<QCheckBox*>(m_ui->rejectedCheckBox),
                           static_cast<QCheckBox*>(m_ui->unlocalizedCheckBox)})
        connect(box, &QCheckBox::stateChanged, this, &TemplateEditorMappingWidget::doUpdateIcon);
    connect(m_ui->showDetailsButton, &QPushButton::toggled, m_ui->detailsWidget,
            &QWidget::setVisible);
    retranslateUi();
}

TemplateEditorMappingWidget::~TemplateEditorMappingWidget() = default;

bool TemplateEditorMappingWidget::doUpdateSummary()
{
    m_ui->labelSummary->setText(m_ui->phaseVoltageWidget->summaryText());
    return !m_ui->labelSummary->text().isEmpty();
}

bool TemplateEditorMappingWidget::doUpdateIcon()
{
    // The event classes count for neither: they only refine what a mapping in use shows.
    const bool modified =
        m_ui->cableplanCheckBox->isChecked() != m_loadedCablePlan ||
        m_ui->histogramCheckBox->isChecked() != m_loadedHistogram ||
        m_ui->importantPositionsChackbox->isChecked() != m_loadedImportantPositions ||
        m_ui->phaseVoltageWidget->isWindowModified();
    const bool active =
        !m_ui->phaseVoltageWidget->isEmpty() || m_ui->cableplanCheckBox->isChecked() ||
        m_ui->histogramCheckBox->isChecked() || m_ui->importantPositionsChackbox->isChecked();
    doUpdateSummary();
    setWindowModified(modified);
    showActive(this, active);
    return active;
}

bool TemplateEditorMappingWidget::writeToTemplate(ReportTemplate* pTempl)
{
    const int mask = (m_ui->validCheckBox->isChecked() ? ValidBits : 0) |
                     (m_ui->unknownCheckBox->isChecked() ? UnknownBits : 0) |
                     (m_ui->rejectedCheckBox->isChecked() ? RejectedBits : 0) |
                     (m_ui->unlocalizedCheckBox->isChecked() ? UnlocalizedBits : 0);
    pTempl->setMappingTable(m_ui->phaseVoltageWidget->tableData());
    pTempl->setMappingEventFilterClass(mask);
    pTempl->setHistogram(m_ui->histogramCheckBox->isChecked());
    pTempl->setKeyCablePlanForMapping(m_ui->cableplanCheckBox->isChecked());
    pTempl->setImportantPositions(m_ui->importantPositionsChackbox->isChecked());
    return true;
}

bool TemplateEditorMappingWidget::readFromTemplate(ReportTemplate* pTempl)
{
    setRead(pTempl);
    const int mask = pTempl->mappingEventFilterClass();
    // One bit of a pair is enough to check its box, while writeToTemplate sets both: a mask of
    // 0x10 checks the unknown box and is written back as 0x36, the valid pair included.
    m_ui->validCheckBox->setChecked(mask & ValidBits);
    m_ui->unknownCheckBox->setChecked(mask & UnknownBits);
    m_ui->rejectedCheckBox->setChecked(mask & RejectedBits);
    m_ui->unlocalizedCheckBox->setChecked(mask & UnlocalizedBits);
    // The loaded values are stored before the boxes are set, because setChecked can run
    // doUpdateIcon at once and that compares the two.
    m_loadedHistogram = pTempl->histogram();
    m_loadedImportantPositions = pTempl->importantPositions();
    m_loadedCablePlan = pTempl->keyCablePlanForMapping();
    m_ui->histogramCheckBox->setChecked(m_loadedHistogram);
    m_ui->importantPositionsChackbox->setChecked(m_loadedImportantPositions);
    m_ui->cableplanCheckBox->setChecked(m_loadedCablePlan);
    // The valid class is always mapped.
    m_ui->validCheckBox->setChecked(true);
    const bool read = m_ui->phaseVoltageWidget->setTableData(pTempl->mappingTable());
    // Needed even if no box changed: setTableData clears its modified flag after its last
    // changedTable, so the page would otherwise go on showing the older flag.
    doUpdateIcon();
    return read;
}

void TemplateEditorMappingWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
    m_ui->showDetailsButton->setText(QString());
    m_ui->phaseVoltageWidget->retranslate();
    doUpdateSummary();
}
