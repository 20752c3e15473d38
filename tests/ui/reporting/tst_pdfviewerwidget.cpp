// The PDF viewer renders a report written here with the outside PDF tool, pages through it,
// saves a copy and prints it through a stand-in for the print command.

#include "../../core/coretestsupport.h"
#include "reportingtestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"
#include "ui/reporting/pdfviewerwidget.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QtTest>

using namespace ReportingTest;

namespace {

// In milliseconds, and long enough for a whole document: the tests wait with it for
// isRenderingDone(), which covers both runs of the tool.
constexpr int RenderTimeout = ReportingTest::PdfRenderTimeoutMs;

// Looks a child up by type and object name and gives null when there is none. T cannot be deduced
// from the arguments, so callers have to name it.
template <typename T> T* child(const PdfViewerWidget& viewer, const char* name)
{
    return viewer.findChild<T*>(QLatin1String(name));
}

Label* pageLabel(const PdfViewerWidget& viewer)
{
    return child<Label>(viewer, "pageLabel");
}

// The number of the page the viewer shows, read from its picture once it is laid out.
int shownPageNumber(const PdfViewerWidget& viewer)
{
    // Delivers only the pending layout requests, so the label has its final size before it is
    // grabbed while other queued events stay where they are.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    Label* label = pageLabel(viewer);
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    // The label has no picture while it shows a message. The -1 can never be mistaken for a page
    // number.
    if (shown.isNull())
        return -1;
    // Reads the number from the label as painted, not from its pixmap, so a page that is set but
    // not drawn would be noticed. The pixmap's size goes along because the label may be larger
    // than the page.
    return readPageNumber(grabImage(label), shown.size());
}

// The page image the label shows at this moment.
QImage shownPage(const PdfViewerWidget& viewer)
{
    // Handles no events, so it can be called from within a signal handler, as rendersInTwoRuns()
    // does.
    return pageLabel(viewer)->pixmap(Qt::ReturnByValue).toImage();
}

// Pixels in between black and white: the blur of the page's edges.
int blurredPixels(const QImage& picture)
{
    // Lightness runs from 0 to 255 and both limits are left out: 61 to 194 counts as blur, while
    // 60 still passes as black and 195 as white.
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const int lightness = picture.pixelColor(x, y).lightness();
            if (lightness > 60 && lightness < 195)
                ++count;
        }
    return count;
}

// A wheel step as the window system delivers it: the widget's parents see it when the widget
// leaves it.
void sendWheel(QWidget* target, int delta)
{
    // The centre used below depends on the final size of the target, so pending layouts come
    // first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QPoint centre = target->rect().center();
    // The pixel delta stays empty and the angle delta carries the step: -120 is one notch down,
    // 120 one notch up.
    QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Qt hands an ignored wheel event on to the parent widgets only when it is spontaneous.
    // Without this the event would end at the label.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // Calls notify() directly because sendEvent() would clear the spontaneous mark again.
    qApp->notify(target, &wheel);
}

// A viewer shown on a generated PDF, rendered to the end.
struct RenderedViewer
{
    // The PDF is written before the viewer is made on it. Whether that worked is kept in ready,
    // which a test checks before it calls waitDone().
    explicit RenderedViewer(int pages, const QString& name = QStringLiteral("Report.pdf"))
        : pdf(folder.filePath(name))
    {
        ready = writeNumberedPdf(pdf, pages);
        viewer.reset(new PdfViewerWidget(pdf));
        viewer->show();
    }
    // Runs the event loop until both runs are through and returns false when the time is up.
    bool waitDone()
    {
        return QTest::qWaitFor([this] { return viewer->isRenderingDone(); }, RenderTimeout);
    }

    // The order of the members matters: pdf is built from folder, and on destruction the viewer
    // goes first, so the folder is removed only when nothing shows its file any more.
    QTemporaryDir folder;
    QString pdf;
    bool ready = false;
    std::unique_ptr<PdfViewerWidget> viewer;
};

} // namespace

// Every test works in a temporary folder with a viewer of its own, so only the global
// configuration and the installed seams carry over, and init() sets both anew. Tests of the
// rendering itself use the real tool; those of arguments, stopping and printing put a FakeTool in
// its place and read back how it was called. Most steps of the viewer are asynchronous, so they
// are waited for, while checks made directly after a click state what has to happen within that
// click.
class TestPdfViewerWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rendersInTwoRuns();
    void showsThePageOfItsNumber();
    void wheelTurnsPagesAtTheEdges();
    void missingFileSaysSo();
    void missingOrUnstartableTool_data();
    void missingOrUnstartableTool();
    void renderingArgumentsStayWhole();
    void closingDuringTheFirstRunStopsIt();
    void saveReplacesOnlyWithTheCompleteCopy();
    void saveIntoReadOnlyFolderKeepsTheOldFile();
    void saveCancelledKeepsTheViewer();
    void printing_data();
    void printing();
};

