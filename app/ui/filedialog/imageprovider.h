#pragma once

#include <QColor>
#include <QFileInfo>
#include <QFileInfoList>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>

#include <atomic>

// Makes the previews of the file dialog's image list on the dialog's preview thread. It only
// decodes images (never pixmaps or icons, which belong to the GUI thread) and refuses files and
// images too large to decode safely; a refused or failed preview is a null image, for which
// the dialog shows the entry's type icon.
class ImageProvider : public QObject
{
    Q_OBJECT
public:
    // Files above this size are not read as images.
    static constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
    // Images whose header declares more pixels are not decoded.
    static constexpr qint64 maxPixels = 64LL * 1000 * 1000;

    ImageProvider();

    QImage makePreview(const QFileInfo& info, const QColor& color, const QSize& size);

    // Ends the request being served after its current file; later requests are dropped.
    void requestStop() { m_stop.store(true); }
    // Images decoded so far (for checks that the cache serves repeated requests).
    int decodeCount() const { return m_decodes.load(); }

    static QString cacheKey(const QFileInfo& info, const QSize& size);

public slots:
    void getPreviews(const QFileInfoList& files, const QColor& color, const QSize& size);

signals:
    void updateImage(const QFileInfo& info, const QImage& image);
    void startScan();
    void endScan();

private:
    // Touched only on the preview thread.
    QHash<QString, QImage> m_cache;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_decodes{0};
};
