/*
 * Reparents the given widget through its layout, so the proxy deletes it along with itself; the
 * tracked pointer turns null if it goes earlier.
 */
#include "ui/settings/widgetalignmentproxy.h"

#include <QHBoxLayout>

WidgetAlignmentProxy::WidgetAlignmentProxy(QWidget* widget, Qt::Alignment alignment, int margin)
    : QWidget(nullptr)
    , m_widget(widget)
{
    auto* layout = new QHBoxLayout(this);
    layout->setAlignment(alignment);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(widget);
}
