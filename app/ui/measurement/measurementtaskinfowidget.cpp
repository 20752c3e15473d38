#include "ui/measurement/measurementtaskinfowidget.h"

MeasurementTaskInfoWidget::MeasurementTaskInfoWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasurementTaskInfoWidget"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}
