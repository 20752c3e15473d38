/*
 * Checks the tutorial that is laid over a start menu: its header, button and check box, its seven
 * step items and the arrows from them into the menu entries. The simple tests build a
 * TutorialContent alone, without a menu; the geometry tests use Screen, a window with a menu in
 * its layout and the content on top. There the menu's positions and sizes feed the content, which
 * places items and arrows, and the tests recompute the same points from the menu. Positions settle
 * only after the window is shown, so they are awaited with the QTRY macros. The global
 * configuration is the one state shared between tests.
 */
#include "../../core/coretestsupport.h"
#include "layoutcheck.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tutorialarrow.h"
#include "ui/kit/tutorialcontent.h"
#include "ui/kit/tutorialitem.h"

#include <QApplication>
#include <QSignalSpy>
#include <QVBoxLayout>

namespace {

// A start screen in small: the menu low in a window, the content covering the window.
struct Screen
{
    // Owns the menu and the content as child widgets; the two pointers below are only for access
    // and must not be deleted.
    QWidget window;
    StartMenu* menu = nullptr;
    TutorialContent* content = nullptr;

    explicit Screen(const QMap<StartMenuItem::Index, bool>& states = {})
    {
        window.resize(1280, 800);
        // The layout holds the stretch at 0, the menu at 1 and the spacing at 2.
        // buttonAndCheckBoxCoverNoStep reaches for entry 2, so the order must stay.
        auto* layout = new QVBoxLayout(&window);
        layout->addStretch();
        menu = new StartMenu(QSize(140, 160), QSize(64, 64), &window);
        menu->setFixedHeight(180);
        // An empty map would hide all items if it were passed on, so here it stands for leaving
        // the menu as constructed.
        if (!states.isEmpty())
            menu->setItemStates(states);
        layout->addWidget(menu, 0, Qt::AlignHCenter);
        layout->addSpacing(60);
        // The content is not added to the layout. It stays at the window's origin and covers it,
        // so window and content coordinates are the same, which the comparisons below rely on.
        content = new TutorialContent(QSize(1280, 800), menu, &window);
        content->raise();
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    // Takes the place among the visible items, not a StartMenuItem::Index; the two agree only
    // while no earlier item is hidden. Positions are relative to the menu and are mapped to the
    // window. Call it after show(), and only with an index below the number of visible items.
    QRect menuItemRect(int visibleIndex) const
    {
        const QPoint position = menu->itemPositions().at(visibleIndex);
        return QRect(menu->mapTo(&window, position), menu->itemSizes().at(visibleIndex));
    }
};

// Indices from count on are left out of the map, which hides them: with 4, the entries 0 to 3
// remain.
QMap<StartMenuItem::Index, bool> visibleItems(int count)
{
    QMap<StartMenuItem::Index, bool> states;
    for (int i = 0; i < count; ++i)
        states.insert(static_cast<StartMenuItem::Index>(i), true);
    return states;
}

} // namespace

class TestTutorialContent : public QObject
{
    Q_OBJECT
private slots:
    void headerButtonAndCheckBox();
    void menuDisabledWhileShown();
    void closesByButtonAndEscape();
    void checkBoxWritesTheSetting();
    void withoutMenu();
    void stepsInMenuOrder();
    void itemsStandAboveTheirMenuItems();
    void arrowsRunFromItemsIntoMenuItems();
    void fewerVisibleMenuItemsThanSteps();
    void verticalAndUpwardArrows();
    void tutorialPicture();
    void buttonAndCheckBoxCoverNoStep();
};

void TestTutorialContent::headerButtonAndCheckBox()
{
    TutorialContent content(QSize(800, 600), nullptr);
    QCOMPARE(content.size(), QSize(800, 600));
    auto* header = content.findChild<Label*>(QStringLiteral("headerLabel"));
    QVERIFY(header);
    QCOMPARE(header->geometry(), QRect(0, 0, 800, 90));
    QCOMPARE(header->alignment(), Qt::AlignCenter);
    QCOMPARE(header->text(), QStringLiteral("Welcome!<br>Let's start with a short introduction."));

    auto* button = content.findChild<PushButton*>(QStringLiteral("continueButton"));
    auto* box = content.findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"));
    QVERIFY(button && box);
    QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    // Below the header, with room for the steps between them.
    QVERIFY(button->y() >= 2 * TutorialContent::HeaderHeight);
    QVERIFY(box->y() > button->y());
    // Two pixels are allowed for rounding when the widths are odd.
    QVERIFY(qAbs(button->geometry().center().x() - content.width() / 2) <= 2);
    content.resize(1000, 700);
    QCOMPARE(header->geometry(), QRect(0, 0, 1000, 90));
}

void TestTutorialContent::menuDisabledWhileShown()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    // Disabled before the content exists, so that the end of the test can tell restoring the
    // earlier states from enabling everything.
    menu.item(StartMenuItem::IndexReport)->setEnabled(false);
    {
        // Construction alone disables the menu; the content is not shown here.
        TutorialContent content(QSize(800, 600), &menu);
        for (int i = 0; i < StartMenuItem::IndexCount; ++i)
            QVERIFY(!menu.item(static_cast<StartMenuItem::Index>(i))->isEnabled());
        emit content.closeTutorial();
    }
    // Checked after the content is destroyed: the menu must be left usable, with the report entry
    // still disabled.
    QVERIFY(menu.item(StartMenuItem::IndexSettings)->isEnabled());
    QVERIFY(!menu.item(StartMenuItem::IndexReport)->isEnabled());
}

