/*
 * Sets up the phase check boxes from the global configuration and reports what the user toggles.
 * The constructor files the boxes under their phase codes, styles those the configuration lists
 * and settles which are visible; takesPart() later treats that visibility as membership. A toggle
 * runs changePhaseCheckbox(), which compares the visible boxes with m_loadedStates, sets the
 * window-modified flag and then emits the phase with its new state.
 */
#include "ui/reporting/templateeditor/templateeditorphasewidget.h"

#include "ui_templateeditorphasewidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/reporting/templateeditor/abstractreporttemplateconsumer.h"

namespace {

// Lies outside the phase codes 0 to 2, so this box can share the maps with the phases.
constexpr int AllPhases = 1000;
const QSize SymbolSize(26, 26);

} // namespace

TemplateEditorPhaseWidget::TemplateEditorPhaseWidget(const QString& headline, bool showAllPhases,
                                                     QWidget* parent)
    : BaseFrame(parent)
    , m_ui(new Ui::TemplateEditorPhaseWidget)
{
    m_ui->setupUi(this);
    m_checkBoxes = {{0, m_ui->l1CheckBox},
                    {1, m_ui->l2CheckBox},
                    {2, m_ui->l3CheckBox},
                    {AllPhases, m_ui->allPhasesCheckBox}};
    for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it)
        m_loadedStates.insert(it.key(), false);
    setHeadline(headline);

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QList<int> phases = GlobalConfiguration::phaseList(false, false);
    for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it) {
        CheckBox* box = it.value();
        if (phases.contains(it.key())) {
            QPalette palette = box->palette();
            palette.setColor(QPalette::WindowText, configuration->phaseColor(it.key()));
            box->setPalette(palette);
            box->setText(configuration->phaseName(it.key()));
            box->setRecolorIcon(false);
            box->setIcon(configuration->phasePixmap(it.key(), SymbolSize));
            box->setIconSize(SymbolSize);
            box->show();
        } else {
            box->setVisible(it.key() == AllPhases && showAllPhases);
        }
    }
    // Runs after the loop above because takesPart() reads the visibility set there; a box hidden
    // at this point is not connected.
    for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it) {
        if (takesPart(it.key()))
            connect(it.value(), &QCheckBox::stateChanged, this,
                    &TemplateEditorPhaseWidget::changePhaseCheckbox);
    }
}

TemplateEditorPhaseWidget::~TemplateEditorPhaseWidget() = default;

// isVisibleTo() leaves aside whether this widget itself is on screen, so the answer already holds
// during construction, when isVisible() would be false. An unknown phase code finds no box and
// gives false.
bool TemplateEditorPhaseWidget::takesPart(int phase) const
{
    const CheckBox* box = m_checkBoxes.value(phase);
    return box && box->isVisibleTo(this);
}

void TemplateEditorPhaseWidget::setHeadline(const QString& text)
{
    AbstractReportTemplateConsumer::showHeadline(this, m_ui->labelHeadline, text);
}

void TemplateEditorPhaseWidget::retranslate()
{
    m_ui->allPhasesCheckBox->setText(tr("All Phases"));
    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    for (int phase : GlobalConfiguration::phaseList(false, false)) {
        if (CheckBox* box = m_checkBoxes.value(phase))
            box->setText(configuration->phaseName(phase));
    }
}

void TemplateEditorPhaseWidget::changePhaseCheckbox()
{
    // Recomputed from the boxes on each toggle: a box loaded as false and ticked gives true, and
    // unticking it again gives false.
    bool modified = false;
    for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it) {
        if (takesPart(it.key()) && it.value()->isChecked() != m_loadedStates.value(it.key()))
            modified = true;
    }
    setWindowModified(modified);
    // One slot serves the connected boxes, so sender() tells which phase to report.
    for (auto it = m_checkBoxes.constBegin(); it != m_checkBoxes.constEnd(); ++it) {
        if (it.value() == sender() && takesPart(it.key()))
            emit changedPhaseCheckbox(it.key(), it.value()->isChecked());
    }
}
