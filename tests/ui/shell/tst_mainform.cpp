/*
 * Drives the start screen as a user would, with clicks, keys and resizes, and checks how the form
 * ties together its menu, tutorial overlay, dashboard and centre label. The tutorial setting
 * decides which half is under test: with it on, an overlay covers the form and holds the menu's
 * states back; with it off, the menu is usable at once. Tasks reach the form through the shared
 * TaskController, and the form passes them on to its dashboard. Setting and current task are
 * process-wide, so init() puts them back before each test, and a test that wants no tutorial turns
 * it off before making its form. The top bar is tested separately, without a form.
 */
#include "../../core/coretestsupport.h"
#include "shelltestsupport.h"
#include "layoutcheck.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "plots/cableplanwidget.h"
#include "ui/cables/cableplan.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tutorialcontent.h"
#include "ui/kit/tutorialitem.h"
#include "ui/measurement/measurementtaskinfowidget.h"
#include "ui/measurement/measurementvalues.h"
#include "ui/shell/dashboardwidget.h"
#include "ui/shell/mainform.h"
#include "ui/shell/topbar.h"
#include "ui/shell/tutorialoverlay.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLayout>
#include <QSignalSpy>

namespace {

using Index = StartMenuItem::Index;
const QSize ScreenSize(1600, 900);

// Collects the enabled flag of each entry into a map, so that a whole menu can be compared with
// the map given to setItemStates() in one step.
QMap<Index, bool> enabledStates(const StartMenu* menu)
{
    QMap<Index, bool> states;
    for (int i = 0; i < StartMenuItem::IndexCount; ++i) {
        const auto index = static_cast<Index>(i);
        states.insert(index, menu->item(index)->isEnabled());
    }
    return states;
}

// Mean lightness of the rectangle of the image.
double lightness(const QImage& image, const QRect& rect)
{
    // Clipping keeps pixel() within the image. An area wholly outside becomes empty: the loops
    // don't run, since bottom() is then less than top(), and the result is 0 and not a division by
    // zero.
    const QRect area = rect.intersected(image.rect());
    double sum = 0.0;
    // QRect's bottom() and right() name the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += QColor(image.pixel(x, y)).lightness();
    return area.isEmpty() ? 0.0 : sum / (area.width() * area.height());
}

// Gives the widget's rectangle in the form's coordinates, which are those of an image grabbed from
// the form. The form must be an ancestor of the widget, as mapTo() requires.
QRect mapToForm(const QWidget* widget, const QWidget* form)
{
    return QRect(widget->mapTo(form, QPoint(0, 0)), widget->size());
}

} // namespace

class TestMainForm : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void layoutAndMenuPlace();
    void tutorialCoversAndRestoresTheMenu();
    void dontShowAgainWritesAtOnce();
    void escapeClosesTheTutorial();
    void withoutTutorialSettingNoOverlay();
    void menuEntriesOpenScreens();
    void hoveredEntryTitleInCentreLabel();
    void currentTaskAndPinpointing();
    void textsRetranslate();
    void pictures();
    void topBar();

private:
    // Registered once in initTestCase() and only read afterwards; each test adds its own tasks to
    // it.
    ShellTest::RegisteredCable m_cable;
};

void TestMainForm::initTestCase()
{
    CoreContext::registerMetaTypes();
    m_cable = ShellTest::registerCable();
    QVERIFY(!m_cable.id.isNull());
}

// Runs before each test function. Several tests turn the tutorial off or leave a task current, and
// both would otherwise leak into the next form.
void TestMainForm::init()
{
    GlobalConfiguration::instance()->setShowTutorial(true);
    CoreContext::instance()->taskController()->setCurrentMeasurementTask(QUuid());
}

