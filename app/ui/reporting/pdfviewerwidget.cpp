/*
 * Shows a PDF by letting an external tool turn it into page images, once at screen resolution for
 * a quick first view and once more at a higher resolution to replace those pages. The directory
 * watcher and the end of the tool both lead to readPages, which passes finished files to one
 * reader at a time on a pool thread. Its images come back through queued signals, and when a run
 * is used up onPagesRead starts the second run or ends the work. The run number ties late results
 * to their run and is 0 once rendering is over. Saving copies the PDF itself, and printing hands
 * it to a separate process.
 */
#include "ui/reporting/pdfviewerwidget.h"

#include "core/globalconfiguration.h"
#include "data/filecopy.h"
#include "ui/filedialog/filedialog.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QMap>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <qxtlogger.h>

namespace {

const char Tag[] = "[PdfViewerWidget]:";
// Used for the second rendering run. The print command is given the PDF file and takes no
// resolution.
const int PrintResolution = 300;
const int PrintTimeoutMs = 30000;
// Also the longest time that closing the viewer can block the GUI thread.
const int StopTimeoutMs = 30000;
const int MinimumPageWidth = 300;

PushButton* toolButton(const QString& name, const QString& icon, QWidget* parent)
{
    auto* button = new PushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(50, 50);
    button->setIconSize(QSize(26, 26));
    // The button for maximizing passes no icon, because updateMinMaxIcon chooses it from the
    // window state.
    if (!icon.isEmpty())
        button->setIcon(icon);
    return button;
}

// An absolute path of an existing executable file for the command (a path, or a name looked up
// on the executable search path); empty when there is none.
QString resolveProgram(const QString& command)
{
    if (command.isEmpty())
        return QString();
    QString path = command;
    // A bare name such as "lpr" is searched for, while "/usr/bin/lpr" and "bin/lpr" are taken as
    // paths, the latter relative to the current directory.
    if (!QFileInfo(command).isAbsolute() && !command.contains(QLatin1Char('/')))
        path = QStandardPaths::findExecutable(command);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isExecutable())
        return QString();
    return info.absoluteFilePath();
}

// A page image in a format a pixmap takes over without converting it.
QImage readPageImage(const QString& path)
{
    QImageReader reader(path);
    // A file that cannot be decoded gives a null image, and read still reports it. Leaving it out
    // would create a gap, and onPageRead would then drop the pages that follow in the first run.
    QImage image = reader.read();
    if (image.isNull())
        return image;
    const QImage::Format format =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    // Converting here keeps that work on the pool thread; otherwise it would fall to the GUI
    // thread when the pixmap is made.
    if (image.format() != format)
        image = std::move(image).convertToFormat(format);
    return image;
}

} // namespace

// Reads page images of one run on a pool thread, in page order, and hands each over to the
// viewer by a queued signal; a file read is removed, so the next run's file of that page is
// known to be new. The reader belongs to no thread, so the pool thread that uses it may delete
// it; a viewer destroyed meanwhile simply receives nothing more.
class PdfPageReader : public QObject
{
    Q_OBJECT
public:
    PdfPageReader(int run, const QList<QPair<int, QString>>& pages,
                  std::shared_ptr<std::atomic<bool>> cancelled)
        : m_run(run)
        , m_pages(pages)
        , m_cancelled(std::move(cancelled))
    {}

