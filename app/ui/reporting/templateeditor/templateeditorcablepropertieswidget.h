#pragma once

#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include <memory>

namespace Ui {
class TemplateEditorCablePropertiesWidget;
}

// The template editor's page for the general information about the cable: joint plan, cable
// plan and cable data (PDF and CSV templates; only a PDF report draws the cable plan).
class TemplateEditorCablePropertiesWidget : public TemplateEditorCheckBoxPage
{
    Q_OBJECT
public:
    explicit TemplateEditorCablePropertiesWidget(QWidget* parent = nullptr);
    ~TemplateEditorCablePropertiesWidget() override;

    bool readFromTemplate(ReportTemplate* pTempl) override;

    const Ui::TemplateEditorCablePropertiesWidget& ui() const { return *m_ui; }

public slots:
    void retranslateUi() override;

protected:
    bool loadedValue(int binding, const ReportTemplate* pTempl) const override;

private:
    std::unique_ptr<Ui::TemplateEditorCablePropertiesWidget> m_ui;
};