void TestTutorialContent::closesByButtonAndEscape()
{
    TutorialContent content(QSize(800, 600), nullptr);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QSignalSpy closed(&content, &TutorialContent::closeTutorial);
    QTest::mouseClick(content.findChild<PushButton*>(QStringLiteral("continueButton")),
                      Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QTest::keyClick(&content, Qt::Key_Escape);
    QCOMPARE(closed.count(), 2);
    // An ordinary key must not close the tutorial, so the count stays at 2.
    QTest::keyClick(&content, Qt::Key_A);
    QCOMPARE(closed.count(), 2);
}

void TestTutorialContent::checkBoxWritesTheSetting()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Gives the test a known start, as the configuration is a single instance shared by the whole
    // process.
    configuration->setShowTutorial(true);
    TutorialContent content(QSize(800, 600), nullptr);
    auto* box = content.findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"));
    box->setChecked(true);
    // The box means the opposite of the setting: checked writes false. The value is written on
    // each toggle, without waiting for the tutorial to close.
    QVERIFY(!configuration->showTutorial());
    box->setChecked(false);
    QVERIFY(configuration->showTutorial());
    box->setChecked(true);
    QTest::keyClick(&content, Qt::Key_Escape);
    QVERIFY(!configuration->showTutorial());
    // Restored for whatever uses the shared configuration next.
    configuration->setShowTutorial(true);
}

void TestTutorialContent::withoutMenu()
{
    TutorialContent content(QSize(300, 200), nullptr);
    QSignalSpy closed(&content, &TutorialContent::closeTutorial);
    // Closing normally enables the menu again; with a null menu the signal must still get through
    // without touching one.
    emit content.closeTutorial();
    QCOMPARE(closed.count(), 1);
}

void TestTutorialContent::stepsInMenuOrder()
{
    TutorialContent content(QSize(800, 600), nullptr);
    const QStringList texts{"Create a measurement task.",
                            "Calibrate the PD test circuit.",
                            "Check systems sensitivity.",
                            "Start measuring.",
                            "Create a report.",
                            "Start pinpointing.",
                            "Add a new cable."};
    // Items are kept in menu order, while the numbers tell the order of work. Adding a cable comes
    // first but stands seventh in the menu, so it has number 1. The eighth entry, settings, has no
    // step.
    const QList<int> numbers{2, 3, 4, 5, 6, 7, 1};
    QCOMPARE(content.items().size(), texts.size());
    QCOMPARE(content.arrows().size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        TutorialItem* item = content.items().at(i);
        QCOMPARE(item->text(), texts.at(i));
        QCOMPARE(item->stepNumber(), numbers.at(i));
        QCOMPARE(item->caption(), QStringLiteral("<b>Step %1:</b>").arg(numbers.at(i)));
    }
}

