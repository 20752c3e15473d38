/*
 * Shows program and build details, the notice, contact and licence texts, component versions and
 * background job figures in a tabbed dialog. The constructor builds the widgets through setupUi,
 * fills in the fixed values and connects the refresh signals last. The device and job tables are
 * filled when their tab is selected; both update methods check the current tab themselves. A
 * completed job refresh arms a single-shot timer whose timeout refreshes jobs and memory again, so
 * polling ends when the Jobs tab is left. A language change runs retranslateUi, which puts the job
 * totals back into the headers.
 */
#include "ui/shell/about.h"

#include "ui/shell/shellwidgets.h"

#include "core/backgroundworker.h"
#include "core/corecontext.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "devices/devicemanager.h"
#include "ui/kit/label.h"
#include "ui/shell/numberstablewidgetitem.h"

#include "memorystatus.h"

#include <QDate>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMap>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The first two paths are opened with QFile and so use the ":/" form; the licence is handed to the
// text browser as a QUrl and needs the "qrc:" scheme for the same resource system.
const char* const NoticeResource = ":/docs/notice.html";
const char* const ContactResource = ":/docs/contact.html";
const char* const LicenseSource = "qrc:/docs/license.html";
const char* const YearPlaceholder = "%CURRENT-YEAR%";

// Decodes the resource as UTF-8. If it cannot be opened the result is a null string, and the
// browser or label that receives it simply stays empty.
QString resourceText(const char* path)
{
    QFile file(QString::fromLatin1(path));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

using ShellWidgets::setBold;

Label* makeLabel(const char* name, QWidget* parent)
{
    return ShellWidgets::namedLabel(name, parent);
}

// Common base of the device and job tables: cells can be neither edited nor selected. Row count,
// sorting and word wrap are left to the caller.
QTableWidget* makeTable(const char* name, int columns, QWidget* parent)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setColumnCount(columns);
    table->setFrameShape(QFrame::NoFrame);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

// Queued, checking its precondition or running.
bool isActive(int state)
{
    // A state not listed here counts as inactive, and updateJobStates then measures the job up to
    // its end time instead of up to now.
    return state == 0 || state == 1 || state == 2 || state == 5;
}

// Tally of the jobs that share one name. The zero initialisers matter: updateJobStates creates
// entries through the map's operator[] and increments them straight away. The duration sums active
// and inactive jobs alike, so the average has to divide by both counts.
struct JobStatistics
{
    int active = 0;
    int inactive = 0;
    qint64 durationMs = 0;
};

} // namespace

