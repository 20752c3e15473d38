/*
 * Ties one check box to the template's setting for voltage-withstand plots and leaves reading and
 * writing to the check box page base class.
 */
#include "ui/reporting/templateeditor/templateeditorvwdwidget.h"

#include "ui_templateeditorvwdwidget.h"

#include "reports/reporttemplate.h"

TemplateEditorVwdWidget::TemplateEditorVwdWidget(QWidget* parent)
    : TemplateEditorCheckBoxPage({0}, parent)
    , m_ui(new Ui::TemplateEditorVwdWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    // Has to follow setupUi(), which creates the check box.
    bind(m_ui->vwdPlotsCheckBox, &ReportTemplate::vwdPlots, &ReportTemplate::setVwdPlots);
}

TemplateEditorVwdWidget::~TemplateEditorVwdWidget() = default;

void TemplateEditorVwdWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
