// Scenes of the reporting screen's building blocks on their own: the PDF viewer on a generated
// report, the IEC summary page after a calculation, the VWD and leakage-current list entries,
// and the print panel while a report prints.

#include "scenes.h"

#include "../reporting/reportingmeasurements.h"
#include "../reporting/reportingtestsupport.h"
#include "fixtures/measuredtaskfixture.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "data/displaytexts.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/iectablewidget.h"
#include "ui/reporting/measurementlistitem.h"
#include "ui/reporting/pdfviewerwidget.h"
#include "ui/reporting/reportingprintwidget.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

// Milliseconds allowed for the IEC calculation; the PDF viewer's rendering is bounded by its own
// ReportingTest::PdfRenderTimeoutMs instead.
constexpr int Timeout = 60000;

// The check functions receive nothing from the prepare functions but the context, so they find
// their widget again by type. The result is null when no widget is shown or none of that type lies
// below it, and callers test for that before they read from it.
template <typename T> T* shownChild(SceneContext& context)
{
    return context.shown() ? context.shown()->findChild<T*>() : nullptr;
}

// Text of the widget fits inside it: nothing of a label or button is cut off.
bool textFits(const QWidget* widget, const QString& text)
{
    // A rectangle of 10000 x 10000 is far larger than a label or button, so it does not limit the
    // text and the result is its natural size; line breaks within the text count towards the
    // height. The comparison uses contentsRect, so space taken by margins is not credited to the
    // text.
    const QRect needed = widget->fontMetrics().boundingRect(QRect(0, 0, 10000, 10000),
                                                            Qt::AlignLeft | Qt::AlignTop, text);
    return needed.width() <= widget->contentsRect().width() &&
           needed.height() <= widget->contentsRect().height();
}

// ---------------------------------------------------------------------------------------------
// The PDF viewer after both runs, page 2 shown

bool preparePdfViewer(SceneContext& context, QString* error)
{
    // QTemporaryDir removes its folder when it is destroyed. The context shares ownership, because
    // otherwise the PDF would vanish as soon as this function returns, while the viewer on it is
    // still shown.
    auto folder = std::make_shared<QTemporaryDir>();
    context.keep(folder);
    const QString pdf = folder->filePath(QStringLiteral("Report.pdf"));
    if (!ReportingTest::writeNumberedPdf(pdf, 12, true)) {
        *error = QStringLiteral("no report PDF could be written");
        return false;
    }
    QWidget* stage = context.newStage();
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* viewer = new PdfViewerWidget(pdf, stage);
    // Shown in the stage instead of as a window of its own, so the picture is the stage's.
    viewer->setWindowFlags(Qt::Widget);
    layout->addWidget(viewer);
    stage->show();
    // The wait keeps events running, so the rendering can report its end. It has to come before
    // the click and the picture, as checkPdfViewer expects the zoom buttons that are visible after
    // both runs.
    if (!SceneContext::waitFor([viewer] { return viewer->isRenderingDone(); },
                                 ReportingTest::PdfRenderTimeoutMs)) {
        *error = QStringLiteral("the viewer did not finish rendering");
        return false;
    }
    // One click is enough to get from the first page to the page 2 that checkPdfViewer asks for.
    QTest::mouseClick(viewer->findChild<PushButton*>(QStringLiteral("nextPageButton")),
                      Qt::LeftButton);
    return true;
}

