/*
 * Hands the parent to QObject, whose object tree then owns the handler.
 */
#include "common/zep/abstractjobhandler_v2.h"

AbstractJobHandler_v2::AbstractJobHandler_v2(QObject* parent)
    : QObject(parent)
{}
