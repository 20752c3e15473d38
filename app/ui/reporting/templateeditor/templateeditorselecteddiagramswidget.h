#pragma once

#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include <memory>

namespace Ui {
class TemplateEditorSelectedDiagramsWidget;
}

// The template editor's page that switches the localisation diagrams the operator chose in the
// report (PDF templates).
class TemplateEditorSelectedDiagramsWidget : public TemplateEditorCheckBoxPage
{
    Q_OBJECT
public:
    explicit TemplateEditorSelectedDiagramsWidget(QWidget* parent = nullptr);
    ~TemplateEditorSelectedDiagramsWidget() override;

    const Ui::TemplateEditorSelectedDiagramsWidget& ui() const { return *m_ui; }

public slots:
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorSelectedDiagramsWidget> m_ui;
};
