#pragma once

#include <QDialog>
#include <QList>
#include <QPixmap>
#include <QProcess>
#include <QTemporaryDir>

class Label;
class PushButton;
class QProgressIndicator;
class QScrollArea;

// The modal viewer of a finished report PDF. It does not read PDF itself: the outside PDF tool
// renders every page into an image, first at the screen's resolution so that pages appear
// quickly, then at print quality, replacing the images in place.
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

    explicit PdfViewerWidget(const QString& pdfPath, QWidget* parent = nullptr);
    ~PdfViewerWidget() override;

    int pageCount() const { return m_pages.size(); }
    int currentPage() const { return m_currentPage; }
    Zoom zoom() const { return m_zoom; }
    // Both rendering runs are over (or none could start).
    bool isRenderingDone() const { return m_finishedRuns >= 2; }

signals:
    void changedPage(int pageNumber);
    void changedZoom(PdfViewerWidget::Zoom zoom);

public slots:
    void onCurrentPageChanged(int newIndex);
    void onZoomButtonClicked();
    void onCloseButtonClicked();
    bool nextPage();
    bool prevPage();
    bool firstPage();
    bool lastPage();
    void resizePage();
    void onProcessFinished(int exitCode);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The tool's arguments for a rendering run; the program and every argument are passed
    // apart, so no path is ever split or read as an option by a shell.
    QStringList renderArguments(int resolution) const;
    void startRun(int resolution);
    void stopProcess();
    void appendPage(const QPixmap& page);
    bool moveTo(int page);
    void updateNavigation();

    QString m_command;
    QString m_pdfPath;
    QList<QPixmap> m_pages;
    int m_currentPage = 1;
    Zoom m_zoom = ScaleToHeight;
    QProcess m_renderer;
    const QString m_imageFormat = QStringLiteral("png");
    QTemporaryDir m_tempDir;
    int m_finishedRuns = 0;

    PushButton* m_printButton = nullptr;
    PushButton* m_saveButton = nullptr;
    PushButton* m_scaleToWidthButton = nullptr;
    PushButton* m_scaleToHeightButton = nullptr;
    PushButton* m_prevPageButton = nullptr;
    PushButton* m_nextPageButton = nullptr;
    PushButton* m_closeButton = nullptr;
    Label* m_pageCounterLabel = nullptr;
    Label* m_pageLabel = nullptr;
    QProgressIndicator* m_progressWidget = nullptr;
    QScrollArea* m_scrollArea = nullptr;
};
