/*
 * Adapts the phase and voltage table to the template's charge voltage table. Reading fills the
 * table, writing hands its data back, and each table change updates the active mark.
 */
#include "ui/reporting/templateeditor/templateeditorchargevoltagewidget.h"

#include "reports/reporttemplate.h"

TemplateEditorChargeVoltageWidget::TemplateEditorChargeVoltageWidget(QWidget* parent)
    : TemplateEditorPhaseVoltageWidget(tr("Q(t)/U(t)"), false, false, parent)
    , AbstractReportTemplateConsumer({0})
{
    setObjectName(QStringLiteral("TemplateEditorChargeVoltageWidget"));
    setMaximumOptionVisible(false);
    setPdivPdevVisible(true);
    connect(this, &TemplateEditorPhaseVoltageWidget::changedTable, this,
            &TemplateEditorChargeVoltageWidget::doUpdateIcon);
}

// The section counts as in use as soon as the table is not empty.
bool TemplateEditorChargeVoltageWidget::doUpdateIcon()
{
    const bool active = !isEmpty();
    showActive(this, active);
    return active;
}

bool TemplateEditorChargeVoltageWidget::readFromTemplate(ReportTemplate* pTempl)
{
    // A null template leaves the table and the remembered template untouched.
    if (!pTempl)
        return false;
    setRead(pTempl);
    setTableData(pTempl->chargeVoltageTable());
    // Called directly, so the mark is right even if filling the table emits no change signal.
    doUpdateIcon();
    return true;
}

bool TemplateEditorChargeVoltageWidget::writeToTemplate(ReportTemplate* pTempl)
{
    return pTempl->setChargeVoltageTable(tableData());
}

void TemplateEditorChargeVoltageWidget::retranslateUi()
{
    retranslate();
    setHeadline(tr("Q(t)/U(t)"));
}
