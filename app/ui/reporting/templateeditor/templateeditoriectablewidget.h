#pragma once

#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include <memory>

namespace Ui {
class TemplateEditorIecTableWidget;
}

// The template editor's page that switches the summary table of the rating per phase in the report
// (PDF and CSV templates).
class TemplateEditorIecTableWidget : public TemplateEditorCheckBoxPage
{
    Q_OBJECT
public:
    explicit TemplateEditorIecTableWidget(QWidget* parent = nullptr);
    ~TemplateEditorIecTableWidget() override;

    const Ui::TemplateEditorIecTableWidget& ui() const { return *m_ui; }

public slots:
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorIecTableWidget> m_ui;
};
