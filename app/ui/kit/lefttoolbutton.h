#pragma once

#include "ui/kit/toolbutton.h"

// The left member of a row of joined tool buttons that looks like one segmented control.
class LeftToolButton : public ToolButton
{
    Q_OBJECT
public:
    explicit LeftToolButton(QWidget* parent = nullptr);
};
