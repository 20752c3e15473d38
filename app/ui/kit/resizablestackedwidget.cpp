#include "ui/kit/resizablestackedwidget.h"

#include <QLayout>

ResizableStackedWidget::ResizableStackedWidget(QWidget* parent)
    : QStackedWidget(parent)
{
    connect(this, &QStackedWidget::currentChanged, this, &ResizableStackedWidget::resizeToCurrent);
}

void ResizableStackedWidget::resizeToCurrent(int currentIndex)
{
    QWidget* current = widget(currentIndex);
    if (!current)
        return;
    // Ignored pages no longer count in the stack's size hint.
    for (int i = 0; i < count(); ++i) {
        if (i != currentIndex)
            widget(i)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    current->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    current->adjustSize();
    // Hidden pages do not tell the layout about their new policy; it must count them anew.
    if (layout()) {
        layout()->invalidate();
        layout()->activate();
    }
    adjustSize();
}
