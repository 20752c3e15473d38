// The cable page with a large source: 300 cables signalled in one burst, as the importer reads
// them when the wizard enters the page. The page gives the event loop back before it has shown
// them all, and every cable's widget is laid out a bounded number of times: a widget shown at
// the top of its group moved every widget below it, and a widget shown into the old height
// squeezed all the others and had them stretched back, so that a page of 300 cables stalled the
// screen for minutes. At the end every cable is shown once, with its data, newest first.

#include "exchangewizardfixture.h"

#include "cables/cablemanager.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/kit/lineedit.h"

using namespace ExchangeTest;

namespace {

constexpr int CableCount = 300;

// Counts the moves and resizes the cable widgets get.
class GeometryCounter : public QObject
{
public:
    int moves = 0;
    int resizes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (qobject_cast<CableInfoWidget*>(watched)) {
            if (event->type() == QEvent::Move)
                ++moves;
            else if (event->type() == QEvent::Resize)
                ++resizes;
        }
        return false;
    }
};

QString number(int i)
{
    return QStringLiteral("MANY-%1").arg(i, 3, 10, QLatin1Char('0'));
}

} // namespace

class TestImportManyCables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aBurstOfCablesIsShownWhileTheScreenAnswers();
    void aNumberTypedTwiceFramesBothCables();

private:
    QList<QUuid> m_cables;
};

void TestImportManyCables::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // Staged as the importer stages a source's cables: in the cable manager, not stored.
    CableManager* cables = CoreContext::instance()->cableManager();
    for (int i = 0; i < CableCount; ++i) {
        Cable* cable = cables->addCable(QUuid::createUuid());
        QVERIFY(cable);
        cable->setCableNumber(number(i));
        cable->setOperationVoltage(20000.0);
        Station* a = cables->addStation(QUuid::createUuid());
        Station* b = cables->addStation(QUuid::createUuid());
        QVERIFY(a && b);
        a->setName(QStringLiteral("North %1").arg(i));
        a->setCity(QStringLiteral("Harbour"));
        b->setName(QStringLiteral("South %1").arg(i));
        b->setCity(QStringLiteral("Hill"));
        cable->setStationA(a);
        cable->setStationB(b);
        m_cables << cable->id();
    }
}

void TestImportManyCables::aBurstOfCablesIsShownWhileTheScreenAnswers()
{
    DataImporter importer;
    DataImportCablePage page;
    page.setDataImporter(&importer);
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy complete(&page, &QWizardPage::completeChanged);

    GeometryCounter counter;
    qApp->installEventFilter(&counter);
    for (const QUuid& id : qAsConst(m_cables))
        emit importer.cableImported(id);
    // The burst is taken, not shown in one go: the screen answers meanwhile, and no choice
    // can be taken from a half-filled page.
    QVERIFY(page.findChildren<CableInfoWidget*>().size() < CableCount);
    QVERIFY(page.isFilling());
    QVERIFY(!page.isComplete());
    // The wizard is told when the page starts to wait, not once for every cable.
    QVERIFY(complete.size() < 10);
    // The count of the whole source is set in the first slice, while few widgets are shown (in
    // the wizard each new subtitle hides and shows the page area with all the widgets shown).
    QTRY_VERIFY(page.subTitle().endsWith(QStringLiteral("[300 of 300]")));
    QVERIFY(page.isFilling());

    QTRY_VERIFY_WITH_TIMEOUT(!page.isFilling(), 240000);
    QVERIFY(page.isComplete());
    QTRY_VERIFY(complete.size() >= 2);
    qApp->processEvents();
    qApp->removeEventFilter(&counter);
    // Laid out about once each, not once for every cable shown after it.
    QVERIFY2(counter.moves <= 3 * CableCount, qPrintable(QString::number(counter.moves)));
    QVERIFY2(counter.resizes <= 3 * CableCount, qPrintable(QString::number(counter.resizes)));

    QCOMPARE(page.findChildren<CableInfoWidget*>().size(), CableCount);
    QCOMPARE(page.cablesToImport().size(), CableCount);
    QVERIFY(page.subTitle().endsWith(QStringLiteral("[300 of 300]")));
    int above = -1;
    // Newest first: the last cable signalled is at the top.
    for (int i = CableCount - 1; i >= 0; --i) {
        CableInfoWidget* widget = page.cableWidget(m_cables.at(i));
        QVERIFY(widget);
        QVERIFY(widget->isVisible());
        QCOMPARE(widget->importMode(), CableInfoWidget::Imported);
        QCOMPARE(page.groupOf(widget), 2);
        QVERIFY2(widget->y() > above, qPrintable(number(i)));
        above = widget->y() + widget->height() - 1;
        QCOMPARE(named<LineEdit>(widget, "cableNumberLineEdit")->text(), number(i));
        QCOMPARE(named<LineEdit>(widget, "stationALocationLineEdit")->text(),
                 QStringLiteral("North %1").arg(i));
        QCOMPARE(named<LineEdit>(widget, "stationBLocationLineEdit")->text(),
                 QStringLiteral("South %1").arg(i));
        QCOMPARE(named<LineEdit>(widget, "cityALineEdit")->text(), QStringLiteral("Harbour"));
        QCOMPARE(named<LineEdit>(widget, "cityBLineEdit")->text(), QStringLiteral("Hill"));
        QCOMPARE(named<LineEdit>(widget, "operationVoltageLineEdit")->text(),
                 QLocale().toString(20000.0 / std::sqrt(2.0) / 1000.0, 'f', 2));
    }
    // The same burst again shows nothing twice.
    for (const QUuid& id : qAsConst(m_cables))
        emit importer.cableImported(id);
    QVERIFY(!page.isFilling());
    QCOMPARE(page.findChildren<CableInfoWidget*>().size(), CableCount);
}

// Each cable keeps what its fields show; a number typed into one cable that another cable
// already has makes both of them wrong, and both right again once it is typed away.
void TestImportManyCables::aNumberTypedTwiceFramesBothCables()
{
    DataImporter importer;
    DataImportCablePage page;
    page.setDataImporter(&importer);
    page.resize(1000, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    for (int i = 0; i < 3; ++i)
        emit importer.cableImported(m_cables.at(i));
    QTRY_VERIFY(!page.isFilling());
    QVERIFY(page.isComplete());
    const auto numberField = [&page, this](int i) {
        return named<LineEdit>(page.cableWidget(m_cables.at(i)), "cableNumberLineEdit");
    };
    const auto shownValid = [&](int i) { return numberField(i)->property("validInput").toBool(); };
    QVERIFY(shownValid(0) && shownValid(1) && shownValid(2));

    LineEdit* typed = numberField(0);
    typed->selectAll();
    QTest::keyClicks(typed, number(1));
    QCOMPARE(typed->text(), number(1));
    QVERIFY(!shownValid(0));
    QVERIFY(!shownValid(1));
    QVERIFY(shownValid(2));
    QVERIFY(!page.cableWidget(m_cables.at(0))->isComplete());
    QVERIFY(!page.cableWidget(m_cables.at(1))->isComplete());
    QVERIFY(!page.isComplete());

    typed->selectAll();
    QTest::keyClicks(typed, number(0));
    QVERIFY(shownValid(0) && shownValid(1) && shownValid(2));
    QVERIFY(page.cableWidget(m_cables.at(1))->isComplete());
    QVERIFY(page.isComplete());
}

EXCHANGE_GUI_TEST_MAIN(TestImportManyCables)
#include "tst_importmanycables.moc"
