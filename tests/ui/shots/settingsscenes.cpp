// The settings screen in the main window on each of its sections, the add-device dialog, a
// device's debug dialog and the question before the database clean-up. Every picture is also
// checked for a layout that fits 1280 pixels: nothing scrolls sideways, no text is cut off.

#include "scenes.h"

#include "../../devices/fakeplugins/fakedevicecontrol.h"
#include "guifixtures.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/devicemanager.h"
#include "devices/manageddevice.h"
#include "devices/testroutine.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"
#include "ui/settings/adddevicedialog.h"
#include "ui/settings/devicedebugdialog.h"
#include "ui/settings/devicesettingslistwidget.h"
#include "ui/settings/settingswidget.h"
#include "ui/settings/testroutineplot.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <qwt_plot_barchart.h>

#include <functional>
#include <memory>

namespace {

// One limit shared by the waits of these scenes and by the modal shots, so a screen, dialog or
// state that never comes ends each of them at the same bound.
constexpr int Timeout = 20000;

// Looks the screen up anew on each call and gives null both without a main window and while
// another screen is the current one, which is why openSection can poll it. The preparations
// dereference the result without asking again, so they may do so only after openSection has
// returned true.
SettingsWidget* screenOf(SceneContext& context)
{
    return context.mainWindow()
               ? qobject_cast<SettingsWidget*>(context.mainWindow()->currentScreen())
               : nullptr;
}

// isVisible() stays true for a widget that is scrolled out of its area, so the visible region and
// the overlap with the picture are asked as well. A partial overlap is enough: a widget half cut
// by an edge still counts as visible.
bool visibleInPicture(const QWidget* widget, const QWidget* shown)
{
    if (!widget->isVisible() || widget->visibleRegion().isEmpty())
        return false;
    // mapTo needs `shown` to be the widget itself or one of its ancestors, so pass only widgets
    // that lie inside what is shown.
    const QRect area(widget->mapTo(shown, QPoint()), widget->size());
    return shown->rect().intersects(area);
}

// Sideways scrolling and texts that do not fit their widget, anywhere in what is shown.
QString layoutFaults(const QWidget* shown)
{
    // The checks run in a fixed order and the first fault ends the search, so a picture reports
    // one fault at a time. An empty string means that none was found.
    for (const QAbstractScrollArea* area : shown->findChildren<QAbstractScrollArea*>()) {
        if (area->isVisible() && area->horizontalScrollBar()->isVisible())
            return QStringLiteral("%1 scrolls sideways").arg(area->objectName());
        // With its sideways scroll bar switched off, an area cuts what is wider than it.
        const auto* scroll = qobject_cast<const QScrollArea*>(area);
        // Contents 1300 pixels wide in a viewport of 1265 are a fault here although no scroll bar
        // gives them away; equal widths pass.
        if (scroll && scroll->isVisible() && scroll->widget() &&
            scroll->widget()->width() > scroll->viewport()->width())
            return QStringLiteral("%1 cuts its contents at the right").arg(area->objectName());
    }
    for (const QLabel* label : shown->findChildren<QLabel*>()) {
        // A wrapping label may be narrower than its text because it breaks the line, and rich text
        // is left out of the measuring. mightBeRichText also catches labels whose format is left
        // on automatic and whose text holds markup.
        if (!visibleInPicture(label, shown) || label->wordWrap() || label->text().isEmpty() ||
            label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            continue;
        // Without word wrap the minimum size hint covers the whole text. A label 80 pixels wide
        // with a hint of 95 is reported as "80 of 95 pixels".
        if (label->width() < label->minimumSizeHint().width())
            return QStringLiteral("the label \"%1\" is cut off (%2 of %3 pixels)")
                .arg(label->text())
                .arg(label->width())
                .arg(label->minimumSizeHint().width());
    }
    for (const QAbstractButton* button : shown->findChildren<QAbstractButton*>()) {
        if (!visibleInPicture(button, shown) || button->text().isEmpty())
            continue;
        // Only the text's own width is asked for, without icon, padding or frame. A button of 60
        // pixels passes with a text of 58, even if its style leaves the text less room than that.
        const int needed = button->fontMetrics().horizontalAdvance(button->text());
        if (button->width() < needed)
            return QStringLiteral("the button \"%1\" is cut off").arg(button->text());
    }
    for (const QAbstractSpinBox* box : shown->findChildren<QAbstractSpinBox*>()) {
        // The inner line edit is measured and not the box, because the box's width includes its
        // arrow buttons. The edit's text holds the prefix and suffix too, so a cut unit is found
        // as well.
        const QLineEdit* edit = box->findChild<QLineEdit*>();
        if (!edit || !visibleInPicture(box, shown))
            continue;
        if (edit->width() < edit->fontMetrics().horizontalAdvance(edit->text()))
            return QStringLiteral("the value \"%1\" of %2 is cut off")
                .arg(edit->text(), box->objectName());
    }
    for (const QComboBox* combo : shown->findChildren<QComboBox*>()) {
        if (!visibleInPicture(combo, shown))
            continue;
        // Only the current choice is measured, not the other entries of the list. With 40 pixels
        // added to the text, a choice 90 pixels wide needs a combo box of at least 130.
        const int needed = combo->fontMetrics().horizontalAdvance(combo->currentText()) + 40;
        if (combo->width() < needed)
            return QStringLiteral("the choice \"%1\" of %2 is cut off")
                .arg(combo->currentText(), combo->objectName());
    }
    return QString();
}

// Moves the scroll area to the first value from `from` on at which neither of its edges cuts
// through a text widget, so that the picture shows whole texts only.
void scrollToCleanEdges(QScrollArea* area, int from)
{
    // The value of the scroll bar is the content's y coordinate at the top edge of the viewport.
    // The two edges to test are therefore `value` and `value + height`, in the same coordinates as
    // the spans collected below.
    QScrollBar* bar = area->verticalScrollBar();
    QWidget* content = area->widget();
    const int height = area->viewport()->height();
    QList<QPair<int, int>> spans;
    for (QWidget* widget : content->findChildren<QWidget*>()) {
        // Only widgets that carry text give a span. A container would give one as tall as all it
        // holds, and then hardly any position would count as clean. Texts scrolled out of view
        // still pass isVisible(), so they are collected too.
        if (!widget->isVisible() ||
            !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
              qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractSpinBox*>(widget) ||
              qobject_cast<QLineEdit*>(widget)))
            continue;
        // Mapped to the content and not taken from y(), because the widgets sit at different
        // depths and y() counts from their own parent.
        const int top = widget->mapTo(content, QPoint()).y();
        spans.append({top, top + widget->height()});
    }
    auto cuts = [&](int edge) {
        for (const auto& span : spans) {
            // Both comparisons are strict, so an edge that just touches a widget does not cut it:
            // a label from 100 to 120 is cut by the edges 101 to 119, but not by 100 or 120.
            if (span.first < edge && span.second > edge)
                return true;
        }
        return false;
    };
    // With a viewport 600 high and a single label from 590 to 610, the values 0 to 9 put the lower
    // edge inside the label, and 10 is the first that is taken. If no value up to the maximum is
    // clean, the bar stays where it was.
    for (int value = std::max(from, bar->minimum()); value <= bar->maximum(); ++value) {
        if (!cuts(value) && !cuts(value + height)) {
            bar->setValue(value);
            return;
        }
    }
}

QScrollArea* screenScrollArea(SettingsWidget* screen)
{
    // findChildren also returns scroll areas nested inside the pages, so the right one is known by
    // its content widget. Without a match the result is null, and the callers then leave out the
    // scrolling or the length check.
    for (QScrollArea* area : screen->findChildren<QScrollArea*>()) {
        if (area->widget() == screen->contentWidget())
            return area;
    }
    return nullptr;
}

// Opens the settings screen on the section.
bool openSection(SceneContext& context, int row, QString* error)
{
    // The section is reached as a user reaches it, with a click on its row, so the scene also
    // depends on the list being wired to the stack. On failure `error` is filled and the scene
    // must not go on.
    MainWindow* window = context.newMainWindow();
    window->showSettingsForm();
    if (!SceneContext::waitFor([&] { return screenOf(context) != nullptr; }, Timeout)) {
        *error = QStringLiteral("the settings screen did not open");
        return false;
    }
    SettingsWidget* screen = screenOf(context);
    auto* list = screen->findChild<QListWidget*>(QStringLiteral("sectionsListWidget"));
    // The click goes to the viewport because the list takes its mouse events there, and
    // visualItemRect gives its rectangle in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    auto* stack = screen->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    // The list's row and the index of the stack's page must be the same number. The scenes below
    // pass these numbers as literals, so a section inserted in the middle shifts them in the
    // preparations, the checks and the registrations alike.
    if (stack->currentIndex() != row) {
        *error = QStringLiteral("section %1 did not open").arg(row);
        return false;
    }
    // The layout has to come to rest first: scrollToCleanEdges reads positions and heights once
    // and would otherwise pick a value for a geometry that still changes.
    SceneContext::settle();
    if (QScrollArea* area = screenScrollArea(screen))
        scrollToCleanEdges(area, 0);
    return true;
}

// Shared by the checks of all sections and run before their own tests. The state of the screen is
// asked before the pixels, so a wrong section is reported as such and not as some fault of layout.
QString sectionFaults(const QImage& picture, SceneContext& context, int row)
{
    SettingsWidget* screen = screenOf(context);
    if (!screen || !screen->isVisible())
        return QStringLiteral("the settings screen is not shown");
    auto* stack = screen->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    if (stack->currentIndex() != row)
        return QStringLiteral("section %1 is not shown").arg(row);
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    // The screen scrolls only as far as the page needs (its frame and margins aside).
    QWidget* page = stack->currentWidget();
    if (const QScrollArea* area = screenScrollArea(screen)) {
        // A page with wrapped texts needs a height that depends on its width, which
        // minimumSizeHint does not take into account. Such a page is asked for the height at the
        // width it really has.
        const int needed = page->hasHeightForWidth() ? page->heightForWidth(page->width())
                                                     : page->minimumSizeHint().height();
        const int pageEnd = page->mapTo(area->widget(), QPoint(0, needed)).y() + 40;
        // For a page that starts at 50 and needs 800, pageEnd is 890. In a viewport of 700,
        // contents 1000 high are then reported as 110 pixels too long. A page shorter than the
        // viewport is held against the viewport's height, which the contents may always fill.
        if (area->widget()->height() > std::max(area->viewport()->height(), pageEnd))
            return QStringLiteral("the screen scrolls %1 pixels past the end of its page")
                .arg(area->widget()->height() - std::max(area->viewport()->height(), pageEnd));
    }
    return layoutFaults(context.shown());
}

// Reads the single pixel at the widget's centre and allows 10 steps per channel: for (0, 128, 128)
// a drawn (8, 120, 130) passes and (0, 140, 128) does not. Positions in `shown` are used as pixels
// of the picture, so the picture must show that widget at the same scale, with the centre inside
// it.
bool colourAt(const QImage& picture, const QWidget* widget, const QWidget* shown,
              const QColor& expected)
{
    const QColor drawn = picture.pixelColor(widget->mapTo(shown, widget->rect().center()));
    return qAbs(drawn.red() - expected.red()) <= 10 &&
           qAbs(drawn.green() - expected.green()) <= 10 &&
           qAbs(drawn.blue() - expected.blue()) <= 10;
}

// Removes the devices when the next scene starts.
std::shared_ptr<void> devicesRemovedLater(const QList<ManagedDeviceUuid>& uuids)
{
    // A shared_ptr with its own deleter runs it even though the pointer is null, so the object
    // serves purely as a clean-up hook for context.keep. The list is captured by value because the
    // caller's copy is gone by the time the deleter runs.
    return std::shared_ptr<void>(nullptr, [uuids](void*) {
        for (const ManagedDeviceUuid& uuid : uuids)
            CoreContext::instance()->deviceManager()->removeManagedDevice(uuid);
    });
}

// The list's row of the device.
QListWidgetItem* deviceRow(QListWidget* list, const ManagedDeviceUuid& uuid)
{
    // Each row carries its device's identity under Qt::UserRole. A device that is not listed gives
    // null, which the preparations turn into an error before they click.
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->data(Qt::UserRole).value<ManagedDeviceUuid>() == uuid)
            return list->item(row);
    }
    return nullptr;
}

