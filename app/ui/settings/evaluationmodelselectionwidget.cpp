/*
 * Offers three radio buttons for one choice and keeps the picked id, 0 to 2, in step with them. A
 * click and setModel() both go through the button group's toggle signal, whose slot brings the id
 * up to date and announces the selection.
 */
#include "ui/settings/evaluationmodelselectionwidget.h"

#include "ui_evaluationmodelselectionwidget.h"

#include "core/globalconfiguration.h"

EvaluationModelSelectionWidget::EvaluationModelSelectionWidget(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::EvaluationModelSelectionWidget>())
{
    m_ui->setupUi(this);
    m_ui->evaluationModelButtonGroup->setId(m_ui->radioButtonMaximum, 0);
    m_ui->evaluationModelButtonGroup->setId(m_ui->radioButtonMedian, 1);
    m_ui->evaluationModelButtonGroup->setId(m_ui->radioButtonAverage, 2);
    connect(m_ui->evaluationModelButtonGroup,
            QOverload<QAbstractButton*, bool>::of(&QButtonGroup::buttonToggled), this,
            &EvaluationModelSelectionWidget::onEvaluationModelChanged);
    connect(GlobalConfiguration::instance(), &GlobalConfiguration::languageChanged, this,
            &EvaluationModelSelectionWidget::retranslateUi);
}

EvaluationModelSelectionWidget::~EvaluationModelSelectionWidget() = default;

void EvaluationModelSelectionWidget::setModel(int model)
{
    if (model == -1 || model == m_model)
        return;
    QAbstractButton* button = m_ui->evaluationModelButtonGroup->button(model);
    if (!button)
        return;
    // Set before the button is checked, so that onEvaluationModelChanged() finds the id already
    // current and listeners to selectionChanged() read the new model.
    m_model = model;
    // The group reports the check, which announces the selection.
    button->setChecked(true);
}

void EvaluationModelSelectionWidget::retranslateUi()
{
    m_ui->retranslateUi(this);
}

void EvaluationModelSelectionWidget::onEvaluationModelChanged(QAbstractButton* sender,
                                                              bool isChecked)
{
    // Moving from 0 to 2 toggles both buttons; only the one that became checked goes on, so
    // listeners hear one signal.
    if (!isChecked)
        return;
    const int id = m_ui->evaluationModelButtonGroup->id(sender);
    if (id != -1 && id != m_model) {
        m_model = id;
        sender->setChecked(true);
    }
    emit selectionChanged();
}
