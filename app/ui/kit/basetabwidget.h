#pragma once

#include <QTabWidget>

// A tab widget that shows its tab bar only when there is something to choose.
class BaseTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit BaseTabWidget(QWidget* parent = nullptr);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void refreshTabBar();
};
