#pragma once

#include <QWidget>

// The band in the top bar with the current task's cable: number, place, date, Uo and length.
class MeasurementTaskInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit MeasurementTaskInfoWidget(QWidget* parent = nullptr);
};
