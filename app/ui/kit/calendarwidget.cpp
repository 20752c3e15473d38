#include "ui/kit/calendarwidget.h"

CalendarWidget::CalendarWidget(QWidget* parent)
    : QCalendarWidget(parent)
{}
