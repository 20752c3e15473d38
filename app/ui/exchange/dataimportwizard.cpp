#include "ui/exchange/dataimportwizard.h"

DataImportWizard::DataImportWizard(DataExchangeManager* manager, QWidget* parent)
    : QWizard(parent)
    , m_manager(manager)
{
    setObjectName(QStringLiteral("DataImportWizard"));
    setWindowTitle(tr("Data Import"));
}
