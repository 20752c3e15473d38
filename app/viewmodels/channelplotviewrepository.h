#pragma once

#include <QObject>

// Keeps the channel plot views of the data containers.
class ChannelPlotViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ChannelPlotViewRepository(QObject* parent = nullptr);
};
