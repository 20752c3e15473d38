#include "ui/exchange/dataexportwizard.h"

DataExportWizard::DataExportWizard(QWidget* parent)
    : QWizard(parent)
{
    setObjectName(QStringLiteral("DataExportWizard"));
    setWindowTitle(tr("Data Export"));
}

void DataExportWizard::selectCable(const QUuid& cableId)
{
    m_selectedCableId = cableId;
}
