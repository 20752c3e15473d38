#pragma once

#include <QColor>
#include <QTableView>

// The table of the screens: it draws image cells through the kit's item delegate, tinted in
// the colour that the style sheet gives it.
class TableView : public QTableView
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor)
    Q_PROPERTY(QColor background READ background WRITE setBackground)

public:
    explicit TableView(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QColor background() const { return m_background; }
    void setBackground(const QColor& background);

    void setColumnTinted(int column, bool tinted);

private:
    QColor m_color = Qt::black;
    QColor m_background = Qt::transparent;
};
