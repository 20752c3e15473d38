#include "ui/plotscreens/adviceplot.h"

#include "cables/viewmodels/cabledetailviewmodel.h"
#include "ui/cables/cableplan.h"

#include <QVBoxLayout>

AdvicePlot::AdvicePlot(QWidget* parent)
    : QWidget(parent)
    , m_model(new CableDetailViewModel(this))
    , m_plan(new CablePlan(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plan);
    m_plan->setIsEvaluation(true);
    m_plan->setUseSegmentDescriptionLabels(false);
}

AdvicePlot::~AdvicePlot() = default;

void AdvicePlot::setCable(Cable* cable)
{
    if (cable == m_cable)
        return;
    m_cable = cable;
    m_model->setCable(cable, false);
    m_plan->setModel(m_model);
}

void AdvicePlot::setReverted(bool reverted)
{
    m_plan->setReverted(reverted);
}

void AdvicePlot::setStationAEvaluation(int phase, double value)
{
    m_plan->setStationAEvaluation(phase, value);
}

void AdvicePlot::setStationBEvaluation(int phase, double value)
{
    m_plan->setStationBEvaluation(phase, value);
}

void AdvicePlot::setSegmentEvaluation(int phase, int position, double value)
{
    m_plan->setSegmentEvaluation(phase, position, value);
}

bool AdvicePlot::renderImage(const QString& fileName, int plotWidth, int dpi)
{
    return m_plan->renderImage(fileName, plotWidth, dpi);
}
