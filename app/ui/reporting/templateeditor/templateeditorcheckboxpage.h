#pragma once

#include "ui/kit/baseframe.h"
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

#include <QList>

class CheckBox;

// A template editor page whose check boxes each switch one key of the template: it counts as
// modified while a box differs from the value read, and as in use while a box is checked.
class TemplateEditorCheckBoxPage : public BaseFrame, public AbstractReportTemplateConsumer
{
    Q_OBJECT
public:
    using Getter = bool (ReportTemplate::*)() const;
    using Setter = bool (ReportTemplate::*)(bool);

    bool writeToTemplate(ReportTemplate* pTempl) override;
    bool readFromTemplate(ReportTemplate* pTempl) override;

public slots:
    bool doUpdateIcon();

protected:
    TemplateEditorCheckBoxPage(const QList<int>& templateTypes, QWidget* parent);

    // Binds a box of the form to its key; call once per box after the form is built.
    void bind(CheckBox* box, Getter get, Setter set);
    // The value the template gives the box when it is read.
    virtual bool loadedValue(int binding, const ReportTemplate* pTempl) const;
    bool loaded(int binding) const { return m_bindings.at(binding).loaded; }

private:
    struct Binding
    {
        CheckBox* box;
        Getter get;
        Setter set;
        bool loaded;
    };
    QList<Binding> m_bindings;
};
