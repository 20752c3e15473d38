/*
 * Orders table cells by their stored time, because text in a local format does not sort by date;
 * beside a cell of another type the base class compares.
 */
#include "ui/filedialog/datetimetablewidgetitem.h"

DateTimeTableWidgetItem::DateTimeTableWidgetItem(const QString& text, const QDateTime& dateTime)
    : QTableWidgetItem(text)
    , m_dateTime(dateTime)
{}

DateTimeTableWidgetItem::~DateTimeTableWidgetItem() = default;

bool DateTimeTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    if (const auto* item = dynamic_cast<const DateTimeTableWidgetItem*>(&other))
        return m_dateTime < item->m_dateTime;
    return QTableWidgetItem::operator<(other);
}
