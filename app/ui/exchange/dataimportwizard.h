#pragma once

#include <QSet>
#include <QUuid>
#include <QWizard>

class DataExchangeManager;

// The wizard that reads cables and tasks from an exchange file. In this form it has no pages
// and imports nothing; the pages come with the exchange screens.
class DataImportWizard : public QWizard
{
    Q_OBJECT
public:
    explicit DataImportWizard(DataExchangeManager* manager, QWidget* parent = nullptr);

    // The tasks the accepted import created in the database; empty before and after a
    // cancelled import.
    QSet<QUuid> importedTaskIds() const { return m_importedTaskIds; }
    // The ids the accepted import registered; set by the page that runs the import.
    void setImportedTaskIds(const QSet<QUuid>& ids) { m_importedTaskIds = ids; }

private:
    DataExchangeManager* m_manager = nullptr;
    QSet<QUuid> m_importedTaskIds;
};
