#pragma once

#include <QDialog>
#include <QFileSystemWatcher>
#include <QList>
#include <QPixmap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <memory>

class Label;
class PushButton;
class QProgressIndicator;
class QScrollArea;

// The modal viewer of a finished report PDF. It does not read PDF itself: the outside PDF tool
// renders every page into an image, first at the screen's resolution so that pages appear
// quickly, then at print quality, replacing the images in place. The tools run as processes and
// the page images are read off the GUI thread, so the viewer never waits for either.
class PdfViewerWidget : public QDialog
{
    Q_OBJECT
public:
    enum Zoom
    {
        ScaleToWidth = 0,
        ScaleToHeight = 1
    };
    Q_ENUM(Zoom)

    // A program and its arguments, each argument handed over as it is (no shell, no quoting).
    struct Command
    {
        QString program;
        QStringList arguments;
    };

    explicit PdfViewerWidget(const QString& pdfPath, QWidget* parent = nullptr);
    ~PdfViewerWidget() override;

    QString pdfPath() const { return m_pdfPath; }
    // The file the operator knows the document by (a stored report whose copy is shown), named
    // when the document cannot be shown; the shown file itself when not set.
    void setDocumentName(const QString& name) { m_documentName = name; }
    // Why the document could not be shown; empty while it can or still renders.
    QString unreadableMessage() const { return m_unreadable; }
    int pageCount() const { return m_pages.size(); }
    int currentPage() const { return m_currentPage; }
    Zoom zoom() const { return m_zoom; }
    // Both rendering runs are over and their pages read (or none could start).
    bool isRenderingDone() const { return m_done; }
    bool isToolFound() const { return m_toolFound; }
    // The folder the tool renders into; removed once the pages of both runs are read.
    QString temporaryFolder() const { return m_tempDir.path(); }
    bool isPrinting() const { return m_printer != nullptr; }
    bool isRendering() const { return m_renderer.state() != QProcess::NotRunning; }
    // How long a print may take before it counts as failed (30 s).
    void setPrintTimeout(int milliseconds) { m_printTimeout.setInterval(milliseconds); }

    // Rendering (print false) with the PDF tool at the resolution into the temporary folder, or
    // printing the PDF through the system's print command on the configured printer. The
    // program is an absolute path, empty when the tool or the print command is not there.
    Command buildCommand(int resolution, bool print) const;

signals:
    void changedPage(int pageNumber);
    void changedZoom(PdfViewerWidget::Zoom zoom);
    // A page image of the first run was added.
    void pageAppended(int pageCount);
    // Both runs are over and their pages are in.
    void renderingDone();

public slots:
    void onCurrentPageChanged(int newIndex);
    void onSaveButtonClicked();
    void onPrintButtonClicked();
    void onZoomButtonClicked();
    void onCloseButtonClicked();
    void onMinMaxButtonClicked();
    bool nextPage();
    bool prevPage();
    bool firstPage();
    bool lastPage();
    void resizePage();
    void onProcessFinished(int exitCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startRun(int resolution);
    void stopProcess();
    void stopReading();
    void appendPage(const QPixmap& page);
    bool moveTo(int page);
    void updateNavigation();
    void updateMinMaxIcon();
    void showToolMissing();
    // The first run ended without a page: the tool could not read the document.
    void showUnreadable();
    void readPages();
    void onPageRead(int run, int index, const QImage& image);
    void onPagesRead(int run);
    void onPrintFinished(int exitCode, QProcess::ExitStatus status);
    void onPrintFailed(const QString& reason);
    void releasePrinter();

    QString m_command;
    QString m_pdfPath;
    QString m_documentName;
    // What the tool said on its error channel, and the message built from it when no page came.
    QString m_errors;
    QString m_unreadable;
    QList<QPixmap> m_pages;
    int m_currentPage = 1;
    Zoom m_zoom = ScaleToHeight;
    QProcess m_renderer;
    const QString m_imageFormat = QStringLiteral("png");
    QTemporaryDir m_tempDir;
    int m_finishedRuns = 0;
    // The run under way (1 screen resolution, 2 print quality), 0 before and after both.
    int m_run = 0;
    bool m_runEnded = false;
    // Pages of the run under way read so far, and whether a reader is at work.
    int m_pagesRead = 0;
    bool m_reading = false;
    QFileSystemWatcher m_watcher;
    bool m_toolFound = true;
    bool m_done = false;
    bool m_closing = false;
    // Set when the pages being read are no longer wanted; shared with the reader.
    std::shared_ptr<std::atomic<bool>> m_readCancelled;
    QProcess* m_printer = nullptr;
    QTimer m_printTimeout;

    PushButton* m_printButton = nullptr;
    PushButton* m_saveButton = nullptr;
    PushButton* m_scaleToWidthButton = nullptr;
    PushButton* m_scaleToHeightButton = nullptr;
    PushButton* m_prevPageButton = nullptr;
    PushButton* m_nextPageButton = nullptr;
    PushButton* m_minMaxButton = nullptr;
    PushButton* m_closeButton = nullptr;
    Label* m_pageCounterLabel = nullptr;
    Label* m_pageLabel = nullptr;
    QProgressIndicator* m_progressWidget = nullptr;
    QScrollArea* m_scrollArea = nullptr;
};
