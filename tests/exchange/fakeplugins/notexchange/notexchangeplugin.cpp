// A Qt plugin of another kind: it loads, but its root object is no data-exchange plugin.

#include <QObject>
#include <QtPlugin>

class NotExchangePlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "corvane.tests.NotExchange/1.0")
};

#include "notexchangeplugin.moc"
