#include "ui/kit/dateedit.h"

#include "ui/kit/calendarwidget.h"
#include "ui/kit/combobox.h"

#include <QPainter>
#include <QStyleOptionComboBox>

#include <algorithm>

DateEdit::DateEdit(QWidget* parent)
    : QDateEdit(parent)
{
    setCalendarPopup(true);
    if (QCalendarWidget* standard = calendarWidget())
        standard->deleteLater();
    setCalendarWidget(new CalendarWidget(this));
    setStyleSheet(QStringLiteral("QDateEdit::down-arrow{ background-color: transparent; }"));
}

QSize DateEdit::minimumSizeHint() const
{
    return sizeHint();
}

QSize DateEdit::sizeHint() const
{
    QSize hint = QDateEdit::sizeHint();
    // The widest date of the format (two-digit days and months, the widest year) and the text
    // shown without a date; the line edit keeps 2 pixels and its frame on either side.
    const QFontMetrics metrics = fontMetrics();
    const int text = std::max(
        metrics.horizontalAdvance(textFromDateTime(QDateTime(QDate(2000, 12, 28), QTime(0, 0)))),
        metrics.horizontalAdvance(specialValueText()));
    // With its calendar pop-up the edit lays its text out as an editable combo box does.
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.editable = true;
    option.subControls = QStyle::SC_ComboBoxEditField;
    option.rect = QRect(0, 0, 400, hint.height());
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    const int needed = text + 8 + (option.rect.width() - field.width());
    hint.setWidth(std::max(hint.width(), needed));
    return hint;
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