void TestPdfViewerWidget::init()
{
    // Some tests configure a fake or broken tool. The next test would render with it if the
    // default did not come back here.
    GlobalConfiguration::instance()->resetPopplerCommand();
    // The save tests install seams for their own target folder, so the plain working folder is put
    // back before each test.
    installSeams({QDir::currentPath()});
}

void TestPdfViewerWidget::rendersInTwoRuns()
{
    // More than nine pages: the tool pads the page numbers of its images.
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    QVERIFY(writeNumberedPdf(pdf, 12));
    PdfViewerWidget viewer(pdf);
    // Tall enough that the first run's pages are shown enlarged and the second run's reduced.
    viewer.resize(900, 2000);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // Asked for now and kept, because the folder is expected to be gone once rendering is done.
    const QString temporary = viewer.temporaryFolder();
    QVERIFY(QFileInfo(temporary).isDir());
    auto* counter = child<Label>(viewer, "pageCounterLabel");
    QStringList counts;
    bool firstShownAtOnce = false;
    QImage firstRunPicture;
    // Records the counter at the very moment each page arrives. Looking only at the end could not
    // show that pages appear one by one.
    connect(&viewer, &PdfViewerWidget::pageAppended, this, [&](int pages) {
        counts << counter->text();
        // Keeps the picture of page 1 from the first run, since the second run replaces it later.
        if (pages == 1) {
            firstRunPicture = shownPage(viewer);
            firstShownAtOnce = readPageNumber(firstRunPicture, firstRunPicture.size()) == 1;
        }
    });
    QVERIFY(QTest::qWaitFor([&] { return viewer.isRenderingDone(); }, RenderTimeout));

    // The viewer stays on page 1 while the total grows from "1 / 1" to "1 / 12". Exactly twelve
    // entries also mean that the second run replaces pages without announcing them as new.
    QStringList expected;
    for (int page = 1; page <= 12; ++page)
        expected << QStringLiteral("1 / %1").arg(page);
    QCOMPARE(counts, expected);
    QVERIFY(firstShownAtOnce);
    QCOMPARE(viewer.pageCount(), 12);
    QCOMPARE(shownPageNumber(viewer), 1);
    const QImage secondRunPicture = shownPage(viewer);
    // The sharper page takes the same room as the first one, so nothing jumps on the screen, and
    // the two blur counts compare like with like.
    QCOMPARE(secondRunPicture.size(), firstRunPicture.size());
    const int blurBefore = blurredPixels(firstRunPicture);
    const int blurAfter = blurredPixels(secondRunPicture);
    QVERIFY2(
        blurAfter < blurBefore,
        qPrintable(
            QStringLiteral("%1 blurred pixels before, %2 after").arg(blurBefore).arg(blurAfter)));
    QVERIFY(child<PushButton>(viewer, "scaleToWidthButton")->isVisible());
    QVERIFY(child<PushButton>(viewer, "scaleToHeightButton")->isVisible());
    QVERIFY(!child<QProgressIndicator>(viewer, "progressWidget")->isVisible());
    // The images are no longer needed from the disk at this point, so their folder is removed
    // while the viewer is still open.
    QVERIFY(!QFileInfo::exists(temporary));
    QVERIFY(!viewer.isRendering());
}

