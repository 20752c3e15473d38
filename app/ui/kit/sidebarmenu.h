#pragma once

#include <QFrame>

class QHBoxLayout;

// A row of buttons at the top of a screen's sidebar (its exit or apply button).
class SideBarMenu : public QFrame
{
    Q_OBJECT
public:
    explicit SideBarMenu(QWidget* parent = nullptr);

    void addWidget(QWidget* w);

private:
    QHBoxLayout* m_layout = nullptr;
};
