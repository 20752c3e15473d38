// The import wizard of a program that holds no cable yet: the cable page asks for at least one
// cable to import while every cable of the source is unchecked. The source is an export of a
// cable that is then removed again.

#include "exchangewizardfixture.h"

#include "cables/cablemanager.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/kit/checkbox.h"

using namespace ExchangeTest;

class TestImportIntoEmptyDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void withoutStoredCablesOneCableMustBeChosen();

private:
    QTemporaryDir m_export;
    QUuid m_cableId;
};

void TestImportIntoEmptyDatabase::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVERIFY(m_export.isValid());
    CableManager* cables = CoreContext::instance()->cableManager();
    QVERIFY(!cables->hasStoredCables());
    GuiTest::CableSpec spec;
    spec.number = QStringLiteral("EMPTY-DB-1");
    Cable* cable = GuiTest::buildCable(spec);
    QVERIFY(cable);
    m_cableId = cable->id();
    QVERIFY(exportCable(cable, m_export.path()));
    QVERIFY(cables->removeCable(m_cableId));
    QVERIFY(!cables->hasStoredCables());
}

void TestImportIntoEmptyDatabase::withoutStoredCablesOneCableMustBeChosen()
{
    DataImportWizard wizard(CoreContext::instance()->dataExchangeManager());
    QVERIFY(openWithSource(wizard, m_export.path()));
    QVERIFY(clickWhenEnabled(nextButton(wizard)));
    QCOMPARE(wizard.currentId(), 1);
    DataImportCablePage* page = wizard.cablePage();
    CableInfoWidget* widget = cableWidgetOf(page, m_cableId);
    QVERIFY(widget);
    // The page fills in slices and is complete only once it is full: on a loaded machine the
    // slice that made the widget is not always the last one.
    QTRY_VERIFY_WITH_TIMEOUT(!page->isFilling(), 20000);
    QCOMPARE(widget->importMode(), CableInfoWidget::Imported);
    auto* frame = named<QWidget>(page, "selectOneCableFrame");
    QVERIFY(!frame->isVisible());
    QVERIFY(page->isComplete());

    // Nothing chosen and nothing stored: no import can follow.
    auto* box = named<CheckBox>(widget, "doImportCheckbox");
    clickCheckBox(box);
    QVERIFY(!box->isChecked());
    QTRY_VERIFY(frame->isVisible());
    QVERIFY(!page->isComplete());
    QTRY_VERIFY(!nextButton(wizard)->isEnabled());
    QVERIFY(!saveTestImage(grabImage(&wizard), QStringLiteral("import-select-one-cable.png"))
                 .isEmpty());
    clickCheckBox(box);
    QTRY_VERIFY(!frame->isVisible());
    QTRY_VERIFY(nextButton(wizard)->isEnabled());

    QVERIFY(clickWhenEnabled(wizard.button(QWizard::CancelButton)));
    QVERIFY(!CoreContext::instance()->cableManager()->hasStoredCables());
    QVERIFY(!CoreContext::instance()->cableManager()->cable(m_cableId));
}

EXCHANGE_GUI_TEST_MAIN(TestImportIntoEmptyDatabase)
#include "tst_importintoemptydatabase.moc"
