#pragma once

#include "ui/kit/toolbutton.h"

// The right member of a row of joined tool buttons that looks like one segmented control.
class RightToolButton : public ToolButton
{
    Q_OBJECT
public:
    explicit RightToolButton(QWidget* parent = nullptr);
};
