/*
 * Filters log entries by a marker and passes their remainder on as a signal.
 */
#include "core/uiloggerengine.h"

UiLoggerEngine::UiLoggerEngine()
{
    // Queued delivery to another thread needs the type registered.
    qRegisterMetaType<QxtLogger::LogLevel>("QxtLogger::LogLevel");
}

UiLoggerEngine::~UiLoggerEngine() = default;

void UiLoggerEngine::initLoggerEngine() {}

void UiLoggerEngine::killLoggerEngine() {}

bool UiLoggerEngine::isInitialized() const
{
    return true;
}

void UiLoggerEngine::writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages)
{
    QVariantList collected;
    bool marked = false;
    for (const QVariant& part : messages) {
        if (marked)
            collected.append(part);
        else if (part.userType() == QMetaType::QString &&
                 part.toString().contains(QLatin1String("[UI]")))
            marked = true;
    }
    // The parts "x", "[UI]", "y" emit "y"; a marker in last place emits nothing.
    if (!collected.isEmpty())
        emit newMessages(level, collected);
}
