/*
 * Lines up added widgets in a horizontal row, without outer margins and with 4 pixels between
 * neighbours.
 */
#include "ui/kit/sidebarmenu.h"

#include <QHBoxLayout>

SideBarMenu::SideBarMenu(QWidget* parent)
    : QFrame(parent)
    , m_layout(new QHBoxLayout(this))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

void SideBarMenu::addWidget(QWidget* w)
{
    m_layout->addWidget(w);
}
