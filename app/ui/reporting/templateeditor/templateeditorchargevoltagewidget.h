#pragma once

#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"
#include "ui/reporting/templateeditor/templateeditorphasevoltagewidget.h"

// The template editor's page for the Q(t)/U(t) section (PDF templates): the test-voltage levels
// whose charge and voltage the report shows, and the phases whose PDIV and PDEV it reports.
class TemplateEditorChargeVoltageWidget : public TemplateEditorPhaseVoltageWidget,
                                          public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    explicit TemplateEditorChargeVoltageWidget(QWidget* parent = nullptr);

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

public slots:
    bool doUpdateIcon();
    void retranslateUi() override;
};
