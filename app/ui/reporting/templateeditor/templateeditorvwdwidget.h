#pragma once

#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include <memory>

namespace Ui {
class TemplateEditorVwdWidget;
}

// The template editor's page that switches the plots of the voltage-withstand measurements in the
// report (PDF templates).
class TemplateEditorVwdWidget : public TemplateEditorCheckBoxPage
{
    Q_OBJECT
public:
    explicit TemplateEditorVwdWidget(QWidget* parent = nullptr);
    ~TemplateEditorVwdWidget() override;

    const Ui::TemplateEditorVwdWidget& ui() const { return *m_ui; }

public slots:
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorVwdWidget> m_ui;
};
