#pragma once

#include "ui/kit/baseform.h"

// The settings screen: devices, developer options, thresholds, test routines and filters.
class SettingsWidget : public BaseForm
{
    Q_OBJECT
public:
    SettingsWidget(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
                   QWidget* parent = nullptr);
};
