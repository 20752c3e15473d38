#pragma once

#include <QPoint>
#include <QWidget>

class TutorialContent;

// A curved arrow from a tutorial step down to its start-menu item. The widget covers just the
// arrow; its points are given in the content's coordinates.
class TutorialArrow : public QWidget
{
    Q_OBJECT
public:
    TutorialArrow(TutorialContent* parent, const QPoint& start, const QPoint& end);

    void setPoints(const QPoint& start, const QPoint& end);

    QPoint localStart() const { return m_start; }
    QPoint localEnd() const { return m_end; }

    static constexpr int Margin = 12;
    static constexpr int HeadLength = 12;
    static constexpr int HeadHalfWidth = 6;
    static QColor color();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_start;
    QPoint m_end;
};
