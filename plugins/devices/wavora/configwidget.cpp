/*
 * Turns clicks on the source's settings page into signals and the device's answers into widget
 * state. On connecting, the page asks for the dates of the history, and each date received becomes
 * an entry of the date box. A download request empties the file table, which then grows by one row
 * for each file received. The rows carry the file's path, folder and name as item data, and
 * opening or saving a file works from that data alone. Disconnecting closes the file tabs and cuts
 * the date box back to its "All" entry.
 */
#include "configwidget.h"

#include "ui_configwidget.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QTabBar>
#include <QTextBrowser>
#include <QUrl>

#include <cmath>

namespace {

// Each cell of a row holds all of these values, so whichever cell is double-clicked leads to the
// file.
constexpr int PathRole = Qt::UserRole;
constexpr int FolderRole = Qt::UserRole + 1;
constexpr int NameRole = Qt::UserRole + 2;
constexpr int SizeRole = Qt::UserRole + 3;

// Wavora uses the same key in its own settings hash. The two must stay equal, or an edited address
// no longer reaches the device.
const QString ConnectionStringKey = QStringLiteral("ConnectionString");

// A name the source gave, usable as one path component inside the chosen folder.
bool isPlainName(const QString& name)
{
    // Names such as "..", "a/b" and "a\b" are refused because each could lead out of the folder.
    // The backslash counts as a separator on every platform here.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

} // namespace

ConfigWidget::ConfigWidget(bool service, bool production, bool develop, QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ConfigWidget)
    , m_service(service)
    , m_production(production)
    , m_develop(develop)
{
    ui->setupUi(this);
    connect(ui->connectionStringLineEdit, &QLineEdit::editingFinished, this,
            &ConfigWidget::emitSettingsChanged);
    connect(ui->downloadAllFilesPushButton, &QPushButton::clicked, this,
            &ConfigWidget::onDownloadFiles);
    connect(ui->filesTabWidget, &QTabWidget::tabCloseRequested, this,
            &ConfigWidget::onTabCloseRequesr);
    connect(ui->saveSelectedFilesPushButton, &QPushButton::clicked, this,
            &ConfigWidget::onSaveSelectedFiles);
    connect(ui->filesTableWidget, &QTableWidget::itemDoubleClicked, this,
            &ConfigWidget::onFileItemClicked);
    connect(ui->connectPushButton, &QPushButton::clicked, this, &ConfigWidget::connectDevice);
    connect(ui->disconnectPushButton, &QPushButton::clicked, this, &ConfigWidget::disconnectDevice);
    ui->systemSettingsFrame->setVisible(service || production || develop);
    QHeaderView* header = ui->filesTableWidget->horizontalHeader();
    header->setSectionResizeMode(1, QHeaderView::Stretch);
    // Folder names and sizes are read whole.
    header->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    // Rows as high as their numbers need.
    ui->filesTableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The style decides on which side the close button sits, so both sides are tried. Shrinking it
    // to nothing hides it on the first tab while the other tabs keep theirs.
    QTabBar* bar = ui->filesTabWidget->tabBar();
    QWidget* close = bar->tabButton(0, QTabBar::RightSide);
    if (!close)
        close = bar->tabButton(0, QTabBar::LeftSide);
    if (close)
        close->resize(0, 0);
}

ConfigWidget::~ConfigWidget()
{
    // Hiding the page on its way out takes the focus from the address field, whose
    // editingFinished would otherwise reach this half-destroyed page.
    ui->connectionStringLineEdit->disconnect(this);
    delete ui;
}

void ConfigWidget::setSettings(const SettingsItems& settings)
{
    // Equal settings must end here, because going on would show the page as disconnected and close
    // the file tabs.
    if (settings == m_settings)
        return;
    m_settings = settings;
    // setText() does not emit editingFinished, so a setting that comes from the device is not sent
    // back to it.
    ui->connectionStringLineEdit->setText(settings.value(ConnectionStringKey).toString());
    onDisconnectToWavora();
}

void ConfigWidget::emitSettingsChanged()
{
    // Only the address is replaced in the kept hash, so other entries that came with setSettings()
    // are sent back unchanged.
    m_settings.insert(ConnectionStringKey, QVariant(ui->connectionStringLineEdit->text()));
    emit settingsChanged(m_settings);
}

void ConfigWidget::onConnectToWavora()
{
    ui->connectionStatusLabel->setText(QStringLiteral("connected"));
    ui->connectPushButton->setEnabled(false);
    ui->disconnectPushButton->setEnabled(true);
    ui->filesLabel->setVisible(m_develop);
    ui->datePickerComboBox->setVisible(m_develop);
    ui->downloadAllFilesPushButton->setVisible(m_develop);
    // The tabs stay hidden until onDownloadFiles() shows them, as there is no file to list before
    // the first request.
    ui->filesTabWidget->hide();
    emit downloadDatesOfHistory();
}

void ConfigWidget::onDisconnectToWavora()
{
    ui->connectionStatusLabel->setText(QStringLiteral("disconnected"));
    ui->connectPushButton->setEnabled(true);
    ui->disconnectPushButton->setEnabled(false);
    ui->filesLabel->hide();
    ui->datePickerComboBox->hide();
    ui->downloadAllFilesPushButton->hide();
    ui->filesTabWidget->hide();
    // Counting down keeps the remaining indexes valid, since removing a tab shifts those after it.
    // removeTab() only takes the page out of the widget, so it has to be deleted separately.
    for (int i = ui->filesTabWidget->count() - 1; i >= 0; --i) {
        if (ui->filesTabWidget->widget(i) != ui->filesOverviewTab) {
            QWidget* tab = ui->filesTabWidget->widget(i);
            ui->filesTabWidget->removeTab(i);
            delete tab;
        }
    }
    ui->datePickerComboBox->clear();
    // The epoch (0 ms) marks "All"; onDownloadFiles() tests for exactly this value to choose
    // between all files and one day.
    ui->datePickerComboBox->addItem(QStringLiteral("All"), QDateTime::fromMSecsSinceEpoch(0));
}

void ConfigWidget::onReceivedDate(uint timestamp)
{
    const QDateTime day = QDateTime::fromSecsSinceEpoch(timestamp).toLocalTime();
    ui->datePickerComboBox->addItem(day.toString(QStringLiteral("dd.MM.yyyy")), day);
}

void ConfigWidget::onDownloadFiles()
{
    // The old rows go before the request is sent, because onReceivedFile() only adds or replaces
    // rows.
    ui->filesTableWidget->setRowCount(0);
    ui->filesTabWidget->show();
    const QDateTime date = ui->datePickerComboBox->currentData(Qt::UserRole).toDateTime();
    if (date.toMSecsSinceEpoch() != 0)
        emit downloadFilesOfDay(date);
    else
        emit downloadAllFiles();
}

void ConfigWidget::onReceivedFile(QFileInfo info)
{
    const QString name = info.fileName();
    const QString folder = info.dir().dirName();
    // Sizes are rounded up to whole units of 1024 bytes: 1 byte gives 1, 2048 bytes give 2 and
    // 2049 bytes give 3. Only an empty file shows 0.
    const qint64 kib = static_cast<qint64>(std::ceil(info.size() / 1024.0));
    const QString size = QStringLiteral("%1 kB").arg(kib);
    // Copying an item copies its data roles, so the three cells made from this one differ only in
    // their text.
    QTableWidgetItem prototype;
    prototype.setData(PathRole, info.absoluteFilePath());
    prototype.setData(FolderRole, folder);
    prototype.setData(NameRole, name);
    prototype.setData(SizeRole, size);

    QTableWidget* table = ui->filesTableWidget;
    // Sorting would move the row while it is filled.
    const bool sorting = table->isSortingEnabled();
    table->setSortingEnabled(false);
    // A file received again replaces its row. findItems() compares the text of every column, so a
    // folder cell can match too, and the roles decide. removeRow() deletes the row's items, which
    // the list may still point to, so the loop has to stop there.
    for (QTableWidgetItem* found : table->findItems(name, Qt::MatchExactly)) {
        if (found->data(FolderRole).toString() == folder && found->data(NameRole) == name) {
            table->removeRow(found->row());
            break;
        }
    }
    const int row = table->rowCount();
    table->insertRow(row);
    const QString texts[] = {folder, name, size};
    for (int column = 0; column < 3; ++column) {
        auto* item = new QTableWidgetItem(prototype);
        item->setText(texts[column]);
        table->setItem(row, column, item);
    }
    table->setSortingEnabled(sorting);
}

void ConfigWidget::onFileItemClicked(QTableWidgetItem* item)
{
    if (!item)
        return;
    const QString path = item->data(PathRole).toString();
    const QString name = item->data(NameRole).toString();
    QTabWidget* tabs = ui->filesTabWidget;
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == name) {
            tabs->setCurrentIndex(i);
            return;
        }
    }
    // A file that is gone or cannot be read opens no tab.
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    auto* view = new QTextBrowser;
    view->setReadOnly(true);
    view->setHtml(QString::fromUtf8(file.readAll()));
    // The tab widget takes over the view here; onTabCloseRequesr() or the next disconnect deletes
    // it.
    tabs->setCurrentIndex(tabs->addTab(view, name));
}