void TestPdfViewerWidget::showsThePageOfItsNumber()
{
    RenderedViewer rendered(11);
    QVERIFY(rendered.ready);
    QVERIFY(rendered.waitDone());
    PdfViewerWidget& viewer = *rendered.viewer;
    auto* counter = child<Label>(viewer, "pageCounterLabel");
    auto* next = child<PushButton>(viewer, "nextPageButton");
    auto* previous = child<PushButton>(viewer, "prevPageButton");
    QCOMPARE(counter->text(), QStringLiteral("1 / 11"));
    QVERIFY(next->isEnabled() && !previous->isEnabled());

    // Page Up on the first page does nothing.
    QTest::keyClick(&viewer, Qt::Key_PageUp);
    QCOMPARE(viewer.currentPage(), 1);
    // The paging methods tell by their result whether the page changed, so at an end they return
    // false.
    QVERIFY(!viewer.prevPage());
    for (int page = 2; page <= 11; ++page) {
        // Alternates between the two ways to page: even pages are reached with Page Down and odd
        // ones with the button, so 2 by key, 3 by click and so on up to 11.
        if (page % 2)
            QTest::mouseClick(next, Qt::LeftButton);
        else
            QTest::keyClick(&viewer, Qt::Key_PageDown);
        QCOMPARE(counter->text(), QStringLiteral("%1 / 11").arg(page));
        // The counter alone could be right with the wrong image on display, so the number is also
        // read from the page itself.
        QCOMPARE(shownPageNumber(viewer), page);
    }
    QVERIFY(!next->isEnabled() && previous->isEnabled());
    // Page Down on the last page does nothing.
    QTest::keyClick(&viewer, Qt::Key_PageDown);
    QCOMPARE(viewer.currentPage(), 11);
    QVERIFY(!viewer.nextPage());
    QTest::keyClick(&viewer, Qt::Key_Left);
    QCOMPARE(shownPageNumber(viewer), 10);
    QVERIFY(viewer.firstPage());
    QCOMPARE(shownPageNumber(viewer), 1);
    QVERIFY(viewer.lastPage());
    QCOMPARE(shownPageNumber(viewer), 11);

    QTest::mouseClick(child<PushButton>(viewer, "scaleToWidthButton"), Qt::LeftButton);
    QCOMPARE(viewer.zoom(), PdfViewerWidget::ScaleToWidth);
    QVERIFY(child<PushButton>(viewer, "scaleToWidthButton")->isChecked());
    QVERIFY(!child<PushButton>(viewer, "scaleToHeightButton")->isChecked());
    const auto* area = child<QScrollArea>(viewer, "scrollArea");
    // The page and the viewport get their final widths only with the layout, so it is delivered
    // before they are compared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The page fills exactly the width that is left inside the scroll area, which is why no
    // horizontal scroll bar may appear.
    QCOMPARE(pageLabel(viewer)->pixmap(Qt::ReturnByValue).width(), area->viewport()->width());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QCOMPARE(shownPageNumber(viewer), 11);

    auto* minMax = child<PushButton>(viewer, "minMaxButton");
    // The same button maximizes the window and then restores it.
    QTest::mouseClick(minMax, Qt::LeftButton);
    QVERIFY(viewer.isMaximized());
    QTest::mouseClick(minMax, Qt::LeftButton);
    QVERIFY(!viewer.isMaximized());

    QTest::mouseClick(child<PushButton>(viewer, "closeButton"), Qt::LeftButton);
    QVERIFY(!viewer.isVisible());
}

void TestPdfViewerWidget::wheelTurnsPagesAtTheEdges()
{
    RenderedViewer rendered(6);
    QVERIFY(rendered.ready);
    QVERIFY(rendered.waitDone());
    PdfViewerWidget& viewer = *rendered.viewer;
    Label* label = pageLabel(viewer);
    QScrollBar* bar = child<QScrollArea>(viewer, "scrollArea")->verticalScrollBar();

    // Scaled to the height, a page fits: every wheel step turns a page.
    sendWheel(label, -120);
    QCOMPARE(viewer.currentPage(), 2);
    sendWheel(label, 120);
    QCOMPARE(viewer.currentPage(), 1);

    // Scaled to the width, a page is taller than the view and scrolls first.
    QTest::mouseClick(child<PushButton>(viewer, "scaleToWidthButton"), Qt::LeftButton);
    // Goes from page 1 to page 3, so there are pages on both sides for the steps below.
    QVERIFY(viewer.nextPage() && viewer.nextPage());
    // The range of the scroll bar follows from a later layout, so it is waited for.
    QTRY_VERIFY(bar->maximum() > 0);
    // From the middle there is room to scroll, so the step has to move the bar and leave the page
    // at 3.
    bar->setValue(bar->maximum() / 2);
    sendWheel(label, -120);
    QCOMPARE(viewer.currentPage(), 3);
    QVERIFY(bar->value() > bar->maximum() / 2);

    // At the lower end there is nothing left to scroll, so the same step turns to page 4 and
    // starts at its top.
    bar->setValue(bar->maximum());
    sendWheel(label, -120);
    QCOMPARE(viewer.currentPage(), 4);
    QCOMPARE(shownPageNumber(viewer), 4);
    QCOMPARE(bar->value(), bar->minimum());

    // The bar stands at the top of page 4, so a step up goes back to page 3 and lands at its lower
    // end, where reading backwards continues.
    sendWheel(label, 120);
    QCOMPARE(viewer.currentPage(), 3);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestPdfViewerWidget::missingFileSaysSo()
{
    QTemporaryDir folder;
    PdfViewerWidget viewer(folder.filePath(QStringLiteral("missing.pdf")));
    viewer.show();
    // Rendering also counts as done when it could not begin, so waiting for it ends here too.
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isRenderingDone(), RenderTimeout);
    QCOMPARE(viewer.pageCount(), 0);
    QCOMPARE(pageLabel(viewer)->text(), QStringLiteral("No PDF file found!"));
}

