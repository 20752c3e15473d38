/*
 * Turns a list of files into scaled preview images, one signal per file, and keeps the results by
 * path and size. getPreviews() looks in the cache and calls makePreview() on a miss, which applies
 * its limits before decoding. The stop flag is read between files.
 */
#include "ui/filedialog/imageprovider.h"

#include <QImageReader>
#include <QMetaType>

ImageProvider::ImageProvider()
    : QObject(nullptr)
{
    qRegisterMetaType<QFileInfoList>("QFileInfoList");
    qRegisterMetaType<QSize>("QSize");
    qRegisterMetaType<QFileInfo>("QFileInfo");
}

QString ImageProvider::cacheKey(const QFileInfo& info, const QSize& size)
{
    return QStringLiteral("%1@%2:%3")
        .arg(info.absoluteFilePath())
        .arg(size.width())
        .arg(size.height());
}

void ImageProvider::getPreviews(const QFileInfoList& files, const QColor& color, const QSize& size)
{
    if (m_stop.load())
        return;
    emit startScan();
    for (const QFileInfo& info : files) {
        if (m_stop.load())
            break;
        const QString key = cacheKey(info, size);
        QImage preview = m_cache.value(key);
        // Null means not cached or refused earlier, so a refused file is tried again on the next
        // request.
        if (preview.isNull()) {
            preview = makePreview(info, color, size);
            m_cache.insert(key, preview);
        }
        emit updateImage(info, preview);
    }
    // Also reached after a stop, so each startScan() gets its endScan().
    emit endScan();
}

QImage ImageProvider::makePreview(const QFileInfo& info, const QColor& color, const QSize& size)
{
    // The type icon of a refused entry is drawn by the GUI thread in this colour.
    Q_UNUSED(color)
    if (!info.isFile() || info.size() > maxFileBytes || size.isEmpty())
        return QImage();

    QImageReader reader(info.absoluteFilePath());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize imageSize = reader.size();
    // A format that does not tell its size up front cannot be bounded before decoding.
    if (!imageSize.isValid() || imageSize.isEmpty())
        return QImage();
    // Widened first: 50000 by 50000 pixels would overflow a 32-bit int.
    if (qint64(imageSize.width()) * qint64(imageSize.height()) > maxPixels)
        return QImage();

    // An image of 4000 by 3000 in a box of 200 by 200 gives 200 by 150.
    const QSize target = imageSize.scaled(size, Qt::KeepAspectRatio);
    if (reader.supportsOption(QImageIOHandler::ScaledSize) && target.width() < imageSize.width())
        reader.setScaledSize(target);
    ++m_decodes;
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // Brings every result to the box, including images smaller than it, which are enlarged.
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
