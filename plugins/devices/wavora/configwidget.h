#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QVariantHash>
#include <QWidget>

class QTableWidgetItem;

namespace Ui {
class ConfigWidget;
}

using SettingsItems = QVariantHash;

// The VLF source's configuration page: its network address and, in the service, production and
// develop modes, connecting by hand; in develop mode also the source's files by day, downloaded,
// opened in tabs and saved to a folder. It talks only to its device object, through signals.
class ConfigWidget : public QWidget
{
    Q_OBJECT
public:
    ConfigWidget(bool service, bool production, bool develop, QWidget* parent = nullptr);
    ~ConfigWidget() override;

    void setSettings(const SettingsItems& settings);

    // What the last save did: files copied, and files skipped (already there or failed).
    int savedCount() const { return m_saved; }
    int skippedCount() const { return m_skipped; }
    // Copies the selected files into the folder, each under its folder name; false when the
    // folder is not usable. An existing copy is left as it is.
    bool saveSelectedFilesTo(const QString& folder);

signals:
    void settingsChanged(SettingsItems settings);
    void connectDevice();
    void disconnectDevice();
    void downloadAllFiles();
    void downloadFilesOfDay(QDateTime date);
    void downloadDatesOfHistory();

public slots:
    void onConnectToWavora();
    void onDisconnectToWavora();
    void onReceivedFile(QFileInfo info);
    void onReceivedDate(uint timestamp);
    void onDownloadFiles();
    void onFileItemClicked(QTableWidgetItem* item);
    void onTabCloseRequesr(int index);
    void onSaveSelectedFiles();
    void emitSettingsChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void showSaveResult();

    Ui::ConfigWidget* ui;
    SettingsItems m_settings;
    bool m_service;
    bool m_production;
    bool m_develop;
    int m_saved = 0;
    int m_skipped = 0;
};
