#include "pages/corvanebasewidget_v2.h"

CorvaneBaseWidget_v2::CorvaneBaseWidget_v2(QWidget* parent)
    : QWidget(parent)
{}

void CorvaneBaseWidget_v2::onDeviceConnected() {}

void CorvaneBaseWidget_v2::onDeviceDisconnected(int) {}
