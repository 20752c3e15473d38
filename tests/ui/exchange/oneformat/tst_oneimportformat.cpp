// The import wizard's configuration page with a single import format, the program format: a
// folder of its own, so that no other format's plugin lies beside the test.

#include "exchangewizardfixture.h"

#include <QTableWidget>

using namespace ExchangeTest;

class TestOneImportFormat : public QObject
{
    Q_OBJECT

private slots:
    void oneFormatShowsNoStar();
};

// With nothing to prefer there is no star to click: the one format is listed and chosen, its
// star column hidden, and a click on its row marks no favourite.
void TestOneImportFormat::oneFormatShowsNoStar()
{
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    DataImportConfigurationPage* page = wizard.configurationPage();
    auto* table = named<QTableWidget>(page, "formatTableWidget");
    QVERIFY(table);
    QTRY_COMPARE(page->selectedFormat(), GlobalConfiguration::defaultExchangeFormatUuid());
    QCOMPARE(table->rowCount(), 1);
    QTableWidgetItem* name = table->item(0, 2);
    QVERIFY(name && !name->text().isEmpty());
    QVERIFY(table->visualItemRect(name).isValid());
    QVERIFY(table->isColumnHidden(1));
    QWidget* star = table->cellWidget(0, 1);
    QVERIFY(!star || !star->isVisible());

    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(name).center());
    const QString key =
        GlobalConfiguration::defaultExchangeFormatUuid().toString(QUuid::WithoutBraces);
    QVERIFY(!GlobalConfiguration::instance()
                 ->evaluationClassValue(QStringLiteral("FavoriteImportPlugins"), key)
                 .toBool());
    QCOMPARE(page->selectedFormat(), GlobalConfiguration::defaultExchangeFormatUuid());
}

EXCHANGE_GUI_TEST_MAIN_WITH(TestOneImportFormat,
                            (QStringList{
                                GuiTest::exchangePluginFile(QStringLiteral("keldataexchange"))}))
#include "tst_oneimportformat.moc"