    void read()
    {
        for (const QPair<int, QString>& page : qAsConst(m_pages)) {
            // Tested before and after the decoding, which is the slow part. A cancelled reader
            // returns without emitting finished, so that signal stands for a complete pass over
            // its pages.
            if (m_cancelled->load())
                return;
            const QImage image = readPageImage(page.second);
            QFile::remove(page.second);
            if (m_cancelled->load())
                return;
            emit pageRead(m_run, page.first, image);
        }
        emit finished(m_run);
    }

signals:
    void pageRead(int run, int index, const QImage& image);
    void finished(int run);

private:
    int m_run;
    QList<QPair<int, QString>> m_pages;
    // Shared with the viewer, so the flag outlives whichever of the two goes first.
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

PdfViewerWidget::PdfViewerWidget(const QString& pdfPath, QWidget* parent)
    : QDialog(parent)
    , m_command(GlobalConfiguration::instance()->popplerCommand())
    , m_pdfPath(pdfPath)
{
    setObjectName(QStringLiteral("PdfViewerWidget"));
    setWindowTitle(tr("PDF Viewer"));
    auto* layout = new QVBoxLayout(this);
    auto* toolBar = new QWidget(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    auto* tools = new QHBoxLayout(toolBar);
    m_printButton = toolButton(QStringLiteral("printButton"),
                               QStringLiteral(":/icons/default/misc/print.png"), toolBar);
    m_saveButton = toolButton(QStringLiteral("saveButton"),
                              QStringLiteral(":/icons/default/misc/save.png"), toolBar);
    m_scaleToWidthButton =
        toolButton(QStringLiteral("scaleToWidthButton"),
                   QStringLiteral(":/icons/default/misc/fit_paper_width.png"), toolBar);
    m_scaleToHeightButton =
        toolButton(QStringLiteral("scaleToHeightButton"),
                   QStringLiteral(":/icons/default/misc/fit_paper_high.png"), toolBar);
    m_prevPageButton = toolButton(QStringLiteral("prevPageButton"),
                                  QStringLiteral(":/icons/default/arrows/left.png"), toolBar);
    m_nextPageButton = toolButton(QStringLiteral("nextPageButton"),
                                  QStringLiteral(":/icons/default/arrows/right.png"), toolBar);
    m_minMaxButton = toolButton(QStringLiteral("minMaxButton"), QString(), toolBar);
    m_closeButton = toolButton(QStringLiteral("closeButton"),
                               QStringLiteral(":/icons/default/misc/cancel.png"), toolBar);
    m_pageCounterLabel = new Label(QStringLiteral("0/0"), toolBar);
    m_pageCounterLabel->setObjectName(QStringLiteral("pageCounterLabel"));
    m_progressWidget = new QProgressIndicator(toolBar);
    m_progressWidget->setObjectName(QStringLiteral("progressWidget"));
    m_scaleToWidthButton->setCheckable(true);
    m_scaleToHeightButton->setCheckable(true);
    m_printButton->setWhatsThis(tr("Send this report to a printer to create a real printout"));
    m_saveButton->setWhatsThis(tr("Store this report into the local filesystem"));
    m_prevPageButton->setWhatsThis(tr("Switch to the previouse page of report"));
    m_nextPageButton->setWhatsThis(tr("Switch to the next page of report"));
    m_printButton->setShortcut(QKeySequence(QKeySequence::Print));
    m_saveButton->setShortcut(QKeySequence(QKeySequence::Save));
    tools->addWidget(m_printButton);
    tools->addWidget(m_saveButton);
    tools->addSpacing(50);
    tools->addWidget(m_scaleToWidthButton);
    tools->addWidget(m_scaleToHeightButton);
    tools->addStretch();
    tools->addWidget(m_prevPageButton);
    tools->addWidget(m_pageCounterLabel);
    tools->addWidget(m_nextPageButton);
    tools->addStretch();
    tools->addWidget(m_progressWidget);
    tools->addWidget(m_minMaxButton);
    tools->addWidget(m_closeButton);
    layout->addWidget(toolBar);

    auto* border = new QWidget(this);
    border->setObjectName(QStringLiteral("borderWidget"));
    border->setStyleSheet(QStringLiteral("QWidget#borderWidget {background-color: gray}"));
    auto* borderLayout = new QVBoxLayout(border);
    m_scrollArea = new QScrollArea(border);
    m_scrollArea->setObjectName(QStringLiteral("scrollArea"));
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    m_pageLabel = new Label(m_scrollArea);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setMinimumWidth(MinimumPageWidth);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    // A message in place of the pages wraps within the page area.
    m_pageLabel->setWordWrap(true);
    m_scrollArea->setWidget(m_pageLabel);
    borderLayout->addWidget(m_scrollArea);
    layout->addWidget(border, 1);

    // Scaling is offered once the second run is complete; onPagesRead shows the two buttons then.
    m_scaleToWidthButton->hide();
    m_scaleToHeightButton->hide();
    resize(1024, 768);
    setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    m_printTimeout.setSingleShot(true);
    m_printTimeout.setInterval(PrintTimeoutMs);
    connect(&m_printTimeout, &QTimer::timeout, this, [this] {
        // The text takes its number from the timer, so 30000 ms reads as 30 seconds and follows a
        // changed interval.
        onPrintFailed(tr("The printer did not take the report within %1 seconds.")
                          .arg(m_printTimeout.interval() / 1000));
    });

    // The tool is the operator's own setting, resolved here so that the log tells which
    // program runs; one that is not there shows at once instead of a loading page.
    const QString program = resolveProgram(m_command);
    if (program.isEmpty()) {
        showToolMissing();
    } else {
        m_command = program;
        m_progressWidget->startAnimation();
        // The watch and the connections are set up before startRun, so neither the first page file
        // nor a failed start can be missed.
        m_watcher.addPath(m_tempDir.path());
        connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
                &PdfViewerWidget::readPages);
        connect(&m_renderer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                &PdfViewerWidget::onProcessFinished);
        connect(&m_renderer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // A tool that cannot start never reports its end.
            if (error == QProcess::FailedToStart) {
                qWarning() << Tag << "Poppler error:" << m_renderer.errorString();
                showToolMissing();
            }
        });
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The larger of the two axis resolutions is rounded to a whole number: 96.0 and 95.6 give
        // 96. Without a screen 96 is assumed.
        const int screenResolution =
            screen ? qRound(qMax(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY()))
                   : 96;
        startRun(screenResolution);
    }