// The name is fixed, so preparing twice meets the same folder instead of adding another, and
// mkpath also succeeds when it is already there. It lies directly under the data path of the
// configuration in use.
QString orphanFolder()
{
    return GlobalConfiguration::instance()->dataPath() +
           QStringLiteral("/Task_20240101-000000_5CE9E000");
}

// ---------------------------------------------------------------------------------------------
// Sections

bool prepareGeneral(SceneContext& context, QString* error)
{
    // An orphaned task folder: the bar shows a corrupt part.
    QDir().mkpath(orphanFolder());
    // A nominal charge of the list (the shared fixture stores one that is not), put back when
    // the next scene starts.
    const QString chargeKey = QStringLiteral("Defaults/InitalNominalCharge");
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Read before the setter below overwrites it. The key must be the one that
    // setInitialNominalCharge writes, misspelling included, or the clean-up would put the old
    // value under another entry.
    const QVariant storedCharge = configuration->value(chargeKey);
    configuration->setInitialNominalCharge(GlobalConfiguration::nominalChargeTexts().at(1).second);
    // Handed over before the section opens, so the old charge is put back even when a later step
    // fails and the preparation returns early.
    context.keep(std::shared_ptr<void>(nullptr, [chargeKey, storedCharge](void*) {
        GlobalConfiguration::instance()->setValue(chargeKey, storedCharge);
    }));
    // The folder and the charge are in place by now, so the new window meets both from the start.
    if (!openSection(context, 0, error))
        return false;
    SettingsWidget* screen = screenOf(context);
    auto* cleanUp = screen->findChild<PushButton*>(QStringLiteral("cleanUpPushButton"));
    // The button becoming enabled is the sign that the count is done and has found something to
    // clean up. Taking the picture earlier could show a bar without its corrupt part.
    if (!SceneContext::waitFor([cleanUp] { return cleanUp->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("the database count found nothing corrupt");
        return false;
    }
    // The bar in view.
    screen->ensureWidgetVisible(cleanUp);
    SceneContext::settle();
    // ensureWidgetVisible may leave a text cut at an edge. The search starts at the value it
    // reached and only goes further down, so the bar moves no more than it takes to clear the
    // edges.
    if (QScrollArea* area = screenScrollArea(screen))
        scrollToCleanEdges(area, area->verticalScrollBar()->value());
    return true;
}

// Rests on prepareGeneral: the orphaned folder gives the corrupt part its width, and the chosen
// charge is the one whose text is expected in the combo box.
QString checkGeneral(const QImage& picture, SceneContext& context)
{
    const QString faults = sectionFaults(picture, context, 0);
    if (!faults.isEmpty())
        return faults;
    SettingsWidget* screen = screenOf(context);
    const QWidget* shown = context.shown();
    const QList<QPair<const char*, QColor>> segments{{"validSegment", QColor(0, 128, 128)},
                                                     {"corruptSegment", QColor(255, 128, 128)},
                                                     {"freeSegment", QColor(200, 200, 200)}};
    for (const auto& segment : segments) {
        auto* label = screen->findChild<Label*>(QLatin1String(segment.first));
        // A part that is not in the picture is passed over here, since the valid and free parts
        // are not required to show. The corrupt one is demanded separately after the loop.
        if (!label || !visibleInPicture(label, shown))
            continue;
        if (!colourAt(picture, label, shown, segment.second))
            return QStringLiteral("the %1 is not drawn in its colour").arg(segment.first);
    }
    auto* corrupt = screen->findChild<Label*>(QStringLiteral("corruptSegment"));
    // Without this test a missing corrupt part would slip through the loop above. At least 5
    // pixels are asked for, so that the part can be seen and not merely exists.
    if (!corrupt || !visibleInPicture(corrupt, shown) || corrupt->width() < 5)
        return QStringLiteral("the corrupt part of the database bar is not shown");
    auto* charge = screen->findChild<QComboBox*>(QStringLiteral("chargeComboBox"));
    // The same entry of the list as in prepareGeneral: its second member is the value stored, its
    // first the text shown.
    if (!charge || charge->currentText() != GlobalConfiguration::nominalChargeTexts().at(1).first)
        return QStringLiteral("the initial nominal charge is not shown");
    return QString();
}

bool prepareDevices(SceneContext& context, QString* error)
{
    const GuiTest::FakeDevice pd = GuiTest::addFakeDevice(
        QStringLiteral("fakepd"), QStringLiteral("PD test set"), QStringLiteral("SCENE-PD-SET"));
    const GuiTest::FakeDevice hv = GuiTest::addFakeDevice(
        QStringLiteral("fakehv"), QStringLiteral("HV source"), QStringLiteral("SCENE-HV-SET"));
    if (!pd.managed || !hv.managed || !hv.control) {
        *error = QStringLiteral("no fake devices");
        return false;
    }
    // Kept before the window opens, so that both devices are removed even if the section or the
    // row is not found.
    context.keep(devicesRemovedLater({pd.uuid, hv.uuid}));
    // The fake's kinds of widget are set before its row is clicked, because the click is what
    // brings up its page.
    hv.control->setWidgetKinds({DeviceSettingsListWidget::ConfigurationWidget});
    if (!openSection(context, 3, error))
        return false;
    auto* list = screenOf(context)->findChild<QListWidget*>(QStringLiteral("listDevices"));
    // By its identity: a device of an earlier scene may bear the same name.
    QListWidgetItem* const item = deviceRow(list, hv.uuid);
    if (!item) {
        *error = QStringLiteral("the HV source is not listed");
        return false;
    }
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(item).center());
    // The device's configuration page takes its place in the page.
    SceneContext::waitFor(
        [&context] {
            auto* panel = screenOf(context)->findChild<QLabel*>(QStringLiteral("fakePanel1"));
            return panel && panel->isVisible();
        },
        Timeout);
    // A panel that has not come by now is no error here; checkDevices looks for the same panel and
    // names the fault.
    return true;
}

QString checkDevices(const QImage& picture, SceneContext& context)
{
    const QString faults = sectionFaults(picture, context, 3);
    if (!faults.isEmpty())
        return faults;
    SettingsWidget* screen = screenOf(context);
    auto* list = screen->findChild<QListWidget*>(QStringLiteral("listDevices"));
    // More than two is accepted, because devices of an earlier scene may still be listed. The icon
    // test below covers those rows too.
    if (list->count() < 2)
        return QStringLiteral("%1 devices listed, not both").arg(list->count());
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->icon().isNull())
            return QStringLiteral("the row of %1 has no icon").arg(list->item(row)->text());
    }
    auto* panel = screen->findChild<QLabel*>(QStringLiteral("fakePanel1"));
    if (!panel || !visibleInPicture(panel, context.shown()))
        return QStringLiteral("the HV source's configuration page is not shown");
    auto* name = screen->findChild<QLabel*>(QStringLiteral("customDeviceName"));
    // The name proves that the click selected the HV source and not the PD test set listed with
    // it.
    if (!name || name->text() != QLatin1String("HV source"))
        return QStringLiteral("the identification does not name the HV source");
    return QString();
}

