#pragma once

#include <QWidget>

#include <memory>

class DataExchangeSession;
class KelExportSession;
class KelImportSession;

namespace Ui {
class KelConfigurationWidget;
}

// The panel of the program format's sessions on the wizard's configuration page: the chosen
// folder (export) or exchange file (import), "Browse", and the warnings about what was chosen.
class KelConfigurationWidget : public QWidget
{
    Q_OBJECT
public:
    KelConfigurationWidget(DataExchangeSession* session, QWidget* parent = nullptr);
    ~KelConfigurationWidget() override;

    // Holds neither files nor folders (hidden entries aside); a folder that does not exist is
    // empty, an empty path is not.
    static bool isFolderEmpty(const QString& path);

public slots:
    void onSelectPathClicked();
    void onSessionConfigurationChanged();

private:
    std::unique_ptr<Ui::KelConfigurationWidget> m_form;
    KelExportSession* m_exportSession = nullptr;
    KelImportSession* m_importSession = nullptr;
};
