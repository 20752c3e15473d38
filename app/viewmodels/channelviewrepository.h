#pragma once

#include <QObject>

// Keeps the channel views of the data containers.
class ChannelViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ChannelViewRepository(QObject* parent = nullptr);
};
