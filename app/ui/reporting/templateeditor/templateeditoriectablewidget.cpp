/*
 * Offers a single check box for the template's IEC tables key, for template types 0 and 1; the
 * base page reads, writes and tracks it once bind() has registered it.
 */
#include "ui/reporting/templateeditor/templateeditoriectablewidget.h"

#include "ui_templateeditoriectablewidget.h"

#include "reports/reporttemplate.h"

TemplateEditorIecTableWidget::TemplateEditorIecTableWidget(QWidget* parent)
    : TemplateEditorCheckBoxPage({0, 1}, parent)
    , m_ui(new Ui::TemplateEditorIecTableWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    bind(m_ui->iecTableCheckBox, &ReportTemplate::iecTables, &ReportTemplate::setIecTables);
}

TemplateEditorIecTableWidget::~TemplateEditorIecTableWidget() = default;

void TemplateEditorIecTableWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