// Goes from the viewer's state to the pixels: page count and current page, then the counter label,
// then the number read back from the picture. A viewer that counts on but still paints the old
// page therefore fails. An empty string means the check passed, other results are the message of
// the first failure.
QString checkPdfViewer(const QImage& picture, SceneContext& context)
{
    auto* viewer = shownChild<PdfViewerWidget>(context);
    if (!viewer || viewer->pageCount() != 12 || viewer->currentPage() != 2)
        return QStringLiteral("the viewer does not show page 2 of 12");
    auto* counter = viewer->findChild<Label*>(QStringLiteral("pageCounterLabel"));
    if (counter->text() != QStringLiteral("2 / 12"))
        return QStringLiteral("the page counter reads \"%1\"").arg(counter->text());
    auto* page = viewer->findChild<Label*>(QStringLiteral("pageLabel"));
    const QSize shown = page->pixmap(Qt::ReturnByValue).size();
    // The pixmap is taken to sit centred in its label, so half of the spare space lies on each
    // side: a pixmap 600 wide in a label 800 wide starts at x = 100. mapTo turns this into
    // coordinates of the shown widget, which are those of the picture. Pixmap pixels serve as
    // widget units here, which holds at a device pixel ratio of 1.
    const QRect pageRect(
        page->mapTo(context.shown(), QPoint((page->width() - shown.width()) / 2,
                                            (page->height() - shown.height()) / 2)),
        shown);
    const int number = ReportingTest::readPageNumber(picture.copy(pageRect), shown);
    if (number != 2)
        return QStringLiteral("the picture shows page %1").arg(number);
    // A white page with text on the grey ground.
    if (countPixels(picture, pageRect, Qt::white, 10) < pageRect.width() * pageRect.height() / 2)
        return QStringLiteral("the page is not drawn");
    // An absolute count, not a share of the page: an empty white page passes the test before this
    // one and is caught here.
    if (countPixels(picture, pageRect, Qt::black, 80) < 2000)
        return QStringLiteral("the page shows no text");
    if (!viewer->findChild<PushButton*>(QStringLiteral("scaleToWidthButton"))->isVisible())
        return QStringLiteral("the zoom buttons are hidden after both runs");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The IEC summary page after a calculation

bool prepareIecTable(SceneContext& context, QString* error)
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    if (!scene.task) {
        *error = QStringLiteral("no task for the IEC table");
        return false;
    }
    // Disturbance level, sensitivity check, inception and extinction tests on every phase,
    // stepping through 1, 1.7 and 2 U0.
    if (!MeasuredTaskFixture::addIecTest(scene.task, 6) ||
        !MeasuredTaskFixture::addIecTest(scene.task, 10, 5e-12) ||
        !MeasuredTaskFixture::addIecTest(scene.task, 4) ||
        !MeasuredTaskFixture::addIecTest(scene.task, 5)) {
        *error = QStringLiteral("the IEC measurements could not be built");
        return false;
    }
    QWidget* stage = context.newStage();
    auto* layout = new QVBoxLayout(stage);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* table = new IecTableWidget(stage);
    layout->addWidget(table);
    stage->show();
    table->setTask(scene.task);
    // The table being enabled is the sign that the calculation is over, so setTask has to come
    // before this wait. The wait processes events, which lets the result arrive in this thread.
    if (!SceneContext::waitFor([table] { return table->table()->isEnabled(); }, Timeout)) {
        *error = QStringLiteral("the calculation did not finish");
        return false;
    }
    return true;
}

