/*
 * Rechecks the tab count after each insertion and removal, and shows the tab bar only from two
 * tabs up.
 */
#include "ui/kit/basetabwidget.h"

#include <QTabBar>

BaseTabWidget::BaseTabWidget(QWidget* parent)
    : QTabWidget(parent)
{}

void BaseTabWidget::tabInserted(int index)
{
    QTabWidget::tabInserted(index);
    refreshTabBar();
}

void BaseTabWidget::tabRemoved(int index)
{
    QTabWidget::tabRemoved(index);
    refreshTabBar();
}

void BaseTabWidget::refreshTabBar()
{
    tabBar()->setVisible(count() > 1);
}
