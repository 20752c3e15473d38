/*
 * Supplies the phase page base class with the PRPD title, template type 0 and the template's PRPD
 * getter and setter.
 */
#include "ui/reporting/templateeditor/templateeditorprpdwidget.h"

#include "reports/reporttemplate.h"

TemplateEditorPrpdWidget::TemplateEditorPrpdWidget(QWidget* parent)
    : TemplateEditorPhasePage(tr("PRPD"), false, {0}, &ReportTemplate::prpd,
                              &ReportTemplate::setPrpd, parent)
{
    setObjectName(QStringLiteral("TemplateEditorPrpdWidget"));
}

QString TemplateEditorPrpdWidget::headline() const
{
    return tr("PRPD");
}
