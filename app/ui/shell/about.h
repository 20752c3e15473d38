#pragma once

#include <QDialog>
#include <QTimer>

class BaseTabWidget;
class Label;
class QDialogButtonBox;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QTextBrowser;

// Version and build of the program and what it has loaded and is doing: the device plugins,
// database components and configuration with their versions, the background jobs grouped by
// name, and the machine's memory use. The job table and the memory figures refresh once a
// second while the Jobs tab is shown.
class About : public QDialog
{
    Q_OBJECT
public:
    explicit About(QWidget* parent = nullptr);
    ~About() override;

    static constexpr int RefreshIntervalMs = 1000;

    QTabWidget* tabWidget() const { return m_tabWidget; }
    const QTimer& refreshTimer() const { return m_timer; }

public slots:
    void on_tabWidget_currentChanged(int index);
    void linkClicked(const QString& url);
    void updateJobStates();
    void updatePlugins();
    void updateRamUsage();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void setJobHeaders(int active, int inactive);

    QTimer m_timer;
    QString m_branchSuffix;
    int m_totalActive = 0;
    int m_totalInactive = 0;

    Label* m_iconLabel = nullptr;
    Label* m_titleLabel = nullptr;
    Label* m_label3 = nullptr;
    Label* m_labelVersion = nullptr;
    Label* m_label4 = nullptr;
    Label* m_buildNumberLabel = nullptr;
    Label* m_label5 = nullptr;
    Label* m_buildTimeLabel = nullptr;
    QTabWidget* m_tabWidget = nullptr;
    QWidget* m_tabAbout = nullptr;
    QTextBrowser* m_copyrightTextBrowser = nullptr;
    Label* m_logoLabel = nullptr;
    Label* m_contactLabel = nullptr;
    QWidget* m_tabLicense = nullptr;
    QTextBrowser* m_licenseTextBrowser = nullptr;
    QWidget* m_tabPlugins = nullptr;
    QTableWidget* m_tablePlugins = nullptr;
    QWidget* m_tabTasks = nullptr;
    Label* m_labelJobsHeadline = nullptr;
    QTableWidget* m_tableTasks = nullptr;
    QWidget* m_ramWidget = nullptr;
    QProgressBar* m_ramProgressBar = nullptr;
    Label* m_label2 = nullptr;
    Label* m_totalRamLabel = nullptr;
    Label* m_label7 = nullptr;
    Label* m_usedRamLabel = nullptr;
    Label* m_label8 = nullptr;
    Label* m_freeRamLabel = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
};
