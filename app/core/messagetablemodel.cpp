/*
 * Shows the messenger's list as a table without keeping a copy of it. The model stores just the
 * number of rows it has announced, and data() fetches the list anew for each call. When the
 * messenger reports a new count, refreshModel announces the added rows and thereby makes them
 * readable.
 */
#include "core/messagetablemodel.h"

#include "core/constants.h"
#include "core/messenger.h"

#include <QBrush>
#include <QIcon>
#include <QImage>
#include <QLocale>

namespace {
// InvertRgb leaves the alpha channel alone, so transparent parts of the icon stay transparent.
QIcon invertedIcon(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return QIcon();
    QImage image = pixmap.toImage();
    image.invertPixels(QImage::InvertRgb);
    return QIcon(QPixmap::fromImage(image));
}
} // namespace

MessageTableModel::MessageTableModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_rowCount(Messenger::instance()->messageCount())
{
    // With the model as receiver, a message posted on another thread is handled on the model's own
    // thread.
    connect(Messenger::instance(), &Messenger::messageCountChanged, this,
            &MessageTableModel::refreshModel);
}

int MessageTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_rowCount;
}

int MessageTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : Constants::messageTableHeaders.size();
}

QVariant MessageTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rowCount)
        return QVariant();
    const QList<Message> messages = Messenger::instance()->messages();
    // The list is fetched separately from the row count, so its own length is checked before it is
    // indexed.
    if (index.row() >= messages.size())
        return QVariant();
    const Message& message = messages.at(index.row());
    const int column = index.column();

    // Title and text read the same for display and for sorting.
    if (role == Qt::DisplayRole || role == Qt::UserRole) {
        if (column == 2)
            return message.title();
        if (column == 3)
            return message.text();
    }

    switch (role) {
    case Qt::DisplayRole:
        if (column == 1) {
            return QStringLiteral("%1 %2").arg(
                QLocale().toString(message.time().date(), QLocale::ShortFormat),
                message.time().time().toString(QStringLiteral("hh:mm:ss.zzz")));
        }
        return QVariant();
    // Sorting needs raw values: as text, 10/2/24 would come before 9/2/24, although it is the
    // later date.
    case Qt::UserRole:
        if (column == 0)
            return message.type();
        if (column == 1)
            return message.time().toMSecsSinceEpoch();
        return QVariant();
    case Qt::DecorationRole:
        if (column == 0)
            return invertedIcon(message.icon());
        return QVariant();
    case Qt::BackgroundRole:
        if (column == 0)
            return QBrush(message.color());
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant MessageTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= Constants::messageTableHeaders.size())
        return QVariant();
    const QString& text = Constants::messageTableHeaders.at(section);
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void MessageTableModel::refreshModel()
{
    const int count = Messenger::instance()->messageCount();
    // With 3 rows announced and 5 messages stored, rows 3 and 4 are inserted together. A queued
    // notification for the second of them then finds nothing left to insert.
    if (count > m_rowCount) {
        beginInsertRows(QModelIndex(), m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    }
    // The last row is reported as changed even when nothing was inserted. In an empty table row 0
    // gives an invalid index, and no signal is sent.
    const int row = qMax(0, m_rowCount - 1);
    const QModelIndex first = index(row, 0);
    const QModelIndex last = index(row, columnCount() - 1);
    if (first.isValid() && last.isValid())
        emit dataChanged(first, last, {});
}
