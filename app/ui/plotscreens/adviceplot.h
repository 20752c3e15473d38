#pragma once

#include <QWidget>

class Cable;
class CableDetailViewModel;
class CablePlan;

// The rating view over the cable plan: the plan in evaluation mode with the rating of each
// termination and segment.
class AdvicePlot : public QWidget
{
    Q_OBJECT
public:
    explicit AdvicePlot(QWidget* parent = nullptr);
    ~AdvicePlot() override;

    void setCable(Cable* cable);
    void setReverted(bool reverted);
    void setStationAEvaluation(int phase, double value);
    void setStationBEvaluation(int phase, double value);
    void setSegmentEvaluation(int phase, int position, double value);
    bool renderImage(const QString& fileName, int plotWidth, int dpi);

    CablePlan* cablePlan() const { return m_plan; }

private:
    CableDetailViewModel* m_model;
    CablePlan* m_plan;
    Cable* m_cable = nullptr;
};
