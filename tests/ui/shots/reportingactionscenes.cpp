// What the operator does on the reporting screen of the measured task: the template editor
// dialog that the print button opens (the built-in template, a user template with every
// section in use, the CSV template, an import refused), a selected event added to the report's
// previews, the Sensitivity page, the picture Ctrl+Alt+S saves, and the report printed through
// the dialog in the PDF viewer.

#include "reportingscenes.h"

#include "../filedialog/filedialogtestsupport.h"
#include "../reporting/reportingmeasurements.h"
#include "layoutcheck.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "devices/taskcontroller.h"
#include "plots/mappingevent.h"
#include "reports/report.h"
#include "reports/reporttemplate.h"
#include "ui/kit/baseform.h"
#include "ui/kit/baseframe.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/toolbutton.h"
#include "ui/mainwindow.h"
#include "ui/plotscreens/mappingplot.h"
#include "ui/reporting/reporting.h"
#include "ui/reporting/reportingpreviewitemwidget.h"
#include "ui/reporting/reportingprintwidget.h"
#include "ui/reporting/reportingselecteddatasidebar.h"
#include "ui/reporting/sensitivitylevelwidget.h"
#include "ui/reporting/templateeditor/templateeditordialog.h"
#include "ui/reporting/templateeditor/templateeditorphasevoltagewidget.h"
#include "ui/reporting/templateeditor/templateeditorwidget.h"
#include "viewmodels/channelplot.h"
#include "viewmodels/plots/mappingplotviewmodel.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

using namespace ReportingScenes;

// The template editor's section pages in their order, and the types that show each.
struct SectionPage
{
    // The object name the page is looked up by, which also serves as its name in fault messages.
    const char* name;
    // Whether the page also shows for a CSV template. A PDF template shows the whole table, so
    // false means hidden for CSV and visible for PDF.
    bool csv;
};
const SectionPage SectionPages[] = {
    {"TemplateEditorCablePropertiesWidget", true},
    {"TemplateEditorAdviceWidget", true},
    {"TemplateEditorTextWidget", false},
    {"TemplateEditorIecTableWidget", true},
    {"TemplateEditorCalibrationWidget", true},
    {"TemplateEditorMappingWidget", true},
    {"TemplateEditorChargeVoltageWidget", false},
    {"TemplateEditorPrpdWidget", false},
    {"TemplateEditorSelectedDiagramsWidget", false},
    {"TemplateEditorVwdWidget", false},
    {"TemplateEditorLeakCurrentWidget", false},
};

// writeUserTemplate stores this name both in the template and as the last one used, and
// prepareTemplateUser then expects the dialog to open on it.
const char UserTemplateName[] = "Field report";

// Searches the whole tree below the dialog by object name. The result is null when there is no
// such page, which checkShownPages turns into a message with the name.
QWidget* page(QWidget* dialog, const char* name)
{
    return dialog->findChild<QWidget*>(QLatin1String(name));
}

// Whether the page draws its check mark, read from its own picture.
bool showsCheckmark(QWidget* shown)
{
    // qobject_cast passes null through, so a page that was not found counts as one without a check
    // mark.
    auto* frame = qobject_cast<BaseFrame*>(shown);
    if (!frame)
        return false;
    // The grab is limited to the icon's rectangle, so highlight colour elsewhere on the page, such
    // as a selection, cannot pass for the mark.
    const QImage picture = frame->grab(frame->ownIconRect()).toImage();
    return countPixels(picture, frame->palette().color(QPalette::Highlight), 40) >= 20;
}

