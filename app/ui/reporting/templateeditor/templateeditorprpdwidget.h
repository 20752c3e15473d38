#pragma once

#include "ui/reporting/templateeditor/templateeditorphasepage.h"

// The template editor's page for the PRPD patterns of each phase (PDF templates).
class TemplateEditorPrpdWidget : public TemplateEditorPhasePage
{
    Q_OBJECT
public:
    explicit TemplateEditorPrpdWidget(QWidget* parent = nullptr);

protected:
    QString headline() const override;
};
