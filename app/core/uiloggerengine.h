#pragma once

#include <QObject>
#include <QVariantList>

#include <qxtloggerengine.h>

// Turns entries marked for the operator into notifications: the parts after the first string
// part containing "[UI]" are emitted with the entry's level. Emitted in the thread that logged;
// receivers in the GUI thread get it queued.
class UiLoggerEngine : public QObject, public QxtLoggerEngine
{
    Q_OBJECT

public:
    // No parent: once registered, the logger owns the engine.
    UiLoggerEngine();
    ~UiLoggerEngine() override;

    void initLoggerEngine() override;
    void killLoggerEngine() override;
    bool isInitialized() const override;
    void writeFormatted(QxtLogger::LogLevel level, const QVariantList& messages) override;

signals:
    void newMessages(QxtLogger::LogLevel level, QVariantList messages);
};