// The pages a template of that type shows, each visible or hidden as it should be.
QString checkShownPages(QWidget* dialog, bool csv)
{
    // isVisible() also depends on the parents, so the dialog has to be on screen when this runs.
    // The first page that differs ends the check.
    for (const SectionPage& section : SectionPages) {
        QWidget* shown = page(dialog, section.name);
        if (!shown)
            return QStringLiteral("the editor has no %1").arg(QLatin1String(section.name));
        // The right side is the expected state. For a PDF template !csv is true and the page must
        // show. For CSV the table's flag decides: TemplateEditorPrpdWidget gives !true || false,
        // so it must be hidden.
        if (shown->isVisible() != (!csv || section.csv))
            return QStringLiteral("%1 is %2")
                .arg(QLatin1String(section.name),
                     shown->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    }
    return QString();
}

// Like the other checks here, it returns an empty string when there is nothing to report and the
// fault's text otherwise.
QString dialogLayout(QWidget* dialog)
{
    const QStringList faults = GuiTest::layoutFaults({dialog});
    return faults.isEmpty()
               ? QString()
               : QStringLiteral("layout:\n    ") + faults.join(QStringLiteral("\n    "));
}

// The order matters: a missing shot must be caught before its members are read, and a fault noted
// while the dialog was open says more than a size that does not fit.
QString checkDialogShot(const std::shared_ptr<DialogShot>& shot, const QImage& picture)
{
    if (!shot)
        return QStringLiteral("no dialog was shot");
    if (!shot->fault.isEmpty())
        return shot->fault;
    // The intersection equals the dialog's rectangle only if no part of it lies outside the
    // picture. A dialog 900 px wide at x = 400 in a picture 1280 px wide keeps 880 px and fails.
    if (shot->dialogRect.intersected(picture.rect()) != shot->dialogRect)
        return QStringLiteral("the dialog does not fit the window");
    return QString();
}

// The shot of the current template scene. shootTemplateDialog sets it, prepareImportRefused
// replaces it with the message box's, and lastShotPicture and checkLastShot read it after the
// prepare step.
std::shared_ptr<DialogShot> lastShot;

// The file dialog offers the folder as its place while the scene lasts; the dialog's seams of
// before come back with the next scene.
void offerFolder(SceneContext& context, const QString& folder)
{
    // Copied before installSeams replaces them, otherwise the scene's own seams would be put back.
    const FileDialogSeams before = FileDialog::seams();
    context.keep(installSeams({folder}));
    // The pointer serves as a scope guard: its deleter runs when the last holder lets go and sets
    // the earlier seams again. The int is a mere payload, which the deleter has to free itself
    // because it replaces the default one.
    context.keep(std::shared_ptr<void>(new int(0), [before](void* unused) {
        delete static_cast<int*>(unused);
        FileDialog::setSeams(before);
    }));
}

// A null image stands for "no shot", and checkLastShot gives the reason in words.
QImage lastShotPicture(SceneContext&)
{
    return lastShot ? lastShot->picture : QImage();
}

QString checkLastShot(const QImage& picture, SceneContext&)
{
    return checkDialogShot(lastShot, picture);
}

// Picks the template dialog out of the windows offered to shootModal, so the handlers passed along
// with it can cast without a test for null.
bool isTemplateDialog(QWidget* shown)
{
    return qobject_cast<TemplateEditorDialog*>(shown) != nullptr;
}

// Opens the template editor dialog with the print panel's button, as the operator does, and
// takes its picture after `inspect` (which may act on the dialog); the dialog is cancelled.
bool shootTemplateDialog(SceneContext& context, QString* error,
                         const std::function<QString(TemplateEditorDialog*)>& inspect)
{
    if (!openReporting(context, error, Reporting::ChargePage))
        return false;
    Reporting* screen = reportingOf(context);
    PushButton* print = screen->printWidget()->printButton();
    // Printing waits for what opening the screen started on the worker.
    if (!SceneContext::waitFor([print] { return print->isEnabled(); }, PrintTimeout)) {
        *error = QStringLiteral("print is not offered");
        return false;
    }
    // shootModal has to be set up before the click below. The dialog is inspected, pictured and
    // closed while the click is still being handled, and the code after the click counts on the
    // shot being filled by then.
    lastShot = shootModal(
        context, isTemplateDialog,
        [inspect](QWidget* shown) {
            auto* dialog = qobject_cast<TemplateEditorDialog*>(shown);
            // Lets pending layout and paint events run, so that `inspect` sees the dialog in its
            // settled state.
            QCoreApplication::processEvents();
            const QString fault = inspect(dialog);
            // The first fault stands. The layout is judged after `inspect`, so it covers the state
            // that `inspect` left the dialog in, for instance with details opened or another
            // template chosen.
            return fault.isEmpty() ? dialogLayout(dialog) : fault;
        },
        [](QWidget* shown) { qobject_cast<QDialog*>(shown)->reject(); }, Timeout);
    QTest::mouseClick(print, Qt::LeftButton);
    // No picture and no fault together mean that the handlers were not reached. A fault that is
    // already noted is kept.
    if (lastShot->picture.isNull() && lastShot->fault.isEmpty())
        lastShot->fault = QStringLiteral("the template dialog did not open");
    // True even when the shot holds a fault: that one is reported by checkLastShot, while false is
    // kept for a dialog that could not be asked for at all.
    return true;
}

// Save and "save as" share one expectation. The state named in the message is the one found, so it
// is the opposite of the expected one.
QString expectButtons(TemplateEditorWidget* editor, bool save, bool remove, bool clone,
                      bool exporting)
{
    struct Expected
    {
        const char* name;
        bool enabled;
    };
    for (const Expected& button :
         {Expected{"saveTemplateButton", save}, Expected{"saveAsTemplateButton", save},
          Expected{"deleteTemplateButton", remove}, Expected{"copyTemplateButton", clone},
          Expected{"exportTemplateButton", exporting}}) {
        auto* shown = editor->findChild<PushButton*>(QLatin1String(button.name));
        if (!shown || shown->isEnabled() != button.enabled)
            return QStringLiteral("%1 is %2")
                .arg(QLatin1String(button.name),
                     button.enabled ? QStringLiteral("disabled") : QStringLiteral("enabled"));
    }
    return QString();
}

bool prepareTemplateDefault(SceneContext& context, QString* error)
{
    // The dialog opens on the last template used, and prepareTemplateUser leaves "Field report"
    // there. Clearing the value makes the built-in template come up whatever scene ran before.
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                      QString());
    return shootTemplateDialog(context, error, [](TemplateEditorDialog* dialog) {
        TemplateEditorWidget* editor = dialog->editor();
        ComboBox* list = editor->templatesComboBox();
        // Only the first two entries are fixed. More may follow, such as the user template written
        // by another scene.
        if (list->count() < 2 || list->itemText(0) != QLatin1String("Default Template") ||
            list->itemText(1) != QLatin1String("CSV Export"))
            return QStringLiteral("the list does not start with the built-in templates");
        if (list->currentText() != QLatin1String("Default Template"))
            return QStringLiteral("the dialog opens on \"%1\"").arg(list->currentText());
        if (dialog->printButton()->text() != QLatin1String("Print PDF"))
            return QStringLiteral("the print button reads \"%1\"")
                .arg(dialog->printButton()->text());
        // A built-in template can be copied and exported, but neither saved nor deleted.
        QString fault = expectButtons(editor, false, false, true, true);
        if (fault.isEmpty())
            fault = checkShownPages(dialog, false);
        // The built-in template prints every section but custom texts, which it has none of.
        for (const SectionPage& section : SectionPages) {
            // qstrcmp compares the characters. Comparing the two pointers would depend on how the
            // literals are stored.
            const bool used = qstrcmp(section.name, "TemplateEditorTextWidget") != 0;
            // Checked both ways: a used section without its mark and an unused one with it are
            // both faults. Once a fault is set, the rest of the loop skips the costly grabs and
            // the first message is kept.
            if (fault.isEmpty() && showsCheckmark(page(dialog, section.name)) != used)
                fault = QStringLiteral("%1 %2 its check mark")
                            .arg(QLatin1String(section.name),
                                 used ? QStringLiteral("lacks") : QStringLiteral("shows"));
        }
        return fault;
    });
}

