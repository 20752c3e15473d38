#pragma once

#include <QImage>
#include <QObject>
#include <QReadWriteLock>
#include <QSize>

// The rendered image of a channel plot, drawn on the background worker and read by the GUI.
class ChannelPlotView : public QObject
{
    Q_OBJECT
public:
    ChannelPlotView(const QSize& imageSize, int axesHidden, int tag, QObject* parent = nullptr);
    ~ChannelPlotView() override;

    QSize imageSize() const { return m_imageSize; }
    bool axesHidden() const { return m_axesHidden; }
    QImage image() const;
    // Always emits dataChanged, after the lock is released.
    void setImage(const QImage& image);

signals:
    void dataChanged(int tag);

private:
    mutable QReadWriteLock m_lock;
    const QSize m_imageSize;
    const bool m_axesHidden;
    const int m_tag;
    QImage m_image;
};
