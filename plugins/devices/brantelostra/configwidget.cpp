#include "configwidget.h"

ConfigWidget::ConfigWidget(QWidget* parent)
    : QWidget(parent)
{}

void ConfigWidget::setSettings(const QVariantHash& settings)
{
    m_settings = settings;
}