// A user template with every section in use: custom texts, ranges of the mapping (one of them
// open-ended), Q(t)/U(t) levels with PDIV and PDEV, every class of events, every switch on.
bool writeUserTemplate(QString* error)
{
    // The scoped pointer owns the template, so the early return on a failed write frees it too.
    QScopedPointer<ReportTemplate> made(ReportTemplate::createDefaultTemplate());
    made->setTemplateName(QLatin1String(UserTemplateName));
    made->setValue(ReportTemplate::KeyFlags, 15);
    made->setAddress(measuredReport().scene.texts.address);
    made->setImageDpi(GlobalConfiguration::instance()->printHighQualityDpi());
    made->setCustomTexts(
        {{{0, QStringLiteral("Scope of work")},
          {1, QStringLiteral("Partial-discharge test of the three phases.")},
          {2, true}},
         {{0, QStringLiteral("Weather")}, {1, QStringLiteral("Dry, 12 °C.")}, {2, true}}});
    // Builds a row as column index to value: 0 and 1 hold the bounds, 3 to 5 the values of the
    // three phases, and 2 and 6 are fixed at 1. row(1.0, 2.0, 2, 0, 2) thus has 2 in columns 3 and
    // 5 and 0 in column 4.
    const auto row = [](double from, double to, double l1, double l2, double l3) {
        return ReportTemplate::Row{{0, from}, {1, to}, {2, 1}, {3, l1}, {4, l2}, {5, l3}, {6, 1}};
    };
    // The end of -1 marks the open range. The editor shows it as "max" in the third row, which
    // prepareTemplateUser checks. The zeros leave phases out, so the rows differ from each other.
    made->setMappingTable({row(0.0, 1.0, 2, 2, 2), row(1.0, 2.0, 2, 0, 2), row(2.0, -1, 0, 2, 0)});
    // The first two rows are written out because their column 2 is 0, where row() would put 1.
    // They stand for PDIV and PDEV and do not appear in the level table, so the editor is expected
    // to list two levels, 1.0 and 1.7, from these four rows.
    made->setChargeVoltageTable({{{0, -3}, {1, -3}, {2, 0}, {3, 0}, {4, 2}, {5, 0}, {6, 1}},
                                 {{0, -2}, {1, -2}, {2, 0}, {3, 2}, {4, 2}, {5, 2}, {6, 1}},
                                 row(1.0, 1.0, 2, 2, 2),
                                 row(1.7, 1.7, 2, 2, 2)});
    made->setMappingEventFilterClass(0x7F);
    const QDir folder(ReportTemplate::templateDirectory());
    // Opening a file for writing does not create its folder, so the folder has to exist first.
    // mkpath also succeeds when it is already there.
    QDir().mkpath(folder.path());
    // The file name differs from the template's name on purpose of the lookup: the list shows the
    // name stored in the JSON, "Field report". The file is closed when this function returns,
    // before the dialog opens and reads it.
    QFile file(folder.filePath(QStringLiteral("fieldreport.kelt")));
    // write() returns -1 on an error and otherwise the number of bytes, so nothing written counts
    // as a failure as well.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(made->jsonObject()).toJson()) <= 0) {
        *error = QStringLiteral("the user template could not be written");
        return false;
    }
    // Set after the write succeeded, so the stored name does not point to a template that is
    // missing.
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                      QLatin1String(UserTemplateName));
    return true;
}

// Opens a page's details and returns a fault only if the page has no button for it. Whether the
// details really show is left to the caller, which tests the tables' visibility.
QString openDetails(QWidget* shown)
{
    auto* button = shown->findChild<PushButton*>(QStringLiteral("showDetailsButton"));
    if (!button)
        return QStringLiteral("%1 has no details button").arg(shown->objectName());
    // A click toggles the button, so clicking one that is already checked would close the details.
    if (!button->isChecked())
        QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    return QString();
}

