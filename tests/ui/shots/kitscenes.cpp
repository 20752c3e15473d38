// Scenes of the widget kit: the start screen's tutorial, a date edit's calendar pop-up, a combo
// box's list pop-up and the flat and ring progress bars.

#include "scenes.h"

#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/calendarwidget.h"
#include "ui/kit/combobox.h"
#include "ui/kit/dateedit.h"
#include "ui/kit/label.h"
#include "ui/kit/progressbar.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tutorialarrow.h"
#include "ui/kit/tutorialcontent.h"
#include "ui/kit/tutorialitem.h"
#include "ui/mainwindow.h"
#include "ui/shell/mainform.h"

#include <QGridLayout>
#include <QListView>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// ---------------------------------------------------------------------------------------------
// The start screen with the first-start tutorial

TutorialContent* tutorialOf(SceneContext& context)
{
    // Null when no window is shown yet as well as when the window holds no tutorial, so
    // prepareTutorial can poll it while the screen is still coming up.
    return context.shown() ? context.shown()->findChild<TutorialContent*>() : nullptr;
}

// Succeeds once the first tutorial step is visible, not merely the window. The checks of the
// remaining steps are left to checkTutorial.
bool prepareTutorial(SceneContext& context, QString* error)
{
    // Only this scene's start screen shows the tutorial: a later scene's main window must not
    // come up under it.
    const bool shown = GlobalConfiguration::instance()->showTutorial();
    // Switched on before any window is created, so the start screen finds the setting on whenever
    // it reads it.
    GlobalConfiguration::instance()->setShowTutorial(true);
    // A shared_ptr runs its deleter even for a null pointer, so this one serves as a scope guard.
    // The old value is captured by copy and put back when the context lets go of the guard, which
    // main.cpp asks for with releaseKept() before it prepares the next scene.
    context.keep(std::shared_ptr<void>(nullptr, [shown](void*) {
        GlobalConfiguration::instance()->setShowTutorial(shown);
    }));
    QWidget* window = context.newMainWindow();
    if (!window->findChild<StartMenu*>()) {
        // A main window without its start screen yet: the start screen alone, at full size.
        window = context.newStage();
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new MainForm(window));
        window->show();
    }
    // The lambda holds window by reference and so sees the stage if the fallback replaced the main
    // window. The list of steps may still be empty on early polls, hence isEmpty() before first().
    const bool placed = SceneContext::waitFor(
        [&] {
            TutorialContent* content = tutorialOf(context);
            return window->isVisible() && content && content->isVisible() &&
                   !content->items().isEmpty() && content->items().first()->isVisible();
        },
        10000);
    if (!placed) {
        // The three numbers tell how far it got: tutorial found, tutorial visible, count of steps.
        // "1 0 3" means a hidden tutorial with three steps; "0 0 -1" means there was none at all.
        TutorialContent* content = tutorialOf(context);
        *error = QStringLiteral("the tutorial did not come up over the start screen (%1 %2 %3)")
                     .arg(content != nullptr)
                     .arg(content && content->isVisible())
                     .arg(content ? content->items().size() : -1);
    }
    // Let the arrows follow the last layout pass.
    SceneContext::runEventsFor(200);
    return placed;
}

