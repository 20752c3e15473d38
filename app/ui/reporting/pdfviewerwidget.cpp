#include "ui/reporting/pdfviewerwidget.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/qprogressindicator.h"

#include <QAction>
#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const char Tag[] = "[PdfViewerWidget]:";
const int PrintResolution = 300;

PushButton* toolButton(const QString& name, const QString& icon, QWidget* parent)
{
    auto* button = new PushButton(parent);
    button->setObjectName(name);
    button->setFixedSize(50, 50);
    button->setIconSize(QSize(26, 26));
    button->setIcon(icon);
    return button;
}

} // namespace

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
    // Printing and saving a copy come with the reporting screens.
    m_printButton->setEnabled(false);
    m_saveButton->setEnabled(false);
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
    m_pageLabel->setMinimumWidth(300);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_scrollArea->setWidget(m_pageLabel);
    borderLayout->addWidget(m_scrollArea);
    layout->addWidget(border, 1);

    m_scaleToWidthButton->hide();
    m_scaleToHeightButton->hide();
    resize(1024, 768);
    setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    connect(m_nextPageButton, &PushButton::clicked, this, &PdfViewerWidget::nextPage);
    connect(m_prevPageButton, &PushButton::clicked, this, &PdfViewerWidget::prevPage);
    connect(m_closeButton, &PushButton::clicked, this, &PdfViewerWidget::onCloseButtonClicked);
    connect(m_scaleToHeightButton, &PushButton::clicked, this,
            &PdfViewerWidget::onZoomButtonClicked);
    connect(m_scaleToWidthButton, &PushButton::clicked, this,
            &PdfViewerWidget::onZoomButtonClicked);
    connect(this, &PdfViewerWidget::changedPage, this, &PdfViewerWidget::onCurrentPageChanged);
    connect(this, &PdfViewerWidget::changedZoom, this, &PdfViewerWidget::resizePage);
    auto* previous = new QAction(this);
    previous->setShortcuts(
        {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Up), QKeySequence(Qt::Key_Left)});
    connect(previous, &QAction::triggered, m_prevPageButton, &PushButton::click);
    addAction(previous);
    auto* next = new QAction(this);
    next->setShortcuts(
        {QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Down), QKeySequence(Qt::Key_Right)});
    connect(next, &QAction::triggered, m_nextPageButton, &PushButton::click);
    addAction(next);

    m_progressWidget->startAnimation();
    connect(&m_renderer, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &PdfViewerWidget::onProcessFinished);
    connect(&m_renderer, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A tool that cannot start never reports its end.
        if (error == QProcess::FailedToStart)
            onProcessFinished(-1);
    });
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int screenResolution =
        screen ? qRound(qMax(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY())) : 96;
    startRun(screenResolution);
    updateNavigation();
    resizePage();
}

PdfViewerWidget::~PdfViewerWidget()
{
    stopProcess();
}

QStringList PdfViewerWidget::renderArguments(int resolution) const
{
    return {QLatin1Char('-') + m_imageFormat, QStringLiteral("-r"), QString::number(resolution),
            m_pdfPath, QDir(m_tempDir.path()).absoluteFilePath(QStringLiteral("page"))};
}

void PdfViewerWidget::startRun(int resolution)
{
    m_renderer.start(m_command, renderArguments(resolution));
}

void PdfViewerWidget::stopProcess()
{
    if (m_renderer.state() == QProcess::NotRunning)
        return;
    m_renderer.blockSignals(true);
    m_renderer.kill();
    m_renderer.waitForFinished(30000);
    m_renderer.blockSignals(false);
}

void PdfViewerWidget::onProcessFinished(int)
{
    ++m_finishedRuns;
    const QString output = QString::fromLocal8Bit(m_renderer.readAllStandardOutput()).trimmed();
    const QString errors = QString::fromLocal8Bit(m_renderer.readAllStandardError()).trimmed();
    if (!output.isEmpty())
        qDebug() << Tag << "Poppler output:" << output;
    if (!errors.isEmpty())
        qWarning() << Tag << "Poppler error:" << errors;
    // The tool numbers its pages with leading zeros, so the name order is the page order.
    const QFileInfoList files =
        QDir(m_tempDir.path())
            .entryInfoList({QStringLiteral("*.") + m_imageFormat}, QDir::Files, QDir::Name);
    for (int i = 0; i < files.size(); ++i) {
        const QPixmap page(files.at(i).absoluteFilePath());
        if (m_finishedRuns == 1) {
            appendPage(page);
        } else if (i < m_pages.size()) {
            m_pages[i] = page;
            if (i + 1 == m_currentPage)
                resizePage();
        }
    }
    if (m_finishedRuns == 1) {
        startRun(PrintResolution);
        return;
    }
    m_scaleToWidthButton->show();
    m_scaleToHeightButton->show();
    m_progressWidget->stopAnimation();
    m_progressWidget->hide();
    resizePage();
}

void PdfViewerWidget::appendPage(const QPixmap& page)
{
    m_pages.append(page);
    updateNavigation();
    if (m_pages.size() == m_currentPage)
        resizePage();
}

void PdfViewerWidget::updateNavigation()
{
    m_pageCounterLabel->setText(QStringLiteral("%1 / %2").arg(m_currentPage).arg(m_pages.size()));
    m_nextPageButton->setEnabled(m_currentPage < m_pages.size());
    m_prevPageButton->setEnabled(m_currentPage > 1);
}

void PdfViewerWidget::onCurrentPageChanged(int)
{
    updateNavigation();
}

bool PdfViewerWidget::moveTo(int page)
{
    if (page < 1 || page > m_pages.size() || page == m_currentPage)
        return false;
    m_currentPage = page;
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
    return moveTo(m_currentPage - 1);
}

bool PdfViewerWidget::firstPage()
{
    return moveTo(1);
}

bool PdfViewerWidget::lastPage()
{
    return moveTo(m_pages.size());
}

void PdfViewerWidget::resizePage()
{
    if (m_currentPage < 1 || m_currentPage > m_pages.size()) {
        m_pageLabel->setPixmap(QPixmap());
        if (!QFileInfo(m_pdfPath).isFile())
            m_pageLabel->setText(tr("No PDF file found!"));
        else if (m_finishedRuns < 2)
            m_pageLabel->setText(tr("Loading PDF. Please Wait!"));
        else
            m_pageLabel->clear();
    } else {
        const QPixmap& page = m_pages.at(m_currentPage - 1);
        const QSize area = m_scrollArea->viewport()->size();
        const QPixmap scaled =
            m_zoom == ScaleToHeight
                ? page.scaledToHeight(qMax(1, area.height()), Qt::SmoothTransformation)
                : page.scaledToWidth(qMax(1, area.width()), Qt::SmoothTransformation);
        m_pageLabel->setPixmapTinted(false);
        m_pageLabel->setPixmap(scaled);
    }
    m_scaleToHeightButton->setChecked(m_zoom == ScaleToHeight);
    m_scaleToWidthButton->setChecked(m_zoom == ScaleToWidth);
}

void PdfViewerWidget::onZoomButtonClicked()
{
    if (sender() == m_scaleToHeightButton)
        m_zoom = ScaleToHeight;
    else if (sender() == m_scaleToWidthButton)
        m_zoom = ScaleToWidth;
    else
        return;
    emit changedZoom(m_zoom);
}

void PdfViewerWidget::onCloseButtonClicked()
{
    close();
}

void PdfViewerWidget::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    resizePage();
}

void PdfViewerWidget::closeEvent(QCloseEvent* event)
{
    stopProcess();
    QDialog::closeEvent(event);
}