bool prepareTemplateUser(SceneContext& context, QString* error)
{
    if (!writeUserTemplate(error))
        return false;
    return shootTemplateDialog(context, error, [](TemplateEditorDialog* dialog) {
        TemplateEditorWidget* editor = dialog->editor();
        if (editor->templatesComboBox()->currentText() != QLatin1String(UserTemplateName))
            return QStringLiteral("the dialog opens on \"%1\"")
                .arg(editor->templatesComboBox()->currentText());
        // A user template allows everything, in contrast to the built-in ones, which can be
        // neither saved nor deleted.
        QString fault = expectButtons(editor, true, true, true, true);
        if (!fault.isEmpty())
            return fault;
        QWidget* mapping = page(dialog, "TemplateEditorMappingWidget");
        // The Q(t)/U(t) page is itself a phase voltage widget, while the mapping page holds one as
        // a child. That is why the level table is searched from the page and the range table from
        // the child found below.
        auto* levels = qobject_cast<TemplateEditorPhaseVoltageWidget*>(
            page(dialog, "TemplateEditorChargeVoltageWidget"));
        // Both elements of the braced list need the same type, hence the cast to QWidget*.
        for (QWidget* shown : {mapping, static_cast<QWidget*>(levels)}) {
            fault = openDetails(shown);
            if (!fault.isEmpty())
                return fault;
        }
        auto* ranges = mapping->findChild<TemplateEditorPhaseVoltageWidget*>(
            QStringLiteral("phaseVoltageWidget"));
        auto* rangeTable = ranges->findChild<QTableWidget*>();
        auto* levelTable = levels->findChild<QTableWidget*>();
        // The row count is tested first, so that item(2, 1) is not read from a shorter table. Row
        // 2 is the range from 2.0 with the end of -1.
        if (rangeTable->rowCount() != 3 || rangeTable->item(2, 1)->text() != QLatin1String("max"))
            return QStringLiteral("the mapping shows %1 ranges").arg(rangeTable->rowCount());
        // Two of the four stored rows: 1.0 and 1.7. The rows with -3 and -2 show up in the summary
        // as PDIV and PDEV instead.
        if (levelTable->rowCount() != 2)
            return QStringLiteral("the Q(t)/U(t) page shows %1 levels").arg(levelTable->rowCount());
        if (levels->summaryText() != QLatin1String("2 levels, PDIV and PDEV selected"))
            return QStringLiteral("the Q(t)/U(t) summary reads \"%1\"").arg(levels->summaryText());
        // Confirms that the clicks in openDetails took effect, since the row counts would be right
        // for hidden tables too.
        if (!rangeTable->isVisible() || !levelTable->isVisible())
            return QStringLiteral("the tables are not open");
        // No exception for the custom texts here, unlike for the built-in template, because
        // writeUserTemplate adds two of them.
        for (const SectionPage& section : SectionPages) {
            if (!showsCheckmark(page(dialog, section.name)))
                return QStringLiteral("%1 lacks its check mark").arg(QLatin1String(section.name));
        }
        // The picture shows the mapping's details and the levels below them.
        editor->findChild<BaseForm*>()->ensureWidgetVisible(levelTable);
        // The second call has the last word: if both do not fit, the mapping stays in view.
        // Swapping the two calls would change what the picture shows.
        editor->findChild<BaseForm*>()->ensureWidgetVisible(mapping);
        // Carries out the scrolling before the layout is checked and the picture taken.
        QCoreApplication::processEvents();
        return QString();
    });
}

bool prepareTemplateCsv(SceneContext& context, QString* error)
{
    // Starts on the PDF template, so that choosing "CSV Export" is a real change and the pages
    // have to switch while the dialog is open.
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                      QString());
    return shootTemplateDialog(context, error, [](TemplateEditorDialog* dialog) {
        TemplateEditorWidget* editor = dialog->editor();
        if (!clickComboEntry(editor->templatesComboBox(), QStringLiteral("CSV Export")))
            return QStringLiteral("\"CSV Export\" could not be chosen");
        // Lets the editor react to the new choice before its pages and buttons are read.
        QCoreApplication::processEvents();
        if (dialog->printButton()->text() != QLatin1String("Save CSV"))
            return QStringLiteral("the print button reads \"%1\"")
                .arg(dialog->printButton()->text());
        if (editor->findChild<QWidget*>(QStringLiteral("templateOptions"))->isVisible())
            return QStringLiteral("the PDF quality shows for a CSV template");
        // The cable properties page itself stays visible for CSV, so checkShownPages would not
        // notice this box. It has to be checked on its own.
        if (page(dialog, "TemplateEditorCablePropertiesWidget")
                ->findChild<QWidget*>(QStringLiteral("cablePlanCheckBox"))
                ->isVisible())
            return QStringLiteral("the cable plan is offered for a CSV template");
        // Unlike the built-in PDF template, the CSV one cannot be exported. Copying is still
        // allowed.
        const QString fault = expectButtons(editor, false, false, true, false);
        return fault.isEmpty() ? checkShownPages(dialog, true) : fault;
    });
}

