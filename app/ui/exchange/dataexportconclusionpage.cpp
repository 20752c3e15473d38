/*
 * Shows the log of an export, its progress and its outcome. The owner fills the log through
 * setLines and hands over the session, whose signals then drive the bar and the result. Filling
 * and result depend on each other: while lines remain, setExportFinished only stores the outcome,
 * and whichever of fillSlice or setText empties the list shows it. The page counts as complete
 * once showResult has run.
 */
#include "ui/exchange/dataexportconclusionpage.h"

#include "exchange/dataexportsession.h"

#include "ui_dataexportconclusionpage.h"

#include <utility>

DataExportConclusionPage::DataExportConclusionPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataExportConclusionPage>())
    , m_filler(this, [this] { return fillSlice(); })
{
    m_form->setupUi(this);
}

DataExportConclusionPage::~DataExportConclusionPage() = default;

void DataExportConclusionPage::setExportSession(QObject* session)
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    auto* exportSession = qobject_cast<DataExportSession*>(session);
    if (!exportSession)
        return;
    connect(exportSession, &DataExportSession::exportProgressRangeChanged, this,
            &DataExportConclusionPage::setProgressRange, Qt::UniqueConnection);
    connect(exportSession, &DataExportSession::exportProgressChanged, this,
            &DataExportConclusionPage::setProgressValue, Qt::UniqueConnection);
    connect(exportSession, &DataExportSession::exportFinished, this,
            &DataExportConclusionPage::setExportFinished, Qt::UniqueConnection);
}

void DataExportConclusionPage::appendText(QString text)
{
    m_form->plainTextEdit->appendPlainText(text);
}

void DataExportConclusionPage::setLines(const QStringList& lines)
{
    m_form->plainTextEdit->clear();
    m_lines = lines;
    m_nextLine = 0;
    m_filler.open();
    fillSlice();
}

bool DataExportConclusionPage::fillSlice()
{
    QStringList chunk;
    while (isFilling() && m_filler.hasTime()) {
        // A few lines to an append: each append lays the text out and moves the scroll bar.
        chunk.clear();
        // With 20 lines and m_nextLine at 16, end is 20 and the last append takes four lines. The
        // time is checked between appends, not within one.
        for (int end = qMin(m_nextLine + 8, int(m_lines.size())); m_nextLine < end; ++m_nextLine)
            chunk << m_lines.at(m_nextLine);
        appendText(chunk.join(QLatin1Char('\n')));
    }
    if (isFilling())
        return true;
    m_lines.clear();
    m_nextLine = 0;
    // The exchange resets the held result before it is shown, so it appears once even if a
    // receiver of completeChanged calls back into the page.
    if (m_heldResult >= 0)
        showResult(std::exchange(m_heldResult, -1) == 1);
    return false;
}

void DataExportConclusionPage::setExportFinished(bool succeeded)
{
    if (isFilling()) {
        m_heldResult = succeeded ? 1 : 0;
        m_filler.schedule();
        return;
    }
    showResult(succeeded);
}

void DataExportConclusionPage::showResult(bool succeeded)
{
    if (succeeded) {
        m_form->progressBar->setValue(m_form->progressBar->maximum());
        appendText(QStringLiteral("\n") + tr("Finished"));
    } else {
        appendText(QStringLiteral("\n") + tr("Failed"));
    }
    // Set before the signal, as the wizard reads isComplete() in answer to it. A failed export
    // completes the page too, so the wizard can be finished.
    m_finished = true;
    emit completeChanged();
}

void DataExportConclusionPage::setProgressRange(int min, int max)
{
    m_form->progressBar->setRange(min, max);
}

void DataExportConclusionPage::setProgressValue(int value)
{
    m_form->progressBar->setValue(value);
}

void DataExportConclusionPage::setText(QString text)
{
    m_lines.clear();
    m_nextLine = 0;
    m_form->plainTextEdit->setPlainText(text);
    if (m_heldResult >= 0)
        showResult(std::exchange(m_heldResult, -1) == 1);
}