void TestTutorialContent::itemsStandAboveTheirMenuItems()
{
    Screen screen;
    QVERIFY(screen.show());
    const QList<TutorialItem*> items = screen.content->items();
    const int height = screen.menu->itemSizes().first().height();
    // The cast cuts off the fraction: a height of 160 gives 59.2, thus 59. The expected value must
    // be truncated in the same way to match exactly.
    const int step = static_cast<int>(height * 0.37);
    const int top = screen.menuItemRect(0).top();
    QTRY_COMPARE(items.first()->y(), top - height);
    for (int i = 0; i < items.size(); ++i) {
        const QRect menuItem = screen.menuItemRect(i);
        const QRect item = items.at(i)->geometry();
        QVERIFY(items.at(i)->isVisible());
        // QRect::center() rounds to whole pixels, so centres of odd and even widths may differ by
        // one.
        QVERIFY2(qAbs(item.center().x() - menuItem.center().x()) <= 1,
                 qPrintable(QString::number(i)));
        QVERIFY(item.bottom() < menuItem.top());
    }
    // A raised arc: the middle step highest, both ends lowest, symmetric.
    QCOMPARE(items.at(3)->y(), items.at(0)->y() - 3 * step);
    QCOMPARE(items.at(6)->y(), items.at(0)->y());
    QCOMPARE(items.at(1)->y(), items.at(5)->y());
}

void TestTutorialContent::arrowsRunFromItemsIntoMenuItems()
{
    Screen screen;
    QVERIFY(screen.show());
    const QList<TutorialItem*> items = screen.content->items();
    const QRect first = screen.menuItemRect(0);
    QTRY_COMPARE(items.first()->y(), first.top() - first.height());
    for (int i = 0; i < items.size(); ++i) {
        const auto points = screen.content->arrowPoints(i);
        const QRect item = items.at(i)->geometry();
        // Arrows start on the side of the item that faces the middle. For an item at x 100 with a
        // width of 200 that is 250 left of the middle, 200 in the middle and 150 right of it.
        const int expectedX = i == 3  ? item.x() + item.width() / 2
                              : i < 3 ? item.x() + 3 * item.width() / 4
                                      : item.x() + item.width() / 4;
        // y + height is used because QRect::bottom() is one pixel less.
        QCOMPARE(points.first, QPoint(expectedX, item.y() + item.height()));
        const QRect menuItem = screen.menuItemRect(i);
        // All tips lie on one line, a fifth of the first entry's height below its top: 32 pixels
        // for a height of 160.
        QCOMPARE(points.second,
                 QPoint(menuItem.x() + menuItem.width() / 2, first.top() + first.height() / 5));
        TutorialArrow* arrow = screen.content->arrows().at(i);
        QVERIFY(arrow->isVisible());
        // An arrow knows its ends in its own coordinates. mapTo needs the content to be an
        // ancestor of the arrow, and both ends must land on the points the content calculated.
        QCOMPARE(arrow->mapTo(screen.content, arrow->localStart()), points.first);
        QCOMPARE(arrow->mapTo(screen.content, arrow->localEnd()), points.second);
        QVERIFY(menuItem.contains(points.second));
    }
}

void TestTutorialContent::fewerVisibleMenuItemsThanSteps()
{
    // Only four entries shown: the steps without a menu item are not placed.
    Screen screen(visibleItems(4));
    QVERIFY(screen.show());
    QCOMPARE(screen.menu->itemPositions().size(), 4);
    QTRY_VERIFY(!screen.content->items().at(4)->isVisible());
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(screen.content->items().at(i)->isVisible(), i < 4);
        QCOMPARE(screen.content->arrows().at(i)->isVisible(), i < 4);
    }
    // Must be announced before the call that logs it; the test also fails if the message never
    // comes.
    QTest::ignoreMessage(QtCriticalMsg,
                         "[TutorialContent] Failed to calculate an arrow for item 5!");
    const auto points = screen.content->arrowPoints(5);
    QCOMPARE(points.first, QPoint(0, 0));
    QCOMPARE(points.second, QPoint(0, 0));
    // A later change of the menu places them again.
    screen.menu->setItemStates(visibleItems(StartMenuItem::IndexCount));
    // The content has disabled the menu, yet showing entries does not wait for enableMenu, so the
    // missing steps can be placed right away.
    QTRY_VERIFY(screen.content->items().at(6)->isVisible());
    // Centred over its menu entry; when the two widths differ by an odd number of pixels
    // (they follow the font), the centres lie half a pixel apart and round to neighbours.
    QTRY_VERIFY(std::abs(screen.content->items().at(6)->geometry().center().x() -
                         screen.menuItemRect(6).center().x()) <= 1);
}

