#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class DevelopSettingsWidget;
}

// The developer settings of the settings screen: logging, the data folder, the trace and debug
// levels, the data file size, two time-outs of the data handling, the age of resumable tasks and
// the report engine's and PDF tool's locations. Each field writes its key when its editing ends.
class DevelopSettingsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DevelopSettingsWidget(QWidget* parent = nullptr);
    ~DevelopSettingsWidget() override;

public slots:
    void resetSettings();
    void updateSettings();
    void on_loggingCheckBox_clicked(bool checked);
    void on_dataPathLineEdit_editingFinished();
    void on_traceLevelCheckBox_toggled(bool checked);
    void on_debugLevelCheckBox_toggled(bool checked);
    void ageOfTaskChanged();
    void onWorkerThreadTimeoutChanged();
    void onChannelCacheTimeoutChanged();
    void onMaxFileSizeChanged();
    void onNcReportPathChanged();
    void onPopplerCommandChanged();

private:
    void applyLogLevels();

    std::unique_ptr<Ui::DevelopSettingsWidget> m_ui;
};