void TestPdfViewerWidget::missingOrUnstartableTool_data()
{
    QTest::addColumn<QString>("script");
    // The row without a script leaves the default command in place, which is then looked up by its
    // bare name.
    QTest::newRow("not on the search path") << QString();
    // Executable, but nothing can run it.
    QTest::newRow("cannot start") << QStringLiteral("#!/nonexistent/interpreter\n");
}

void TestPdfViewerWidget::missingOrUnstartableTool()
{
    QFETCH(QString, script);
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    QVERIFY(writeNumberedPdf(pdf, 2));
    // The message names the command as configured: the bare name for the default, the full path
    // for the broken tool.
    QString expected = QStringLiteral("pdftocairo");
    if (!script.isEmpty()) {
        expected = folder.filePath(QStringLiteral("brokentool"));
        QFile tool(expected);
        QVERIFY(tool.open(QIODevice::WriteOnly));
        tool.write(script.toUtf8());
        tool.close();
        // The file has to be executable, or the case would end as a tool not found and never reach
        // the failing start.
        QVERIFY(QFile::setPermissions(expected, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        GlobalConfiguration::instance()->setPopplerCommand(expected);
    }
    // Put in place before the viewer exists, with a folder into which the test placed no tool. It
    // matters for the bare name only, as the broken tool is given by its full path.
    SearchPath path(folder.filePath(QStringLiteral("empty")));
    PdfViewerWidget viewer(pdf);
    viewer.show();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isRenderingDone(), RenderTimeout);
    QCOMPARE(pageLabel(viewer)->text(), QStringLiteral("Poppler not found! (%1)").arg(expected));
    QVERIFY(!viewer.isToolFound());
    // Without pages there is nothing to turn or scale. Printing and saving work on the PDF itself
    // and need no rendered images, so their buttons stay enabled.
    QVERIFY(!child<PushButton>(viewer, "nextPageButton")->isEnabled());
    QVERIFY(!child<PushButton>(viewer, "prevPageButton")->isEnabled());
    QVERIFY(!child<PushButton>(viewer, "scaleToWidthButton")->isEnabled());
    QVERIFY(child<PushButton>(viewer, "printButton")->isEnabled());
    QVERIFY(child<PushButton>(viewer, "saveButton")->isEnabled());
    // It stays so: a resize shows the same message.
    viewer.resize(800, 600);
    QCOMPARE(pageLabel(viewer)->text(), QStringLiteral("Poppler not found! (%1)").arg(expected));
}

void TestPdfViewerWidget::renderingArgumentsStayWhole()
{
    QTemporaryDir folder;
    FakeTool tool(folder.filePath(QStringLiteral("tools")), QStringLiteral("pdftool"));
    QVERIFY(tool.isReady());
    GlobalConfiguration::instance()->setPopplerCommand(tool.path());
    // The name holds spaces, quotes and something that looks like an option. If the command were
    // joined into one line and split again, it would fall apart into several arguments.
    const QString pdf = folder.filePath(QStringLiteral("my \"best\" -r report.pdf"));
    QVERIFY(writeNumberedPdf(pdf, 1));
    PdfViewerWidget viewer(pdf);
    viewer.show();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isRenderingDone(), RenderTimeout);
    // The run's arguments, one each, as given. The tool wrote no page, so the document counts
    // as unreadable after the first run, at the screen's resolution.
    const QStringList arguments = tool.arguments();
    // The five are -png, -r, the resolution, the PDF and the prefix of the image files.
    QCOMPARE(arguments.size(), 5);
    QCOMPARE(arguments.mid(0, 2), (QStringList{QStringLiteral("-png"), QStringLiteral("-r")}));
    bool number = false;
    // The resolution depends on the screen, so it is only checked to be a positive whole number.
    QVERIFY(arguments.at(2).toInt(&number) > 0 && number);
    QCOMPARE(arguments.at(3), pdf);
    QCOMPARE(arguments.at(4),
             QDir(viewer.temporaryFolder()).absoluteFilePath(QStringLiteral("page")));
    QCOMPARE(viewer.pageCount(), 0);
    QVERIFY(!viewer.unreadableMessage().isEmpty());
}