    connect(m_nextPageButton, &PushButton::clicked, this, &PdfViewerWidget::nextPage);
    connect(m_prevPageButton, &PushButton::clicked, this, &PdfViewerWidget::prevPage);
    connect(m_printButton, &PushButton::clicked, this, &PdfViewerWidget::onPrintButtonClicked);
    connect(m_saveButton, &PushButton::clicked, this, &PdfViewerWidget::onSaveButtonClicked);
    connect(m_closeButton, &PushButton::clicked, this, &PdfViewerWidget::onCloseButtonClicked);
    connect(m_scaleToHeightButton, &PushButton::clicked, this,
            &PdfViewerWidget::onZoomButtonClicked);
    connect(m_scaleToWidthButton, &PushButton::clicked, this,
            &PdfViewerWidget::onZoomButtonClicked);
    connect(m_minMaxButton, &PushButton::clicked, this, &PdfViewerWidget::onMinMaxButtonClicked);
    connect(this, &PdfViewerWidget::changedPage, this, &PdfViewerWidget::onCurrentPageChanged);
    connect(this, &PdfViewerWidget::changedZoom, this, &PdfViewerWidget::resizePage);
    auto* previous = new QAction(this);
    previous->setShortcuts(
        {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Left)});
    // The keys go through the button's click, which does nothing while the button is disabled, so
    // they obey the same limits. Adding the action to the dialog as well lets the keys work
    // wherever the focus is in the window.
    connect(previous, &QAction::triggered, m_prevPageButton, &PushButton::click);
    m_prevPageButton->addAction(previous);
    addAction(previous);
    auto* next = new QAction(this);
    next->setShortcuts(
        {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Right)});
    connect(next, &QAction::triggered, m_nextPageButton, &PushButton::click);
    m_nextPageButton->addAction(next);
    addAction(next);

    updateMinMaxIcon();
    // Wheel events over the page go through eventFilter, which turns pages at the ends of the
    // scroll range.
    m_pageLabel->installEventFilter(this);
    updateNavigation();
    // Puts up the loading text until the first page arrives. Without the tool, showToolMissing has
    // already set its message.
    if (m_toolFound)
        resizePage();
}

PdfViewerWidget::~PdfViewerWidget()
{
    // Needed for a viewer that is destroyed without a close event. After a close the first two
    // steps find nothing left to stop.
    stopReading();
    stopProcess();
    // Destroying a QProcess kills its program, so a print under way must be detached before the
    // viewer's children are deleted.
    releasePrinter();
}

