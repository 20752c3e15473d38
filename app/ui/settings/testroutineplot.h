#pragma once

#include <QWidget>

class QwtPlot;
class QwtPlotBarChart;
class TestRoutine;

// Bar plot of a test routine's step voltages, one bar per step in multiples of U0.
class TestRoutinePlot : public QWidget
{
    Q_OBJECT
public:
    explicit TestRoutinePlot(QWidget* parent = nullptr);

    void setTestRoutine(const TestRoutine& routine);

    QwtPlot* plot() const { return m_plot; }
    QwtPlotBarChart* barChart() const { return m_barChart; }

public slots:
    void retranslateUi();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QwtPlot* m_plot = nullptr;
    QwtPlotBarChart* m_barChart = nullptr;
};