// The template with a logo beyond the bound, imported through the dialog: refused with a
// message naming the file, and nothing added.
bool prepareImportRefused(SceneContext& context, QString* error)
{
    // The folder is deleted with its last owner. The context holds it for the length of the scene,
    // since the file dialog and the message both refer to the file in it.
    auto outside = std::make_shared<QTemporaryDir>();
    context.keep(outside);
    const QString fixture = QStringLiteral("hugelogo.kelt");
    // The fixture is copied to a folder outside the template directory, so that importing it would
    // have to add a file there, which the comparison below would reveal.
    if (!outside->isValid() ||
        !QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/tests/reports/fixtures/templates/") +
                         fixture,
                     outside->filePath(fixture))) {
        *error = QStringLiteral("the fixture could not be copied");
        return false;
    }
    GlobalConfiguration::instance()->setDefaultsValue(QStringLiteral("LastTemplateName"),
                                                      QString());
    offerFolder(context, outside->path());
    // The message box's shot is created while the template dialog is open, but read after it has
    // closed. The outer pointer is the shared cell that carries it out of the lambda, and it stays
    // null inside if the dialog did not open.
    auto boxShot = std::make_shared<std::shared_ptr<DialogShot>>();
    const bool shot = shootTemplateDialog(
        context, error, [&context, outside, fixture, boxShot](TemplateEditorDialog* dialog) {
            TemplateEditorWidget* editor = dialog->editor();
            // The state before the import, in the list and on disk. Both are compared afterwards,
            // because a refused template could leave traces in one and not in the other.
            const int before = editor->templatesComboBox()->count();
            const QStringList stored =
                QDir(ReportTemplate::templateDirectory()).entryList(QDir::Files);
            // The message box, over the dialog over the screen.
            *boxShot = shootModal(
                context,
                [](QWidget* shown) { return qobject_cast<QMessageBox*>(shown) != nullptr; },
                [](QWidget* shown) { return dialogLayout(shown); },
                [](QWidget* shown) { qobject_cast<QMessageBox*>(shown)->accept(); }, Timeout,
                [&context, dialog](QWidget* shown, QRect* area) {
                    QRect below;
                    // Two layers are composed: the template dialog over the window, then the
                    // message box over that. `area` receives the box's rectangle, which
                    // checkDialogShot later tests against the picture, while the dialog's own is
                    // not needed.
                    const QImage withDialog = composeDialog(context.mainWindow(), dialog, &below);
                    return composeDialog(withDialog, shown, area);
                });
            // Has to be set up before the import button is clicked, just like the message box's
            // shot. The fixture's row is clicked once the file dialog lists it.
            actOnNextFileDialog(
                outside->path(),
                [fixture](FileDialog& files) { clickTableRow(files, fixture, true); },
                [fixture](FileDialog& files) { return tableRowOf(files, fixture) >= 0; });
            QTest::mouseClick(
                editor->findChild<PushButton*>(QStringLiteral("importTemplateButton")),
                Qt::LeftButton);
            // The inner pointer was set above, so it can be followed here. Its picture is filled
            // in when the message box has been shot.
            if (!SceneContext::waitFor([boxShot] { return !(*boxShot)->picture.isNull(); },
                                       Timeout))
                return QStringLiteral("no message showed");
            // The message gives the path in the platform's notation, so the expected path needs
            // the same separators, backslashes on Windows.
            if (!(*boxShot)->text.contains(QDir::toNativeSeparators(outside->filePath(fixture))))
                return QStringLiteral("the message does not name the file: %1")
                    .arg((*boxShot)->text);
            if (editor->templatesComboBox()->count() != before)
                return QStringLiteral("the refused template was added");
            if (QDir(ReportTemplate::templateDirectory()).entryList(QDir::Files) != stored)
                return QStringLiteral("the template folder changed");
            return QString();
        });
    // If the template dialog did not open, the inner pointer is still null. lastShot then keeps
    // its own fault instead of being replaced.
    if (shot && *boxShot) {
        // The scene's picture is the message's; the dialog's faults count as well.
        const QString fault = lastShot->fault;
        lastShot = *boxShot;
        // The message box's own fault takes precedence. The dialog's is carried over when the box
        // has none.
        if (lastShot->fault.isEmpty())
            lastShot->fault = fault;
    }
    return shot;
}

// Pixels of the phase colours in the picture's rectangle.
int phaseColoured(const QImage& picture, const QRect& area)
{
    // The counts of the three phases are added up, so a pixel close to two of the colours would
    // count twice. The sum is meant for comparison with a threshold, not as an exact area.
    int count = 0;
    for (int phase = 0; phase < 3; ++phase)
        count += countPixels(picture, area, GlobalConfiguration::instance()->phaseColor(phase), 40);
    return count;
}

QListWidget* previewList(Reporting* screen)
{
    return screen->sidebar()->findChild<QListWidget*>(QStringLiteral("listWidget"));
}

// Every preview shows its plot with its title and position.
bool previewsComplete(QListWidget* list)
{
    for (int row = 0; row < list->count(); ++row) {
        // A row is complete with a widget, an image and at least one of the two texts. Some
        // previews may use just the title or just the extra label.
        auto* item = qobject_cast<ReportingPreviewItemWidget*>(list->itemWidget(list->item(row)));
        if (!item ||
            (item->titleLabel()->text().isEmpty() && item->extraLabel()->text().isEmpty()) ||
            item->imageLabel()->pixmap(Qt::ReturnByValue).isNull())
            return false;
    }
    // An empty list does not count as complete, otherwise waiting for the previews would end at
    // once, before the first one has arrived.
    return list->count() > 0;
}

// The number of previews before Add was clicked. prepareEventSelected sets it and
// checkEventSelected expects exactly one more.
int previewsBefore = 0;

bool prepareEventSelected(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::LocalisationPage))
        return false;
    Reporting* screen = reportingOf(context);
    Report* report = measuredReport().scene.report;
    QListWidget* list = previewList(screen);
    auto* add = screen->sidebar()->findChild<PushButton*>(QStringLiteral("addButton"));
    if (!list || !add || !report) {
        *error = QStringLiteral("the side bar has no previews");
        return false;
    }
    // Previews still being drawn must not be mistaken for the added one, so the count is taken
    // after this wait. Its result is ignored: a report without previews runs into the timeout and
    // starts from 0.
    SceneContext::waitFor([list] { return previewsComplete(list); }, Timeout);
    previewsBefore = list->count();
    // The report's own number of TDR plots proves that Add worked, independently of what the side
    // bar shows.
    const int plots = report->channelPlots(ChannelPlot::TdrPlot).size();
    // The event's measurement loads on the worker: Add takes it once it is there.
    if (!SceneContext::waitFor(
            [&] {
                // The condition itself clicks, on each pass in which Add is enabled. The size is
                // read right after the click, so a plot added at once ends the wait before a
                // second click could add another.
                if (add->isEnabled())
                    QTest::mouseClick(add, Qt::LeftButton);
                return report->channelPlots(ChannelPlot::TdrPlot).size() > plots;
            },
            Timeout)) {
        *error = QStringLiteral("the selected event was not added to the report");
        return false;
    }
    // The plot is in the report by now, but its preview may still be missing. A timeout is not an
    // error here, since checkEventSelected tests the same and words the fault.
    SceneContext::waitFor(
        [list] { return list->count() > previewsBefore && previewsComplete(list); }, Timeout);
    // checkEventSelected looks for the new preview at the end of the list and requires it to be
    // wholly in view.
    list->scrollToItem(list->item(list->count() - 1));
    return true;
}

