// The cable page with a large source: 300 cables signalled in one burst, as the importer reads
// them when the wizard enters the page. The page gives the event loop back before it has placed
// them all, makes widgets only for the cables in or near the view, and every widget is laid out
// a bounded number of times: a widget shown at the top of its group moved every widget below
// it, and a widget shown into the old height squeezed all the others and had them stretched
// back, so that a page of 300 cables stalled the screen for minutes. Scrolled through, every
// cable is shown once, with its data, newest first; a cable that was never scrolled to counts,
// is chosen and is judged as its widget shows it once it is.

#include "exchangewizardfixture.h"

#include "cables/cablemanager.h"
#include "ui/exchange/cableinfowidget.h"
#include "ui/exchange/dataimportcablepage.h"
#include "ui/kit/lineedit.h"

#include <QCheckBox>

#include <QScrollArea>
#include <QScrollBar>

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

QScrollBar* scrollBar(DataImportCablePage& page)
{
    return page.findChild<QScrollArea*>(QStringLiteral("scrollArea"))->verticalScrollBar();
}

// Scrolls down as the operator reads the page, newest cable first, until the cable at `index`
// has its widget: each cable without one is scrolled to the top of the view, below the last
// one shown. False when a cable did not come.
bool scrollDownTo(DataImportCablePage& page, const QList<QUuid>& cables, int index)
{
    QScrollBar* bar = scrollBar(page);
    auto* contents = page.findChild<QWidget*>(QStringLiteral("scrollAreaWidgetContents"));
    for (int i = cables.size() - 1; i >= index; --i) {
        if (page.cableWidget(cables.at(i)))
            continue;
        CableInfoWidget* above =
            i + 1 < cables.size() ? page.cableWidget(cables.at(i + 1)) : nullptr;
        if (!above)
            return false;
        bar->setValue(above->mapTo(contents, QPoint(0, above->height())).y());
        if (!QTest::qWaitFor([&] { return page.cableWidget(cables.at(i)) != nullptr; }, 20000))
            return false;
    }
    return true;
}

// The page filled with the given cables, signalled in one burst, oldest first.
bool fill(DataImportCablePage& page, DataImporter& importer, const QList<QUuid>& cables)
{
    page.setDataImporter(&importer);
    page.resize(1000, 600);
    page.show();
    if (!QTest::qWaitForWindowExposed(&page))
        return false;
    for (const QUuid& id : cables)
        emit importer.cableImported(id);
    return QTest::qWaitFor([&page] { return !page.isFilling(); }, 240000);
}

} // namespace

class TestImportManyCables : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aBurstOfCablesIsShownWhileTheScreenAnswers();
    void aNumberTypedTwiceFramesBothCables();
    void aCableNeverScrolledToCountsAsShown();
    void tabGoesFromCableToCableInTheirOrder();
    void aCableWithoutWidgetIsJudgedAsItsWidgetWould_data();
    void aCableWithoutWidgetIsJudgedAsItsWidgetWould();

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
    // Laid out once per pass of the fill, not once for every cable shown after it. The few
    // widgets made move at every pass as the cables placed above them come, and how many passes
    // the fill takes follows the machine's speed (a loaded run took about 180); one layout of
    // all the widgets for each cable would move them tens of thousands of times.
    QVERIFY2(counter.moves <= 10 * CableCount, qPrintable(QString::number(counter.moves)));
    QVERIFY2(counter.resizes <= 3 * CableCount, qPrintable(QString::number(counter.resizes)));

    // The view has its widgets; most of the source has only its place.
    const int made = page.findChildren<CableInfoWidget*>().size();
    QVERIFY2(made > 0 && made < CableCount / 4, qPrintable(QString::number(made)));
    QCOMPARE(page.cableCount(), CableCount);
    QCOMPARE(page.cablesToImport().size(), CableCount);
    QVERIFY(page.subTitle().endsWith(QStringLiteral("[300 of 300]")));

    // Scrolled through, each cable's widget comes with its data, newest first.
    int above = -1;
    for (int i = CableCount - 1; i >= 0; --i) {
        QVERIFY2(scrollDownTo(page, m_cables, i), qPrintable(number(i)));
        CableInfoWidget* widget = page.cableWidget(m_cables.at(i));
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
    QCOMPARE(page.findChildren<CableInfoWidget*>().size(), CableCount);
}

