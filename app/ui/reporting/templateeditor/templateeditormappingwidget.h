#pragma once

#include "ui/kit/baseframe.h"
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include <memory>

namespace Ui {
class TemplateEditorMappingWidget;
}

// The template editor's page for the PD mapping (PDF and CSV templates): whether the cable plan,
// the histogram and the important positions are printed with it, which classes of PD events it
// takes in (valid always), and the voltage ranges and phases it is made for.
class TemplateEditorMappingWidget : public BaseFrame, public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    explicit TemplateEditorMappingWidget(QWidget* parent = nullptr);
    ~TemplateEditorMappingWidget() override;

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

    const Ui::TemplateEditorMappingWidget& ui() const { return *m_ui; }

public slots:
    bool doUpdateIcon();
    bool doUpdateSummary();
    void retranslateUi() override;

private:
    std::unique_ptr<Ui::TemplateEditorMappingWidget> m_ui;
    bool m_loadedHistogram = false;
    bool m_loadedImportantPositions = false;
    bool m_loadedCablePlan = false;
};