QString checkEventSelected(const QImage& picture, SceneContext& context)
{
    const QString common =
        checkPlotPage(picture, context, Reporting::LocalisationPage, "tdrPlotWidget", 100);
    if (!common.isEmpty())
        return common;
    Reporting* screen = reportingOf(context);
    if (screen->sidebar()->currentPage() != ReportingSelectedDataSidebar::PageSelectedPlots)
        return QStringLiteral("the side bar does not show the selected plots");
    QListWidget* list = previewList(screen);
    // One more and no other number: with 3 previews before, both 3 and 5 fail.
    if (list->count() != previewsBefore + 1 || !previewsComplete(list))
        return QStringLiteral("the side bar shows %1 previews, %2 before")
            .arg(list->count())
            .arg(previewsBefore);
    // Every entry in view shows whole within the list.
    for (int row = 0; row < list->count(); ++row) {
        auto* entry = qobject_cast<ReportingPreviewItemWidget*>(list->itemWidget(list->item(row)));
        // In the viewport's coordinates. Entries scrolled out of view are skipped, and one cut at
        // the top or bottom is fine; only the right edge counts. In a viewport 240 px wide right()
        // is 239, so an entry 250 px wide at x = 0 ends at 249 and fails.
        const QRect entryArea(entry->mapTo(list->viewport(), QPoint(0, 0)), entry->size());
        if (entryArea.intersects(list->viewport()->rect()) &&
            entryArea.right() > list->viewport()->rect().right())
            return QStringLiteral("the preview \"%1\" is cut off at the right")
                .arg(entry->titleLabel()->text() + entry->extraLabel()->text());
    }
    // The new preview's plot is drawn in the picture.
    QListWidgetItem* last = list->item(list->count() - 1);
    auto* item = qobject_cast<ReportingPreviewItemWidget*>(list->itemWidget(last));
    // Mapped to the shown widget, whose coordinates are used for the pixels of the picture, and
    // not to the viewport as for the test of visibility below.
    const QRect area(item->imageLabel()->mapTo(context.shown(), QPoint(0, 0)),
                     item->imageLabel()->size());
    // Must come before the pixels are counted: a preview scrolled out of view would have its area
    // where something else is drawn.
    if (!list->viewport()->rect().contains(
            QRect(item->mapTo(list->viewport(), QPoint(0, 0)), item->size())))
        return QStringLiteral("the new preview is not in view");
    // The scaled plot draws its curve in a paler shade of the phase's colour.
    int coloured = 0;
    // Saturation tells the curve from white, grey and black, which have 0. A pale red of (255,
    // 180, 180) has 75 and counts, while (200, 200, 200) does not. bottom() and right() are the
    // last pixels inside, hence <=.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            coloured += picture.pixelColor(x, y).hsvSaturation() > 60 ? 1 : 0;
    if (coloured < 20)
        return QStringLiteral("the new preview shows no curve");
    return QString();
}

