#pragma once

#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"
#include "ui/reporting/templateeditor/templateeditorphasewidget.h"

// A template editor page that prints its section per phase: one bool of the template per
// phase code that takes part, in use while one of them is checked.
class TemplateEditorPhasePage : public TemplateEditorPhaseWidget,
                                public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    using Getter = bool (ReportTemplate::*)(int) const;
    using Setter = bool (ReportTemplate::*)(int, bool);

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

public slots:
    bool doUpdateIcon();
    void retranslateUi() override;

protected:
    TemplateEditorPhasePage(const QString& headline, bool showAllPhases,
                            const QList<int>& templateTypes, Getter get, Setter set,
                            QWidget* parent);
    // The headline in the language now set.
    virtual QString headline() const = 0;

private:
    const Getter m_get;
    const Setter m_set;
};