void TestTutorialContent::verticalAndUpwardArrows()
{
    TutorialContent content(QSize(400, 400), nullptr);
    TutorialArrow arrow(&content, QPoint(100, 50), QPoint(100, 150));
    // The widget is 48 pixels wider and 24 higher than the distance between the points: 0 + 48 and
    // 100 + 24. It begins 24 left of the vertical line, so the start lies at local x 100 - 76 =
    // 24.
    QCOMPARE(arrow.geometry(), QRect(76, 50, 48, 124));
    QCOMPARE(arrow.localStart(), QPoint(24, 0));
    QCOMPARE(arrow.localEnd(), QPoint(24, 100));
    arrow.setPoints(QPoint(50, 20), QPoint(250, 120));
    // For the slanted arrow 200 + 48 gives 248, and it begins 12 left of the start at 50 - 12 =
    // 38. The end is therefore at local x 250 - 38 = 212.
    QCOMPARE(arrow.geometry(), QRect(38, 20, 248, 124));
    QCOMPARE(arrow.localEnd(), QPoint(212, 100));
    QTest::ignoreMessage(QtWarningMsg, "[TutorialArrow] Arrows that point from bottom to top are "
                                       "currently not supported!");
    arrow.setPoints(QPoint(50, 200), QPoint(60, 100));
    // The refused points leave the geometry of the previous call untouched.
    QCOMPARE(arrow.geometry(), QRect(38, 20, 248, 124));
}

void TestTutorialContent::tutorialPicture()
{
    Screen screen;
    QVERIFY(screen.show());
    QTRY_VERIFY(screen.content->items().first()->isVisible());
    const QImage image = grabImage(&screen.window);
    saveTestImage(image, QStringLiteral("tutorial.png"));
    // Each arrow's head is drawn in the arrow colour right above its end point.
    for (int i = 0; i < 7; ++i) {
        const QPoint end = screen.content->arrowPoints(i).second;
        // The area is 7 by 6 pixels, centred on the tip's column and ending above the tip; at
        // least 6 of its 42 pixels must count as arrow colour.
        QVERIFY2(countPixels(image, QRect(end.x() - 3, end.y() - 8, 7, 6), TutorialArrow::color(),
                             30) > 5,
                 qPrintable(QString::number(i)));
    }
}

// The button and the check box stand where no step text and no arrow runs: below the menu when
// the content has room there, else between the header and the steps.
void TestTutorialContent::buttonAndCheckBoxCoverNoStep()
{
    // A gap of 60 is too small for the button and the box below the menu, 260 is enough, so both
    // placements are covered.
    for (const int spaceBelow : {60, 260}) {
        Screen screen;
        static_cast<QVBoxLayout*>(screen.window.layout())
            ->itemAt(2)
            ->spacerItem()
            ->changeSize(0, spaceBelow, QSizePolicy::Minimum, QSizePolicy::Fixed);
        // A spacer changed with changeSize is not noticed by its layout until that is invalidated.
        screen.window.layout()->invalidate();
        QVERIFY(screen.show());
        QTRY_VERIFY(screen.content->items().first()->isVisible());
        auto* button = screen.content->findChild<PushButton*>(QStringLiteral("continueButton"));
        auto* box = screen.content->findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"));
        QTRY_VERIFY(button->isVisible() && box->isVisible());
        const QRect menu = screen.menuItemRect(0);
        // The box stands under the button, so the button's top decides whether both are below the
        // menu, and the box's bottom whether both are above it.
        if (spaceBelow > 200)
            QTRY_VERIFY(button->y() > menu.bottom());
        else
            QTRY_VERIFY(box->geometry().bottom() < menu.top());
        for (TutorialItem* item : screen.content->items()) {
            QVERIFY(!item->geometry().intersects(button->geometry()));
            QVERIFY(!item->geometry().intersects(box->geometry()));
        }
        // Nothing is painted over a text; the light texts stand on a light window here, so
        // their contrast is not judged.
        GuiTest::LayoutCheckOptions options;
        options.minimumContrast = 1.0;
        const QStringList faults = GuiTest::layoutFaults({&screen.window}, options);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }
}

CORVANE_TEST_MAIN_WITH(QApplication, TestTutorialContent)
#include "tst_tutorialcontent.moc"
