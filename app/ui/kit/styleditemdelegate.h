#pragma once

#include <QList>
#include <QStyledItemDelegate>

// Draws a cell that has no text but a decoration as one image scaled to the cell and tinted in
// the table's text colour, so that one set of images serves every theme.
class StyledItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit StyledItemDelegate(QObject* parent = nullptr);

    void setColumnTinted(int column, bool tinted);
    QList<int> untintedColumns() const { return m_untintedColumns; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    QImage cellImage(const QStyleOptionViewItem& option, const QModelIndex& index) const;
    QColor tintColor() const;

    QList<int> m_untintedColumns;
};