bool preparePhases(SceneContext& context, QString* error)
{
    return openSection(context, 4, error);
}

QString checkPhases(const QImage& picture, SceneContext& context)
{
    const QString faults = sectionFaults(picture, context, 4);
    if (!faults.isEmpty())
        return faults;
    // Each colour button shows its phase's symbol in the phase's colour.
    SettingsWidget* screen = screenOf(context);
    // The number is the index passed to phaseColor, not the button's place in the row: the
    // sensitivity button uses 5 and the pinpointing button 4, while 3 has no button in this list.
    const QList<QPair<const char*, int>> buttons{{"btnPhaseColor1", 0},
                                                 {"btnPhaseColor2", 1},
                                                 {"btnPhaseColor3", 2},
                                                 {"btnPhaseColorSensitivity", 5},
                                                 {"btnPhaseColorPinpointing", 4}};
    for (const auto& entry : buttons) {
        auto* button = screen->findChild<PushButton*>(QLatin1String(entry.first));
        const QColor colour = GlobalConfiguration::instance()->phaseColor(entry.second);
        const QRect area(button->mapTo(context.shown(), QPoint()), button->size());
        const QImage part = picture.copy(area);
        // Counts the pixels that match the phase's colour exactly, without the tolerance of
        // colourAt. Smoothed edges of the symbol therefore do not count, and 30 full pixels are
        // enough to prove the colour.
        int matching = 0;
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                matching += QColor(part.pixel(x, y)) == colour ? 1 : 0;
        if (matching < 30)
            return QStringLiteral("%1 does not show its phase's colour").arg(entry.first);
    }
    return QString();
}