void TestMainForm::layoutAndMenuPlace()
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.layout()->contentsMargins(), QMargins(6, 0, 6, 0));
    QCOMPARE(form.centerFrame()->property("class").toString(),
             QStringLiteral("CenterFrame QFrame"));
    QCOMPARE(form.centerFrame()->minimumHeight(), 200);
    QCOMPARE(form.centerLabel()->property("class").toString(),
             QStringLiteral("CenterLabel QLabel"));
    auto* pinPointing = form.findChild<Label*>(QStringLiteral("pinPoitingLabel"));
    // Still hidden although the form is on screen: the label belongs to tasks in pinpointing mode.
    QVERIFY(pinPointing && pinPointing->isHidden());

    // The menu is no part of a layout: it sits centred over the centre frame.
    StartMenu* menu = form.startMenu();
    QVERIFY(menu && menu->isVisible());
    QCOMPARE(menu->parentWidget(), &form);
    QCOMPARE(menu->item(StartMenuItem::IndexSettings)->iconSize(), QSize(100, 100));
    const QRect frame = form.centerFrame()->geometry();
    // Halving both centres with integer division forgives some one-pixel rounding, such as 800
    // against 801. The polling gives the first layout time to settle before the exact checks.
    QTRY_COMPARE(menu->geometry().center().x() / 2, frame.center().x() / 2);
    // The same integer arithmetic the position must follow: for a frame at x 6 and 1588 wide, a
    // menu 600 wide would belong at 6 + 794 - 300 = 500.
    QCOMPARE(menu->x(), frame.x() + frame.width() / 2 - menu->width() / 2);
    QCOMPARE(menu->y(), frame.y() + frame.height() / 2 - menu->height() / 2);

    form.resize(ScreenSize + QSize(200, 100));
    // Read straight after resize(), without polling: the menu has to move along with the frame
    // during the resize itself, or it would be seen lagging behind.
    const QRect moved = form.centerFrame()->geometry();
    QCOMPARE(menu->x(), moved.x() + moved.width() / 2 - menu->width() / 2);
    QCOMPARE(menu->y(), moved.y() + moved.height() / 2 - menu->height() / 2);
}

void TestMainForm::tutorialCoversAndRestoresTheMenu()
{
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TutorialOverlay* overlay = form.tutorialOverlay();
    QVERIFY(overlay);
    QVERIFY(overlay->isVisible());
    // An alpha of 179 out of 255 covers about 70 %, which leaves the 30 % of the start screen that
    // the pixel comparison further down expects.
    QCOMPARE(TutorialOverlay::backdropColor(), QColor(0, 0, 0, 179));

    // Every text of the tutorial whole, light on the dimmed screen and painted over by nothing.
    QTRY_VERIFY(overlay->content()->items().first()->isVisible());
    const QStringList faults = GuiTest::layoutFaults({&form});
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // Goes back to the start size, then larger, then smaller, because an overlay outside a layout
    // has to be resized by hand in both directions.
    for (const QSize& size : {ScreenSize, QSize(1700, 1000), QSize(1550, 820)}) {
        form.resize(size);
        QCOMPARE(overlay->size(), size);
        QCOMPARE(overlay->backdrop()->size(), size);
        QCOMPARE(overlay->content()->size(), size);
    }

    // The main window hands the menu its states while the tutorial is shown; they wait.
    StartMenu* menu = form.startMenu();
    QMap<Index, bool> states;
    for (int i = 0; i < StartMenuItem::IndexCount; ++i)
        states.insert(static_cast<Index>(i), i % 3 != 1);
    menu->setItemStates(states);
    // Even the entries just set to enabled must stay disabled, or they could be used from behind
    // the tutorial.
    for (bool enabled : enabledStates(menu))
        QVERIFY(!enabled);

    auto* button = overlay->content()->findChild<PushButton*>(QStringLiteral("continueButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Got it - let's get started!"));
    // Back to the size at which both pictures are taken, so that the corner names the same pixel
    // with and without the backdrop.
    form.resize(ScreenSize);
    const QPoint corner(4, form.height() - 4);
    // Grabbed before the click, since closing the tutorial removes the backdrop for good.
    const QColor dimmed = form.grab().toImage().pixelColor(corner);
    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(!form.tutorialOverlay());
    // The states handed over during the tutorial take effect on closing, not the ones the menu had
    // before it.
    QCOMPARE(enabledStates(menu), states);
    // The start screen shows through at 30 %.
    const QColor plain = form.grab().toImage().pixelColor(corner);
    // Black at 70 % leaves each channel at 0.3 of its plain value: 200 becomes about 60. The
    // tolerance of 3 absorbs the rounding of alpha and colours.
    QVERIFY(colorsClose(dimmed, QColor::fromRgbF(0.3 * plain.redF(), 0.3 * plain.greenF(),
                                                 0.3 * plain.blueF()),
                        3));
    // Closing with the button doesn't count as "Don't show again": without a tick the setting
    // stays on.
    QVERIFY(GlobalConfiguration::instance()->showTutorial());
}