About::About(QWidget* parent)
    : QDialog(parent)
{
    // Has to come first, since everything below writes to widgets that setupUi creates.
    setupUi();

    const GlobalConfiguration* configuration = GlobalConfiguration::instance();
    const QString branch = configuration->branch();
    // Empty on master; a branch called "dev" gives " (dev)", with the leading space, so the suffix
    // can be appended directly to the build number.
    m_branchSuffix =
        branch == QLatin1String("master") ? QString() : QStringLiteral(" (%1)").arg(branch);

    // Single shot, because updateJobStates starts it again only after the table is filled. A slow
    // refresh therefore delays the next one instead of piling up timeouts.
    m_timer.setSingleShot(true);
    m_timer.setInterval(RefreshIntervalMs);

    // The logo keeps its own colours in the default style and takes the text colour in the
    // others; the program icon always keeps its own.
    m_logoLabel->setPixmapTinted(configuration->styleSheetType() !=
                                 GlobalConfiguration::DefaultStyle);

    m_labelVersion->setText(configuration->version());
    // The placeholders are out of order on purpose of the layout: the Qt version comes first, then
    // the build id in upper case, then the branch suffix. With Qt 5.15.2, build id "ab12" and
    // branch "dev" the label reads "#5.15.2.AB12 (dev)".
    m_buildNumberLabel->setText(QStringLiteral("#%2.%1%3")
                                    .arg(configuration->buildId().toUpper(),
                                         QStringLiteral(QT_VERSION_STR), m_branchSuffix));
    m_buildTimeLabel->setText(configuration->buildDate());

    m_tabWidget->setCurrentIndex(0);
    m_tableTasks->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Makes the duration column the sort column while the table is still empty. Later refreshes do
    // not touch the indicator, so a column the user picks by clicking a header stays in force.
    m_tableTasks->sortByColumn(2, m_tableTasks->horizontalHeader()->sortIndicatorOrder());

    // setupUi loaded the notice with the placeholder still in it. The text is taken back as HTML,
    // given the current year and set again, so the year is the one in which the dialog was
    // constructed.
    QString notice = m_copyrightTextBrowser->toHtml();
    notice.replace(QLatin1String(YearPlaceholder), QString::number(QDate::currentDate().year()));
    m_copyrightTextBrowser->setHtml(notice);

    // Fills the memory figures once at the start; after that they change only when the timer
    // fires, which needs the Jobs tab to be open.
    updateRamUsage();

    connect(m_contactLabel, &QLabel::linkActivated, this, &About::linkClicked);
    // Jobs are connected before memory, and direct connections run in that order. updateJobStates
    // has thus already restarted the timer, or left it stopped, when updateRamUsage runs.
    connect(&m_timer, &QTimer::timeout, this, &About::updateJobStates);
    connect(&m_timer, &QTimer::timeout, this, &About::updateRamUsage);
    // Connected after setCurrentIndex above, so choosing the first tab during construction does
    // not trigger a refresh.
    connect(m_tabWidget, &QTabWidget::currentChanged, this, &About::on_tabWidget_currentChanged);
}

About::~About() = default;