// The three steps differ only in their first value, which runs from 0.5 to 1.5 as the routine's
// name says. checkRoutinesSection takes the number of bars it expects from this list, so a step
// added here needs no change there.
const TestRoutineSteps ScreenSteps{TestRoutineStep(0.5, 5, 3, 3), TestRoutineStep(1.0, 5, 3, 3),
                                   TestRoutineStep(1.5, 5, 3, 3)};

bool prepareRoutinesSection(SceneContext& context, QString* error)
{
    // Routines left by earlier runs go first, so the one saved below is the only file in the
    // folder when the section opens.
    QDir(TestRoutine::routineDirectory()).removeRecursively();
    const TestRoutine routine(QStringLiteral("Step test 0.5 - 1.5 Uo"), ScreenSteps);
    if (!routine.save()) {
        *error = QStringLiteral("the routine file could not be written");
        return false;
    }
    GlobalConfiguration::instance()->setTestRoutinesEnabled(true);
    GlobalConfiguration::instance()->setTestRoutine(routine);
    // Deletes the folder and selects an empty routine once the context lets go. It is registered
    // before openSection, so a failed opening is followed by the same clean-up.
    context.keep(std::shared_ptr<void>(nullptr, [](void*) {
        QDir(TestRoutine::routineDirectory()).removeRecursively();
        GlobalConfiguration::instance()->setTestRoutine(TestRoutine());
    }));
    return openSection(context, 6, error);
}

