#include "viewmodels/channelplotviewrepository.h"

ChannelPlotViewRepository::ChannelPlotViewRepository(QObject* parent)
    : QObject(parent)
{}
