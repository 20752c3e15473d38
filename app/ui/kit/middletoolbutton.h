#pragma once

#include "ui/kit/toolbutton.h"

// The middle member of a row of joined tool buttons that looks like one segmented control.
class MiddleToolButton : public ToolButton
{
    Q_OBJECT
public:
    explicit MiddleToolButton(QWidget* parent = nullptr);
};
