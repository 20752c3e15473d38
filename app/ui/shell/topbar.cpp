#include "ui/shell/topbar.h"

#include "ui/measurement/measurementtaskinfowidget.h"
#include "ui/measurement/measurementvalues.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace {
// The bar's height, unless the value tiles need more at a larger font.
constexpr int BarHeight = 80;
} // namespace

TopBar::TopBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(BarHeight);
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

bool TopBar::event(QEvent* event)
{
    // The tiles' contents changed (a value, a tile more, a font): the bar takes the height they
    // ask for, never less than its own. The task information beside them fits itself into it.
    if (event->type() == QEvent::LayoutRequest)
        setFixedHeight(std::max(BarHeight, m_values->sizeHint().height()));
    return QWidget::event(event);
}

void TopBar::resizeEvent(QResizeEvent* event)
{
    emit sizeChanged(event->size());
    QWidget::resizeEvent(event);
}