void TestMainForm::dontShowAgainWritesAtOnce()
{
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    auto* box =
        form.tutorialOverlay()->content()->findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Don't show again."));
    // Clicks the middle of the indicator, because the centre of the whole widget could fall beside
    // the box and its text.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->indicatorRect().center());
    QVERIFY(box->isChecked());
    // Read by its key while the tutorial is still open, which proves that the tick is stored
    // immediately and not when the overlay closes.
    QCOMPARE(GlobalConfiguration::instance()->value(QStringLiteral("ShowTutorial")).toBool(),
             false);
    // The tutorial itself stays until it is closed.
    QVERIFY(form.tutorialOverlay());
    // A second click takes the tick away and must turn the setting on again, just as promptly.
    QTest::mouseClick(box, Qt::LeftButton, {}, box->indicatorRect().center());
    QVERIFY(GlobalConfiguration::instance()->showTutorial());
}

void TestMainForm::escapeClosesTheTutorial()
{
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TutorialContent* content = form.tutorialOverlay()->content();
    // Sent straight to the content, so the test doesn't depend on which widget has the focus.
    QTest::keyClick(content, Qt::Key_Escape);
    QTRY_VERIFY(!form.tutorialOverlay());
    // Escape must give the menu back just as the button does; otherwise the start screen would be
    // left with dead entries.
    QVERIFY(form.startMenu()->item(StartMenuItem::IndexMeasurementTask)->isEnabled());
}

void TestMainForm::withoutTutorialSettingNoOverlay()
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(!form.tutorialOverlay());
    // Searches the whole form as well, so an overlay that was created and merely hidden would be
    // noticed.
    QVERIFY(!form.findChild<TutorialOverlay*>());
    for (bool enabled : enabledStates(form.startMenu()))
        QVERIFY(enabled);
    // With no tutorial there is nothing to hold back, so no states may be left waiting to be
    // applied later.
    QVERIFY(form.startMenu()->savedStates().isEmpty());
}

void TestMainForm::menuEntriesOpenScreens()
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QSignalSpy clicked(&form, &MainForm::entryClicked);
    for (int i = 0; i < StartMenuItem::IndexCount; ++i) {
        QTest::mouseClick(form.startMenu()->item(static_cast<Index>(i)), Qt::LeftButton);
        QCOMPARE(clicked.count(), i + 1);
        // The signal carries the entry's number counted from one: index 0 reports 1. Listeners
        // depend on this offset.
        QCOMPARE(clicked.last().at(0).toInt(), i + 1);
    }
    // The values on either side of the valid range, invalid and one past the last, must send no
    // signal. The null item shows that the index is judged without touching the item.
    form.onItemPressed(StartMenuItem::IndexInvalid, nullptr);
    form.onItemPressed(StartMenuItem::IndexCount, nullptr);
    QCOMPARE(clicked.count(), int(StartMenuItem::IndexCount));
}

void TestMainForm::hoveredEntryTitleInCentreLabel()
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    StartMenuItem* item = form.startMenu()->item(StartMenuItem::IndexCableDb);
    // The start screen gives the menu its titles on the language load of start-up.
    form.startMenu()->retranslateUi();
    // Keyboard focus selects an entry just as the pointer does, and is easier to produce reliably
    // in a test than a hover.
    item->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(form.centerLabel()->text(), QStringLiteral("Cable Manager"));
    // Leaving the entry is reported by calling the slot directly; the centre label must then be
    // empty and not keep the old title.
    form.onItemDeselected(StartMenuItem::IndexCableDb, item);
    QVERIFY(form.centerLabel()->text().isEmpty());
}

