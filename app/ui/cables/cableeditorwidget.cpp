#include "ui/cables/cableeditorwidget.h"

#include "cables/cable.h"

CableEditorWidget::CableEditorWidget(bool isNew, QVBoxLayout* sidebarTop,
                                     QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                                     QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(isNew ? tr("New Cable") : tr("Edit Cable"));
}

Cable* CableEditorWidget::cable() const
{
    return m_cable;
}

void CableEditorWidget::setCable(Cable* cable)
{
    m_cable = cable;
}
