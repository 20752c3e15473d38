#include "ui/shell/topbar.h"

#include "ui/measurement/measurementtaskinfowidget.h"
#include "ui/measurement/measurementvalues.h"

#include <QHBoxLayout>
#include <QResizeEvent>

TopBar::TopBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(80);
    m_layout = new QHBoxLayout(this);
    m_layout->setSpacing(8);
    m_layout->setContentsMargins(0, 0, 4, 0);
    m_values = new MeasurementValues(this);
    m_taskInfo = new MeasurementTaskInfoWidget(this);
    m_layout->addWidget(m_values);
    m_layout->addWidget(m_taskInfo);
}

void TopBar::setTaskInfoVisible(bool visible)
{
    m_taskInfo->setVisible(visible);
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    emit sizeChanged(event->size());
    QWidget::resizeEvent(event);
}
