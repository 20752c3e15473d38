/*
 * Keeps a list of bindings, each joining a check box to a template getter and setter and to the
 * value last read. Reading loads the boxes, each change of a box recomputes the modified and
 * active state, and writing stores all boxes.
 */
#include "ui/reporting/templateeditor/templateeditorcheckboxpage.h"

#include "reports/reporttemplate.h"
#include "ui/kit/checkbox.h"

TemplateEditorCheckBoxPage::TemplateEditorCheckBoxPage(const QList<int>& templateTypes,
                                                       QWidget* parent)
    : BaseFrame(parent)
    , AbstractReportTemplateConsumer(templateTypes)
{}

// The order of calls fixes the index that loadedValue() and loaded() take. Until the first read,
// the loaded value is false.
void TemplateEditorCheckBoxPage::bind(CheckBox* box, Getter get, Setter set)
{
    m_bindings.append({box, get, set, false});
    connect(box, &QCheckBox::stateChanged, this, &TemplateEditorCheckBoxPage::doUpdateIcon);
}

bool TemplateEditorCheckBoxPage::loadedValue(int binding, const ReportTemplate* pTempl) const
{
    return (pTempl->*m_bindings.at(binding).get)();
}

bool TemplateEditorCheckBoxPage::doUpdateIcon()
{
    bool modified = false;
    bool active = false;
    for (const Binding& binding : qAsConst(m_bindings)) {
        modified = modified || binding.box->isChecked() != binding.loaded;
        active = active || binding.box->isChecked();
    }
    setWindowModified(modified);
    showActive(this, active);
    return active;
}

bool TemplateEditorCheckBoxPage::readFromTemplate(ReportTemplate* pTempl)
{
    setRead(pTempl);
    for (int i = 0; i < m_bindings.size(); ++i) {
        // Stored before setChecked(), whose signal runs doUpdateIcon() and compares the box with
        // this value.
        m_bindings[i].loaded = loadedValue(i, pTempl);
        m_bindings[i].box->setChecked(m_bindings[i].loaded);
    }
    // Needed when no box changed state, as no signal has run it then.
    doUpdateIcon();
    setWindowModified(false);
    return true;
}

// Leaves the loaded values alone, so the modified state lasts until the next read.
bool TemplateEditorCheckBoxPage::writeToTemplate(ReportTemplate* pTempl)
{
    for (const Binding& binding : qAsConst(m_bindings))
        (pTempl->*binding.set)(binding.box->isChecked());
    return true;
}