void TestMainForm::currentTaskAndPinpointing()
{
    GlobalConfiguration::instance()->setShowTutorial(false);
    TaskController* controller = CoreContext::instance()->taskController();
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    auto* label = form.findChild<Label*>(QStringLiteral("pinPoitingLabel"));
    DashboardWidget* dashboard = form.dashboard();
    QVERIFY(dashboard->isHidden());

    const QUuid plain = ShellTest::addTask(m_cable.id);
    controller->setCurrentMeasurementTask(plain);
    QVERIFY(!dashboard->isHidden());
    QVERIFY(label->isHidden());

    // The same task again leaves the dashboard as it is, even when it was changed meanwhile.
    dashboard->hide();
    form.onCurrentMeasurementTaskChanged(plain);
    QVERIFY(dashboard->isHidden());

    const QUuid pinpointing = ShellTest::addTask(m_cable.id);
    // Set before the task becomes current, because the form looks at the flag when the task
    // changes.
    CoreContext::instance()->taskManager()->task(pinpointing)->setPinPointing(true);
    controller->setCurrentMeasurementTask(pinpointing);
    QVERIFY(!label->isHidden());
    QCOMPARE(label->text(), QStringLiteral("Pinpointing mode activated"));
    QVERIFY(!dashboard->isHidden());

    // An id that belongs to no task must clear both the pinpointing label and the dashboard left
    // by the previous task.
    controller->setCurrentMeasurementTask(QUuid::createUuid());
    QVERIFY(label->isHidden());
    QVERIFY(dashboard->isHidden());
}

void TestMainForm::textsRetranslate()
{
    MainForm form;
    form.resize(ScreenSize);
    MarkingTranslator translator;
    switchLanguage(&translator, true);
    auto* label = form.findChild<Label*>(QStringLiteral("pinPoitingLabel"));
    // The form's own label is compared at once, unlike the tutorial's texts below, which need the
    // event loop to run first.
    QCOMPARE(label->text(),
             MarkingTranslator::marked(QStringLiteral("MainForm"),
                                       QStringLiteral("Pinpointing mode activated")));
    TutorialContent* content = form.tutorialOverlay()->content();
    // Widgets hear of the new language through the posted language-change event.
    QTRY_COMPARE(content->findChild<PushButton*>(QStringLiteral("continueButton"))->text(),
                 MarkingTranslator::marked(QStringLiteral("TutorialContent"),
                                           QStringLiteral("Got it - let's get started!")));
    QCOMPARE(content->findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"))->text(),
             MarkingTranslator::marked(QStringLiteral("TutorialContent"),
                                       QStringLiteral("Don't show again.")));
    QCOMPARE(form.startMenu()->item(StartMenuItem::IndexSettings)->title(),
             MarkingTranslator::marked(QStringLiteral("StartMenu"), QStringLiteral("Settings")));
    switchLanguage(&translator, false);
    QCOMPARE(label->text(), QStringLiteral("Pinpointing mode activated"));
}

