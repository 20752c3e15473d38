/*
 * Runs the panel with the print and share buttons and the progress bar. A request to print or
 * share leaves as a signal, and the owner answers by disabling buttons and setting the progress.
 * Three flags hold the reasons for a disabled button, and updateButtons() derives the enabled
 * states from them, so a new reason belongs there and not in a direct setEnabled() call.
 */
#include "ui/reporting/reportingprintwidget.h"

#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "reports/reportmanager.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/pdfviewerwidget.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

#include <memory>

ReportingPrintWidget::ReportingPrintWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ReportingPrintWidget"));
    resize(208, 90);
    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_verticalLayout->addWidget(m_progressBar);
    m_horizontalLayout = new QHBoxLayout();
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_shareButton = new PushButton(this);
    m_shareButton->setObjectName(QStringLiteral("shareButton"));
    m_shareButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_horizontalLayout->addWidget(m_shareButton);
    m_printButton = new PushButton(this);
    m_printButton->setObjectName(QStringLiteral("printButton"));
    m_printButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    m_horizontalLayout->addWidget(m_printButton);
    m_verticalLayout->addLayout(m_horizontalLayout);
    // Writes to both buttons, so it has to come after they are created.
    retranslateUi();

    m_printButton->setShortcut(QKeySequence(
        GlobalConfiguration::instance()->shortcut(QStringLiteral("ShortcutPrintReport"))));
    CoreContext* core = CoreContext::instance();
    // A busy worker holds printing back; its end does not enable a button that a running print
    // or share disabled.
    connect(core, &CoreContext::backgroundWorkerStarted, this, [this] {
        m_workerBusy = true;
        updateButtons();
    });
    connect(core, &CoreContext::backgroundWorkerFinished, this, [this] {
        m_workerBusy = false;
        updateButtons();
    });
    // These connections serve activation by keyboard and shortcut. A mouse press inside an enabled
    // button is taken by eventFilter(), which emits the same signals itself.
    connect(m_printButton, &PushButton::clicked, this, &ReportingPrintWidget::printClicked);
    connect(m_shareButton, &PushButton::clicked, this, &ReportingPrintWidget::shareClicked);
    m_printButton->installEventFilter(this);
    m_shareButton->installEventFilter(this);
}

void ReportingPrintWidget::retranslateUi()
{
    setWindowTitle(tr("Form"));
    m_shareButton->setText(tr("Share with\n Cordbook"));
    m_shareButton->setWhatsThis(
        tr("Share the prepared data to create multi-measurement reports within Cordbook"));
    m_printButton->setText(tr("Print Report"));
    m_printButton->setWhatsThis(tr("Create a printout of this report"));
}

bool ReportingPrintWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A press acts at once; the button itself never sees it, so no clicked() follows.
    if (event->type() == QEvent::MouseButtonPress &&
        (watched == m_printButton || watched == m_shareButton)) {
        auto* button = static_cast<PushButton*>(watched);
        auto* press = static_cast<QMouseEvent*>(event);
        // An event filter also sees presses on a disabled button, so the enabled state has to be
        // asked here. Without the test a press would print or share in spite of the flags. A press
        // that fails the test goes on to the base class.
        if (button->isEnabled() && button->rect().contains(press->pos())) {
            if (button == m_printButton)
                emit printClicked();
            else
                emit shareClicked();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Writes the same two flags as setPrintDisabled() and setShareDisabled(), so the latest call
// counts. For example, setButtonsDisabled(false) also lifts an earlier setPrintDisabled(true).
void ReportingPrintWidget::setButtonsDisabled(bool disabled)
{
    m_printDisabled = disabled;
    m_shareDisabled = disabled;
    updateButtons();
}

void ReportingPrintWidget::setPrintDisabled(bool disabled)
{
    m_printDisabled = disabled;
    updateButtons();
}

void ReportingPrintWidget::setShareDisabled(bool disabled)
{
    m_shareDisabled = disabled;
    updateButtons();
}

// Printing needs both its own flag and the worker flag to be clear, while sharing does not depend
// on the worker. If printing is disabled while a worker runs, the end of the worker gives !true &&
// !false, so the print button stays disabled.
void ReportingPrintWidget::updateButtons()
{
    m_printButton->setEnabled(!m_printDisabled && !m_workerBusy);
    m_shareButton->setEnabled(!m_shareDisabled);
}

void ReportingPrintWidget::setShareVisible(bool visible)
{
    m_shareButton->setVisible(visible);
}

void ReportingPrintWidget::setPrintProgressVisible(bool visible)
{
    m_progressBar->setVisible(visible);
}

void ReportingPrintWidget::setProgressValue(int progress)
{
    m_progressBar->setValue(progress);
}

void ReportingPrintWidget::showReport(const QUuid& uuid)
{
    const QString path = CoreContext::instance()->reportManager()->temporaryPdfPath(uuid);
    if (path.isEmpty())
        return;
    auto viewer = std::make_unique<PdfViewerWidget>(path, this);
    // exec() returns when the viewer is closed, and the unique_ptr then deletes it. The parent
    // alone would keep each viewer until the panel goes.
    viewer->exec();
}

void ReportingPrintWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    else
        QWidget::changeEvent(event);
}
