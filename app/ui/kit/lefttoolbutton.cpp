/*
 * Makes a ToolButton that takes group position 0 at construction.
 */
#include "ui/kit/lefttoolbutton.h"

LeftToolButton::LeftToolButton(QWidget* parent)
    : ToolButton(parent)
{
    setGroupPosition(0);
}
