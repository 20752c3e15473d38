#include "viewmodels/viewservice.h"

ViewService::ViewService(QObject* parent)
    : QObject(parent)
{}
