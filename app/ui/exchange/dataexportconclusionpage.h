#pragma once

#include "ui/exchange/fillslicer.h"

#include <QPointer>
#include <QStringList>
#include <QWizardPage>

#include <memory>

namespace Ui {
class DataExportConclusionPage;
}

// Last page of the export wizard: what is exported, the session's progress and the result.
//
// The log of what is exported has a line per cable and task; hundreds of them are appended in
// slices over passes of the event loop (at once they took a frame). A result that comes before
// the last line is shown after it, so the log always ends with it.
class DataExportConclusionPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataExportConclusionPage(QWidget* parent = nullptr);
    ~DataExportConclusionPage() override;

    void setExportSession(QObject* session);
    bool isComplete() const override { return m_finished; }

    // Replaces the log by the lines; what this pass has time for is shown at once.
    void setLines(const QStringList& lines);
    bool isFilling() const { return m_nextLine < m_lines.size(); }

public slots:
    void appendText(QString text);
    void setExportFinished(bool succeeded);
    void setProgressRange(int min, int max);
    void setProgressValue(int value);
    void setText(QString text);

private:
    // Appends lines while the slice has time; true while some are left.
    bool fillSlice();
    void showResult(bool succeeded);

    std::unique_ptr<Ui::DataExportConclusionPage> m_form;
    QPointer<QObject> m_session;
    QStringList m_lines;
    int m_nextLine = 0;
    FillSlicer m_filler;
    // A result reported while lines were left: 1 succeeded, 0 failed, -1 none.
    int m_heldResult = -1;
    bool m_finished = false;
};
