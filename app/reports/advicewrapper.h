#pragma once

#include "reports/guithreadcaller.h"

#include <QHash>
#include <QObject>

class AdvicePlot;
class Cable;
class Task;

// Draws the rated cable plan of a task into a picture for the evaluation section. The ratings
// are collected in the constructing thread; the picture is drawn in the GUI thread in short
// steps, each of which a worker waits for within the bound of the GUI-thread call, and encoded
// and written by the caller.
class AdviceWrapper : public QObject
{
    Q_OBJECT
public:
    AdviceWrapper(const Task* task, Cable* cable, QObject* parent = nullptr);
    ~AdviceWrapper() override;

    // Writes nothing when task or cable was missing.
    void renderImage(const QString& filename, int plotWidth, int resolution);

    // Phase -> 0 termination A, 1 termination B, 2 + position a segment -> rating in 0 … 1.
    QHash<int, QHash<int, double>> evaluations() const { return m_evaluations; }
    bool isValid() const { return m_isValid; }
    bool measuredAtStationB() const { return m_measuredAtStationB; }

public slots:
    void renderImageSlot(const QString& filename, int plotWidth, int dpi);

private:
    // Give the plot the cable, its orientation and white paper; then the ratings. GUI thread
    // only.
    void prepare(AdvicePlot* advice) const;
    void rate(AdvicePlot* advice) const;

    // Made in the GUI thread for a stepped drawing and deleted there.
    AdvicePlot* m_advice = nullptr;
    QHash<int, QHash<int, double>> m_evaluations;
    bool m_measuredAtStationB = false;
    Cable* m_cable;
    bool m_isValid = false;
    GuiThreadCaller m_calls{"AdviceWrapper"};
};
