/*
 * Offers a single check box for the leak current plots key, for template type 0 only; the base
 * page handles reading, writing and the active mark.
 */
#include "ui/reporting/templateeditor/templateeditorleakcurrentwidget.h"

#include "ui_templateeditorleakcurrentwidget.h"

#include "reports/reporttemplate.h"

TemplateEditorLeakCurrentWidget::TemplateEditorLeakCurrentWidget(QWidget* parent)
    : TemplateEditorCheckBoxPage({0}, parent)
    , m_ui(new Ui::TemplateEditorLeakCurrentWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    bind(m_ui->leakCurrentPlotsCheckBox, &ReportTemplate::leakCurrentPlots,
         &ReportTemplate::setLeakCurrentPlots);
}

// Defined here because the unique_ptr needs the complete Ui type to delete it.
TemplateEditorLeakCurrentWidget::~TemplateEditorLeakCurrentWidget() = default;

void TemplateEditorLeakCurrentWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
