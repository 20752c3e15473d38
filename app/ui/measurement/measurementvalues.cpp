#include "ui/measurement/measurementvalues.h"

#include <QHBoxLayout>

MeasurementValues::MeasurementValues(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasurementValues"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    hide();
}
