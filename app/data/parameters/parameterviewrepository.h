#pragma once

#include <QObject>

// Keeps the parameter views of the data containers.
class ParameterViewRepository : public QObject
{
    Q_OBJECT
public:
    explicit ParameterViewRepository(QObject* parent = nullptr);
};