// Each cable keeps what its fields show; a number typed into one cable that another cable
// already has makes both of them wrong, and both right again once it is typed away.
void TestImportManyCables::aNumberTypedTwiceFramesBothCables()
{
    DataImporter importer;
    DataImportCablePage page;
    QVERIFY(fill(page, importer, m_cables.mid(0, 3)));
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

// The page tells what the cables' widgets would tell for the cables it made none for yet: they
// count, are chosen and unchosen with "Select all", are judged by the numbers typed elsewhere,
// and show all that once scrolled to.
void TestImportManyCables::aCableNeverScrolledToCountsAsShown()
{
    DataImporter importer;
    DataImportCablePage page;
    QVERIFY(fill(page, importer, m_cables));
    QVERIFY(page.isComplete());
    // Signalled early, shown near the bottom, far from the view (the first ones signalled may
    // have got their widgets at once, while the page had time for them).
    int bottomIndex = 0;
    while (bottomIndex < 4 && page.cableWidget(m_cables.at(bottomIndex)))
        ++bottomIndex;
    QVERIFY(bottomIndex < 4);
    const QUuid oldest = m_cables.at(bottomIndex);
    const QUuid middle = m_cables.at(CableCount / 2);
    const QUuid newest = m_cables.last();
    QVERIFY(!page.cableWidget(oldest));
    QVERIFY(!page.cableWidget(middle));
    QVERIFY(page.cableWidget(newest));
    QCOMPARE(page.groupOfCable(oldest), 2);
    QVERIFY(page.cablesToImport().contains(oldest));
    QVERIFY(page.subTitle().endsWith(QStringLiteral("[300 of 300]")));

    auto* selectAll = named<QCheckBox>(&page, "checkBoxSelectAll");
    clickCheckBox(selectAll);
    QVERIFY(!selectAll->isChecked());
    QVERIFY(page.subTitle().endsWith(QStringLiteral("[0 of 300]")));
    QVERIFY(page.cablesToImport().isEmpty());
    const bool stored = CoreContext::instance()->cableManager()->hasStoredCables();
    QCOMPARE(page.isComplete(), stored);

    // Scrolled to the bottom, the oldest cable comes as it was counted: not chosen.
    QScrollBar* bar = scrollBar(page);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(page.cableWidget(oldest));
    CableInfoWidget* bottom = page.cableWidget(oldest);
    QVERIFY(bottom->isVisible());
    QVERIFY(!bottom->isImportChecked());
    QVERIFY(!named<QCheckBox>(bottom, "doImportCheckbox")->isChecked());
    QCOMPARE(named<LineEdit>(bottom, "cableNumberLineEdit")->text(), number(bottomIndex));
    QVERIFY(!page.cableWidget(middle));

    clickCheckBox(selectAll);
    QVERIFY(page.subTitle().endsWith(QStringLiteral("[300 of 300]")));
    QCOMPARE(page.cablesToImport().size(), CableCount);
    QVERIFY(bottom->isImportChecked());
    QVERIFY(page.isComplete());

    // The middle cable's number typed into the top one makes both wrong, though the middle one
    // has no widget: the page stays incomplete with the top one left out.
    bar->setValue(0);
    CableInfoWidget* top = page.cableWidget(newest);
    LineEdit* typed = named<LineEdit>(top, "cableNumberLineEdit");
    typed->selectAll();
    QTest::keyClicks(typed, number(CableCount / 2));
    QVERIFY(!typed->property("validInput").toBool());
    clickCheckBox(named<QCheckBox>(top, "doImportCheckbox"));
    QVERIFY(!top->isImportChecked());
    QVERIFY(page.subTitle().endsWith(QStringLiteral("[299 of 300]")));
    QVERIFY(!page.isComplete());
    QVERIFY(!page.cableWidget(middle));

    // Scrolled to, it shows its number framed as taken.
    QVERIFY(scrollDownTo(page, m_cables, CableCount / 2));
    CableInfoWidget* shown = page.cableWidget(middle);
    LineEdit* taken = named<LineEdit>(shown, "cableNumberLineEdit");
    QCOMPARE(taken->text(), number(CableCount / 2));
    QVERIFY(!taken->property("validInput").toBool());
    QVERIFY(!shown->isComplete());
    // It stays where it was scrolled to, as a cable whose number was taken from elsewhere does.
    QCOMPARE(page.groupOf(shown), 2);

    // The top one chosen again and its own number back: both are right again.
    clickCheckBox(named<QCheckBox>(top, "doImportCheckbox"));
    QVERIFY(top->isImportChecked());
    typed->selectAll();
    QTest::keyClicks(typed, number(CableCount - 1));
    QVERIFY(typed->property("validInput").toBool());
    QVERIFY(taken->property("validInput").toBool());
    QVERIFY(shown->isComplete());
    QVERIFY(page.isComplete());
    QCOMPARE(page.cablesToImport().size(), CableCount);
}

// Tab leaves a cable for the cable shown below it, also where that cable's widget is made only
// as the view follows the focus, after widgets further down.
void TestImportManyCables::tabGoesFromCableToCableInTheirOrder()
{
    DataImporter importer;
    DataImportCablePage page;
    QVERIFY(fill(page, importer, m_cables));
    QApplication::setActiveWindow(&page);
    QVERIFY(QTest::qWaitForWindowActive(&page));
    // The bottom made before the rest: widgets are made in another order than they are shown.
    QScrollBar* bar = scrollBar(page);
    bar->setValue(bar->maximum());
    QTRY_VERIFY(page.cableWidget(m_cables.at(4)));
    bar->setValue(0);
    const int initiallyMade = page.findChildren<CableInfoWidget*>().size();
    const auto cableOf = [](QWidget* widget) -> CableInfoWidget* {
        for (; widget; widget = widget->parentWidget()) {
            if (auto* cable = qobject_cast<CableInfoWidget*>(widget))
                return cable;
        }
        return nullptr;
    };
    CableInfoWidget* current = page.cableWidget(m_cables.last());
    named<LineEdit>(current, "cableNumberLineEdit")->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(cableOf(QApplication::focusWidget()), current);
    // Past the widgets made at the top, into the ones the view makes as it follows the focus.
    const int steps = initiallyMade / 2 + 5;
    for (int k = 1; k <= steps; ++k) {
        const QUuid expected = m_cables.at(CableCount - 1 - k);
        QTRY_VERIFY2(page.cableWidget(expected), qPrintable(number(CableCount - 1 - k)));
        for (int key = 0; key < 20 && cableOf(QApplication::focusWidget()) == current; ++key)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        current = cableOf(QApplication::focusWidget());
        QVERIFY2(
            current == page.cableWidget(expected),
            qPrintable(QStringLiteral("%1: %2 has the focus")
                           .arg(number(CableCount - 1 - k),
                                current ? current->cableNumberText() : QStringLiteral("none"))));
    }
    QVERIFY(page.findChildren<CableInfoWidget*>().size() > initiallyMade);
}

// The page judges a cable it made no widget for by the cable's data; a widget made for it
// afterwards must see it the same way, or the cable would change its group and the page its
// answer when scrolled to.
void TestImportManyCables::aCableWithoutWidgetIsJudgedAsItsWidgetWould_data()
{
    QTest::addColumn<QString>("cableNumber");
    QTest::addColumn<double>("voltage");
    QTest::addColumn<QString>("cityA");
    QTest::addColumn<bool>("withStationB");
    QTest::addColumn<bool>("complete");
    QTest::newRow("complete") << "JUDGED-1" << 20000.0 << "Harbour" << true << true;
    QTest::newRow("no number") << "" << 20000.0 << "Harbour" << true << false;
    QTest::newRow("number of another cable") << number(7) << 20000.0 << "Harbour" << true << false;
    QTest::newRow("no voltage") << "JUDGED-2" << 0.0 << "Harbour" << true << false;
    QTest::newRow("no city") << "JUDGED-3" << 20000.0 << "" << true << false;
    QTest::newRow("no station B") << "JUDGED-4" << 20000.0 << "Harbour" << false << false;
}

void TestImportManyCables::aCableWithoutWidgetIsJudgedAsItsWidgetWould()
{
    QFETCH(QString, cableNumber);
    QFETCH(double, voltage);
    QFETCH(QString, cityA);
    QFETCH(bool, withStationB);
    QFETCH(bool, complete);
    CableManager* cables = CoreContext::instance()->cableManager();
    Cable* cable = cables->addCable(QUuid::createUuid());
    QVERIFY(cable);
    cable->setCableNumber(cableNumber);
    cable->setOperationVoltage(voltage);
    Station* a = cables->addStation(QUuid::createUuid());
    QVERIFY(a);
    a->setName(QStringLiteral("West"));
    a->setCity(cityA);
    cable->setStationA(a);
    if (withStationB) {
        Station* b = cables->addStation(QUuid::createUuid());
        QVERIFY(b);
        b->setName(QStringLiteral("East"));
        b->setCity(QStringLiteral("Hill"));
        cable->setStationB(b);
    }
    QCOMPARE(CableInfoWidget::isCableComplete(cable, CableInfoWidget::Imported), complete);
    DataImporter importer;
    CableInfoWidget widget(&importer);
    widget.setCable(cable);
    widget.setImportMode(CableInfoWidget::Imported);
    QCOMPARE(widget.isComplete(), complete);
    // Only referenced, a cable is taken as it is.
    QVERIFY(CableInfoWidget::isCableComplete(cable, CableInfoWidget::Referenced));
    QVERIFY(cables->removeCable(cable->id()));
}

EXCHANGE_GUI_TEST_MAIN(TestImportManyCables)
#include "tst_importmanycables.moc"
