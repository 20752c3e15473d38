#pragma once

#include <QObject>

// Refreshes the views of data containers after their data changed.
class ViewService : public QObject
{
    Q_OBJECT
public:
    explicit ViewService(QObject* parent = nullptr);
};
