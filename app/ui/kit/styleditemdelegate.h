#pragma once

#include <QList>
#include <QStyledItemDelegate>

// Draws a cell that has no text but a check state or a decoration as one image scaled to the
// cell and tinted in the table's text colour, so that one set of images serves every theme, and
// lets a tap anywhere in a checkable cell toggle it.
class StyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StyledItemDelegate(QObject* parent = nullptr);

    void setColumnTinted(int column, bool tinted);
    QList<int> untintedColumns() const { return m_untintedColumns; }
    // The column is sized for its texts broken onto two lines at the blank that keeps the wider
    // line shortest, for a table whose rows hold two lines and wrap their words.
    void setColumnTwoLines(int column, bool twoLines);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

    // The image of a check state; a null image for a state the table does not know.
    static QImage checkStateImage(Qt::CheckState state, bool checkable);

private:
    QImage cellImage(const QStyleOptionViewItem& option, const QModelIndex& index,
                     bool* checkable) const;
    QColor tintColor() const;

    QList<int> m_untintedColumns;
    QList<int> m_twoLineColumns;
};