// Compares the tutorial with the start menu in the window's coordinates, then looks for the arrows
// in the picture. Like the other checks here it returns the first fault found, or an empty string
// when all is well.
QString checkTutorial(const QImage& picture, SceneContext& context)
{
    TutorialContent* content = tutorialOf(context);
    QWidget* window = context.shown();
    auto* menu = window->findChild<StartMenu*>();
    if (!content || !menu)
        return QStringLiteral("no tutorial or start menu");
    // Steps, positions and sizes are matched by index: step i explains menu item i.
    const QList<QPoint> positions = menu->itemPositions();
    const QList<QSize> sizes = menu->itemSizes();
    int placed = 0;
    for (int i = 0; i < content->items().size(); ++i) {
        TutorialItem* item = content->items().at(i);
        // More steps than menu items are allowed as long as the surplus ones are hidden.
        if (i >= positions.size()) {
            if (item->isVisible())
                return QStringLiteral("step %1 is shown without a menu item").arg(i);
            continue;
        }
        // The menu gives item positions in its own coordinates; both rectangles have to be in the
        // window's before they can be compared.
        const QRect menuItem(menu->mapTo(window, positions.at(i)), sizes.at(i));
        // QRect::bottom() is the last row inside the rectangle, so a step may touch its item: at y
        // 100 and 50 high its bottom is 149, which passes for a menu item starting at 150.
        const QRect step(item->mapTo(window, QPoint(0, 0)), item->size());
        if (!item->isVisible() || step.bottom() >= menuItem.top())
            return QStringLiteral("step %1 does not stand above its menu item").arg(i);
        // Centred over the menu item, unless that would push it out of the screen.
        const bool clamped = item->x() == 0 || item->x() + item->width() == content->width();
        // One pixel of slack is needed because centres are whole numbers: starting at 0, a width
        // of 100 has its centre at 49 and a width of 101 at 50.
        if (!clamped && qAbs(step.center().x() - menuItem.center().x()) > 1)
            return QStringLiteral("step %1 is not centred over its menu item").arg(i);
        // The arrow ends inside the menu item; in the picture its shaft runs, in the arrow
        // colour, down to the item's top edge (the start menu lies above the tutorial).
        const QPoint end = content->mapTo(window, content->arrowPoints(i).second);
        if (!menuItem.contains(end))
            return QStringLiteral("the arrow of step %1 does not end in its menu item").arg(i);
        // The probe is a strip 21 px wide around the arrow's end and 5 px high, from 6 to 2 px
        // above the menu item. It lies outside the item, so the item's own painting cannot be
        // taken for the shaft.
        if (countPixels(picture, QRect(end.x() - 10, menuItem.top() - 6, 21, 5),
                        TutorialArrow::color(), 40) < 2)
            return QStringLiteral("no arrow reaches menu item %1 in the picture").arg(i);
        ++placed;
    }
    // With no steps, or none that has a menu item, the loop finds no fault; the count keeps such a
    // run from passing.
    return placed > 0 ? QString() : QStringLiteral("no step was placed");
}

// ---------------------------------------------------------------------------------------------
// A date edit's calendar pop-up

const QDate CalendarDate(2026, 5, 14);

DateEdit* dateEditOf(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<DateEdit*>() : nullptr;
}

bool prepareCalendar(SceneContext& context, QString* error)
{
    QWidget* stage = context.newStage();
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(80, 60, 80, 60);
    auto* caption = new Label(QStringLiteral("Installation date"), stage);
    auto* edit = new DateEdit(stage);
    // checkCalendar expects this date's month and year as the literal texts "May" and "2026";
    // change them together.
    edit->setDate(CalendarDate);
    edit->setMinimumSize(360, 48);
    layout->addWidget(caption);
    layout->addWidget(edit, 0, Qt::AlignLeft);
    // Takes up the spare height, so the edit stays near the top and the room below it is free for
    // the pop-up, which checkCalendar wants wholly inside the picture.
    layout->addStretch();
    stage->show();
    if (!QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the stage was not shown");
        return false;
    }
    // Clicks 10 px inside the right edge at half height, at (350, 24) for an edit of 360 x 48, so
    // that the click goes to the end of the field and not into its text.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 10, edit->height() / 2));
    if (!SceneContext::waitFor([edit] { return edit->calendarWidget()->isVisible(); }, 5000)) {
        *error = QStringLiteral("the calendar did not open");
        return false;
    }
    return true;
}

