#include "ui/settings/settingswidget.h"

SettingsWidget::SettingsWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll,
                               QVBoxLayout* sidebarBottom, QWidget* parent)
    : BaseForm(sidebarTop, sidebarScroll, sidebarBottom, parent)
{
    setTitle(tr("Settings"));
}
