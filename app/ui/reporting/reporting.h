#pragma once

#include "ui/kit/baseform.h"

// The reporting screen: the operator composes, previews and prints the report of the current
// task.
class Reporting : public BaseForm
{
    Q_OBJECT
public:
    Reporting(QVBoxLayout* sidebarTop, QVBoxLayout* sidebarScroll, QVBoxLayout* sidebarBottom,
              QWidget* parent = nullptr);
};
