#pragma once

#include <QStackedWidget>

// A stack as large as the page it shows rather than as its largest page.
class ResizableStackedWidget : public QStackedWidget
{
    Q_OBJECT
public:
    explicit ResizableStackedWidget(QWidget* parent = nullptr);

public slots:
    void resizeToCurrent(int currentIndex);
};