PdfViewerWidget::Command PdfViewerWidget::buildCommand(int resolution, bool print) const
{
    if (print) {
        // An empty program means that the command was not found, which the caller has to test. The
        // resolution plays no part in this branch.
        Command command{resolveProgram(QStringLiteral("lpr")), {}};
        const QString printer = GlobalConfiguration::instance()->defaultPrinterName();
        // Without a configured name the option is left out, and lpr uses its own default printer.
        if (!printer.isEmpty())
            command.arguments << QStringLiteral("-P") << printer;
        command.arguments << m_pdfPath;
        return command;
    }
    // With the format "png" and resolution 96 the arguments are -png, -r, 96, the PDF path and the
    // prefix "page" in the temporary directory. The tool adds the page number to that prefix, and
    // readPages takes it from there.
    return {m_toolFound ? m_command : QString(),
            {QLatin1Char('-') + m_imageFormat, QStringLiteral("-r"), QString::number(resolution),
             m_pdfPath, QDir(m_tempDir.path()).absoluteFilePath(QStringLiteral("page"))}};
}

void PdfViewerWidget::startRun(int resolution)
{
    // The first run gets number 1 and the second number 2. The count of pages read starts again at
    // 0, because the second run numbers its files from page 1 again.
    ++m_run;
    m_runEnded = false;
    m_pagesRead = 0;
    const Command command = buildCommand(resolution, false);
    qDebug() << Tag << "Starting" << command.program << command.arguments;
    m_renderer.start(command.program, command.arguments);
}

void PdfViewerWidget::showToolMissing()
{
    // Set first, since updateNavigation and resizePage rely on it later to keep the page buttons
    // off and the message in place.
    m_toolFound = false;
    m_progressWidget->stopAnimation();
    m_progressWidget->hide();
    m_pageLabel->setPixmap(QPixmap());
    m_pageLabel->setText(tr("Poppler not found! (%1)").arg(m_command));
    m_nextPageButton->setEnabled(false);
    m_prevPageButton->setEnabled(false);
    m_scaleToWidthButton->setEnabled(false);
    m_scaleToHeightButton->setEnabled(false);
    // Keeps renderingDone from being emitted again if the work had already been reported as done.
    if (!m_done) {
        m_done = true;
        emit renderingDone();
    }
}

void PdfViewerWidget::stopProcess()
{
    if (m_renderer.state() == QProcess::NotRunning)
        return;
    // With the signals blocked, the end of the tool does not reach onProcessFinished, which would
    // otherwise go on to read pages or start the next run.
    m_renderer.blockSignals(true);
    m_progressWidget->show();
    m_progressWidget->startAnimation();
    // terminate asks the tool to end and kill forces it. The wait then blocks this thread until
    // the end is seen or 30 seconds have passed.
    m_renderer.terminate();
    m_renderer.kill();
    m_renderer.waitForFinished(StopTimeoutMs);
    m_progressWidget->stopAnimation();
    m_renderer.blockSignals(false);
}

void PdfViewerWidget::stopReading()
{
    // Does not wait for the pool thread. The reader keeps its own share of the flag and stops at
    // its next test.
    if (m_readCancelled)
        m_readCancelled->store(true);
    m_readCancelled.reset();
}

void PdfViewerWidget::onProcessFinished(int)
{
    if (m_closing)
        return;
    ++m_finishedRuns;
    // Must be set before readPages, which then takes the last page as complete too. If a reader is
    // still busy, readPages returns at once, and the handler of the reader's finished signal calls
    // it again.
    m_runEnded = true;
    const QString output = QString::fromLocal8Bit(m_renderer.readAllStandardOutput()).trimmed();
    const QString errors = QString::fromLocal8Bit(m_renderer.readAllStandardError()).trimmed();
    if (!output.isEmpty())
        qDebug() << Tag << "Poppler output:" << output;
    // Kept for showUnreadable. The exit code is not used: what counts is whether the run produced
    // pages.
    if (!errors.isEmpty()) {
        qWarning() << Tag << "Poppler error:" << errors;
        m_errors = errors;
    }
    readPages();
}

