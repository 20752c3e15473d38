#pragma once

#include <QDialog>

// A diagnostic window that lists the parameters of the current measurement.
class MeasurementParameterDialog : public QDialog
{
    Q_OBJECT
public:
    explicit MeasurementParameterDialog(QWidget* parent = nullptr);
};
