#include "viewmodels/channelviewrepository.h"

ChannelViewRepository::ChannelViewRepository(QObject* parent)
    : QObject(parent)
{}
