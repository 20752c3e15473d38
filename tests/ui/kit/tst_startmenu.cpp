/*
 * Drives a StartMenu and its items through show, focus, pointer and key events and checks what the
 * menu reports back. Each test builds its own menu, so enabled, hidden and saved states do not
 * carry over from one test to the next; the recording log is shared and is set up in initTestCase.
 * The state tests follow one path: a map from index to bool goes in through setItemStates,
 * disableMenu and enableMenu park and restore the enabled flags, and the getters show the result.
 * The input tests follow another: an event on an item becomes one of the menu's signals, which
 * spies count.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/startmenu.h"

#include <QApplication>
#include <QLineEdit>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {
using Index = StartMenuItem::Index;
using States = QMap<Index, bool>;

// The order is the one in which the items stand from left to right; layoutWithStartScreenSizes
// walks this list and fails if an item starts left of its predecessor's right edge.
const QList<Index> allIndices{StartMenuItem::IndexMeasurementTask,  StartMenuItem::IndexCalibration,
                              StartMenuItem::IndexSensitivityCheck, StartMenuItem::IndexMeasuremnet,
                              StartMenuItem::IndexReport,           StartMenuItem::IndexPinPointing,
                              StartMenuItem::IndexCableDb,          StartMenuItem::IndexSettings};

States allEnabled()
{
    States states;
    for (Index index : allIndices)
        states.insert(index, true);
    return states;
}

// Reads what the items answer now, not what was asked for with setItemStates, so while the menu is
// disabled every value is false. Hidden items are included, since item() still returns them.
QMap<Index, bool> enabledStates(const StartMenu& menu)
{
    QMap<Index, bool> states;
    for (Index index : allIndices)
        states.insert(index, menu.item(index)->isEnabled());
    return states;
}
} // namespace

// Qt Test runs the private slots as tests, in the order of declaration, with initTestCase before
// the others.
class TestStartMenu : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void indexEnumeration();
    void layoutWithStartScreenSizes();
    void titles();
    void itemStates();
    void disabledAsAWhole();
    void keyboardSelectsAndPresses();
    void pointerSelectsAndDeselects();
    void invalidIndexIsLogged();

private:
    // Set once by initTestCase. A test that reads it clears it first, so that messages from
    // earlier tests are not counted.
    RecordingEngine* m_log = nullptr;
};

void TestStartMenu::initTestCase()
{
    m_log = installRecordingEngine();
}

void TestStartMenu::indexEnumeration()
{
    const QMetaEnum names = QMetaEnum::fromType<StartMenuItem::Index>();
    QCOMPARE(names.valueToKey(-1), "IndexInvalid");
    QCOMPARE(names.valueToKey(3), "IndexMeasuremnet");
    QCOMPARE(names.valueToKey(8), "IndexCount");
    QCOMPARE(StartMenu::itemTexts().size(), 8);

    // Signals and slots in their fixed order, as connections by index rely on it.
    const QMetaObject& meta = StartMenu::staticMetaObject;
    // moc numbers signals before slots, each group in the order of declaration, so moving or
    // adding one in the header shifts the indices and fails here.
    const QStringList methods{QStringLiteral("itemSelected(StartMenuItem::Index,StartMenuItem*)"),
                              QStringLiteral("itemDeselected(StartMenuItem::Index,StartMenuItem*)"),
                              QStringLiteral("itemPressed(StartMenuItem::Index,StartMenuItem*)"),
                              QStringLiteral("setFocus()"),
                              QStringLiteral("retranslateUi()"),
                              QStringLiteral("disableMenu()"),
                              QStringLiteral("enableMenu()"),
                              QStringLiteral("onItemSelected()"),
                              QStringLiteral("onItemDeselected()"),
                              QStringLiteral("onItemPressed()")};
    // methodOffset() skips everything inherited from QWidget and QObject, leaving the ten methods
    // declared by StartMenu itself.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), methods.size());
    for (int i = 0; i < methods.size(); ++i)
        QCOMPARE(QString::fromLatin1(meta.method(meta.methodOffset() + i).methodSignature()),
                 methods.at(i));
    QCOMPARE(StartMenu::itemTexts().value(StartMenuItem::IndexCableDb),
             QStringLiteral("Cable Manager"));
}

void TestStartMenu::layoutWithStartScreenSizes()
{
    StartMenu menu(QSize(152, 152), QSize(100, 100));
    // Eight items of 152 pixels take 1216, so the demanded 1520 leaves at least 304 for the space
    // around and between them.
    QVERIFY(menu.minimumWidth() >= 1520);
    QVERIFY(menu.minimumHeight() >= 152);
    QCOMPARE(menu.focusPolicy(), Qt::NoFocus);
    menu.resize(menu.minimumSize());
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));

    // With -1 the first item may start at x 0. After that x + width is the first free column, so
    // touching items pass and overlapping ones fail.
    int previousRight = -1;
    for (Index index : allIndices) {
        StartMenuItem* item = menu.item(index);
        QVERIFY(item);
        QCOMPARE(item->index(), index);
        QVERIFY(item->width() >= 152 && item->height() >= 152);
        QCOMPARE(item->iconSize(), QSize(100, 100));
        QVERIFY(item->x() >= previousRight);
        previousRight = item->x() + item->width();
        // The menu refuses the focus and the items take it, so Tab goes from item to item and
        // never stops on the menu itself.
        QCOMPARE(item->focusPolicy(), Qt::StrongFocus);
        QVERIFY(item->autoDefault() && item->isDefault());
        QVERIFY(!item->icon().isNull());
    }
    QCOMPARE(menu.itemPositions().size(), 8);
    QCOMPARE(menu.itemPositions().first(), menu.item(StartMenuItem::IndexMeasurementTask)->pos());
    QCOMPARE(menu.itemSizes().last(), menu.item(StartMenuItem::IndexSettings)->size());
}

void TestStartMenu::titles()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    // The owner translates; the menu does not at construction.
    QVERIFY(menu.item(StartMenuItem::IndexCalibration)->title().isEmpty());
    menu.retranslateUi();
    QCOMPARE(menu.item(StartMenuItem::IndexMeasurementTask)->title(),
             QStringLiteral("New Measurement Task"));
    QCOMPARE(menu.item(StartMenuItem::IndexMeasuremnet)->title(), QStringLiteral("Measurement"));

    // The menu gets no call of retranslateUi from here on; it has to renew its titles by itself
    // when the language switches, in both directions.
    MarkingTranslator translator({QStringLiteral("StartMenu")});
    switchLanguage(&translator, true);
    QCOMPARE(menu.item(StartMenuItem::IndexSettings)->title(),
             MarkingTranslator::marked(QStringLiteral("StartMenu"), QStringLiteral("Settings")));
    switchLanguage(&translator, false);
    QCOMPARE(menu.item(StartMenuItem::IndexSettings)->title(), QStringLiteral("Settings"));
}

void TestStartMenu::itemStates()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    menu.show();
    // The map has three cases: a missing index hides the item, false shows it disabled, true shows
    // it enabled.
    States states = allEnabled();
    states.remove(StartMenuItem::IndexReport);
    states.insert(StartMenuItem::IndexCalibration, false);
    menu.setItemStates(states);
    QVERIFY(menu.item(StartMenuItem::IndexReport)->isHidden());
    QVERIFY(!menu.item(StartMenuItem::IndexCalibration)->isHidden());
    QVERIFY(!menu.item(StartMenuItem::IndexCalibration)->isEnabled());
    QVERIFY(menu.item(StartMenuItem::IndexSettings)->isEnabled());
    // Eight items less the hidden report entry make seven. The disabled calibration entry still
    // counts, because positions and sizes are listed for items that are not hidden.
    QCOMPARE(menu.itemPositions().size(), 7);
    QCOMPARE(menu.itemSizes().size(), 7);
    // The titles come with the states.
    QCOMPARE(menu.item(StartMenuItem::IndexReport)->title(), QStringLiteral("Report"));

    // An empty map is not "no change": it hides all items. The position list is then empty, and
    // taking its first element would be invalid.
    menu.setItemStates({});
    for (Index index : allIndices)
        QVERIFY(menu.item(index)->isHidden());
    QVERIFY(menu.itemPositions().isEmpty());
}

void TestStartMenu::disabledAsAWhole()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    States states = allEnabled();
    states.insert(StartMenuItem::IndexCalibration, false);
    states.insert(StartMenuItem::IndexReport, false);
    menu.setItemStates(states);
    const auto before = enabledStates(menu);

    // Disabled and enabled again with no change in between: exactly as before.
    menu.disableMenu();
    for (Index index : allIndices)
        QVERIFY(!menu.item(index)->isEnabled());
    // All eight flags are saved, those of already disabled items too, so that enableMenu can tell
    // them from the ones disableMenu switched off.
    QCOMPARE(menu.savedStates().size(), 8);
    menu.enableMenu();
    QCOMPARE(enabledStates(menu), before);
    QVERIFY(menu.savedStates().isEmpty());

    // New states while disabled wait for enableMenu; a state disabled by them stays so.
    menu.disableMenu();
    // Calibration goes from false to true and settings from true to false, so a menu that restored
    // the flags saved by disableMenu would get both wrong.
    states.insert(StartMenuItem::IndexCalibration, true);
    states.insert(StartMenuItem::IndexSettings, false);
    states.remove(StartMenuItem::IndexPinPointing);
    menu.setItemStates(states);
    QVERIFY(!menu.item(StartMenuItem::IndexCalibration)->isEnabled());
    // Only enabling waits; hiding takes effect at once, even while the menu is disabled.
    QVERIFY(menu.item(StartMenuItem::IndexPinPointing)->isHidden());
    menu.enableMenu();
    QVERIFY(menu.item(StartMenuItem::IndexCalibration)->isEnabled());
    QVERIFY(!menu.item(StartMenuItem::IndexSettings)->isEnabled());
    QVERIFY(!menu.item(StartMenuItem::IndexReport)->isEnabled());
    QVERIFY(menu.item(StartMenuItem::IndexCableDb)->isEnabled());
    QVERIFY(menu.savedStates().isEmpty());
}

void TestStartMenu::keyboardSelectsAndPresses()
{
    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* before = new QLineEdit;
    layout->addWidget(before);
    auto* menu = new StartMenu(QSize(100, 100), QSize(64, 64));
    layout->addWidget(menu);
    menu->setItemStates(allEnabled());
    screen.show();
    // Keyboard focus is given only within an active window, so the window must be exposed and
    // activated before the focus checks mean anything.
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    screen.activateWindow();
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());

    QSignalSpy selected(menu, &StartMenu::itemSelected);
    QSignalSpy deselected(menu, &StartMenu::itemDeselected);
    QSignalSpy pressed(menu, &StartMenu::itemPressed);
    QSignalSpy queued(menu, &StartMenu::itemPressed);
    QList<Index> received;
    // A queued delivery copies the arguments into an event, so both argument types must be known
    // to the meta type system. The list stays empty until the event loop runs, hence QTRY_COMPARE
    // below.
    connect(
        menu, &StartMenu::itemPressed, this,
        [&](Index index, StartMenuItem*) { received << index; }, Qt::QueuedConnection);

    QTest::keyClick(before, Qt::Key_Tab);
    StartMenuItem* first = menu->item(StartMenuItem::IndexMeasurementTask);
    QTRY_VERIFY(first->hasFocus());
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.first().at(0).value<Index>(), StartMenuItem::IndexMeasurementTask);
    QCOMPARE(selected.first().at(1).value<StartMenuItem*>(), first);

    QTest::keyClick(first, Qt::Key_Tab);
    StartMenuItem* second = menu->item(StartMenuItem::IndexCalibration);
    QTRY_VERIFY(second->hasFocus());
    QCOMPARE(selected.last().at(0).value<Index>(), StartMenuItem::IndexCalibration);
    // Leaving with the keyboard deselects nothing.
    QCOMPARE(deselected.count(), 0);

    QTest::keyClick(second, Qt::Key_Return);
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.first().at(0).value<Index>(), StartMenuItem::IndexCalibration);
    QTRY_COMPARE(received, QList<Index>{StartMenuItem::IndexCalibration});

    // Back on the start screen, the pressed item gets the focus again.
    before->setFocus();
    QTRY_VERIFY(before->hasFocus());
    // StartMenu declares its own setFocus, which hides the non-virtual one of QWidget. It passes
    // the focus to the item pressed last, here calibration; a call through a QWidget pointer would
    // not reach it.
    menu->setFocus();
    QTRY_VERIFY(second->hasFocus());

    // Nothing was pressed in this menu, so there is no item to return to and none of its children
    // may hold the focus.
    StartMenu fresh(QSize(100, 100), QSize(64, 64));
    fresh.setFocus();
    QVERIFY(!QApplication::focusWidget() || QApplication::focusWidget()->parent() != &fresh);
}

void TestStartMenu::pointerSelectsAndDeselects()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    menu.show();
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QSignalSpy selected(&menu, &StartMenu::itemSelected);
    QSignalSpy deselected(&menu, &StartMenu::itemDeselected);
    StartMenuItem* item = menu.item(StartMenuItem::IndexSettings);
    // The events are sent straight to the item, so the result does not depend on where the real
    // cursor stands.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(item, &enter);
    QCOMPARE(selected.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
    QCOMPARE(deselected.count(), 1);
    QCOMPARE(deselected.first().at(0).value<Index>(), StartMenuItem::IndexSettings);

    QSignalSpy pressed(&menu, &StartMenu::itemPressed);
    // The signal has to come with the press, before the release; the release only ends the click.
    QTest::mousePress(item, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    QTest::mouseRelease(item, Qt::LeftButton);
}

void TestStartMenu::invalidIndexIsLogged()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    // This item is no child of the menu, so its signals are connected by hand to the slots under
    // test.
    StartMenuItem invalid(StartMenuItem::IndexInvalid, QStringLiteral(":/startmenu/0.png"),
                          QSize(64, 64));
    connect(&invalid, &QAbstractButton::pressed, &menu, &StartMenu::onItemPressed);
    connect(&invalid, &StartMenuItem::selected, &menu, &StartMenu::onItemSelected);
    QSignalSpy pressed(&menu, &StartMenu::itemPressed);
    QSignalSpy selected(&menu, &StartMenu::itemSelected);
    m_log->clear();
    // click() emits pressed as well, so both slots run once with an invalid index. Neither may
    // pass a signal on, and together they leave exactly one warning.
    invalid.click();
    emit invalid.selected();
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(m_log->texts(QxtLogger::WarningLevel),
             QStringList{QStringLiteral("[StartMenu] The Index of the selected StartMenuItem is "
                                        "invalid!")});

    // A caller that is no item is ignored.
    QMetaObject::invokeMethod(&menu, "onItemPressed");
    // The slot has no parameter and can know the item only from its sender; a direct invocation
    // has none. It emits nothing and adds no second warning.
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(m_log->texts(QxtLogger::WarningLevel).size(), 1);
}

// Widgets need a QApplication. The moc include follows because the Q_OBJECT class is defined in a
// .cpp file.
CORVANE_TEST_MAIN_WITH(QApplication, TestStartMenu)
#include "tst_startmenu.moc"
