#include "hvsourcesocket.h"

HvSourceSocket::HvSourceSocket(QObject* parent)
    : QObject(parent)
{}

HvSourceSocket::~HvSourceSocket() = default;