QString checkRoutinesSection(const QImage& picture, SceneContext& context)
{
    const QString faults = sectionFaults(picture, context, 6);
    if (!faults.isEmpty())
        return faults;
    auto* plot = screenOf(context)->findChild<TestRoutinePlot*>();
    if (!plot || !visibleInPicture(plot, context.shown()))
        return QStringLiteral("the routine's plot is not shown");
    // One bar per step, so three here. The plot is found by its type, as no object name is needed
    // for it.
    if (plot->barChart()->dataSize() != size_t(ScreenSteps.size()))
        return QStringLiteral("the plot has %1 bars").arg(plot->barChart()->dataSize());
    return QString();
}

// Makes the preparation for a section that needs nothing but to be opened. The row is captured by
// value because the function is stored in the registry and called long after this one has
// returned.
std::function<bool(SceneContext&, QString*)> section(int row)
{
    return
        [row](SceneContext& context, QString* error) { return openSection(context, row, error); };
}

// Makes a check that runs the shared section tests and then asks for one named widget in the
// picture. Only the pointer to the name is captured, so pass a string literal or something else
// that lives as long as the registry.
std::function<QString(const QImage&, SceneContext&)> sectionCheck(int row, const char* widget)
{
    return [row, widget](const QImage& picture, SceneContext& context) {
        const QString faults = sectionFaults(picture, context, row);
        if (!faults.isEmpty())
            return faults;
        auto* page = screenOf(context)->findChild<QWidget*>(QLatin1String(widget));
        if (!page || !visibleInPicture(page, context.shown()))
            return QStringLiteral("%1 is not shown").arg(QLatin1String(widget));
        return QString();
    };
}

