/*
 * Keeps the name field, the step table and the plot of a test routine in step. An edit in either
 * input redraws the plot from the current fields and then emits testRoutineChanged.
 */
#include "ui/settings/routinesettingseditwidget.h"

#include "ui_routinesettingseditwidget.h"

#include <QSignalBlocker>
#include <QStyle>

RoutineSettingsEditWidget::RoutineSettingsEditWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RoutineSettingsEditWidget>())
{
    m_ui->setupUi(this);
    connect(m_ui->name, &QLineEdit::textChanged, this,
            &RoutineSettingsEditWidget::onTestRoutineChanged);
    connect(m_ui->sequence, &RoutineSettingsSequenceWidget::stepsChanged, this,
            &RoutineSettingsEditWidget::onTestRoutineChanged);
}

// Defined here, where the Ui class is complete, because the unique_ptr needs that to delete it.
RoutineSettingsEditWidget::~RoutineSettingsEditWidget() = default;

TestRoutine RoutineSettingsEditWidget::testRoutine() const
{
    return TestRoutine(m_ui->name->text(), m_ui->sequence->steps());
}

void RoutineSettingsEditWidget::setTestRoutine(const TestRoutine& routine)
{
    m_routine = routine;
    {
        // Without the blockers the plot would be redrawn and the change announced in between, with
        // the new name beside the old steps.
        const QSignalBlocker name(m_ui->name);
        const QSignalBlocker sequence(m_ui->sequence);
        m_ui->name->setText(routine.name());
        m_ui->sequence->setSteps(routine.steps());
    }
    m_ui->plot->setTestRoutine(testRoutine());
    emit testRoutineChanged();
}

void RoutineSettingsEditWidget::setValidInput(bool valid)
{
    m_ui->name->setProperty("validInput", valid);
    // A style sheet does not react to a changed property by itself; polishing again applies its
    // rules anew.
    m_ui->name->style()->unpolish(m_ui->name);
    m_ui->name->style()->polish(m_ui->name);
}

void RoutineSettingsEditWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
    m_ui->sequence->retranslateUi();
    m_ui->plot->retranslateUi();
}

void RoutineSettingsEditWidget::onTestRoutineChanged()
{
    m_ui->plot->setTestRoutine(testRoutine());
    emit testRoutineChanged();
}