// Creates the header grid, the four tab pages and the button box. Pages are added with empty
// titles and captions are left blank, because retranslateUi at the end supplies all translated
// text, both now and after a language change.
void About::setupUi()
{
    setObjectName(QStringLiteral("About"));
    resize(700, 600);
    // The maximum equals the initial size, so the dialog can be made smaller but not larger.
    setMaximumSize(700, 600);
    setWindowIcon(QIcon(QStringLiteral(":/icons/default/misc/info.png")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(4, 4, 4, 4);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(12);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    // Row 0 holds no widget. Its stretch takes up spare height and pushes the filled rows 1 to 4
    // to the bottom, while column 2 takes up spare width so that the captions stay next to their
    // values.
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(2, 1);

    m_iconLabel = makeLabel("iconLabel", this);
    m_iconLabel->setPixmapTinted(false);
    m_iconLabel->setPixmap(QPixmap(QStringLiteral(":/icons/200x200/icon.png"))
                               .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_titleLabel = makeLabel("titleLabel", this);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPointSize(24);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_label3 = makeLabel("label_3", this);
    setBold(m_label3);
    m_label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_labelVersion = makeLabel("labelVersion", this);
    setBold(m_labelVersion);
    m_label4 = makeLabel("label_4", this);
    m_label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_buildNumberLabel = makeLabel("buildNumberLabel", this);
    m_label5 = makeLabel("label_5", this);
    m_label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_buildTimeLabel = makeLabel("buildTimeLabel", this);
    grid->addWidget(m_iconLabel, 1, 0);
    grid->addWidget(m_titleLabel, 1, 1, 1, 2);
    grid->addWidget(m_label3, 2, 1);
    grid->addWidget(m_labelVersion, 2, 2);
    grid->addWidget(m_label4, 3, 1);
    grid->addWidget(m_buildNumberLabel, 3, 2);
    grid->addWidget(m_label5, 4, 1);
    grid->addWidget(m_buildTimeLabel, 4, 2);
    horizontalLayout->addLayout(grid);
    verticalLayout->addLayout(horizontalLayout);

    m_tabWidget = new QTabWidget(this);
    m_tabWidget->setObjectName(QStringLiteral("tabWidget"));
    m_tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    m_tabAbout = new QWidget;
    m_tabAbout->setObjectName(QStringLiteral("tabAbout"));
    auto* aboutLayout = new QVBoxLayout(m_tabAbout);
    aboutLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    aboutLayout->setContentsMargins(4, 4, 4, 4);
    m_copyrightTextBrowser = new QTextBrowser(m_tabAbout);
    m_copyrightTextBrowser->setObjectName(QStringLiteral("copyrightTextBrowser"));
    m_copyrightTextBrowser->setFrameShape(QFrame::NoFrame);
    m_copyrightTextBrowser->setMaximumHeight(100);
    m_copyrightTextBrowser->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                                    Qt::LinksAccessibleByKeyboard);
    // With both settings off, a click on a link neither starts an external program nor replaces
    // the notice with the link's target.
    m_copyrightTextBrowser->setOpenExternalLinks(false);
    m_copyrightTextBrowser->setOpenLinks(false);
    m_copyrightTextBrowser->setHtml(resourceText(NoticeResource));
    m_logoLabel = makeLabel("logoLabel", m_tabAbout);
    m_logoLabel->setFixedSize(262, 64);
    m_logoLabel->setAlignment(Qt::AlignCenter);
    m_logoLabel->setMargins(6);
    m_logoLabel->setScaledContents(false);
    m_logoLabel->setPixmap(QPixmap(QStringLiteral(":/images/brantel_logo.png")));
    m_contactLabel = makeLabel("contactLabel", m_tabAbout);
    m_contactLabel->setTextFormat(Qt::RichText);
    m_contactLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // QLabel emits linkActivated only while it does not open links itself. This setting is what
    // routes clicks to linkClicked and its check.
    m_contactLabel->setOpenExternalLinks(false);
    m_contactLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard);
    m_contactLabel->setText(resourceText(ContactResource));
    aboutLayout->addWidget(m_copyrightTextBrowser);
    aboutLayout->addWidget(m_logoLabel, 0, Qt::AlignCenter);
    aboutLayout->addWidget(m_contactLabel);
    m_tabWidget->addTab(m_tabAbout, QString());

    m_tabLicense = new QWidget;
    m_tabLicense->setObjectName(QStringLiteral("tabLicense"));
    auto* licenseLayout = new QVBoxLayout(m_tabLicense);
    licenseLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    licenseLayout->setContentsMargins(4, 4, 4, 4);
    m_licenseTextBrowser = new QTextBrowser(m_tabLicense);
    m_licenseTextBrowser->setObjectName(QStringLiteral("licenseTextBrowser"));
    m_licenseTextBrowser->setFrameShape(QFrame::NoFrame);
    // The text can be scrolled, but not selected, and its links do not react.
    m_licenseTextBrowser->setTextInteractionFlags(Qt::NoTextInteraction);
    m_licenseTextBrowser->setSource(QUrl(QString::fromLatin1(LicenseSource)));
    licenseLayout->addWidget(m_licenseTextBrowser);
    m_tabWidget->addTab(m_tabLicense, QString());

    m_tabPlugins = new QWidget;
    m_tabPlugins->setObjectName(QStringLiteral("tabPlugins"));
    auto* pluginsLayout = new QVBoxLayout(m_tabPlugins);
    pluginsLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    pluginsLayout->setContentsMargins(4, 4, 4, 4);
    m_tablePlugins = makeTable("tablePlugins", 3, m_tabPlugins);
    m_tablePlugins->setSortingEnabled(false);
    m_tablePlugins->setRowCount(0);
    pluginsLayout->addWidget(m_tablePlugins);
    m_tabWidget->addTab(m_tabPlugins, QString());

    m_tabTasks = new QWidget;
    m_tabTasks->setObjectName(QStringLiteral("tabTasks"));
    auto* tasksLayout = new QVBoxLayout(m_tabTasks);
    tasksLayout->setObjectName(QStringLiteral("verticalLayout_5"));
    tasksLayout->setContentsMargins(4, 4, 4, 4);
    m_labelJobsHeadline = makeLabel("labelJobsHeadline", m_tabTasks);
    m_labelJobsHeadline->setAlignment(Qt::AlignCenter);
    m_tableTasks = makeTable("tableTasks", 4, m_tabTasks);
    m_tableTasks->setWordWrap(false);
    auto* line = new QFrame(m_tabTasks);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    m_ramWidget = new QWidget(m_tabTasks);
    m_ramWidget->setObjectName(QStringLiteral("ramWidget"));
    auto* ramLayout = new QGridLayout(m_ramWidget);
    ramLayout->setObjectName(QStringLiteral("ramLayout"));
    ramLayout->setContentsMargins(0, 0, 0, 0);
    m_ramProgressBar = new QProgressBar(m_ramWidget);
    m_ramProgressBar->setObjectName(QStringLiteral("ramProgressBar"));
    m_ramProgressBar->setRange(0, 100);
    m_ramProgressBar->setValue(0);
    ramLayout->addWidget(m_ramProgressBar, 0, 0, 1, 6);
    m_label2 = makeLabel("label_2", m_ramWidget);
    m_totalRamLabel = makeLabel("totalRamLabel", m_ramWidget);
    m_label7 = makeLabel("label_7", m_ramWidget);
    m_usedRamLabel = makeLabel("usedRamLabel", m_ramWidget);
    m_label8 = makeLabel("label_8", m_ramWidget);
    m_freeRamLabel = makeLabel("freeRamLabel", m_ramWidget);
    // Captions and values alternate, and the loop relies on it: even columns are right-aligned
    // captions, odd columns bold values. Column 0, for example, is the caption for the total in
    // column 1. The progress bar above spans the same six columns, so a further pair needs a wider
    // span there.
    const QList<Label*> ramRow{m_label2,       m_totalRamLabel, m_label7,
                               m_usedRamLabel, m_label8,        m_freeRamLabel};
    for (int column = 0; column < ramRow.size(); ++column) {
        Label* label = ramRow.at(column);
        if (column % 2 == 0)
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        else
            setBold(label);
        ramLayout->addWidget(label, 1, column);
    }
    tasksLayout->addWidget(m_labelJobsHeadline);
    tasksLayout->addWidget(m_tableTasks);
    tasksLayout->addWidget(line);
    tasksLayout->addWidget(m_ramWidget);
    m_tabWidget->addTab(m_tabTasks, QString());
    verticalLayout->addWidget(m_tabWidget);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    verticalLayout->addWidget(m_buttonBox);

    // Runs last because it touches widgets of every page. It also creates the header items of both
    // tables, which setJobHeaders looks up.
    retranslateUi();
}

void About::retranslateUi()
{
    setWindowTitle(tr("About", "Information about Software (Version etc.)"));
    m_titleLabel->setText(tr("Corvane"));
    m_label3->setText(tr("Version"));
    m_label4->setText(tr("Build:"));
    m_label5->setText(tr("Date:"));
    // Tabs are found by their page widget rather than by a fixed index, so reordering the addTab
    // calls does not mix up the titles.
    m_tabWidget->setTabText(m_tabWidget->indexOf(m_tabAbout),
                            tr("About", "Information about Software (Version etc.)"));
    m_tabWidget->setTabText(m_tabWidget->indexOf(m_tabLicense), tr("License"));
    m_tabWidget->setTabText(m_tabWidget->indexOf(m_tabPlugins), tr("Devices"));
    m_tabWidget->setTabText(m_tabWidget->indexOf(m_tabTasks), tr("Jobs"));
    m_tablePlugins->setHorizontalHeaderLabels({tr("Devices"), tr("Version"), tr("Description")});
    m_labelJobsHeadline->setText(tr("Background Jobs"));
    m_tableTasks->setHorizontalHeaderLabels(
        {tr("Active"), tr("Inactive"), tr("Duration [s]"), tr("Name")});
    // The plain labels set just above overwrite the counts, so the totals of the last refresh are
    // put back here.
    setJobHeaders(m_totalActive, m_totalInactive);
    m_label2->setText(tr("Total RAM:"));
    m_label7->setText(tr("Used RAM:"));
    m_label8->setText(tr("Free RAM:"));
}

// Puts the totals into the first two column headers: 3 active jobs give "Active (3)", while zero
// gives the bare word. A header item is null until labels have been set, hence the checks.
void About::setJobHeaders(int active, int inactive)
{
    QTableWidgetItem* activeHeader = m_tableTasks->horizontalHeaderItem(0);
    QTableWidgetItem* inactiveHeader = m_tableTasks->horizontalHeaderItem(1);
    if (activeHeader)
        activeHeader->setText(active != 0 ? tr("  Active (%1)").arg(active) : tr("Active"));
    if (inactiveHeader)
        inactiveHeader->setText(inactive != 0 ? tr("Inactive (%1)").arg(inactive) : tr("Inactive"));
}

void About::on_tabWidget_currentChanged(int)
{
    // Both calls are made whichever tab was chosen, as each returns early unless its own tab is
    // current. The second is also needed when leaving the Jobs tab, since it stops the timer.
    updatePlugins();
    updateJobStates();
}

void About::linkClicked(const QString& url)
{
    // Only the links of the dialog's own contact text are opened.
    const QUrl target(url);
    // The validity test also catches an empty string, which the text search alone would accept
    // because every string contains it.
    if (!target.isValid() || !m_contactLabel->text().contains(url))
        return;
    QDesktopServices::openUrl(target);
}

// Rebuilds the job table with one row per job name. It runs on a tab change and on each timeout,
// and it restarts the timer only when it gets to the end.
void About::updateJobStates()
{
    m_timer.stop();
    if (m_tabWidget->currentWidget() != m_tabTasks)
        return;
    BackgroundWorker* worker = CoreContext::instance()->backgroundWorker();
    // Reading the table may process events; the timer is stopped meanwhile.
    const QList<BackgroundWorker::JobInfo> jobs =
        worker ? worker->jobStates() : QList<BackgroundWorker::JobInfo>();
    // The tab may have changed while events were processed, so it is checked again. Returning here
    // leaves the timer stopped; selecting the Jobs tab again calls this method anew and restarts
    // it.
    if (m_tabWidget->currentWidget() != m_tabTasks)
        return;

    // Hidden until the rows are complete, so that no half-filled table is shown.
    m_tableTasks->hide();
    m_tableTasks->clearContents();
    // With sorting on, setting a cell in the sort column could move its row at once, and the
    // remaining cells of that row would end up in another one.
    m_tableTasks->setSortingEnabled(false);

    // Taken once, so that all active jobs are measured against the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    QMap<QString, JobStatistics> byName;
    for (const BackgroundWorker::JobInfo& job : jobs) {
        JobStatistics& statistics = byName[job.name];
        if (isActive(job.state)) {
            ++statistics.active;
            statistics.durationMs += job.created.msecsTo(now);
        } else {
            ++statistics.inactive;
            statistics.durationMs += job.created.msecsTo(job.ended);
        }
    }

    int totalActive = 0;
    int totalInactive = 0;
    for (const JobStatistics& statistics : byName) {
        totalActive += statistics.active;
        totalInactive += statistics.inactive;
    }

    m_tableTasks->setRowCount(byName.size());
    int row = 0;
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it, ++row) {
        const JobStatistics& statistics = it.value();
        const int count = statistics.active + statistics.inactive;
        // The count is at least 1, because an entry exists only if a job was added to it. One job
        // running for 3 s and one that finished after 1 s give 4000 / (2 * 1000.0), shown as 2.00.
        const double average = static_cast<double>(statistics.durationMs) / (count * 1000.0);
        const QStringList numbers{QString::number(statistics.active),
                                  QString::number(statistics.inactive),
                                  QString::number(average, 'f', 2)};
        for (int column = 0; column < numbers.size(); ++column) {
            auto* item = new NumbersTableWidgetItem(numbers.at(column));
            item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
            m_tableTasks->setItem(row, column, item);
        }
        m_tableTasks->setItem(row, 3, new QTableWidgetItem(it.key()));
    }

    // Kept so that retranslateUi can restore the headers without asking the worker again.
    m_totalActive = totalActive;
    m_totalInactive = totalInactive;
    setJobHeaders(totalActive, totalInactive);

    // Switching sorting back on sorts the new rows at once by the column and order the header
    // shows.
    m_tableTasks->setSortingEnabled(true);
    m_tableTasks->show();
    m_timer.start();
}

