#include "ui/kit/baseframe.h"

BaseFrame::BaseFrame(QWidget* parent)
    : QFrame(parent)
{}
