/*
 * Edits the testing comments of a template as plain text. Each text change runs doUpdateIcon(),
 * which marks the page modified and shows it as active while there is text. The empty type list
 * given to the consumer base matches no template type, so the template editor keeps the page
 * hidden and does not call its read and write methods.
 */
#include "ui/reporting/templateeditor/templateeditortestingwidget.h"

#include "ui_templateeditortestingwidget.h"

#include "reports/reporttemplate.h"

TemplateEditorTestingWidget::TemplateEditorTestingWidget(QWidget* parent)
    : BaseFrame(parent)
    , AbstractReportTemplateConsumer({})
    , m_ui(new Ui::TemplateEditorTestingWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    connect(m_ui->commentsPlainTextEdit, &QPlainTextEdit::textChanged, this,
            &TemplateEditorTestingWidget::doUpdateIcon);
}

TemplateEditorTestingWidget::~TemplateEditorTestingWidget() = default;

bool TemplateEditorTestingWidget::doUpdateIcon()
{
    const bool active = !m_ui->commentsPlainTextEdit->toPlainText().isEmpty();
    setWindowModified(true);
    showActive(this, active);
    return active;
}

bool TemplateEditorTestingWidget::readFromTemplate(ReportTemplate* pTempl)
{
    setRead(pTempl);
    m_ui->commentsPlainTextEdit->setPlainText(pTempl->testingComments());
    doUpdateIcon();
    // Comes last because setting the text and doUpdateIcon() both leave the page marked as
    // modified.
    setWindowModified(false);
    return true;
}

bool TemplateEditorTestingWidget::writeToTemplate(ReportTemplate* pTempl)
{
    pTempl->setTestingComments(m_ui->commentsPlainTextEdit->toPlainText());
    return true;
}

void TemplateEditorTestingWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