void ConfigWidget::onTabCloseRequesr(int index)
{
    // widget() gives null for an index out of range. The overview tab is never closed, as
    // showSaveResult() writes its title.
    QWidget* tab = ui->filesTabWidget->widget(index);
    if (!tab || tab == ui->filesOverviewTab)
        return;
    ui->filesTabWidget->removeTab(index);
    delete tab;
}

void ConfigWidget::onSaveSelectedFiles()
{
    // A cancelled dialog returns an empty URL, which is not a local file, so nothing is saved and
    // the counts stay as they were.
    const QUrl url =
        QFileDialog::getExistingDirectoryUrl(this, QString(), QUrl(), QFileDialog::ShowDirsOnly);
    if (!url.isLocalFile())
        return;
    saveSelectedFilesTo(url.toLocalFile());
}

bool ConfigWidget::saveSelectedFilesTo(const QString& folder)
{
    // The counts are cleared before the folder is checked, so after a false result both read 0 and
    // not the numbers of an earlier save.
    m_saved = 0;
    m_skipped = 0;
    const QDir target(folder);
    // Links in the chosen path itself are resolved here, so the comparison further down reacts
    // only to links below the chosen folder. The result is empty when the folder does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !target.exists())
        return false;
    for (QTableWidgetItem* item : ui->filesTableWidget->selectedItems()) {
        // A selected row yields one item per selected cell; taking only column 0 counts each file
        // once.
        if (item->column() != 0)
            continue;
        const QString folderName = item->data(FolderRole).toString();
        const QString name = item->data(NameRole).toString();
        // The names came with the download; a copy still never leaves the chosen folder.
        if (!isPlainName(folderName) || !isPlainName(name)) {
            ++m_skipped;
            continue;
        }
        const QString file = target.filePath(folderName + QLatin1Char('/') + name);
        // The folder must be made before its canonical path is compared, because that path is
        // empty for a missing folder and the file would be skipped.
        if (QFileInfo::exists(file) || !target.mkpath(folderName)) {
            ++m_skipped;
            continue;
        }
        // A folder level that is a link to elsewhere is not followed.
        if (QFileInfo(target.filePath(folderName)).canonicalFilePath() !=
                QDir(root).filePath(folderName) ||
            !QFile::copy(item->data(PathRole).toString(), file)) {
            ++m_skipped;
            continue;
        }
        ++m_saved;
    }
    showSaveResult();
    return true;
}

void ConfigWidget::showSaveResult()
{
    // The result is shown in the overview tab's title: 2 copied and 1 skipped read "Files (2
    // saved, 1 skipped)" in English.
    ui->filesTabWidget->setTabText(ui->filesTabWidget->indexOf(ui->filesOverviewTab),
                                   tr("Files") + QStringLiteral(" (") +
                                       tr("%n saved", nullptr, m_saved) + QStringLiteral(", ") +
                                       tr("%n skipped", nullptr, m_skipped) + QLatin1Char(')'));
}

void ConfigWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