void PdfViewerWidget::showUnreadable()
{
    // What the tool said, on one line and not beyond a sentence or two.
    QString reason = m_errors;
    reason.replace(QLatin1Char('\n'), QStringLiteral("; "));
    // A text of 250 characters becomes 197 plus three dots, 200 in all; one of exactly 200 stays
    // whole.
    if (reason.size() > 200)
        reason = reason.left(197) + QStringLiteral("...");
    if (reason.isEmpty())
        reason = tr("it holds no page that can be shown");
    // The document name is preferred, and the file path stands in when none was set.
    const QString name = m_documentName.isEmpty() ? m_pdfPath : m_documentName;
    m_unreadable = tr("The report %1 cannot be shown: %2").arg(QDir::toNativeSeparators(name),
                                                                reason);
    qxtLog->error(QStringLiteral("[UI]"), m_unreadable);
    // With run 0, readPages and onPageRead ignore whatever still arrives, including a directory
    // signal caused by the removal below.
    m_run = 0;
    m_watcher.removePath(m_tempDir.path());
    m_tempDir.remove();
    m_progressWidget->stopAnimation();
    m_progressWidget->hide();
    m_printButton->setEnabled(false);
    // Set before resizePage, which would otherwise show the loading text in place of the reason.
    m_done = true;
    updateNavigation();
    resizePage();
    emit renderingDone();
}

void PdfViewerWidget::readPages()
{
    // A call turned away because a reader is busy is not lost, since readPages runs again when
    // that reader finishes.
    if (m_closing || m_reading || m_run == 0)
        return;
    // The tool writes the pages one after another, so while it runs every page but the last
    // one it started is complete.
    QMap<int, QString> found;
    const QFileInfoList files =
        QDir(m_tempDir.path()).entryInfoList({QStringLiteral("*.") + m_imageFormat}, QDir::Files);
    // Takes the digits at the end of the base name: "page-07" gives 7. Keys are numbers, so page
    // 10 sorts after page 9 whatever the padding.
    static const QRegularExpression number(QStringLiteral("(\\d+)$"));
    for (const QFileInfo& file : files) {
        const QRegularExpressionMatch match = number.match(file.completeBaseName());
        if (match.hasMatch())
            found.insert(match.captured(1).toInt(), file.absoluteFilePath());
    }
    // With the files 1, 2 and 3 and the tool still running, 3 may be half written and waits for a
    // later call; 1 and 2 go to the reader.
    if (!m_runEnded && !found.isEmpty())
        found.remove(found.lastKey());
    QList<QPair<int, QString>> pages;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        // File numbers start at 1 and page indexes at 0. With 2 pages already read, the files 3
        // and 4 are passed on as indexes 2 and 3.
        if (it.key() > m_pagesRead)
            pages.append({it.key() - 1, it.value()});
    }
    if (pages.isEmpty()) {
        // The tool has ended, no reader is busy and no file is left. The reader's signals arrive
        // in the order they were emitted, so the images of this run have been delivered by now.
        if (m_runEnded)
            onPagesRead(m_run);
        return;
    }
    // The list of new pages is not empty here, so the map has a last key. It is the highest
    // complete page, as an unfinished one was removed above.
    m_pagesRead = found.lastKey();
    m_reading = true;
    m_readCancelled = std::make_shared<std::atomic<bool>>(false);
    auto* reader = new PdfPageReader(m_run, pages, m_readCancelled);
    // The signal is emitted on the pool thread. The queued connection makes the slot run in the
    // viewer's thread, where pixmaps may be created.
    connect(reader, &PdfPageReader::pageRead, this, &PdfViewerWidget::onPageRead,
            Qt::QueuedConnection);
    connect(
        reader, &PdfPageReader::finished, this,
        [this] {
            // Cleared before the call, which would otherwise return at once. The call picks up
            // files that were written while the reader was busy.
            m_reading = false;
            readPages();
        },
        Qt::QueuedConnection);
    // An object can be moved away only from the thread it belongs to, so this comes before the
    // pool starts. The pool task captures the reader alone and does not use the viewer.
    reader->moveToThread(nullptr);
    QThreadPool::globalInstance()->start([reader] {
        reader->read();
        delete reader;
    });
}

void PdfViewerWidget::onPageRead(int run, int index, const QImage& image)
{
    if (m_closing || run != m_run)
        return;
    QPixmap page = QPixmap::fromImage(image);
    // The first run builds the list, and a page is added only if it is the next in order, so the
    // list has no gaps. The second run replaces pages in place: after 3 pages from the first run,
    // index 1 replaces page 2 and index 3 is dropped.
    if (run == 1) {
        if (index == m_pages.size())
            appendPage(page);
    } else if (index < m_pages.size()) {
        m_pages[index] = page;
        if (index + 1 == m_currentPage)
            resizePage();
    }
}