void TestPdfViewerWidget::closingDuringTheFirstRunStopsIt()
{
    QTemporaryDir folder;
    FakeTool tool(folder.filePath(QStringLiteral("tools")), QStringLiteral("pdftool"));
    QVERIFY(tool.isReady());
    // Keeps the first run going far longer than the test takes, so only closing the viewer can end
    // it.
    tool.setSleep(60);
    GlobalConfiguration::instance()->setPopplerCommand(tool.path());
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    QVERIFY(writeNumberedPdf(pdf, 3));
    PdfViewerWidget viewer(pdf);
    QSignalSpy appended(&viewer, &PdfViewerWidget::pageAppended);
    viewer.show();
    // The viewer must be closed while the tool is really running, so the test waits for the sign
    // that it started.
    QTRY_VERIFY(tool.wasRun());
    QVERIFY(viewer.isRendering());
    QCOMPARE(pageLabel(viewer)->text(), QStringLiteral("Loading PDF. Please Wait!"));
    QTest::mouseClick(child<PushButton>(viewer, "closeButton"), Qt::LeftButton);
    QVERIFY(!viewer.isVisible());
    // Checked right after the click with no waiting in between, so closing has to stop the run by
    // itself.
    QVERIFY(!viewer.isRendering());
    // Whatever is still queued from the stopped run adds nothing.
    QTest::qWait(300);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(viewer.pageCount(), 0);
}

void TestPdfViewerWidget::saveReplacesOnlyWithTheCompleteCopy()
{
    RenderedViewer rendered(2);
    QVERIFY(rendered.ready);
    QVERIFY(rendered.waitDone());
    QTemporaryDir target;
    installSeams({target.path()});
    const QString saved = target.filePath(QStringLiteral("Report.pdf"));
    // An older file of the same name makes the save ask before overwriting, and its different
    // contents show whether it was replaced.
    QFile old(saved);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older report") > 0);
    old.close();

    // Both answers are prepared before the click, since the file dialog and the question open and
    // are answered while the click is still being handled.
    answerNextFileDialog(target.path(), QStringLiteral("Report.pdf"));
    ModalAnswer overwrite(QStringLiteral("Yes"));
    QTest::mouseClick(child<PushButton>(*rendered.viewer, "saveButton"), Qt::LeftButton);
    QVERIFY(overwrite.answered());
    // A completed save closes the viewer.
    QVERIFY(!rendered.viewer->isVisible());
    QFile copy(saved);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QFile original(rendered.pdf);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
    // Hidden files are listed too, so a temporary file left over from the copying would show up
    // here.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("Report.pdf")});
}

void TestPdfViewerWidget::saveIntoReadOnlyFolderKeepsTheOldFile()
{
    RenderedViewer rendered(2);
    QVERIFY(rendered.ready);
    QVERIFY(rendered.waitDone());
    QTemporaryDir target;
    installSeams({target.path()});
    const QString saved = target.filePath(QStringLiteral("Report.pdf"));
    QFile old(saved);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("an older report") > 0);
    old.close();
    // Locked only after the old file is written. Declared after target, it is destroyed first,
    // before QTemporaryDir removes the folder.
    ReadOnlyFolder locked(target.path());
    // Permissions do not hold everybody back, the superuser for example. Saving would succeed
    // there and the test would prove nothing.
    if (!locked.ok())
        QSKIP("no folder can be made read-only here");

    answerNextFileDialog(target.path(), QStringLiteral("Report.pdf"));
    ModalAnswer overwrite(QStringLiteral("Yes"));
    MessageBoxWatch messages;
    QTest::mouseClick(child<PushButton>(*rendered.viewer, "saveButton"), Qt::LeftButton);
    // After a failed save the viewer stays open, so the user can pick another folder.
    QVERIFY(rendered.viewer->isVisible());
    QCOMPARE(messages.titles, QStringList{QStringLiteral("Save Report")});
    // Only the start is compared, because the reason after the colon depends on the system.
    QVERIFY2(messages.texts.first().startsWith(
                 QStringLiteral("The report could not be saved to %1: ").arg(saved)),
             qPrintable(messages.texts.first()));
    QFile kept(saved);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("an older report"));
}

