#pragma once

#include <QWidget>

// A page of the settings screen's page stack. Qt's stacked layout answers the height for a
// width with the largest of all its pages, hidden ones included, which let a short page with
// wrapped text scroll far past its end; a hidden page answers none here.
class SettingsPage : public QWidget
{
public:
    using QWidget::QWidget;

    int heightForWidth(int width) const override
    {
        return isHidden() ? -1 : QWidget::heightForWidth(width);
    }
};
