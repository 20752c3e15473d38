#pragma once

#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include <memory>

namespace Ui {
class TemplateEditorLeakCurrentWidget;
}

// The template editor's page that switches the plots of the leakage-current measurements in the
// report (PDF templates).
class TemplateEditorLeakCurrentWidget : public TemplateEditorCheckBoxPage
{
    Q_OBJECT
public:
    explicit TemplateEditorLeakCurrentWidget(QWidget* parent = nullptr);
    ~TemplateEditorLeakCurrentWidget() override;

    const Ui::TemplateEditorLeakCurrentWidget& ui() const { return *m_ui; }

public slots:
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorLeakCurrentWidget> m_ui;
};
