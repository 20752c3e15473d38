// Without data-exchange plugins the manager offers neither direction, so no screen shows
// import or export entries.

#include "../core/coretestsupport.h"

#include "exchange/dataexchangemanager.h"

#include <QCoreApplication>
#include <QtTest>

class TestDataExchangeManager : public QObject
{
    Q_OBJECT

private slots:
    void noPluginsNoFormats();
};

void TestDataExchangeManager::noPluginsNoFormats()
{
    DataExchangeManager manager;
    QVERIFY(manager.initialize());
    QVERIFY(!manager.hasImportFormats());
    QVERIFY(!manager.hasExportFormats());
}

CORVANE_TEST_MAIN_WITH(QCoreApplication, TestDataExchangeManager)
#include "tst_dataexchangemanager.moc"