void PdfViewerWidget::onPagesRead(int run)
{
    if (m_closing || run != m_run)
        return;
    m_readCancelled.reset();
    // A tool that gave no page for an existing file means that the report is unreadable. A PDF
    // that is not there goes on instead, and resizePage has its own message for it.
    if (run == 1 && m_pages.isEmpty() && QFileInfo(m_pdfPath).isFile()) {
        showUnreadable();
        return;
    }
    // The directory and its watch are kept, because the second run writes to the same place.
    if (run == 1) {
        startRun(PrintResolution);
        return;
    }
    // Cleared first, so the signals that deleting the directory may cause find no active run.
    m_run = 0;
    m_watcher.removePath(m_tempDir.path());
    m_tempDir.remove();
    m_scaleToWidthButton->show();
    m_scaleToHeightButton->show();
    m_progressWidget->stopAnimation();
    m_progressWidget->hide();
    m_done = true;
    resizePage();
    emit renderingDone();
}

void PdfViewerWidget::appendPage(const QPixmap& page)
{
    m_pages.append(page);
    updateNavigation();
    // The size equals the current page just when that page has arrived, so it replaces the loading
    // text once and later pages cause no new scaling.
    if (m_pages.size() == m_currentPage)
        resizePage();
    emit pageAppended(m_pages.size());
}

void PdfViewerWidget::updateNavigation()
{
    // Shows "0 / 0" while there is no page, although the current page number may already be 1.
    m_pageCounterLabel->setText(QStringLiteral("%1 / %2")
                                    .arg(m_pages.isEmpty() ? 0 : m_currentPage)
                                    .arg(m_pages.size()));
    // The count grows while pages come in, so the button for the next page becomes usable as soon
    // as there is one to go to.
    m_nextPageButton->setEnabled(m_toolFound && m_currentPage < m_pages.size());
    m_prevPageButton->setEnabled(m_toolFound && m_currentPage > 1);
}

void PdfViewerWidget::onCurrentPageChanged(int)
{
    updateNavigation();
}

bool PdfViewerWidget::moveTo(int page)
{
    // False means that nothing changed, either because the page does not exist or because it is
    // shown already. The wheel handling relies on this to decide whether to move the scroll bar.
    if (page < 1 || page > m_pages.size() || page == m_currentPage)
        return false;
    m_currentPage = page;
    // The page is drawn before the signal, so receivers find the new page and its scroll range in
    // place.
    resizePage();
    emit changedPage(m_currentPage);
    return true;
}

bool PdfViewerWidget::nextPage()
{
    return moveTo(m_currentPage + 1);
}

bool PdfViewerWidget::prevPage()
{
    return m_currentPage >= 2 && moveTo(m_currentPage - 1);
}

bool PdfViewerWidget::firstPage()
{
    return !m_pages.isEmpty() && moveTo(1);
}

bool PdfViewerWidget::lastPage()
{
    return !m_pages.isEmpty() && moveTo(m_pages.size());
}

