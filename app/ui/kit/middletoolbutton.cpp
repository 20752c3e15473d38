/*
 * Makes a ToolButton that takes group position 1 at construction.
 */
#include "ui/kit/middletoolbutton.h"

MiddleToolButton::MiddleToolButton(QWidget* parent)
    : ToolButton(parent)
{
    setGroupPosition(1);
}
