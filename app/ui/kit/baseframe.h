#pragma once

#include <QFrame>

// The plain frame base of the report template editor's section pages.
class BaseFrame : public QFrame
{
    Q_OBJECT
public:
    explicit BaseFrame(QWidget* parent = nullptr);
};