void PdfViewerWidget::resizePage()
{
    if (!isEnabled())
        return;
    if (m_currentPage < 1 || m_currentPage > m_pages.size()) {
        m_pageLabel->setPixmap(QPixmap());
        // Drops the height that a page shown earlier may have required, so a message does not
        // scroll.
        m_pageLabel->setMinimumSize(MinimumPageWidth, 0);
        // The order of the tests sets which message wins: a missing file, then a missing tool,
        // then loading, and last the reason the report is unreadable.
        if (!QFileInfo(m_pdfPath).isFile())
            m_pageLabel->setText(tr("No PDF file found!"));
        else if (!m_toolFound)
            m_pageLabel->setText(tr("Poppler not found! (%1)").arg(m_command));
        else if (!m_done)
            m_pageLabel->setText(tr("Loading PDF. Please Wait!"));
        else
            m_pageLabel->setText(m_unreadable);
    } else {
        const QPixmap& page = m_pages.at(m_currentPage - 1);
        // The area without scroll bars, less the one bar the scaled page will need.
        const QSize area = m_scrollArea->maximumViewportSize();
        QPixmap scaled;
        if (m_zoom == ScaleToHeight) {
            // For an area of 1000 by 700 and a page of 1400 by 900, full height would give a width
            // of 1088, which exceeds 1000. A horizontal bar of 16 pixels then leaves a height of
            // 684, and the page becomes 1064 wide.
            int height = area.height();
            if (page.height() > 0 && page.width() * height / page.height() > area.width())
                height -= m_scrollArea->horizontalScrollBar()->sizeHint().height();
            scaled = page.scaledToHeight(qMax(1, height), Qt::SmoothTransformation);
        } else {
            // The same with the axes swapped: a page of 800 by 1100 at width 1000 would be 1375
            // high, more than 700, so a vertical bar of 16 pixels leaves a width of 984. The lower
            // limit of 1 keeps a tiny window from asking for an empty pixmap.
            int width = area.width();
            if (page.width() > 0 && page.height() * width / page.width() > area.height())
                width -= m_scrollArea->verticalScrollBar()->sizeHint().width();
            scaled = page.scaledToWidth(qMax(1, width), Qt::SmoothTransformation);
        }
        m_pageLabel->setPixmapTinted(false);
        m_pageLabel->setPixmap(scaled);
        // A page wider or taller than the area scrolls instead of being cut off.
        m_pageLabel->setMinimumSize(scaled.size().expandedTo(QSize(MinimumPageWidth, 0)));
    }
    // The scroll area takes the page's size now, so its scroll range is the new page's at once.
    QEvent request(QEvent::LayoutRequest);
    // Sent directly and not posted, because eventFilter moves the scroll bar right after the page
    // turn and needs the new range by then.
    QCoreApplication::sendEvent(m_scrollArea, &request);
    // A click on the active zoom button unchecks it. Setting both states from the zoom mode puts
    // the check back.
    m_scaleToHeightButton->setChecked(m_zoom == ScaleToHeight);
    m_scaleToWidthButton->setChecked(m_zoom == ScaleToWidth);
}

bool PdfViewerWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pageLabel && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scrollArea->verticalScrollBar();
        const int delta = wheel->angleDelta().y();
        // A turned page keeps the step: the scroll area must not scroll the new page away from
        // the edge it was opened at.
        if (bar->value() == bar->minimum() && delta > 0 && m_currentPage > 1) {
            // At the top of page 2, a wheel step up shows page 1 at its bottom edge, so reading
            // continues where it left off. If a page fits the area, both ends of the bar coincide
            // and a single step turns it.
            if (prevPage()) {
                bar->setValue(bar->maximum());
                wheel->accept();
                return true;
            }
        } else if (bar->value() == bar->maximum() && delta < 0 && m_currentPage < m_pages.size()) {
            if (nextPage()) {
                // The counterpart going down: from the bottom of page 2 of 5 the step opens page 3
                // at its top.
                bar->setValue(bar->minimum());
                wheel->accept();
                return true;
            }
        }
        // Away from the ends the event passes on, and the scroll area scrolls as usual.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void PdfViewerWidget::onZoomButtonClicked()
{
    // One slot serves both buttons and tells them apart by the sender. A plain call without a
    // signal has no sender and changes nothing.
    if (sender() == m_scaleToHeightButton)
        m_zoom = ScaleToHeight;
    else if (sender() == m_scaleToWidthButton)
        m_zoom = ScaleToWidth;
    else
        return;
    emit changedZoom(m_zoom);
}

void PdfViewerWidget::onMinMaxButtonClicked()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
    updateMinMaxIcon();
}

void PdfViewerWidget::updateMinMaxIcon()
{
    m_minMaxButton->setIcon(isMaximized()
                                ? QStringLiteral(":/icons/default/misc/collapse.png")
                                : QStringLiteral(":/icons/default/misc/fit_to_width.png"));
}

void PdfViewerWidget::onCloseButtonClicked()
{
    close();
}

