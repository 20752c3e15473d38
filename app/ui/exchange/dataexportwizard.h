#pragma once

#include <QUuid>
#include <QWizard>

// The wizard that writes chosen cables with their tasks to an exchange file. In this form it
// only keeps the cable the caller asks for; the pages come with the exchange screens.
class DataExportWizard : public QWizard
{
    Q_OBJECT
public:
    explicit DataExportWizard(QWidget* parent = nullptr);

    // The cable starts checked and selected.
    void selectCable(const QUuid& cableId);
    QUuid selectedCableId() const { return m_selectedCableId; }

private:
    QUuid m_selectedCableId;
};
