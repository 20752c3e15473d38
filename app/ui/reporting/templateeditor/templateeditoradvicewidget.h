#pragma once

#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include <memory>

namespace Ui {
class TemplateEditorAdviceWidget;
}

// The template editor's page for the rating and the recommendation (PDF and CSV templates). The
// rating is offered only while evaluation is switched on, and is then always printed.
class TemplateEditorAdviceWidget : public TemplateEditorCheckBoxPage
{
    Q_OBJECT
public:
    explicit TemplateEditorAdviceWidget(QWidget* parent = nullptr);
    ~TemplateEditorAdviceWidget() override;

    const Ui::TemplateEditorAdviceWidget& ui() const { return *m_ui; }

public slots:
    void evaluationChanged(bool isEvaluationEnabled);
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorAdviceWidget> m_ui;
};