// The pop-up is a window of its own: drawn into the stage's picture where it lies on screen.
QImage grabCalendar(SceneContext& context)
{
    // grab() renders the stage and its child widgets only, so the pop-up has to be added by hand.
    QImage picture = context.shown()->grab().toImage();
    DateEdit* edit = dateEditOf(context);
    QWidget* popup = edit ? edit->calendarWidget()->window() : nullptr;
    if (popup) {
        // The painter lives in this block so that it has finished with the picture before the
        // picture is returned.
        QPainter painter(&picture);
        painter.drawImage(context.shown()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                          popup->grab().toImage());
    }
    return picture;
}

QString checkCalendar(const QImage& picture, SceneContext& context)
{
    DateEdit* edit = dateEditOf(context);
    // The cast also gives null for a calendar of another class, so a date edit with Qt's plain
    // calendar fails here.
    auto* calendar = edit ? qobject_cast<CalendarWidget*>(edit->calendarWidget()) : nullptr;
    if (!calendar)
        return QStringLiteral("the date edit has no kit calendar");
    // A missing label reads as an empty text, which then fails the comparison below instead of
    // needing a check of its own.
    const auto text = [calendar](const char* name) {
        auto* label = calendar->findChild<Label*>(QLatin1String(name));
        return label ? label->text() : QString();
    };
    if (text("monthLabel") != QLatin1String("May") || text("yearLabel") != QLatin1String("2026"))
        return QStringLiteral("the calendar shows %1 %2")
            .arg(text("monthLabel"), text("yearLabel"));
    // The pop-up lies below the date edit, in the picture.
    QWidget* popup = calendar->window();
    // The same mapping as in grabCalendar, so this is the rectangle the pop-up was painted into.
    const QRect area(context.shown()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                     popup->size());
    const QRect field(edit->mapTo(context.shown(), QPoint(0, 0)), edit->size());
    // A small overlap is accepted: for a field with its bottom at 107 the pop-up may start at 105.
    // The pop-up must also lie in the picture as a whole, or the copy below would reach beyond the
    // edge.
    if (area.top() < field.bottom() - 2 || !QRect(QPoint(0, 0), picture.size()).contains(area))
        return QStringLiteral("the pop-up is not below its date edit");
    const QImage shown = picture.copy(area);
    // The pop-up is grabbed afresh and must match pixel for pixel, so it may not change between
    // the picture and this check. QImage compares formats too, hence the conversion first.
    if (shown != popup->grab().toImage().convertToFormat(shown.format()))
        return QStringLiteral("the picture does not hold the pop-up");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// A combo box's list pop-up, opened by a click

const QStringList ComboRows{QStringLiteral("Station A"), QStringLiteral("Station B"),
                            QStringLiteral("Cable termination, far end")};

ComboBox* comboOf(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<ComboBox*>() : nullptr;
}

bool prepareComboPopup(SceneContext& context, QString* error)
{
    QWidget* stage = context.newStage();
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(80, 60, 80, 60);
    auto* caption = new Label(QStringLiteral("Measured at"), stage);
    auto* combo = new ComboBox(stage);
    combo->addItems(ComboRows);
    // Not the first row, which a list could have as current without following the box;
    // checkComboPopup looks for row 1.
    combo->setCurrentIndex(1);
    layout->addWidget(caption);
    layout->addWidget(combo, 0, Qt::AlignLeft);
    layout->addStretch();
    stage->show();
    if (!QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the stage was not shown");
        return false;
    }
    QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
    if (!SceneContext::waitFor([combo] { return combo->listView()->isVisible(); }, 5000)) {
        *error = QStringLiteral("the list did not open");
        return false;
    }
    return true;
}

// Paints the list's own top-level window over the stage's picture at its place on screen. Without
// a combo box the bare stage is returned, and checkComboPopup reports the fault.
QImage grabComboPopup(SceneContext& context)
{
    QImage picture = context.shown()->grab().toImage();
    if (ComboBox* combo = comboOf(context)) {
        QWidget* popup = combo->listView()->window();
        QPainter painter(&picture);
        painter.drawImage(context.shown()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                          popup->grab().toImage());
    }
    return picture;
}

QString checkComboPopup(const QImage& picture, SceneContext& context)
{
    ComboBox* combo = comboOf(context);
    if (!combo)
        return QStringLiteral("no combo box");
    QListView* list = combo->listView();
    // Comparing meta-objects asks for QListView itself: a subclass declared with Q_OBJECT is
    // refused, where a qobject_cast would let it through.
    if (combo->view() != list || list->metaObject() != &QListView::staticMetaObject)
        return QStringLiteral("the pop-up is not the kit's list view");
    QWidget* popup = list->window();
    const QRect area(context.shown()->mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                     popup->size());
    if (!QRect(QPoint(0, 0), picture.size()).contains(area))
        return QStringLiteral("the pop-up lies outside the picture");
    // Every row whole, in the pop-up's visible part.
    const QFontMetrics metrics(list->font());
    for (int row = 0; row < ComboRows.size(); ++row) {
        // visualRect() answers in viewport coordinates, so the cell can be held against the
        // viewport's rectangle without mapping. The column is the one the box displays.
        const QRect cell = list->visualRect(list->model()->index(row, combo->modelColumn()));
        if (!list->viewport()->rect().contains(cell))
            return QStringLiteral("row %1 is not whole in the pop-up").arg(row);
        // The least a row needs: one line of the list's font in height and the unelided text in
        // width, with no padding counted.
        if (cell.height() < metrics.height() ||
            cell.width() < metrics.horizontalAdvance(ComboRows.at(row)))
            return QStringLiteral("row %1 is %2 x %3 px for its text")
                .arg(row)
                .arg(cell.width())
                .arg(cell.height());
    }
    if (list->currentIndex().row() != 1)
        return QStringLiteral("the current row is %1, not the box's")
            .arg(list->currentIndex().row());
    const QImage shown = picture.copy(area);
    if (shown != popup->grab().toImage().convertToFormat(shown.format()))
        return QStringLiteral("the picture does not hold the pop-up");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The flat and ring progress bars

bool prepareProgressBars(SceneContext& context, QString* error)
{
    QWidget* stage = context.newStage();
    auto* grid = new QGridLayout(stage);
    grid->setContentsMargins(80, 60, 80, 60);
    grid->setHorizontalSpacing(80);
    grid->setVerticalSpacing(30);
    // The names are how checkProgressBars finds the bars again. A maximum of 0, equal to the
    // minimum, makes a bar busy: it has no range to show a share of.
    const struct
    {
        const char* name;
        int style;
        int maximum;
        const char* caption;
    } bars[] = {{"barProgress", ProgressBar::Bar, 100, "Bar, 42 %"},
                {"ringProgress", ProgressBar::Circle, 100, "Ring, 42 %"},
                {"busyBar", ProgressBar::Bar, 0, "Bar, busy"},
                {"busyRing", ProgressBar::Circle, 0, "Ring, busy"}};
    for (int i = 0; i < 4; ++i) {
        auto* caption = new Label(QString::fromLatin1(bars[i].caption), stage);
        auto* bar = new ProgressBar(stage);
        bar->setObjectName(QString::fromLatin1(bars[i].name));
        bar->setPaintStyle(bars[i].style);
        bar->setMinimum(0);
        bar->setMaximum(bars[i].maximum);
        bar->setValue(bars[i].maximum > 0 ? 42 : 0);
        if (bars[i].style == ProgressBar::Bar)
            bar->setFixedSize(420, 40);
        else
            bar->setFixedSize(200, 200);
        // Each pair of bars takes two grid rows, captions above bars. For i = 3 the caption goes
        // to row 2 and the bar to row 3, both in column 1.
        grid->addWidget(caption, 2 * (i / 2), i % 2);
        grid->addWidget(bar, 2 * (i / 2) + 1, i % 2, Qt::AlignLeft | Qt::AlignTop);
    }
    // Row 4 is the first one below the bars; it takes the spare height so that the rows above stay
    // together.
    grid->setRowStretch(4, 1);
    stage->show();
    if (!QTest::qWaitForWindowExposed(stage)) {
        *error = QStringLiteral("the stage was not shown");
        return false;
    }
    // The busy segments have moved on from their start.
    auto* busy = stage->findChild<ProgressBar*>(QStringLiteral("busyBar"));
    // Only the flat busy bar is waited for; the busy ring is not polled.
    if (!SceneContext::waitFor([busy] { return busy->animationStart() > 20; }, 5000)) {
        *error = QStringLiteral("the busy bar does not move");
        return false;
    }
    return true;
}

QString checkProgressBars(const QImage& picture, SceneContext& context)
{
    for (const char* name : {"barProgress", "ringProgress", "busyBar", "busyRing"}) {
        auto* bar = context.shown()->findChild<ProgressBar*>(QLatin1String(name));
        if (!bar)
            return QStringLiteral("%1 is missing").arg(QLatin1String(name));
        // The colour is what the pixel counts below search for, so a bar without a valid one is
        // reported before anything is counted.
        if (!bar->chunkColor().isValid())
            return QStringLiteral("%1 took no chunk colour from the style sheet").arg(name);
        const QRect area(bar->mapTo(context.shown(), QPoint(0, 0)), bar->size());
        // Applies to the busy bars as well: their moving segment has to show some chunk colour
        // wherever it stands.
        if (countPixels(picture, area, bar->chunkColor(), 24) < 50)
            return QStringLiteral("%1 shows no filled part").arg(QLatin1String(name));
    }
    // 42 % of the flat bar: its left part filled, its right part not.
    auto* bar = context.shown()->findChild<ProgressBar*>(QStringLiteral("barProgress"));
    const QRect area(bar->mapTo(context.shown(), QPoint(0, 0)), bar->size());
    // For the 420 x 40 bar this covers x 4 to 163 of its width, short of the 176 px that 42 %
    // fills. The inset of 4 px keeps clear of the bar's edges.
    const QRect left(area.left() + 4, area.top() + 4, area.width() * 4 / 10 - 8, area.height() - 8);
    // Starts past the middle, at x 214 and runs to 415. The stretch between the two areas, where
    // the fill ends, is not tested.
    const QRect right(area.left() + area.width() / 2 + 4, area.top() + 4, area.width() / 2 - 8,
                      area.height() - 8);
    // Half the area is enough, 2560 of 160 x 32 pixels, which leaves room for anything else
    // painted over the fill.
    if (countPixels(picture, left, bar->chunkColor(), 24) < left.width() * left.height() / 2)
        return QStringLiteral("the flat bar's filled part is not on the left");
    if (countPixels(picture, right, bar->chunkColor(), 24) > 0)
        return QStringLiteral("the flat bar is filled beyond 42 %");
    return QString();
}

// Initialising this constant registers the scenes before main() looks them up. The chain stops at
// the first add() that returns false, leaving the later scenes out. A scene's name is also its
// picture's file name, and an empty last entry means no grab function: main() then grabs the shown
// window itself.
const bool registered =
    SceneRegistry::add({QStringLiteral("start-tutorial"),
                        QStringLiteral("The start screen with the first-start tutorial"),
                        prepareTutorial,
                        checkTutorial,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("calendar-popup"),
                        QStringLiteral("A date edit with its calendar pop-up open"),
                        prepareCalendar, checkCalendar, grabCalendar}) &&
    SceneRegistry::add({QStringLiteral("combo-popup"),
                        QStringLiteral("A combo box with its list pop-up open"), prepareComboPopup,
                        checkComboPopup, grabComboPopup}) &&
    SceneRegistry::add({QStringLiteral("progress-bars"),
                        QStringLiteral("Flat and ring progress bars, at 42 % and busy"),
                        prepareProgressBars,
                        checkProgressBars,
                        {}});

} // namespace
