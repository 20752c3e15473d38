#include "ui/cables/cablesummarywidget.h"

CableSummaryWidget::CableSummaryWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                                       QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(tr("Cable Summary"));
}
