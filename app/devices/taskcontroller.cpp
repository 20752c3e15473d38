#include "devices/taskcontroller.h"

TaskController::TaskController(QObject* parent)
    : QObject(parent)
{}

bool TaskController::initialize()
{
    return true;
}

void TaskController::setMode(int mode)
{
    m_mode = mode;
}
