/*
 * Ties three check boxes to the joint plan, cable plan and cable data keys of a template. The base
 * class does the reading and writing; the overrides here treat the cable plan separately, hiding
 * its box and loading it as off for templates that are not PDF.
 */
#include "ui/reporting/templateeditor/templateeditorcablepropertieswidget.h"

#include "ui_templateeditorcablepropertieswidget.h"

#include "reports/reporttemplate.h"

namespace {

// Index of the cable plan's bind() call, counted from 0; it has to follow any change in their
// order.
constexpr int CablePlanBinding = 1;
constexpr int PdfTemplate = 0;

} // namespace

TemplateEditorCablePropertiesWidget::TemplateEditorCablePropertiesWidget(QWidget* parent)
    : TemplateEditorCheckBoxPage({0, 1}, parent)
    , m_ui(new Ui::TemplateEditorCablePropertiesWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    bind(m_ui->jointPlanCheckBox, &ReportTemplate::jointPlan, &ReportTemplate::setJointPlan);
    bind(m_ui->cablePlanCheckBox, &ReportTemplate::cablePlan, &ReportTemplate::setCablePlan);
    bind(m_ui->cableDataCheckBox, &ReportTemplate::cableData, &ReportTemplate::setCableData);
}

TemplateEditorCablePropertiesWidget::~TemplateEditorCablePropertiesWidget() = default;

// Called by the base for each binding during a read. For a CSV template whose cable plan key is
// on, the box still loads unchecked and counts as unmodified, and a later write stores false.
bool TemplateEditorCablePropertiesWidget::loadedValue(int binding,
                                                      const ReportTemplate* pTempl) const
{
    // Only the report engine draws a cable plan; any other output gets none.
    if (binding == CablePlanBinding && pTempl->templateType() != PdfTemplate)
        return false;
    return TemplateEditorCheckBoxPage::loadedValue(binding, pTempl);
}

bool TemplateEditorCablePropertiesWidget::readFromTemplate(ReportTemplate* pTempl)
{
    m_ui->cablePlanCheckBox->setVisible(pTempl->templateType() == PdfTemplate);
    return TemplateEditorCheckBoxPage::readFromTemplate(pTempl);
}

void TemplateEditorCablePropertiesWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
