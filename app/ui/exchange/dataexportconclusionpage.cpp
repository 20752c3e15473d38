#include "ui/exchange/dataexportconclusionpage.h"

#include "exchange/dataexportsession.h"

#include "ui_dataexportconclusionpage.h"

DataExportConclusionPage::DataExportConclusionPage(QWidget* parent)
    : QWizardPage(parent)
    , m_form(std::make_unique<Ui::DataExportConclusionPage>())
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

void DataExportConclusionPage::setExportFinished(bool succeeded)
{
    if (succeeded) {
        m_form->progressBar->setValue(m_form->progressBar->maximum());
        appendText(QStringLiteral("\n") + tr("Finished"));
    } else {
        appendText(QStringLiteral("\n") + tr("Failed"));
    }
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
    m_form->plainTextEdit->setPlainText(text);
}
