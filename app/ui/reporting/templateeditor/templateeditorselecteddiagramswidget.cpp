/*
 * Ties one check box to the template's localisation-diagram setting and leaves reading and writing
 * to the check box page base class.
 */
#include "ui/reporting/templateeditor/templateeditorselecteddiagramswidget.h"

#include "ui_templateeditorselecteddiagramswidget.h"

#include "reports/reporttemplate.h"

TemplateEditorSelectedDiagramsWidget::TemplateEditorSelectedDiagramsWidget(QWidget* parent)
    : TemplateEditorCheckBoxPage({0}, parent)
    , m_ui(new Ui::TemplateEditorSelectedDiagramsWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    // Has to follow setupUi(), which creates the check box that is bound here.
    bind(m_ui->localizationDiagramsCheckBox, &ReportTemplate::localizationDiagrams,
         &ReportTemplate::setLocalizationDiagrams);
}

TemplateEditorSelectedDiagramsWidget::~TemplateEditorSelectedDiagramsWidget() = default;

void TemplateEditorSelectedDiagramsWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