// The cell texts show that the calculation delivered values, the label sizes that the titles are
// readable, and the pixel count at the end that the table was really painted. The first failure
// ends the check and names its row or phase.
QString checkIecTable(const QImage& picture, SceneContext& context)
{
    auto* widget = shownChild<IecTableWidget>(context);
    if (!widget || !widget->table()->isEnabled())
        return QStringLiteral("no filled IEC table");
    QTableWidget* table = widget->table();
    // Phase 0 is read from column 1 and phase 2 from column 3. Column 0 is left out, as the row
    // titles are separate labels that the loop further down looks up by name.
    for (int phase = 0; phase < 3; ++phase) {
        // Row 1 comes from a level saved in the report, which this task has none of.
        for (int row = 0; row < 13; ++row) {
            if (row == 1)
                continue;
            const QString text = table->item(row, phase + 1)->text();
            // A lone dash is treated like an empty cell, so a row the calculation left without a
            // value fails.
            if (text.isEmpty() || text == QLatin1String("-"))
                return QStringLiteral("row %1 of phase %2 shows \"%3\"")
                    .arg(row)
                    .arg(phase)
                    .arg(text);
        }
        // Row 12 has already passed as not empty; here it must also carry exactly the text for
        // this operating mode.
        if (table->item(12, phase + 1)->text() != operationModeText(3, true))
            return QStringLiteral("phase %1 names no operating mode").arg(phase);
    }
    // Row 1 is included this time: it has no value in this task, but its title must still fit.
    for (int row = 0; row < 13; ++row) {
        auto* title = widget->findChild<Label*>(QStringLiteral("rowLabel%1").arg(row));
        if (!title || !textFits(title, title->text()))
            return QStringLiteral("the title of row %1 is cut off").arg(row);
    }
    // Compared without a tolerance, so the factor has to arrive as the very double written here. A
    // value computed on the way, with another rounding, would fail. The index counts from 0 like
    // the table rows.
    if (widget->rows().at(7).factor != 1.7)
        return QStringLiteral("the second factor is not the configured 1.7");
    const QRect tableRect(table->mapTo(context.shown(), QPoint(0, 0)), table->size());
    if (countPixels(picture, tableRect, QColor(Qt::black), 100) < 500)
        return QStringLiteral("the table shows little text");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// A VWD and a leakage-current entry, the VWD one selected

Measurement* addVwdMeasurement(Task* task, int phase, double voltage, int chunks, bool leakCurrent)
{
    // Fields not set here keep the defaults of Spec. With leakCurrent set, the same helper builds
    // the measurement behind the leakage-current entry.
    ReportingMeasurements::Spec spec;
    spec.phase = phase;
    spec.testVoltage = voltage;
    spec.chunks = chunks;
    spec.leakCurrent = leakCurrent;
    return ReportingMeasurements::add(task, spec);
}

bool prepareListItems(SceneContext& context, QString* error)
{
    const ReportFixture::Scene scene = ReportFixture::makeScene();
    // The two measurements differ in phase, voltage and chunk count, so swapped entries would be
    // noticed. checkListItems expects 26000.0 with 12 chunks to read "26 kV" and "12", and 34600.0
    // with 7 chunks to read "34.6 kV" and "7".
    Measurement* vwd = scene.task ? addVwdMeasurement(scene.task, 1, 26000.0, 12, false) : nullptr;
    Measurement* leak = scene.task ? addVwdMeasurement(scene.task, 2, 34600.0, 7, true) : nullptr;
    if (!vwd || !leak) {
        *error = QStringLiteral("no measurements for the list entries");
        return false;
    }
    QWidget* stage = context.newStage();
    auto* row = new QHBoxLayout(stage);
    row->setContentsMargins(40, 40, 40, 40);
    // A side bar's width, as the entries show there.
    auto* column = new QWidget(stage);
    // The multiplication has to come first: in integers 3 / 10 is 0, and the column would have no
    // width.
    column->setFixedWidth(SceneContext::Width * 3 / 10);
    auto* list = new QVBoxLayout(column);
    auto* first = new VwdMeasurementListItem(vwd, column);
    auto* second = new LeakCurrentMeasurementListItem(leak, column);
    list->addWidget(new Label(QStringLiteral("VWD"), column));
    list->addWidget(first);
    list->addWidget(new Label(QStringLiteral("Leakage current"), column));
    list->addWidget(second);
    // This stretch and the one in the row take up the spare space, so the entries stay together at
    // the top left and are not pulled apart over the stage.
    list->addStretch();
    row->addWidget(column);
    row->addStretch();
    stage->show();
    // The mark for the report and the selection are two separate states. The first entry gets both
    // and the second neither, which lets checkListItems test the check box and the highlight
    // independently.
    first->setChecked(true);
    first->setSelected(true);
    // The scene counts as prepared only when the wait for the worker succeeds.
    return ReportFixture::waitForWorker();
}

QString checkListItems(const QImage& picture, SceneContext& context)
{
    auto* vwd = shownChild<VwdMeasurementListItem>(context);
    auto* leak = shownChild<LeakCurrentMeasurementListItem>(context);
    if (!vwd || !leak)
        return QStringLiteral("the entries are missing");
    // Both entry types are held through their common base, so one loop can compare them with their
    // own expected texts.
    const struct
    {
        MeasurementListItem* item;
        QString voltage;
        QString count;
    } expected[] = {{vwd, QStringLiteral("26 kV"), QStringLiteral("12")},
                    {leak, QStringLiteral("34.6 kV"), QStringLiteral("7")}};
    for (const auto& entry : expected) {
        // The search starts at the entry and not at the stage, because both entries use the same
        // object names for their labels.
        auto text = [&](const char* name) {
            return entry.item->findChild<Label*>(QLatin1String(name))->text();
        };
        if (text("voltageLabel") != entry.voltage || text("eventCountLabel") != entry.count ||
            text("opModeLabel") != operationModeText(5, true))
            return QStringLiteral("an entry shows %1, %2, %3")
                .arg(text("voltageLabel"), text("eventCountLabel"), text("opModeLabel"));
        // Goes through all labels the entry reports, beyond the three compared above. Empty ones
        // are skipped, as they have no text that could be cut off.
        for (Label* label : entry.item->labels()) {
            if (!label->text().isEmpty() && !textFits(label, label->text()))
                return QStringLiteral("\"%1\" is cut off").arg(label->text());
        }
    }
    if (!vwd->checkBox()->isChecked())
        return QStringLiteral("the VWD entry is not marked for the report");
    // The two limits lie well apart. For an entry of 300 x 60, 18000 pixels, the selected one
    // needs at least 9000 in the highlight colour, which leaves room for its text and controls,
    // while the other may have at most 1800.
    const QRect selected(vwd->mapTo(context.shown(), QPoint(0, 0)), vwd->size());
    const QColor highlight = vwd->palette().color(QPalette::Highlight);
    if (countPixels(picture, selected, highlight, 10) < selected.width() * selected.height() / 2)
        return QStringLiteral("the selected entry is not highlighted");
    const QRect other(leak->mapTo(context.shown(), QPoint(0, 0)), leak->size());
    if (countPixels(picture, other, highlight, 10) > other.width() * other.height() / 10)
        return QStringLiteral("the other entry is highlighted too");
    return QString();
}

// ---------------------------------------------------------------------------------------------
// The print panel while a report prints

constexpr int PrintProgress = 42;

// Needs no task and no print: the panel is put into its printing state by hand, so there is
// nothing to wait for and no way to fail. The stretch on the left and the one above push the panel
// to the lower right corner.
bool preparePrintPanel(SceneContext& context, QString* error)
{
    Q_UNUSED(error)
    QWidget* stage = context.newStage();
    auto* row = new QHBoxLayout(stage);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    auto* sidebar = new QWidget(stage);
    sidebar->setFixedWidth(SceneContext::Width * 3 / 10);
    auto* column = new QVBoxLayout(sidebar);
    column->addStretch();
    auto* panel = new ReportingPrintWidget(sidebar);
    column->addWidget(panel);
    row->addWidget(sidebar);
    stage->show();
    // As the reporting screen drives it while the task controller reports a print.
    panel->setButtonsDisabled(true);
    panel->setPrintProgressVisible(true);
    panel->setProgressValue(PrintProgress);
    return true;
}

// The widget states are checked before the pixels: the bar visible at the value set, both buttons
// disabled and their texts whole. The scan at the end then tests that the bar is also drawn to
// that value.
QString checkPrintPanel(const QImage& picture, SceneContext& context)
{
    auto* panel = shownChild<ReportingPrintWidget>(context);
    if (!panel)
        return QStringLiteral("no print panel");
    QProgressBar* bar = panel->progressBar();
    if (!bar->isVisible() || bar->value() != PrintProgress)
        return QStringLiteral("the progress is not shown");
    if (panel->printButton()->isEnabled() || panel->shareButton()->isEnabled())
        return QStringLiteral("the buttons are enabled while printing");
    for (PushButton* button : {panel->printButton(), panel->shareButton()}) {
        if (!textFits(button, button->text()))
            return QStringLiteral("\"%1\" is cut off").arg(button->text());
    }
    // The filled part of the bar in the highlight colour, about as long as the progress.
    const QRect barRect(bar->mapTo(context.shown(), QPoint(0, 0)), bar->size());
    const QColor fill = bar->palette().color(QPalette::Highlight);
    int filled = 0;
    // One row of pixels at half height stands for the whole bar. QRect::right() is the last column
    // inside the rectangle, hence the <= in the loop.
    const int y = barRect.center().y();
    for (int x = barRect.left(); x <= barRect.right(); ++x)
        filled += colorsClose(picture.pixelColor(x, y), fill, 40) ? 1 : 0;
    // The progress of 42 should give a share near 0.42. The range leaves room for a frame or for
    // text drawn over the filled part: on a bar 400 pixels wide about 168 are expected, and 120 to
    // 220 pass.
    const double share = double(filled) / barRect.width();
    if (share < 0.3 || share > 0.55)
        return QStringLiteral("%1 % of the bar is filled").arg(qRound(share * 100));
    return QString();
}

// The scenes are registered while the program's static objects are initialised. The chain stops at
// the first add that returns false, so a name already taken also keeps the scenes after it from
// being registered. The empty last member means that the scene brings no picture function of its
// own, unlike the routine dialog's.
const bool registered =
    SceneRegistry::add({QStringLiteral("pdf-viewer"),
                        QStringLiteral("the PDF viewer on a generated 12-page report after both "
                                       "rendering runs, page 2 shown"),
                        preparePdfViewer,
                        checkPdfViewer,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("iec-table"),
                        QStringLiteral("the IEC summary page after a calculation of inception and "
                                       "disturbance-level measurements on three phases"),
                        prepareIecTable,
                        checkIecTable,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("reporting-list-items"),
                        QStringLiteral("a VWD entry (marked and selected) and a leakage-current "
                                       "entry of the report side bar"),
                        prepareListItems,
                        checkListItems,
                        {}}) &&
    SceneRegistry::add({QStringLiteral("print-panel"),
                        QStringLiteral("the print and share panel while a report prints"),
                        preparePrintPanel,
                        checkPrintPanel,
                        {}});

} // namespace
