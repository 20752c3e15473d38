#pragma once

#include <QColor>
#include <QTableView>

class HeaderView;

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
    // The column is as wide as its texts broken onto two lines need (rows of two lines).
    void setColumnTwoLines(int column, bool twoLines);

    // Rows as high as that many lines of text, words wrapped onto them: a narrow column then
    // keeps a longer text whole.
    void setRowLines(int lines);

    // A table of many columns that shares its screen: the kit's small font, column names on two
    // lines where they need it (a compact kit header, put in when the table has another one) and
    // rows of two lines.
    void setDense();
    // Column names on two lines where they need it, in the table's own font.
    HeaderView* setCompactHeader();
    HeaderView* header() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyRowLines();
    // The kit's header, put in when the table has another one.
    HeaderView* kitHeader();

    int m_rowLines = 0;
    QColor m_color = Qt::black;
    QColor m_background = Qt::transparent;
};
