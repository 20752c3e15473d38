#pragma once

#include <QCalendarWidget>

class Label;
class ToolButton;

// The month calendar that the kit's date edit opens: a touch-sized navigation bar of its own
// (year and month arrows around the month name and year), coloured weekend columns and a frame
// around today's cell.
class CalendarWidget : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit CalendarWidget(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

    // The arrow twice side by side, for the year buttons.
    static QPixmap doubleArrow(const QPixmap& arrow);

public slots:
    void updateLabels();

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintCell(QPainter* painter, const QRect& rect, const QDate& date) const override;

private:
    int gridWidth() const;

    QWidget* m_navigationBar = nullptr;
    ToolButton* m_previousYearButton = nullptr;
    ToolButton* m_previousMonthButton = nullptr;
    ToolButton* m_nextMonthButton = nullptr;
    ToolButton* m_nextYearButton = nullptr;
    Label* m_monthLabel = nullptr;
    Label* m_yearLabel = nullptr;
};
