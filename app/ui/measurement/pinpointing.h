#pragma once

#include "ui/measurement/measuring.h"

// The measuring screen in pinpointing mode: the operator locates a known fault along the cable.
class PinPointing : public Measuring
{
    Q_OBJECT
public:
    PinPointing(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                QWidget* parent = nullptr);
};
