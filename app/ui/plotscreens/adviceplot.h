#pragma once

#include "devices/task.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QVector>
#include <QWidget>

class Cable;
class CableDetailViewModel;
class CablePlan;
class Label;
class MappingPlotViewModel;
class PushButton;

// The rating view over the cable plan: every termination and segment of each phase carries a
// rating, computed from the located PD events and the evaluation thresholds of the element's
// type, or set by the operator on the plan. Every rating shown goes into the task's record.
class AdvicePlot : public QWidget
{
    Q_OBJECT
public:
    explicit AdvicePlot(QWidget* parent = nullptr);
    ~AdvicePlot() override;

    void setTask(Task* task);
    void setCable(Cable* cable);
    void setPlanMirrored(bool mirrored);
    // The same orientation switch, under the name the report production uses.
    void setReverted(bool reverted) { setPlanMirrored(reverted); }
    void setStationAEvaluation(int phase, double value);
    void setStationBEvaluation(int phase, double value);
    void setSegmentEvaluation(int phase, int position, double value);
    bool renderImage(const QString& fileName, int plotWidth, int dpi);
    // The picture renderImage writes, at once or in two halves (CablePlan::preparePrint).
    QImage printImage(int plotWidth);
    void preparePrint(int plotWidth);
    QImage finishPrint();
    void setVisibleRange(double from, double to);

    CablePlan* cablePlan() const { return m_plan; }
    MappingPlotViewModel* viewModel(int phase) const { return m_viewModels.value(phase); }
    int eventSelectionModel() const { return m_eventSelectionModel; }
    // The rating of an element with the statistic x on the evaluation scale.
    double ratingOf(double x, const QUuid& typeId);
    // The charges collected for an element of a phase, sorted ascending.
    QVector<double> charges(int phase, int element) const
    {
        return m_charges.value(phase).value(element);
    }

public slots:
    void onEventSelectionModel(Task::EventSelection model);
    void onSegmentEvaluationChanged(int phaseId, QUuid segmentId, double value);
    void onStationAEvaluationChanged(double value, int phaseId);
    void onStationBEvaluationChanged(double value, int phaseId);
    void onNewAutoEvaluation(Task::Tristate isNewAutoEvaluation);
    void onNewAutoEvaluationByPhase(int phaseId);
    void onOldCableChanged(bool isOldCable);
    void onEvaluationChangedByUser();
    void onAutoEvaluationButtonClicked();

private:
    QList<int> cablePhases() const;
    void collectCharges(int phase, const QVector<class MappingEvent*>& events);
    void evaluatePhase(int phase);
    void applyTestVoltageRange(bool isOld);
    bool isMirrored() const { return m_mirrored; }

    CableDetailViewModel* m_model = nullptr;
    CablePlan* m_plan = nullptr;
    QWidget* m_noEvaluationWidget = nullptr;
    PushButton* m_autoEvaluationButton = nullptr;
    PushButton* m_manualEvaluationButton = nullptr;
    Cable* m_cable = nullptr;
    // A task deleted before the view is never touched again.
    QPointer<Task> m_task;
    bool m_mirrored = false;
    QHash<QUuid, QList<QPointF>> m_thresholdCache;
    QHash<int, QHash<int, QVector<double>>> m_charges;
    QHash<int, QHash<int, QUuid>> m_elementTypes;
    int m_eventSelectionModel = 0;
    QHash<int, MappingPlotViewModel*> m_viewModels;
};
