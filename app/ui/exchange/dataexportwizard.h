#pragma once

#include "exchange/dataexporter.h"

#include <QUuid>
#include <QWizard>

class DataExportConclusionPage;
class DataExportConfigurationPage;

// The wizard through which the operator exports cables and tasks in the program's own exchange
// format: the choice and the plugin's settings on the first page, the run and its result on the
// second.
class DataExportWizard : public QWizard
{
    Q_OBJECT
public:
    explicit DataExportWizard(QWidget* parent = nullptr);
    ~DataExportWizard() override;

    // The cable starts checked and selected.
    void selectCable(const QUuid& cableId);

    DataExportConfigurationPage* configurationPage() const { return m_configurationPage; }
    DataExportConclusionPage* conclusionPage() const { return m_conclusionPage; }
    DataExporter* exporter() { return &m_exporter; }

public slots:
    void accept() override;
    void onClose();
    void onRejected();

protected:
    void initializePage(int id) override;
    void changeEvent(QEvent* event) override;

private:
    DataExporter m_exporter;
    DataExportConfigurationPage* m_configurationPage = nullptr;
    DataExportConclusionPage* m_conclusionPage = nullptr;
};
