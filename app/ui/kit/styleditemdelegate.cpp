/*
 * Paints a cell without text as one image, sizes chosen columns for two-line texts and turns
 * clicks into check state changes. Painting first derives the cell's image from its check state or
 * decoration; a null image means that the base delegate paints the cell. Otherwise the image is
 * recoloured unless its column is excluded, then scaled, aligned and drawn over the background
 * colour. Changing the column lists repaints nothing by itself, as they are read only when a cell
 * is painted or measured.
 */
#include "ui/kit/styleditemdelegate.h"

#include "ui/kit/headerview.h"
#include "ui/kit/label.h"
#include "ui/kit/tableview.h"

#include <QApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTableWidget>

StyledItemDelegate::StyledItemDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{}

// Columns are tinted unless listed, so the list holds the exceptions; the contains check keeps a
// column from being listed twice.
void StyledItemDelegate::setColumnTinted(int column, bool tinted)
{
    if (tinted)
        m_untintedColumns.removeAll(column);
    else if (!m_untintedColumns.contains(column))
        m_untintedColumns.append(column);
}

void StyledItemDelegate::setColumnTwoLines(int column, bool twoLines)
{
    if (!twoLines)
        m_twoLineColumns.removeAll(column);
    else if (!m_twoLineColumns.contains(column))
        m_twoLineColumns.append(column);
}

QSize StyledItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    if (!m_twoLineColumns.contains(index.column()))
        return QStyledItemDelegate::sizeHint(option, index);
    // The base sizeHint would fill in the text from the model again and lose the line break, so
    // the style is asked directly. A size from Qt::SizeHintRole is not consulted on this path.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    // The item text layout breaks lines at the Unicode line separator, not at '\n'.
    item.text = HeaderView::twoLines(item.text, item.fontMetrics)
                    .replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), widget);
}

QImage StyledItemDelegate::checkStateImage(Qt::CheckState state, bool checkable)
{
    switch (state) {
    case Qt::Unchecked:
        // A read-only unchecked cell gets a transparent pixel, because a null image would make
        // paint fall back to the base delegate, which draws its own check indicator.
        return checkable ? QImage(QStringLiteral(":/icons/default/misc/checkbox_unchecked.png"))
                         : transparentImage(QSize(1, 1));
    case Qt::PartiallyChecked:
        return QImage(checkable
                          ? QStringLiteral(":/icons/default/misc/checkbox_partial_checked.png")
                          : QStringLiteral(":/icons/default/misc/questionmark.png"));
    case Qt::Checked:
        return QImage(checkable ? QStringLiteral(":/icons/default/misc/checkbox_checked.png")
                                : QStringLiteral(":/icons/default/misc/checkmark.png"));
    }
    return QImage();
}

QImage StyledItemDelegate::cellImage(const QStyleOptionViewItem& option, const QModelIndex& index,
                                     bool* checkable) const
{
    *checkable = false;
    // Text wins over check state and decoration: such a cell is left entirely to the base
    // delegate.
    if (!index.data(Qt::DisplayRole).toString().isEmpty())
        return QImage();
    const QVariant checkState = index.data(Qt::CheckStateRole);
    if (checkState.isValid()) {
        *checkable = index.flags().testFlag(Qt::ItemIsUserCheckable);
        return checkStateImage(static_cast<Qt::CheckState>(checkState.toInt()), *checkable);
    }
    const QVariant decoration = index.data(Qt::DecorationRole);
    // Pixmap, image and icon are tried in turn; a null one falls through to the next.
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
    // Used when the parent is neither kind of table.
    return QColor(Qt::red);
}

void StyledItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    bool checkable = false;
    QImage image = cellImage(option, index, &checkable);
    if (image.isNull()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (!m_untintedColumns.contains(index.column()))
        image = recolorImage(image, tintColor());
    const QRect cell = option.rect;
    // Fits the image into nine tenths of the cell: for 100 x 40 the box is 90 x 36, and a 64 x 64
    // image becomes 36 x 36.
    image = image.scaled(qRound(0.9 * cell.width()), qRound(0.9 * cell.height()),
                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A checkable cell with a valid decoration size is drawn at that size, whatever the scaled
    // image measures.
    const QSizeF size = option.decorationSize.isValid() && checkable ? QSizeF(option.decorationSize)
                                                                     : QSizeF(image.size());

    // Right and bottom apply when no flag matches. For a 36 x 36 image centred in a 100 x 40 cell
    // at the origin, center() is (49, 19), so the image starts at (31, 1).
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
        // The base delegate paints at option.rect, so the cell's corner is moved to the image's
        // origin.
        backgroundPainter.translate(-cell.topLeft());
        QStyledItemDelegate::paint(&backgroundPainter, option, index);
    }
    // This one pixel stands for the whole background; the minimum size of 1 x 1 above keeps it
    // readable for an empty cell.
    painter->fillRect(cell, background.pixelColor(0, 0));
    painter->drawImage(QRectF(QPointF(x, y), size), image);
    painter->restore();
}

bool StyledItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index)
{
    const QVariant checkState = index.data(Qt::CheckStateRole);
    const Qt::ItemFlags flags = index.flags();
    const bool mouse = event->type() == QEvent::MouseButtonPress ||
                       event->type() == QEvent::MouseButtonRelease ||
                       event->type() == QEvent::MouseButtonDblClick;
    if (!checkState.isValid() || !mouse || !flags.testFlag(Qt::ItemIsUserCheckable) ||
        !flags.testFlag(Qt::ItemIsEnabled) || !option.state.testFlag(QStyle::State_Enabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);

    // The whole cell is the check box: presses and double clicks in it are swallowed so that
    // only the release of the left button toggles, once.
    const auto* mouseEvent = static_cast<QMouseEvent*>(event);
    const bool inside = option.rect.contains(mouseEvent->pos());
    // True tells the view that the event is used up; a click outside the cell is reported as
    // unhandled.
    if (!inside || event->type() != QEvent::MouseButtonRelease ||
        mouseEvent->button() != Qt::LeftButton)
        return inside;
    const int state = checkState.toInt();
    int next = Qt::Checked;
    // A tristate cell steps 0, 1, 2 and back to 0, as (2 + 1) % 3 = 0; otherwise checked becomes
    // unchecked and any other state becomes checked.
    if (flags.testFlag(Qt::ItemIsUserTristate))
        next = (state + 1) % 3;
    else if (state == Qt::Checked)
        next = Qt::Unchecked;
    return model->setData(index, next, Qt::CheckStateRole);
}
