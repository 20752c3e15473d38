#pragma once

#include <QCalendarWidget>

// The month calendar that the kit's date edit opens.
class CalendarWidget : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit CalendarWidget(QWidget* parent = nullptr);
};
