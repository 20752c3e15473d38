/*
 * Ties the phase check boxes to one boolean per phase in a report template, reached through a
 * getter and a setter given as member function pointers. Reading fills the boxes and the loaded
 * states, writing goes the other way, and both pass over phases for which takesPart is false.
 * doUpdateIcon shows the page as active while a participating box is checked.
 */
#include "ui/reporting/templateeditor/templateeditorphasepage.h"

#include "reports/reporttemplate.h"
#include "ui/kit/checkbox.h"

// The headline is passed in, since the pure virtual headline() cannot be reached from this
// constructor.
TemplateEditorPhasePage::TemplateEditorPhasePage(const QString& headline, bool showAllPhases,
                                                 const QList<int>& templateTypes, Getter get,
                                                 Setter set, QWidget* parent)
    : TemplateEditorPhaseWidget(headline, showAllPhases, parent)
    , AbstractReportTemplateConsumer(templateTypes)
    , m_get(get)
    , m_set(set)
{
    connect(this, &TemplateEditorPhaseWidget::changedPhaseCheckbox, this,
            &TemplateEditorPhasePage::doUpdateIcon);
}

bool TemplateEditorPhasePage::doUpdateIcon()
{
    bool active = false;
    for (auto it = checkBoxes().constBegin(); it != checkBoxes().constEnd(); ++it)
        active = active || (takesPart(it.key()) && it.value()->isChecked());
    showActive(this, active);
    return active;
}

bool TemplateEditorPhasePage::readFromTemplate(ReportTemplate* pTempl)
{
    setRead(pTempl);
    for (auto it = checkBoxes().constBegin(); it != checkBoxes().constEnd(); ++it) {
        if (!takesPart(it.key()))
            continue;
        const bool state = (pTempl->*m_get)(it.key());
        loadedStates()[it.key()] = state;
        it.value()->setChecked(state);
    }
    setWindowModified(false);
    // Called outright, as boxes that already had the loaded state emit no change.
    doUpdateIcon();
    return true;
}

bool TemplateEditorPhasePage::writeToTemplate(ReportTemplate* pTempl)
{
    for (auto it = checkBoxes().constBegin(); it != checkBoxes().constEnd(); ++it) {
        if (takesPart(it.key()))
            (pTempl->*m_set)(it.key(), it.value()->isChecked());
    }
    return true;
}

void TemplateEditorPhasePage::retranslateUi()
{
    retranslate();
    setHeadline(headline());
}
