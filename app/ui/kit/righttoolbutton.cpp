/*
 * Presets a tool button to group position 2 on construction.
 */
#include "ui/kit/righttoolbutton.h"

RightToolButton::RightToolButton(QWidget* parent)
    : ToolButton(parent)
{
    setGroupPosition(2);
}
