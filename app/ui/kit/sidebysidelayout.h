#pragma once

#include <QLayout>
#include <QList>

// Lays its widgets out side by side in equal shares of the width while every share holds its
// widget's minimum width, and one above the other, each the whole width, when not: a pair of
// panels (station A and station B) never makes a page scroll sideways at a larger font.
//
// The arrangement follows the width the layout was last given; its minimum width is the widest
// widget's in either arrangement, so the choice never changes the width asked for, only the
// height, which the parent then gives in its next pass.
class SideBySideLayout : public QLayout
{
public:
    explicit SideBySideLayout(QWidget* parent = nullptr);
    ~SideBySideLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // Whether the widgets stand side by side in the given width (margins included).
    bool fitsSideBySide(int width) const;
    bool isStacked() const { return m_stacked; }

private:
    QList<QLayoutItem*> shownItems() const;
    QSize measure(bool stacked, bool minimum) const;

    QList<QLayoutItem*> m_items;
    bool m_stacked = false;
};