bool prepareSensitivity(SceneContext& context, QString* error)
{
    MeasuredReport& measured = measuredReport();
    // The measured report is shared by the scenes. If setting it up failed, its message is passed
    // on instead of waiting for events that cannot come.
    if (!measured.fault.isEmpty()) {
        *error = measured.fault;
        return false;
    }
    if (!openReporting(context, error, Reporting::RecommendationPage))
        return false;
    Reporting* screen = reportingOf(context);
    ToolButton* button = screen->toolButton(Reporting::SensitivityPage);
    // The page's button is waited for, because whether it shows depends on the task and may be
    // settled after the screen has opened.
    if (!SceneContext::waitFor([button] { return button->isVisible(); }, Timeout)) {
        *error = QStringLiteral("the task offers no Sensitivity page");
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    MappingPlot* plot = screen->mappingPlot();
    const MappingEvent* chosen = nullptr;
    // Polls until the mapping shows an event of the sensitivity check. The loop has no break, so
    // of several matching events the last one is taken.
    SceneContext::waitFor(
        [&] {
            // There may be no view model yet. The empty vector then makes this pass find nothing,
            // and the next one tries again.
            MappingPlotViewModel* model = plot->viewModel(ReportingMeasurements::CurvePhase);
            for (MappingEvent* event : model ? model->events() : QVector<MappingEvent*>()) {
                const Measurement* of = plot->measurementOfEvent(event->id());
                // The plot can hold events of other measurements too, so the event is matched
                // through the measurement it belongs to.
                if (of && of->entityId() == measured.sensitivityId)
                    chosen = event;
            }
            return chosen != nullptr;
        },
        Timeout);
    if (!chosen) {
        *error = QStringLiteral("no event of the sensitivity check is shown");
        return false;
    }
    plot->selectEvent(chosen->id());
    QWidget* tdr = pageWidget(context, "sensitivityPlotWidget");
    // Selecting the event makes its curve appear with some delay. The limit of 100 is the one
    // checkSensitivity passes on, and that check reports a curve that did not come.
    SceneContext::waitFor([&] { return phaseColouredPixels(grabImage(tdr), tdr, tdr) >= 100; },
                          Timeout);
    return true;
}

QString checkSensitivity(const QImage& picture, SceneContext& context)
{
    const QString common =
        checkPlotPage(picture, context, Reporting::SensitivityPage, "sensitivityPlotWidget", 100);
    if (!common.isEmpty())
        return common;
    ReportingSelectedDataSidebar* sidebar = reportingOf(context)->sidebar();
    if (sidebar->currentPage() != ReportingSelectedDataSidebar::PageSensitivity)
        return QStringLiteral("the side bar does not show the sensitivity levels");
    auto* save = sidebar->findChild<PushButton*>(QStringLiteral("saveSensitivityButton"));
    if (!save || !save->isVisible() || save->text() != QLatin1String("Save Sensitivity"))
        return QStringLiteral("\"Save Sensitivity\" is not offered");
    if (!sidebar->levelWidget() || !sidebar->levelWidget()->isVisible())
        return QStringLiteral("the level fields are not shown");
    // Visible fields alone would not show that the levels' filter was filled in for the chosen
    // event.
    if (sidebar->sensitivityFilterValues().isEmpty())
        return QStringLiteral("the filter editor holds no values");
    return QString();
}

// The PNG Ctrl+Alt+S saved, on a canvas of the window's size.
struct Screenshot
{
    // The path expected on disk, with the suffix that is left out in the file dialog.
    QString file;
    // Read back from the file, so the checks see what was really written.
    QImage saved;
    // The folder chosen in the dialog, which the configuration must hold afterwards as
    // "ReportingImage".
    QString folder;
};
std::shared_ptr<Screenshot> lastScreenshot;

bool prepareScreenshot(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::LocalisationPage))
        return false;
    auto folder = std::make_shared<QTemporaryDir>();
    context.keep(folder);
    lastScreenshot = std::make_shared<Screenshot>();
    context.keep(lastScreenshot);
    lastScreenshot->file = folder->filePath(QStringLiteral("reporting.png"));
    lastScreenshot->folder = folder->path();
    // Set before the shortcut fires, so that the file dialog it opens already offers the temporary
    // folder.
    offerFolder(context, folder->path());
    // "reporting" without a suffix: the picture is a PNG all the same.
    actOnNextFileDialog(folder->path(), [](FileDialog& dialog) {
        auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"));
        auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("okPushButton"));
        if (line && ok) {
            line->setText(QStringLiteral("reporting"));
            ok->click();
        }
    });
    // Ctrl+Alt+S (an offscreen window never becomes active for its shortcuts).
    QShortcut* shortcut = reportingOf(context)->screenshotShortcut();
    // Emitting the signal by hand bypasses the shortcut's enabled state, so a disabled shortcut
    // would still save a picture. It therefore has to be tested here.
    if (!shortcut->isEnabled()) {
        *error = QStringLiteral("the screenshot shortcut is off");
        return false;
    }
    // The file dialog is opened and answered while the signal is being handled, so the file can be
    // read right afterwards.
    emit shortcut->activated();
    // A missing or unreadable file gives a null image, which covers both cases.
    lastScreenshot->saved = QImage(lastScreenshot->file);
    if (lastScreenshot->saved.isNull()) {
        *error = QStringLiteral("no picture was saved");
        return false;
    }
    return true;
}

QImage screenshotCanvas(SceneContext&)
{
    // The saved picture has a size of its own. It is drawn unscaled from the top left corner and
    // whatever exceeds the canvas is cut off, while the grey makes its white ground stand out.
    QImage canvas(SceneContext::Width, SceneContext::Height, QImage::Format_RGB32);
    canvas.fill(QColor(90, 90, 90));
    if (lastScreenshot && !lastScreenshot->saved.isNull()) {
        QPainter painter(&canvas);
        painter.drawImage(0, 0, lastScreenshot->saved);
    }
    return canvas;
}

// Ignores the canvas it is handed, which may cut the picture off, and examines the saved image in
// full.
QString checkScreenshot(const QImage&, SceneContext& context)
{
    if (!lastScreenshot || lastScreenshot->saved.isNull())
        return QStringLiteral("no picture was saved");
    Reporting* screen = reportingOf(context);
    const QImage& saved = lastScreenshot->saved;
    const int mappingHeight = screen->mappingPlot()->grabPlot().height();
    // The 50 px demand real room for the second plot: with a mapping plot 400 px high, the picture
    // must have at least 451 px.
    if (saved.height() <= mappingHeight + 50)
        return QStringLiteral("the picture is %1 px high, the mapping plot alone %2")
            .arg(saved.height())
            .arg(mappingHeight);
    // The mapping plot's events above, the TDR curve below it, on white.
    if (phaseColoured(saved, QRect(0, 0, saved.width(), mappingHeight)) < 50)
        return QStringLiteral("the mapping plot is not in the picture");
    // The rest of the picture below the mapping plot. With 900 px in all and 500 px for the
    // mapping, this is the strip from y = 500 with a height of 400. Both parts need 50 coloured
    // pixels of their own, so one plot cannot stand in for the other.
    if (phaseColoured(saved,
                      QRect(0, mappingHeight, saved.width(), saved.height() - mappingHeight)) < 50)
        return QStringLiteral("the TDR plot is not below the mapping plot");
    // Where the narrower of the two ends, the ground is white.
    const int mappingWidth = screen->mappingPlot()->grabPlot().width();
    // If the mapping plot is as wide as the picture there is no ground beside it, and the
    // rectangle would be empty.
    if (mappingWidth < saved.width()) {
        const QRect beside(mappingWidth, 0, saved.width() - mappingWidth, mappingHeight);
        // Nine tenths must be white. For a strip of 100 by 400 px that is 36000 of 40000 pixels,
        // which leaves some room for edges.
        if (countPixels(saved, beside, Qt::white, 5) < beside.width() * beside.height() * 9 / 10)
            return QStringLiteral("the ground beside the mapping plot is not white");
    }
    const QString stored =
        GlobalConfiguration::instance()->pathsValue(QStringLiteral("ReportingImage"));
    // Compared as QDir and not as strings, so another way of writing the same folder, such as a
    // trailing separator, makes no difference.
    if (QDir(stored) != QDir(lastScreenshot->folder))
        return QStringLiteral("the folder kept is \"%1\"").arg(stored);
    return QString();
}

