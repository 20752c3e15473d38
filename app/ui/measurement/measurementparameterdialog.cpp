#include "ui/measurement/measurementparameterdialog.h"

MeasurementParameterDialog::MeasurementParameterDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("MeasurementParameterDialog"));
    resize(400, 300);
    // A developer's window: its title stays untranslated.
    setWindowTitle(QStringLiteral("Parameter Viewer"));
}