// The printout section holds the report template editor: its template list on the built-in
// template, and that template's PDF quality, address and logo in the picture.
QString checkPrintout(const QImage& picture, SceneContext& context)
{
    // The check is built and called on the spot. It finds the widget by name alone; the lookup
    // below also demands the type, so a plain placeholder with the right name passes the first and
    // fails the second.
    const QString faults = sectionCheck(2, "widgetReportTemplateEditor")(picture, context);
    if (!faults.isEmpty())
        return faults;
    auto* editor = screenOf(context)->findChild<TemplateEditorWidget*>(
        QStringLiteral("widgetReportTemplateEditor"));
    if (!editor)
        return QStringLiteral("the printout page holds no template editor");
    if (editor->templatesComboBox()->currentText() != QLatin1String("Default Template"))
        return QStringLiteral("the template list shows \"%1\", not the default template")
            .arg(editor->templatesComboBox()->currentText());
    for (const char* name : {"templatesComboBox", "radioHighRes", "radioLowRes", "textAddress",
                             "frameLogo", "buttonBrowse", "copyTemplateButton"}) {
        // Searched below the editor and not below the whole screen, so a widget of the same name
        // on another page cannot stand in for a missing one.
        auto* widget = editor->findChild<QWidget*>(QLatin1String(name));
        if (!widget || !visibleInPicture(widget, context.shown()))
            return QStringLiteral("the editor's %1 is not in the picture").arg(name);
    }
    return QString();
}

// ---------------------------------------------------------------------------------------------
// Dialogs over the screen

std::shared_ptr<DialogShot> lastDialog;

// Takes the picture from inside the next modal dialog, then lets the check decide and closes it.
template <typename Dialog>
void shootNextModal(SceneContext& context, const std::function<QString(Dialog*)>& inspect)
{
    // Must be called before the click that opens the dialog, since a modal dialog holds that click
    // up until it is closed. The shot is stored at once and filled in later, which is why the
    // click can be followed by a look at lastDialog.
    lastDialog = shootModal(
        context, [](QWidget* shown) { return qobject_cast<Dialog*>(shown) != nullptr; },
        [inspect](QWidget* shown) {
            // The cast cannot fail here, because the condition above let only this type through.
            // The scene's own test comes first and the layout is looked at only if it found
            // nothing. The dialog is then rejected, so nothing it offers is carried out.
            auto* dialog = qobject_cast<Dialog*>(shown);
            const QString fault = inspect(dialog);
            return fault.isEmpty() ? layoutFaults(dialog) : fault;
        },
        [](QWidget* shown) { qobject_cast<QDialog*>(shown)->reject(); }, Timeout);
}

QString checkDialog(const QImage& picture, SceneContext&)
{
    // Works on the stored shot, as the dialog itself is closed by now. A fault found while it was
    // open comes before anything seen in the picture, and a missing shot has a message of its own.
    if (!lastDialog || !lastDialog->fault.isEmpty())
        return lastDialog ? lastDialog->fault : QStringLiteral("no dialog was shot");
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    // The intersection equals the rectangle only if the whole dialog lies in the picture. One 200
    // pixels wide that starts at 1200 in a picture of 1280 keeps just 80 and is reported.
    const QRect area = lastDialog->dialogRect.intersected(picture.rect());
    if (area != lastDialog->dialogRect)
        return QStringLiteral("the dialog does not fit the window");
    return QString();
}

// Hands the registry the picture taken during the preparation, because a new one of the window
// would no longer hold the dialog. Without a shot it is a null image.
QImage dialogPicture(SceneContext&)
{
    return lastDialog ? lastDialog->picture : QImage();
}

