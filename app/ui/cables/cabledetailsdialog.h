#pragma once

#include "ui/kit/dialog.h"

#include <QUuid>

class CableDetails;
class PushButton;
class QTabWidget;

// One cable's technical data, read-only, optionally beside a second cable for comparison.
class CableDetailsDialog : public Dialog
{
    Q_OBJECT
public:
    explicit CableDetailsDialog(QWidget* parent = nullptr);

    // True shows only "OK"; false offers "Apply" (for a valid cable only) and "Close".
    void setViewOnly(bool viewOnly);

public slots:
    void setCableId(const QUuid& cableId, const QString& title);
    void setCableId(const QUuid& cableId);
    void setCableIdToCompare(const QUuid& cableId, const QString& title);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateTabBar();
    void fitContent();

    QTabWidget* m_tabWidget = nullptr;
    CableDetails* m_detailsWidget = nullptr;
    CableDetails* m_detailsCompareWidget = nullptr;
    PushButton* m_okButton = nullptr;
    PushButton* m_applyButton = nullptr;
    PushButton* m_cancelButton = nullptr;
};
