#include "ui/kit/styleditemdelegate.h"

#include "ui/kit/label.h"
#include "ui/kit/tableview.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>

StyledItemDelegate::StyledItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

void StyledItemDelegate::setColumnTinted(int column, bool tinted)
{
    if (tinted)
        m_untintedColumns.removeAll(column);
    else if (!m_untintedColumns.contains(column))
        m_untintedColumns.append(column);
}

QImage StyledItemDelegate::cellImage(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    if (!index.data(Qt::DisplayRole).toString().isEmpty())
        return QImage();
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull())
        return decoration.value<QPixmap>().toImage();
    if (decoration.canConvert<QImage>() && !decoration.value<QImage>().isNull())
        return decoration.value<QImage>();
    if (decoration.canConvert<QIcon>()) {
        const QIcon icon = decoration.value<QIcon>();
        if (!icon.isNull())
            return icon.pixmap(option.decorationSize, QIcon::Normal, QIcon::Off).toImage();
    }
    return QImage();
}

QColor StyledItemDelegate::tintColor() const
{
    if (auto* table = qobject_cast<QTableWidget*>(parent()))
        return table->palette().color(QPalette::Text);
    if (auto* table = qobject_cast<TableView*>(parent()))
        return table->color();
    return QColor(Qt::red);
}

void StyledItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    QImage image = cellImage(option, index);
    if (image.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (!m_untintedColumns.contains(index.column()))
        image = recolorImage(image, tintColor());
    const QRect cell = option.rect;
    image = image.scaled(qRound(0.9 * cell.width()), qRound(0.9 * cell.height()),
                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QSizeF size = image.size();

    qreal x = cell.right() - size.width();
    if (option.decorationAlignment & Qt::AlignLeft)
        x = cell.left();
    else if (option.decorationAlignment & Qt::AlignHCenter)
        x = cell.center().x() - size.width() * 0.5;
    qreal y = cell.bottom() - size.height();
    if (option.decorationAlignment & Qt::AlignTop)
        y = cell.top();
    else if (option.decorationAlignment & Qt::AlignVCenter)
        y = cell.center().y() - size.height() * 0.5;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The base delegate's background (selection, alternating rows, the model's brush) stays;
    // its text and decoration do not. Only the cell is rendered, to read its corner colour.
    QImage background(cell.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    background.fill(Qt::transparent);
    {
        QPainter backgroundPainter(&background);
        backgroundPainter.translate(-cell.topLeft());
        QStyledItemDelegate::paint(&backgroundPainter, option, index);
    }
    painter->fillRect(cell, background.pixelColor(0, 0));
    painter->drawImage(QRectF(QPointF(x, y), size), image);
    painter->restore();
}
