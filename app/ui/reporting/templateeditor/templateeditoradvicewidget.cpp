/*
 * Connects the recommendation and rating check boxes to their template keys and lets the global
 * evaluation setting control the rating box. Reading, writing and change tracking come from the
 * check box page base.
 */
#include "ui/reporting/templateeditor/templateeditoradvicewidget.h"

#include "ui_templateeditoradvicewidget.h"

#include "core/globalconfiguration.h"
#include "reports/reporttemplate.h"

namespace {

// Position of the rating in the order of the bind() calls below; reordering them means changing
// this too.
constexpr int RatingBinding = 1;

} // namespace

TemplateEditorAdviceWidget::TemplateEditorAdviceWidget(QWidget* parent)
    : TemplateEditorCheckBoxPage({0, 1}, parent)
    , m_ui(new Ui::TemplateEditorAdviceWidget)
{
    m_ui->setupUi(this);
    m_ui->labelHeadline->setHeadingLevel(1);
    bind(m_ui->recommendationCheckBox, &ReportTemplate::recommendation,
         &ReportTemplate::setRecommendation);
    bind(m_ui->ratingCheckBox, &ReportTemplate::rating, &ReportTemplate::setRating);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    connect(configuration, &GlobalConfiguration::evaluationChanged, this,
            &TemplateEditorAdviceWidget::evaluationChanged);
    // Applies the current setting at once, since the signal only reports later changes. It must
    // follow the bind() calls because it looks up the rating's binding.
    evaluationChanged(configuration->isEvaluationEnabled());
}

TemplateEditorAdviceWidget::~TemplateEditorAdviceWidget() = default;

void TemplateEditorAdviceWidget::evaluationChanged(bool isEvaluationEnabled)
{
    m_ui->ratingCheckBox->setVisible(isEvaluationEnabled);
    m_ui->ratingCheckBox->setChecked(isEvaluationEnabled || loaded(RatingBinding));
}

void TemplateEditorAdviceWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}
