/*
 * Shares one image between threads under a read-write lock and announces each replacement with the
 * view's tag.
 */
#include "viewmodels/channelplotview.h"

ChannelPlotView::ChannelPlotView(const QSize& imageSize, int axesHidden, int tag, QObject* parent)
    : QObject(parent)
    , m_imageSize(imageSize)
    , m_axesHidden(axesHidden != 0)
    , m_tag(tag)
{}

ChannelPlotView::~ChannelPlotView()
{
    QWriteLocker locker(&m_lock);
}

QImage ChannelPlotView::image() const
{
    QReadLocker locker(&m_lock);
    return m_image;
}

void ChannelPlotView::setImage(const QImage& image)
{
    {
        QWriteLocker locker(&m_lock);
        m_image = image;
    }
    // With the lock released, a directly connected slot can call image() without deadlock.
    emit dataChanged(m_tag);
}