void PdfViewerWidget::onSaveButtonClicked()
{
    FileDialog dialog(FileDialog::Save, this);
    dialog.setWindowTitle(tr("Save Report"));
    dialog.selectFile(QStringLiteral("Report"));
    dialog.setNameFilter(tr("Report (*.pdf)"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString target = dialog.selectedFile(true);
    if (target.isEmpty())
        return;
    // The copy replaces an older file only once it is complete, so a failure keeps it.
    QString reason;
    // The PDF itself is copied, so saving works while pages are still loading and without the
    // rendering tool. After a failure the viewer stays open for another attempt.
    if (!copyFileReplacing(m_pdfPath, target, {}, &reason)) {
        qWarning() << Tag << "Can't save the report to" << target << reason;
        QMessageBox::warning(this, tr("Save Report"),
                             tr("The report could not be saved to %1: %2").arg(target, reason));
        return;
    }
    close();
}

void PdfViewerWidget::onPrintButtonClicked()
{
    // One print at a time, because the timeout and the handlers below refer to a single process.
    if (m_printer)
        return;
    // The command is looked up at each press, so an lpr installed while the viewer is open is
    // found.
    const Command command = buildCommand(PrintResolution, true);
    if (command.program.isEmpty()) {
        qWarning() << Tag << "Printing failed: no lpr on the search path";
        QMessageBox::warning(this, tr("Print Report"),
                             tr("The report could not be printed: %1")
                                 .arg(tr("the print command \"lpr\" was not found.")));
        return;
    }
    qDebug() << Tag << "Starting" << command.program << command.arguments;
    m_printer = new QProcess(this);
    connect(m_printer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &PdfViewerWidget::onPrintFinished);
    // Connected before the start, since a failure can be reported as soon as the process is
    // started.
    connect(m_printer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            onPrintFailed(m_printer->errorString());
    });
    m_printButton->setEnabled(false);
    m_printTimeout.start();
    m_printer->start(command.program, command.arguments);
}

void PdfViewerWidget::onPrintFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!m_printer)
        return;
    if (status == QProcess::NormalExit && exitCode == 0) {
        // Released before closing, so the viewer no longer refers to the finished process when it
        // goes.
        releasePrinter();
        close();
        return;
    }
    QString reason = QString::fromLocal8Bit(m_printer->readAllStandardError()).trimmed();
    // The command's own error text comes first. Without one, a normal end with code 1 gives "exit
    // status 1", and a crash gives the process's error string.
    if (reason.isEmpty())
        reason = status == QProcess::NormalExit ? tr("exit status %1").arg(exitCode)
                                                : m_printer->errorString();
    onPrintFailed(reason);
}

void PdfViewerWidget::onPrintFailed(const QString& reason)
{
    // The timeout, a failed start and a bad exit all end here. The first one releases the process,
    // and a later one finds none.
    if (!m_printer)
        return;
    qWarning() << Tag << "Printing failed:" << reason;
    // Must come before the message box, which runs its own event loop: signals of the process or
    // the timer could otherwise arrive while it is open and report the failure again.
    releasePrinter();
    QMessageBox::warning(this, tr("Print Report"),
                         tr("The report could not be printed: %1").arg(reason));
}

void PdfViewerWidget::releasePrinter()
{
    m_printTimeout.stop();
    m_printButton->setEnabled(true);
    QProcess* printer = m_printer;
    m_printer = nullptr;
    if (!printer)
        return;
    // The process may outlive the viewer, so its signals must no longer lead here.
    printer->disconnect(this);
    if (printer->state() == QProcess::NotRunning) {
        // Deleted later and not at once, because this can run inside a signal handler of that same
        // process.
        printer->deleteLater();
        return;
    }
    // A print still running is left to finish on its own.
    printer->setParent(nullptr);
    // Without a parent the process has no owner, so it deletes itself when its program ends.
    connect(printer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), printer,
            &QObject::deleteLater);
}

void PdfViewerWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Scales from the stored full-size page and not from what is on show, so repeated resizing
    // does not blur it.
    resizePage();
}

void PdfViewerWidget::closeEvent(QCloseEvent* event)
{
    // Set first, so images and signals already waiting in the event queue are ignored when they
    // are delivered.
    m_closing = true;
    stopReading();
    stopProcess();
    QDialog::closeEvent(event);
}

#include "pdfviewerwidget.moc"
