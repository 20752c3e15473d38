#pragma once

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QWizardPage>

#include <memory>

class DataImporter;

namespace Ui {
class DataImportConclusionPage;
}

// Last page of the import wizard: follows the importer while it loads the chosen tasks (two
// progress bars and a running log of what was imported per task), adds the cable summary at the
// end and lets the wizard finish once the import has ended and settled. While a measurement's
// files take long to copy, a third bar below the log shows how far the copy got; it goes when
// the copy ends.
class DataImportConclusionPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit DataImportConclusionPage(QWidget* parent = nullptr);
    ~DataImportConclusionPage() override;

    void setDataImporter(DataImporter* importer);
    void setTasksIncluded(bool included) { m_tasksIncluded = included; }
    bool isComplete() const override;

    // How long the page waits after the last start or request before the wizard may finish.
    static constexpr int SettleInterval = 3000;

public slots:
    void onTaskLoadingStarted(const QUuid& taskId);
    void onTaskLoadingFinished(const QUuid& taskId);
    void onMeasurementDataRequested(int queryMeasurementId, int requestType);
    void onMeasurementImportFinished(int queryMeasurementId, int requestType);
    void onMeasurementRequestFailed(int queryMeasurementId, int requestType);
    void onReportImportFinished();
    void onReportRequestFailed();
    void onImportFinished();

private:
    enum class Kind
    {
        None,
        Calibration,
        Measurement
    };
    Kind kindOf(int queryMeasurementId, int requestType) const;
    bool hasWork() const;
    void refreshProgress();
    void addCableSummary();
    void showText();
    // False when the measurement was answered before in this task; marks it answered.
    bool answered(int queryMeasurementId);
    // Not slots, so that the page's numbered slots keep their order.
    void showCopyProgress(int queryMeasurementId, qint64 bytesCopied, qint64 bytesTotal);
    // The copy shown ended (the measurement's end, or its task's): at its full length, gone.
    void endCopyProgress(int queryMeasurementId);

    std::unique_ptr<Ui::DataImportConclusionPage> m_form;
    QPointer<DataImporter> m_importer;
    QStringList m_messages;
    QString m_pendingLine;
    bool m_calibrationLineDone = false;
    bool m_measurementLineDone = false;
    bool m_reportLineDone = false;
    bool m_measurementReady = true;
    int m_requestedCalibrations = 0;
    int m_requestedMeasurements = 0;
    int m_expectedReports = 0;
    int m_importedCalibrations = 0;
    int m_importedMeasurements = 0;
    int m_reportsDone = 0;
    // The measurements of the current task asked for and answered: a source may report one
    // measurement more than once, and the count lines count measurements.
    QSet<int> m_requestedQueries;
    QSet<int> m_answeredQueries;
    QUuid m_currentTaskId;
    // The measurement whose copy the copy bar shows; 0 while it is hidden.
    int m_copyQuery = 0;
    bool m_tasksIncluded = false;
    bool m_importFinished = false;
    QTimer m_settleTimer;
};