void TestMainForm::pictures()
{
    // Compares pictures of the filled start screen with and without the tutorial. The order
    // matters: the task is set and the plan built before the first picture, so that the overlay is
    // the main difference between the two.
    TaskController* controller = CoreContext::instance()->taskController();
    const QUuid task = ShellTest::addTask(m_cable.id, QStringLiteral("R. Field"),
                                          {ShellTest::registerDevice(QStringLiteral("PD Unit 7")),
                                           ShellTest::registerDevice(QStringLiteral("Sine 60"))},
                                          m_cable.stationA);
    MainForm form;
    form.resize(ScreenSize);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    controller->setCurrentMeasurementTask(task);
    form.startMenu()->retranslateUi();
    // The plan's rebuild follows a moment after the cable binding.
    QTRY_VERIFY(!form.dashboard()->cablePlan()->planWidget()->phases().isEmpty());
    const QImage withTutorial = grabImage(&form);
    QVERIFY(!saveTestImage(withTutorial, QStringLiteral("startscreen-tutorial.png")).isEmpty());

    QTest::mouseClick(
        form.tutorialOverlay()->content()->findChild<PushButton*>(QStringLiteral("continueButton")),
        Qt::LeftButton);
    QTRY_VERIFY(!form.tutorialOverlay());
    const QImage plain = grabImage(&form);
    QVERIFY(!saveTestImage(plain, QStringLiteral("startscreen-dashboard.png")).isEmpty());

    // The filled dashboard: its value labels hold ink where the empty form would not.
    DashboardWidget* dashboard = form.dashboard();
    for (const char* name :
         {"headerLabel", "operationVoltageLabel", "lengthLabel", "testerLabel", "devicesLabel"}) {
        auto* label = dashboard->findChild<QLabel*>(QString::fromLatin1(name));
        QVERIFY2(label && label->isVisible() && !label->text().isEmpty(), name);
        const QRect area = mapToForm(label, &form);
        const QColor background = plain.pixelColor(area.topLeft());
        // One pixel that differs from the label's top left corner is enough to pass; a label
        // painted blank has none.
        QVERIFY2(countPixels(plain, area, background, 40) < area.width() * area.height(), name);
    }

    // Darkened around the tutorial, not over the start menu.
    const QRect menu = mapToForm(form.startMenu(), &form);
    // A patch of 100 by 100 pixels near the right edge that ends 40 pixels above the menu, and so
    // lies on the dimmed background.
    const QRect aside(form.width() - 120, menu.top() - 140, 100, 100);
    // The plain patch has to be bright to begin with, or the ratio below would say nothing about
    // dimming.
    QVERIFY(lightness(plain, aside) > 100);
    // Dimming leaves about 0.3 of the lightness, and 0.4 allows some margin: a patch at 240 must
    // fall below 96 and should be near 72.
    QVERIFY2(lightness(withTutorial, aside) < 0.4 * lightness(plain, aside),
             qPrintable(QString::number(lightness(withTutorial, aside))));
    // The menu must keep more than 0.8 of its lightness, which it couldn't if the backdrop lay
    // over it.
    QVERIFY(lightness(withTutorial, menu) > 0.8 * lightness(plain, menu));
}

void TestMainForm::topBar()
{
    TopBar bar;
    QCOMPARE(bar.height(), 80);
    QCOMPARE(bar.minimumHeight(), 80);
    QCOMPARE(bar.maximumHeight(), 80);
    QCOMPARE(bar.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // The cast gives null for another kind of layout, so this also proves that the bar is laid out
    // horizontally.
    auto* layout = qobject_cast<QHBoxLayout*>(bar.layout());
    QVERIFY(layout);
    QCOMPARE(layout->spacing(), 8);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 4, 0));
    // Item order is screen order: the measurement values come first, the task information after
    // them.
    QCOMPARE(layout->itemAt(0)->widget(), bar.measurementValues());
    QCOMPARE(layout->itemAt(1)->widget(), bar.taskInfo());

    QSignalSpy sizes(&bar, &TopBar::sizeChanged);
    QSignalSpy buttons(&bar, &TopBar::buttonClicked);
    // Qt holds back the resize event of a widget that isn't shown yet, so the size signal is
    // looked for after show(). The spies are connected earlier in order not to miss it.
    bar.resize(900, 80);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(!sizes.isEmpty());
    QCOMPARE(sizes.last().at(0).toSize(), QSize(900, 80));
    bar.setTaskInfoVisible(false);
    QVERIFY(bar.taskInfo()->isHidden());
    bar.setTaskInfoVisible(true);
    QVERIFY(!bar.taskInfo()->isHidden());
    // Resizing the bar and toggling the task information must not be reported as button clicks.
    QCOMPARE(buttons.count(), 0);
}

CORVANE_SHELL_TEST_MAIN(TestMainForm, QStringList())
#include "tst_mainform.moc"
