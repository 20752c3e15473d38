/*
 * Puts the kit's own grip between the panes through QSplitter's handle factory.
 */
#include "ui/kit/splitter.h"

#include "ui/kit/splitterhandle.h"

Splitter::Splitter(QWidget* parent)
    : QSplitter(parent)
{}

QSplitterHandle* Splitter::createHandle()
{
    return new SplitterHandle(orientation(), this);
}
