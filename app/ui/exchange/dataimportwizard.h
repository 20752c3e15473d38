#pragma once

#include "exchange/dataimporter.h"

#include <QSet>
#include <QUuid>
#include <QWizard>

class DataExchangeManager;
class DataImportCablePage;
class DataImportConclusionPage;
class DataImportConfigurationPage;
class DataImportReportPage;
class DataImportTaskPage;

// The wizard that imports cables and measurement tasks with their measurements and reports
// from the source of a data-exchange plugin. There is no way back: each page hands its choice
// to the importer as the wizard enters the next one. Accepting stores what the
// importer staged; cancelling leaves the database as it was.
class DataImportWizard : public QWizard
{
    Q_OBJECT
public:
    enum PageId
    {
        ConfigurationPageId = 0,
        CablePageId = 1,
        TaskPageId = 2,
        ReportPageId = 3,
        ConclusionPageId = 4
    };

    explicit DataImportWizard(DataExchangeManager* manager, QWidget* parent = nullptr);
    ~DataImportWizard() override;

    // The tasks the accepted import created in the database; empty before and after a
    // cancelled import.
    QSet<QUuid> importedTaskIds() const { return m_importedTaskIds; }
    void setImportedTaskIds(const QSet<QUuid>& ids) { m_importedTaskIds = ids; }

    int nextId() const override;
    DataImporter* importer() { return &m_importer; }
    DataImportConfigurationPage* configurationPage() const { return m_configurationPage; }
    DataImportCablePage* cablePage() const { return m_cablePage; }
    DataImportTaskPage* taskPage() const { return m_taskPage; }
    DataImportReportPage* reportPage() const { return m_reportPage; }
    DataImportConclusionPage* conclusionPage() const { return m_conclusionPage; }

public slots:
    void done(int returnCode) override;
    void onClose();
    void onAccepted();
    void onCurrentIdChanged(int pageId);
    void onRejected();
    void onSelectedFormatUpdated();
    void onImportTasksToggled();

protected:
    void changeEvent(QEvent* event) override;

private:
    // The buttons a change of the current page's completeness enables or disables.
    void updateCompleteButtons();

    DataExchangeManager* m_manager = nullptr;
    // Destroyed before the pages, which the base deletes.
    DataImporter m_importer;
    DataImportConfigurationPage* m_configurationPage = nullptr;
    DataImportCablePage* m_cablePage = nullptr;
    DataImportTaskPage* m_taskPage = nullptr;
    DataImportReportPage* m_reportPage = nullptr;
    DataImportConclusionPage* m_conclusionPage = nullptr;
    QSet<QUuid> m_importedTaskIds;
};
