#pragma once

#include "ui/plotscreens/uimappingevent.h"

#include <QHash>
#include <QList>
#include <QWidget>

class Label;
class PrPdPlot;
class Task;

// One phase's stored PRPD pattern under a heading with the phase's name and symbol.
class PrpdFrameWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PrpdFrameWidget(QWidget* parent = nullptr);
    ~PrpdFrameWidget() override;

    void setPhaseId(int phase);
    int phaseId() const { return m_phaseId; }
    void setFilterEvents(const QList<UiMappingEvent>& events);
    void resetFilterEvents();

    PrPdPlot* plot() const { return m_plot; }
    Label* phaseLabel() const { return m_phaseLabel; }

public slots:
    void setTask(Task* task);

private:
    Label* m_phaseIconLabel = nullptr;
    Label* m_phaseLabel = nullptr;
    PrPdPlot* m_plot = nullptr;
    int m_phaseId = -1;
};

// The PRPD page of the report: the patterns of L1, L2 and L3 side by side, each restricted to
// the selected mapping events of its phase.
class PrpdTabWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PrpdTabWidget(QWidget* parent = nullptr);
    ~PrpdTabWidget() override;

    PrpdFrameWidget* frame(int phase) const { return m_frames.value(phase); }

public slots:
    void resetFilterEvents();
    void setFilterEvents(QList<UiMappingEvent> events);
    void setTask(Task* task);
    void setPhaseVisible(int phaseId, bool visible);

private:
    QHash<int, PrpdFrameWidget*> m_frames;
};
