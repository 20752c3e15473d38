#pragma once

#include <QWidget>

class QHBoxLayout;

// The row of live measured values in the top bar. Hidden while it shows no value.
class MeasurementValues : public QWidget
{
    Q_OBJECT
public:
    explicit MeasurementValues(QWidget* parent = nullptr);

private:
    QHBoxLayout* m_layout = nullptr;
};
