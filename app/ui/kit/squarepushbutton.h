#pragma once

#include "ui/kit/pushbutton.h"

// A push button that stays square at the smaller side of what it is given, for icon-only
// buttons that must keep a touch-sized square.
class SquarePushButton : public PushButton
{
    Q_OBJECT
public:
    explicit SquarePushButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};