bool prepareAddDevice(SceneContext& context, QString* error)
{
    if (!openSection(context, 3, error))
        return false;
    shootNextModal<AddDeviceDialog>(context, [](AddDeviceDialog* dialog) {
        auto* plugins = dialog->findChild<QComboBox*>(QStringLiteral("pluginComboBox"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (dialog->windowTitle() != QLatin1String("Add Device"))
            return QStringLiteral("the dialog is titled \"%1\"").arg(dialog->windowTitle());
        // A scene alone in its run still sees at least two plugins, so one entry already means
        // that the list was not filled as expected.
        if (plugins->count() < 2 || plugins->currentText().isEmpty())
            return QStringLiteral("the plugin list is empty");
        // The dialog suggests the chosen plugin's text as the device's name; an edit left empty or
        // out of step is found here.
        if (name->text() != plugins->currentText())
            return QStringLiteral("the name is not the plugin's");
        QPushButton* add = buttons->button(QDialogButtonBox::Ok);
        if (add->text() != QLatin1String("Add") || !add->isEnabled())
            return QStringLiteral("\"Add\" is not offered");
        return QString();
    });
    // The device page's own button: other pages of the screen have an "addButton" too.
    auto* devices = screenOf(context)->findChild<DeviceSettingsListWidget*>();
    QTest::mouseClick(devices->findChild<PushButton*>(QStringLiteral("addButton")), Qt::LeftButton);
    // Read straight after the click, so this rests on the click returning only once the modal
    // dialog is closed. A shot with a fault but no picture counts as prepared too: checkDialog
    // then reports its text.
    return !lastDialog->picture.isNull() || !lastDialog->fault.isEmpty();
}

// Goes through prepareGeneral because it waits until the clean-up button is enabled; a click on a
// disabled button would bring up no question.
bool prepareCleanUpQuestion(SceneContext& context, QString* error)
{
    QDir().mkpath(orphanFolder());
    if (!prepareGeneral(context, error))
        return false;
    shootNextModal<QMessageBox>(context, [](QMessageBox* box) {
        if (box->windowTitle() != QLatin1String("Clean Up"))
            return QStringLiteral("the question is titled \"%1\"").arg(box->windowTitle());
        // Asks for a colon, a space, a number that does not begin with zero and another space: ":
        // 3 " and ": 12 " match, ": 0 " does not.
        if (!box->text().contains(QRegularExpression(QStringLiteral(": [1-9]\\d* "))))
            return QStringLiteral("the question gives no count: %1").arg(box->text());
        // Enter presses the default button, so with "No" there a hasty key press deletes nothing.
        if (box->defaultButton() != box->button(QMessageBox::No))
            return QStringLiteral("\"No\" is not the default");
        return QString();
    });
    QTest::mouseClick(
        screenOf(context)->findChild<PushButton*>(QStringLiteral("cleanUpPushButton")),
        Qt::LeftButton);
    return true;
}

// Unlike a modal shot this one carries no fault, because the debug dialog stays open and
// checkDebugDialog can question it directly.
struct DebugShot
{
    QImage picture;
    // Where the dialog lies within the picture, filled in by composeDialog and used to tell
    // whether it fits.
    QRect dialogRect;
};
// Carries the shot from the preparation to the check and to the picture function in the
// registration. The check dereferences it, so it may run only after a preparation that succeeded.
std::shared_ptr<DebugShot> lastDebug;

bool prepareDebugDialog(SceneContext& context, QString* error)
{
    const GuiTest::FakeDevice hv = GuiTest::addFakeDevice(
        QStringLiteral("fakehv"), QStringLiteral("HV source"), QStringLiteral("SCENE-HV-DEBUG"));
    if (!hv.managed || !hv.control) {
        *error = QStringLiteral("no fake HV source");
        return false;
    }
    context.keep(devicesRemovedLater({hv.uuid}));
    hv.control->setWidgetKinds({DeviceSettingsListWidget::DebugWidget});
    if (!openSection(context, 3, error))
        return false;
    // The dialog opens over the active window: the new main window's own activation by the
    // window system may still be on its way, and must not come after the double click.
    QApplication::setActiveWindow(context.mainWindow());
    if (!SceneContext::waitFor(
            [&context] { return QApplication::activeWindow() == context.mainWindow(); }, Timeout)) {
        *error = QStringLiteral("the main window did not become active");
        return false;
    }
    auto* list = screenOf(context)->findChild<QListWidget*>(QStringLiteral("listDevices"));
    // By its identity: a device of an earlier scene may bear the same name.
    QListWidgetItem* const item = deviceRow(list, hv.uuid);
    if (!item) {
        *error = QStringLiteral("the HV source is not listed");
        return false;
    }
    const QPoint row = list->visualItemRect(item).center();
    // visualItemRect also answers for a row that is scrolled away, with a position outside the
    // viewport. A click there would miss the row and end in a long wait for a dialog that cannot
    // open.
    if (!list->viewport()->rect().contains(row)) {
        *error = QStringLiteral("the HV source's row is not in view (%1, %2 in %3 x %4)")
                     .arg(row.x())
                     .arg(row.y())
                     .arg(list->viewport()->width())
                     .arg(list->viewport()->height());
        return false;
    }
    // The plain click selects the device first; the double click on the same spot then asks for
    // its dialog.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    DeviceDebugDialog* dialog = nullptr;
    const bool opened = SceneContext::waitFor(
        [&context, &dialog] {
            // Searched among the main window's children, so a dialog opened over another window is
            // not found. That is why the message below names the window that is active.
            dialog = context.mainWindow()->findChild<DeviceDebugDialog*>();
            return dialog && dialog->isVisible();
        },
        Timeout);
    if (!opened) {
        QWidget* active = QApplication::activeWindow();
        *error = QStringLiteral("no debug dialog opened over the main window (active window: %1)")
                     .arg(active ? QString::fromLatin1(active->metaObject()->className())
                                 : QStringLiteral("none"));
        return false;
    }
    SceneContext::settle();
    auto shot = std::make_shared<DebugShot>();
    // The dialog is a window of its own, so the two are put together into one picture here while
    // both are open.
    shot->picture = composeDialog(context.mainWindow(), dialog, &shot->dialogRect);
    lastDebug = shot;
    context.keep(shot);
    return true;
}

QString checkDebugDialog(const QImage& picture, SceneContext& context)
{
    const QString common = commonPictureCheck(picture);
    if (!common.isEmpty())
        return common;
    auto* dialog = context.mainWindow()->findChild<DeviceDebugDialog*>();
    // The dialog is still open, so title and panel are read from the live widget; only the
    // question whether it fits is answered from the stored shot.
    if (!dialog || dialog->windowTitle() != QLatin1String("HV source - Debug Dialog"))
        return QStringLiteral("the debug dialog is not titled after the device");
    auto* panel = dialog->findChild<QLabel*>(QStringLiteral("fakePanel4"));
    if (!panel || !panel->isVisible())
        return QStringLiteral("the device's debug widget is not in the dialog");
    if (lastDebug->dialogRect.intersected(picture.rect()) != lastDebug->dialogRect)
        return QStringLiteral("the debug dialog does not fit the window");
    return QString();
}

// Initialising this constant is what registers the scenes. The calls are joined with &&, so one
// that returns false stops those after it. The last member of an entry supplies a picture of its
// own and is empty where no dialog has to be put into it.
const bool registered =
    SceneRegistry::add({QStringLiteral("settings-general"),
                        QStringLiteral("Settings: the general section, its database bar showing "
                                       "corrupt tasks"),
                        prepareGeneral,
                        checkGeneral,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-report"),
                        QStringLiteral("Settings: the report section with the rating thresholds"),
                        section(1),
                        sectionCheck(1, "evaluationThresholdWidget"),
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-printout"),
                        QStringLiteral("Settings: the printout section with the report "
                                       "template editor"),
                        section(2),
                        checkPrintout,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-devices"),
                        QStringLiteral("Settings: the device section, an HV source's "
                                       "configuration page shown"),
                        prepareDevices,
                        checkDevices,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-phases"),
                        QStringLiteral("Settings: the phase names and colours"),
                        preparePhases,
                        checkPhases,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-localization"),
                        QStringLiteral("Settings: the localisation options"),
                        section(5),
                        sectionCheck(5, "maxShotsHorizontalSlider"),
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-test-routines"),
                        QStringLiteral("Settings: the test routine section editing a routine"),
                        prepareRoutinesSection,
                        checkRoutinesSection,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("settings-add-device"),
                        QStringLiteral("Settings: the add-device dialog over the device section"),
                        prepareAddDevice, checkDialog, dialogPicture}) &&
    SceneRegistry::add({QStringLiteral("settings-device-debug"),
                        QStringLiteral("Settings: an HV source's debug dialog"), prepareDebugDialog,
                        checkDebugDialog,
                        [](SceneContext&) { return lastDebug ? lastDebug->picture : QImage(); }}) &&
    SceneRegistry::add({QStringLiteral("settings-cleanup-question"),
                        QStringLiteral("Settings: the question before the database clean-up"),
                        prepareCleanUpQuestion, checkDialog, dialogPicture});

} // namespace