// The report printed from the screen through the template dialog, shown in the viewer as the
// print panel opens it when the print is done.
std::shared_ptr<DialogShot> printedShot;

bool preparePrinted(SceneContext& context, QString* error)
{
    if (!openReporting(context, error, Reporting::ChargePage))
        return false;
    // A print still running could rewrite the PDF after its time is read below and so pass for the
    // one started here.
    waitForPrintEnd();
    Reporting* screen = reportingOf(context);
    PushButton* print = screen->printWidget()->printButton();
    if (!SceneContext::waitFor([print] { return print->isEnabled(); }, PrintTimeout)) {
        *error = QStringLiteral("print is not offered");
        return false;
    }
    const QString pdf = measuredReport().scene.report->pdfFilePath();
    // Taken before the click, as the mark that the new print has to exceed.
    const QDateTime before = QFileInfo(pdf).lastModified();
    // Both shots are set up before the click: the template dialog comes first, and the viewer
    // follows once the print is done.
    printedShot = shootPdfViewer(context, PrintTimeout);
    auto dialogShot = shootModal(
        context, isTemplateDialog,
        [](QWidget* shown) {
            auto* dialog = qobject_cast<TemplateEditorDialog*>(shown);
            // Chosen explicitly, since the dialog opens on the last template used, and a CSV one
            // would not lead to a PDF.
            return clickComboEntry(dialog->editor()->templatesComboBox(),
                                   QStringLiteral("Default Template"))
                       ? QString()
                       : QStringLiteral("\"Default Template\" could not be chosen");
        },
        [](QWidget* shown) {
            // Closes the dialog with its print button, where shootTemplateDialog cancels it, and
            // so starts the print.
            QTest::mouseClick(qobject_cast<TemplateEditorDialog*>(shown)->printButton(),
                              Qt::LeftButton);
        },
        Timeout);
    QTest::mouseClick(print, Qt::LeftButton);
    // The click has returned, so the dialog has been dealt with. Without the right template there
    // is no use in waiting for the viewer.
    if (!dialogShot->fault.isEmpty()) {
        *error = dialogShot->fault;
        return false;
    }
    // Ends on a fault as well as on a picture, so a viewer that failed does not use up the long
    // timeout.
    if (!SceneContext::waitFor(
            [] { return !printedShot->picture.isNull() || !printedShot->fault.isEmpty(); },
            PrintTimeout)) {
        *error = QStringLiteral("the printed report did not show");
        return false;
    }
    // The viewer could also show a PDF from an earlier print. The later time proves that the file
    // was written anew.
    if (!(QFileInfo(pdf).lastModified() > before)) {
        *error = QStringLiteral("the report's PDF was not printed again");
        return false;
    }
    *error = printedShot->fault;
    // A fault of the viewer's shot fails the prepare step here, whereas the template scenes leave
    // theirs to the check.
    return error->isEmpty();
}

// Runs while the program's static objects are set up, which is how the scenes get into the
// registry without a call from elsewhere. The && chain stops at the first add that returns false,
// so the scenes after it would not be registered. The two scenes with {} at the end supply no
// picture function of their own.
const bool registered =
    SceneRegistry::add({QStringLiteral("template-editor-default"),
                        QStringLiteral("the template editor dialog, opened by the print button, "
                                       "on the built-in PDF template with its pages' check marks"),
                        prepareTemplateDefault, checkLastShot, lastShotPicture}) &&
    SceneRegistry::add({QStringLiteral("template-editor-user"),
                        QStringLiteral("a user template with every section in use, the "
                                       "mapping's ranges and the Q(t)/U(t) levels open"),
                        prepareTemplateUser, checkLastShot, lastShotPicture}) &&
    SceneRegistry::add({QStringLiteral("template-editor-csv"),
                        QStringLiteral("the built-in CSV template: only its pages, \"Save CSV\""),
                        prepareTemplateCsv, checkLastShot, lastShotPicture}) &&
    SceneRegistry::add({QStringLiteral("template-import-refused"),
                        QStringLiteral("an imported template with an oversized logo refused by "
                                       "a message naming the file"),
                        prepareImportRefused, checkLastShot, lastShotPicture}) &&
    SceneRegistry::add({QStringLiteral("reporting-event-selected"),
                        QStringLiteral("the Localisation page with the selected event added to "
                                       "the report's previews in the side bar"),
                        prepareEventSelected,
                        checkEventSelected,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("reporting-sensitivity"),
                        QStringLiteral("the Sensitivity page with an event of the sensitivity "
                                       "check selected and the side bar's levels and filter"),
                        prepareSensitivity,
                        checkSensitivity,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("reporting-screenshot"),
                        QStringLiteral("the PNG Ctrl+Alt+S saves: the mapping plot above the "
                                       "TDR plot on white"),
                        prepareScreenshot, checkScreenshot, screenshotCanvas}) &&
    SceneRegistry::add({QStringLiteral("reporting-printed"),
                        QStringLiteral("the report printed from the screen through the template "
                                       "dialog, in the PDF viewer"),
                        preparePrinted, checkPdf, [](SceneContext&) {
                            return printedShot ? printedShot->picture : QImage();
                        }});

} // namespace