// Refills the version table whenever its tab is selected: devices first, then the database
// libraries, then one row for the configuration file.
void About::updatePlugins()
{
    if (m_tabWidget->currentWidget() != m_tabPlugins)
        return;
    m_tablePlugins->clearContents();

    CoreContext* core = CoreContext::instance();
    DeviceManager* devices = core->deviceManager();
    // Without a device manager the list is empty, so the loop below that dereferences the manager
    // does not run.
    const QList<QUuid> plugins = devices ? devices->pluginUuids(true) : QList<QUuid>();
    const QHash<QString, QString> versions = core->databaseLibraryVersions();
    QStringList components = versions.keys();
    // The keys come from a hash, which has no fixed order; sorting keeps the rows in the same
    // place each time.
    std::sort(components.begin(), components.end());
    const QString configVersion = GlobalConfiguration::instance()->configVersionText();

    // The extra row is for the configuration file: 4 devices and 2 libraries need 7 rows. Another
    // setRow call needs its row counted here too.
    m_tablePlugins->setRowCount(components.size() + plugins.size() + 1);
    m_tablePlugins->setColumnCount(3);
    int row = 0;
    // Writes one line and moves on to the next; row is captured by reference, so the calls below
    // fill the table in the order they are made.
    const auto setRow = [this, &row](const QString& name, const QString& version,
                                     const QString& description) {
        m_tablePlugins->setItem(row, 0, new QTableWidgetItem(name));
        m_tablePlugins->setItem(row, 1, new QTableWidgetItem(version));
        m_tablePlugins->setItem(row, 2, new QTableWidgetItem(description));
        ++row;
    };
    for (const QUuid& plugin : plugins) {
        setRow(devices->pluginName(plugin), devices->pluginVersion(plugin),
               devices->pluginDescription(plugin));
    }
    for (const QString& component : components) {
        // Shortens a copy, since the full key is still needed to look up the version. A key
        // "CoreVersion" would show as "Database of Core".
        QString name = component;
        name.remove(QStringLiteral("Version"), Qt::CaseSensitive);
        setRow(QStringLiteral("Database of ") + name, versions.value(component),
               QStringLiteral("Part of Brantel Ferra Library"));
    }
    setRow(QStringLiteral("Config File"), configVersion,
           QStringLiteral("Config File for this Software"));

    m_tablePlugins->resizeColumnToContents(0);
    m_tablePlugins->resizeColumnToContents(1);
    m_tablePlugins->resizeRowsToContents();
}

// If the memory status cannot be read, total and available are both 0, so the labels show "---"
// and the bar stands at 0.
void About::updateRamUsage()
{
    bool ok = false;
    const MemoryStatus::Status status = MemoryStatus::read(&ok);
    const qint64 total = ok ? static_cast<qint64>(status.totalPhysical) : 0;
    const qint64 available = ok ? static_cast<qint64>(status.availablePhysical) : 0;
    const qint64 used = total - available;
    const auto text = [](qint64 bytes) {
        return bytes > 0 ? UnitConverter::byteSizeText(bytes) : QStringLiteral("---");
    };
    m_totalRamLabel->setText(text(total));
    m_freeRamLabel->setText(text(available));
    m_usedRamLabel->setText(text(used));
    // Multiplying before dividing keeps the integer percentage: 12 used of 16 gives 1200 / 16 =
    // 75, whereas 12 / 16 would already be 0. The check on total avoids dividing by zero after a
    // failed read.
    m_ramProgressBar->setValue(total > 0 ? static_cast<int>(used * 100 / total) : 0);
}

void About::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed, so an open dialog changes its
    // language at once. The base class still gets every event afterwards.
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}
