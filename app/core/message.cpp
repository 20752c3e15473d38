/*
 * Numbers messages as they are built and translates their type into a colour, an icon and a text.
 * The number comes from one process-wide counter and serves Messenger as the key for storing the
 * message. The type is a plain int, so each translation has a fallback for values it does not
 * know.
 */
#include "core/message.h"

#include <QAtomicInt>
#include <QObject>
#include <QPixmapCache>

namespace {
// Atomic, because messages may be built on several threads at once and two equal numbers would
// overwrite each other in Messenger's map.
QAtomicInt nextMessageId(0);
} // namespace

Message::Message(int type, const QString& title, const QString& text, bool posted)
    : m_id(nextMessageId.fetchAndAddOrdered(1))
    , m_type(type)
    , m_title(title)
    , m_text(text)
    , m_time(QDateTime::currentDateTime())
    , m_posted(posted)
{}

QColor Message::color() const
{
    switch (m_type) {
    case Info:
    case Debug:
        return QColor(Qt::blue);
    case Warning:
        return QColor(Qt::yellow);
    case Success:
        return QColor(Qt::green);
    case Error:
        return QColor(Qt::red);
    default:
        return QColor();
    }
}

// Info, Success and unknown types share the Info icon.
QPixmap Message::icon() const
{
    QString path;
    switch (m_type) {
    case Warning:
        path = QStringLiteral("://icons/Warning-26.png");
        break;
    case Error:
        path = QStringLiteral("://icons/Error-26.png");
        break;
    case Debug:
        path = QStringLiteral("://icons/Debug-26.png");
        break;
    default:
        path = QStringLiteral("://icons/Info-26.png");
        break;
    }
    QPixmap pixmap;
    // The path is the cache key, so loading and scaling happen again only after the cache has
    // dropped the entry.
    if (!QPixmapCache::find(path, &pixmap)) {
        pixmap = QPixmap(path);
        if (!pixmap.isNull())
            pixmap = pixmap.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(path, pixmap);
    }
    return pixmap;
}

QString Message::typeText(int type)
{
    switch (type) {
    case Info:
        return QObject::tr("Info");
    case Warning:
        return QObject::tr("Warning");
    case Success:
        return QObject::tr("Success");
    case Error:
        return QObject::tr("Error");
    case Debug:
        return QObject::tr("Debug");
    default:
        return QString();
    }
}