void TestPdfViewerWidget::saveCancelledKeepsTheViewer()
{
    RenderedViewer rendered(1);
    QVERIFY(rendered.ready);
    answerNextFileDialog(QDir::currentPath(), QString());
    QTest::mouseClick(child<PushButton>(*rendered.viewer, "saveButton"), Qt::LeftButton);
    // Only a completed save closes the viewer; a cancelled one leaves it as it was.
    QVERIFY(rendered.viewer->isVisible());
}

void TestPdfViewerWidget::printing_data()
{
    QTest::addColumn<bool>("lprThere");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("byShortcut");
    QTest::addColumn<QString>("message");
    // A printer name with spaces and quotes has to reach the command as a single argument.
    QTest::newRow("printed") << true << 0 << QStringLiteral("Office \"West\" 2") << false
                             << QString();
    QTest::newRow("printed by the Print key")
        << true << 0 << QStringLiteral("Lab") << true << QString();
    // Without a printer name the -P option is left out, and lpr gets only the file.
    QTest::newRow("no printer named") << true << 0 << QString() << false << QString();
    // The tool's error output ends with a line break, which the message does not carry.
    QTest::newRow("refused") << true << 1 << QStringLiteral("Lab") << false
                             << QStringLiteral("The report could not be printed: lpr: The "
                                               "printer or class does not exist.");
    QTest::newRow("no print command")
        << false << 0 << QStringLiteral("Lab") << false
        << QStringLiteral("The report could not be printed: the print command \"lpr\" was not "
                          "found.");
}

void TestPdfViewerWidget::printing()
{
    QFETCH(bool, lprThere);
    QFETCH(int, status);
    QFETCH(QString, printer);
    QFETCH(bool, byShortcut);
    QFETCH(QString, message);
    // Stays in the configuration after the test, which does no harm between the rows because each
    // of them sets its own name.
    GlobalConfiguration::instance()->setDefaultPrinterName(printer);
    RenderedViewer rendered(1, QStringLiteral("Cable \"A\" -P report.pdf"));
    QVERIFY(rendered.ready);
    QTemporaryDir tools;
    std::unique_ptr<FakeTool> lpr;
    // A row creates just one of the two, the tool or the changed search path, and the pointers
    // keep it alive until the end of the test.
    std::unique_ptr<SearchPath> path;
    if (lprThere) {
        lpr.reset(new FakeTool(tools.path(), QStringLiteral("lpr")));
        QVERIFY(lpr->isReady());
        lpr->setStatus(status);
        // Set for the successful rows as well. Those must show no message, so the exit status
        // decides about failure and not the mere presence of error output.
        lpr->setErrorOutput("lpr: The printer or class does not exist.\n");
    } else {
        path.reset(new SearchPath(tools.path()));
    }
    PdfViewerWidget& viewer = *rendered.viewer;
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    MessageBoxWatch messages;
    // The shortcut is Ctrl+P; both ways have to lead to the same call.
    if (byShortcut)
        QTest::keyClick(&viewer, Qt::Key_P, Qt::ControlModifier);
    else
        QTest::mouseClick(child<PushButton>(viewer, "printButton"), Qt::LeftButton);
    if (message.isEmpty()) {
        // The window closes only after the command has ended well, which takes the event loop, so
        // it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.isVisible(), 20000);
        QStringList expected;
        // For the printer Lab the arguments are -P, Lab and the file. The tool exists in each row
        // without a message, so lpr is not null in this branch.
        if (!printer.isEmpty())
            expected << QStringLiteral("-P") << printer;
        expected << rendered.pdf;
        QCOMPARE(lpr->arguments(), expected);
        QVERIFY(messages.texts.isEmpty());
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(!messages.texts.isEmpty(), 20000);
        QCOMPARE(messages.texts, QStringList{message});
        QCOMPARE(messages.titles, QStringList{QStringLiteral("Print Report")});
        // After a failure the viewer stays open and the button is enabled again, so printing can
        // be tried once more.
        QVERIFY(viewer.isVisible());
        QVERIFY(!viewer.isPrinting());
        QVERIFY(child<PushButton>(viewer, "printButton")->isEnabled());
    }
}

CORVANE_TEST_MAIN_WITH(QApplication, TestPdfViewerWidget)
#include "tst_pdfviewerwidget.moc"
