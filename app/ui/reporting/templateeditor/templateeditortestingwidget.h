#pragma once

#include "ui/kit/baseframe.h"
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include <memory>

namespace Ui {
class TemplateEditorTestingWidget;
}

// The template editor's page for comments on the testing. No template type shows it, so it
// never reads a template and never writes into one.
class TemplateEditorTestingWidget : public BaseFrame, public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    explicit TemplateEditorTestingWidget(QWidget* parent = nullptr);
    ~TemplateEditorTestingWidget() override;

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

    const Ui::TemplateEditorTestingWidget& ui() const { return *m_ui; }

public slots:
    bool doUpdateIcon();
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorTestingWidget> m_ui;
};
