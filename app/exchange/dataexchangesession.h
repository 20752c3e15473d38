#pragma once

#include <QtPlugin>

class QLayout;

// What both kinds of session offer the program. The program and the plugins are built apart and
// call each other through this table, so the operations keep their order.
class DataExchangeSession
{
public:
    // Configured well enough to go on.
    virtual bool isValid() = 0;
    // Back to the unconfigured state.
    virtual void reset() = 0;
    virtual void createConfigurationWidget(QLayout* layout) = 0;
    // Abandons the run: running work stops and what the session holds is dropped.
    virtual void release() = 0;

protected:
    // Nobody deletes a session through this part.
    ~DataExchangeSession() = default;
};

Q_DECLARE_INTERFACE(DataExchangeSession, "DataExchangeSession")
