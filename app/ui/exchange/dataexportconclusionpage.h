#pragma once

#include <QPointer>
#include <QWizardPage>

#include <memory>

namespace Ui {
class DataExportConclusionPage;
}

// Last page of the export wizard: what is exported, the session's progress and the result.
class DataExportConclusionPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataExportConclusionPage(QWidget* parent = nullptr);
    ~DataExportConclusionPage() override;

    void setExportSession(QObject* session);
    bool isComplete() const override { return m_finished; }

public slots:
    void appendText(QString text);
    void setExportFinished(bool succeeded);
    void setProgressRange(int min, int max);
    void setProgressValue(int value);
    void setText(QString text);

private:
    std::unique_ptr<Ui::DataExportConclusionPage> m_form;
    QPointer<QObject> m_session;
    bool m_finished = false;
};
