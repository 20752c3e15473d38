#include "ui/kit/dateedit.h"

#include "ui/kit/calendarwidget.h"
#include "ui/kit/combobox.h"

#include <QPainter>

DateEdit::DateEdit(QWidget* parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    if (QCalendarWidget* standard = calendarWidget())
        standard->deleteLater();
    setCalendarWidget(new CalendarWidget(this));
    setStyleSheet(QStringLiteral("QDateEdit::down-arrow{ background-color: transparent; }"));
}

void DateEdit::paintEvent(QPaintEvent* event)
{
    QDateEdit::paintEvent(event);
    QColor color = palette().color(QPalette::ButtonText);
    color.setAlpha(isEnabled() ? 255 : 128);
    QPainter painter(this);
    const QCalendarWidget* calendar = calendarWidget();
    paintDropDownTriangle(&painter, size(), color, calendar && calendar->isVisible());
}
