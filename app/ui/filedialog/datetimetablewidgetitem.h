#pragma once

#include <QDateTime>
#include <QTableWidgetItem>

// A table cell that shows a date and time as text but sorts by the time itself.
class DateTimeTableWidgetItem : public QTableWidgetItem
{
public:
    DateTimeTableWidgetItem(const QString& text, const QDateTime& dateTime);
    ~DateTimeTableWidgetItem() override;

    QDateTime dateTime() const { return m_dateTime; }

    bool operator<(const QTableWidgetItem& other) const override;

private:
    QDateTime m_dateTime;
};
