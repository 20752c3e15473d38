/*
 * Checks the About dialog: its version and memory labels, plugin and job tables, links,
 * translation and painted look. The tests build a fresh dialog on the stack and read it through
 * object names, while the worker, configuration and device manager behind it outlive each test and
 * keep their state. Jobs reach the table without a running worker: finishedJob reports each state
 * by hand and moves a fake clock, and the dialog reads the result once the Jobs tab is chosen.
 * Jobs therefore pile up over the run, and several tests count on rows that earlier ones left.
 */
#include "../../core/coretestsupport.h"
#include "shelltestsupport.h"
#include "uitestsupport.h"

#include "core/backgroundworker.h"
#include "core/globalconfiguration.h"
#include "core/unitconverter.h"
#include "data/jobs/abstractjob.h"
#include "ui/kit/label.h"
#include "ui/shell/about.h"
#include "ui/shell/numberstablewidgetitem.h"

#include "memorystatus.h"

#include <QApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFile>
#include <QHeaderView>
#include <QProgressBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>

namespace {

// Jobs are told apart by their class names.
class LevelJob : public AbstractJob
{
    Q_OBJECT
public:
    // Not called in these tests, as the worker is never started and the job states are reported by
    // hand.
    bool execute() override { return true; }
};

// Finished ten times in one test, so that its count has two digits and numeric order differs from
// text order.
class BulkJob : public AbstractJob
{
    Q_OBJECT
public:
    bool execute() override { return true; }
};

// The job that is left running while a dialog is open, which gives the table an active count and a
// growing duration.
class SweepJob : public AbstractJob
{
    Q_OBJECT
public:
    bool execute() override { return true; }
};

// Used by the refresh test alone: its first finished job has to add a row of its own, so no
// earlier test may queue one.
class PulseJob : public AbstractJob
{
    Q_OBJECT
public:
    bool execute() override { return true; }
};

// Stands in for the desktop's browser and mail program and keeps the opened addresses in order.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this by the name "open" at run time, so it must stay a slot of that
    // name with one QUrl argument.
    void open(const QUrl& url) { urls.append(url); }
};

// The table is found by its object name, so renaming it in the dialog makes this return null.
QTableWidget* jobsTable(const About& about)
{
    return about.findChild<QTableWidget*>(QStringLiteral("tableTasks"));
}

QString cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Column 3 holds the job name. Looking rows up by name keeps the tests free of the table's order;
// -1 means no such row.
int rowOf(const QTableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (cell(table, row, 3) == name)
            return row;
    }
    return -1;
}

// A wrong or renamed label yields "<missing>" and fails the comparison instead of crashing on a
// null pointer.
QString labelText(const About& about, const char* name)
{
    const auto* label = about.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// Pages are chosen by object name, not by index. The change of page is what makes the dialog fill
// its tables and start or stop its refresh timer; choosing the page already shown changes nothing.
void showTab(About& about, const char* name)
{
    QTabWidget* tabs = about.tabWidget();
    tabs->setCurrentWidget(tabs->findChild<QWidget*>(QString::fromLatin1(name)));
}

} // namespace

// Qt Test runs the private slots in the order declared here, and that order matters: noJobsNoRows
// needs a worker without jobs, numberColumnsSortNumerically needs the two LevelJobs of
// jobsGroupedByName, and picture needs at least one row.
class TestAbout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void noJobsNoRows();
    void jobsGroupedByName();
    void numberColumnsSortNumerically();
    void refreshOnlyWhileJobsTabShown();
    void buildLabel_data();
    void buildLabel();
    void memoryFigures();
    void pluginsDatabaseAndConfiguration();
    void noticeYearAndContactLinks();
    void formAndTexts();
    void picture();

private:
    // Adds a job that ran the given time and has finished, by the worker's clock.
    void finishedJob(AbstractJob* job, qint64 durationMs);

    // Obtained from the core context in initTestCase and not deleted here.
    BackgroundWorker* m_worker = nullptr;
    // The worker's time in milliseconds since the epoch. It moves only when a test adds to it.
    qint64 m_clock = 0;
};

void TestAbout::initTestCase()
{
    CoreContext::registerMetaTypes();
    GlobalConfiguration::instance()->setVersion(QStringLiteral("4.4.2"));
    // The core's worker is never started here: the job table is driven through its slots.
    m_worker = CoreContext::instance()->backgroundWorker();
    // Starting an hour back keeps the fake clock behind the real one, against which a running
    // job's duration is measured. The whole run advances it by only 16.1 seconds.
    m_clock = QDateTime::currentMSecsSinceEpoch() - 3600 * 1000;
    // The lambda reads the member at each call, so a later change of m_clock is the worker's new
    // time at once.
    m_worker->setClock([this] { return m_clock; });
}

// Runs after every test function, also after a failed one, so the fixture paths of memoryFigures
// do not reach the tests that follow.
void TestAbout::cleanup()
{
    MemoryStatus::setSourcePath(std::string());
}

void TestAbout::finishedJob(AbstractJob* job, qint64 durationMs)
{
    // Takes ownership of the job, so callers pass a fresh object from new and must not delete it.
    AbstractJobSharedPtr shared(job);
    m_worker->addJob(shared);
    m_worker->onJobCheckingPrecondition(shared->id());
    m_worker->onJobStarted(shared->id());
    // The clock moves only between start and finish, so the recorded duration is exactly
    // durationMs.
    m_clock += durationMs;
    m_worker->onJobFinished(shared->id());
}

void TestAbout::noJobsNoRows()
{
    About about;
    showTab(about, "tabTasks");
    QTableWidget* table = jobsTable(about);
    QCOMPARE(table->rowCount(), 0);
    // Without jobs the headers carry no counts, unlike the "Inactive (2)" of the next test.
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("Active"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Inactive"));
    QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("Duration [s]"));
    QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("Name"));
}

void TestAbout::jobsGroupedByName()
{
    finishedJob(new LevelJob, 4000);
    finishedJob(new LevelJob, 6000);
    AbstractJobSharedPtr running(new SweepJob);
    m_worker->addJob(running);
    m_worker->onJobStarted(running->id());

    About about;
    QTableWidget* table = jobsTable(about);
    // Nothing is read until the tab is chosen.
    QCOMPARE(table->rowCount(), 0);
    showTab(about, "tabTasks");
    QCOMPARE(table->rowCount(), 2);
    const int level = rowOf(table, QStringLiteral("LevelJob"));
    QVERIFY(level >= 0);
    // No LevelJob is active and two are inactive. The duration is their mean: (4000 + 6000) / 2 =
    // 5000 ms, shown as 5.00 seconds.
    QCOMPARE(QStringList({cell(table, level, 0), cell(table, level, 1), cell(table, level, 2)}),
             QStringList({QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("5.00")}));
    // The item's class matters for sorting: a plain QTableWidgetItem with a text would compare as
    // text.
    QVERIFY(dynamic_cast<NumbersTableWidgetItem*>(table->item(level, 2)));
    // The mask drops the vertical flags, which are not under test.
    QCOMPARE(table->item(level, 0)->textAlignment() & Qt::AlignHorizontal_Mask,
             int(Qt::AlignHCenter));
    const int sweep = rowOf(table, QStringLiteral("SweepJob"));
    QCOMPARE(cell(table, sweep, 0), QStringLiteral("1"));
    QCOMPARE(cell(table, sweep, 1), QStringLiteral("0"));
    // Running since it was queued: an hour of the real clock, less what the fake one moved on.
    QVERIFY(cell(table, sweep, 2).toDouble() > 3000.0);
    // The headers show totals over all rows: one running SweepJob, two finished LevelJobs.
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("  Active (1)"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("Inactive (2)"));

    m_clock += 1000;
    // Ends the job so that later tests find no active one; its row stays, now with an inactive
    // count of 1.
    m_worker->onJobFinished(running->id());
}

void TestAbout::numberColumnsSortNumerically()
{
    // Together with the earlier jobs, the inactive column now holds 2, 1 and 10. As text, "10"
    // would come before "2".
    for (int i = 0; i < 10; ++i)
        finishedJob(new BulkJob, 500);
    About about;
    about.resize(700, 600);
    about.show();
    // The click below needs a laid-out header, so the dialog is really shown here.
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    showTab(about, "tabTasks");
    QTableWidget* table = jobsTable(about);
    QHeaderView* header = table->horizontalHeader();
    // The middle of the "Inactive" section, well away from the edges where a press would start a
    // resize.
    const int x = header->sectionViewportPosition(1) + header->sectionSize(1) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), 1);
    // The two passes cover both directions: the click at the end of the first reverses the order
    // that the second checks. The expected list follows the sort indicator, so the test does not
    // depend on which direction comes first.
    for (int click = 0; click < 2; ++click) {
        QList<double> column;
        QStringList texts;
        for (int row = 0; row < table->rowCount(); ++row) {
            column.append(cell(table, row, 1).toDouble());
            texts.append(cell(table, row, 1));
        }
        QList<double> sorted = column;
        std::sort(sorted.begin(), sorted.end());
        if (header->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(sorted.begin(), sorted.end());
        QVERIFY2(column == sorted, qPrintable(texts.join(QLatin1Char(' '))));
        // Guards the test itself: without both values in the column, text order and numeric order
        // could agree.
        QVERIFY(texts.contains(QStringLiteral("10")) && texts.contains(QStringLiteral("2")));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }
}

void TestAbout::refreshOnlyWhileJobsTabShown()
{
    About about;
    QCOMPARE(about.refreshTimer().interval(), 1000);
    // A single-shot timer must be started again after each refresh. The check after the new row
    // appears shows this, because that row arrives only with a tick.
    QVERIFY(about.refreshTimer().isSingleShot());
    QVERIFY(!about.refreshTimer().isActive());
    showTab(about, "tabTasks");
    QVERIFY(about.refreshTimer().isActive());
    const int rows = jobsTable(about)->rowCount();

    // A new kind of job shows with the next refresh, a second later.
    finishedJob(new PulseJob, 100);
    // Waits up to five seconds for a one-second timer, which leaves room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(jobsTable(about)->rowCount(), rows + 1, 5000);
    QVERIFY(about.refreshTimer().isActive());

    showTab(about, "tabAbout");
    QVERIFY(!about.refreshTimer().isActive());
    // A tick that was already on its way when the tab changed re-arms nothing.
    about.updateJobStates();
    about.updateRamUsage();
    QVERIFY(!about.refreshTimer().isActive());
    showTab(about, "tabTasks");
    QVERIFY(about.refreshTimer().isActive());
}

// Qt Test pairs this with buildLabel by name and runs that test once per row. "master" is the
// branch that gets no suffix.
void TestAbout::buildLabel_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("branch") << "HEAD"
                            << " (HEAD)";
    QTest::newRow("feature") << "feature/plans"
                             << " (feature/plans)";
    QTest::newRow("master") << "master"
                            << "";
}

void TestAbout::buildLabel()
{
    QFETCH(QString, branch);
    QFETCH(QString, suffix);
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    // Set before the dialog is built, since the labels are read right after construction. The
    // lower-case id is expected in capitals.
    configuration->setBuildId(QStringLiteral("af2df273"));
    configuration->setBranch(branch);
    configuration->setBuildDate(QStringLiteral("2026-12-17 18:00"));
    About about;
    QCOMPARE(labelText(about, "buildNumberLabel"), QStringLiteral("#") +
                                                       QString::fromLatin1(qVersion()) +
                                                       QStringLiteral(".AF2DF273") + suffix);
    QCOMPARE(labelText(about, "labelVersion"), QStringLiteral("4.4.2"));
    QCOMPARE(labelText(about, "buildTimeLabel"), QStringLiteral("2026-12-17 18:00"));
}

void TestAbout::memoryFigures()
{
    const QString fixture = QDir::current().filePath(QStringLiteral("meminfo"));
    QFile file(fixture);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // MemFree and MemAvailable differ on purpose: the "free" label must show the available figure.
    // Used is 8303436 - 2075859 = 6227577 kB, which is exactly 75 percent for the bar.
    file.write("MemTotal:        8303436 kB\nMemFree:          612000 kB\n"
               "MemAvailable:    2075859 kB\n");
    // Closing writes the buffered text to disk before the dialog reads the file.
    file.close();
    MemoryStatus::setSourcePath(fixture.toStdString());
    {
        About about;
        const qint64 total = 8303436LL * 1024;
        const qint64 available = 2075859LL * 1024;
        QCOMPARE(labelText(about, "totalRamLabel"), UnitConverter::byteSizeText(total));
        QCOMPARE(labelText(about, "freeRamLabel"), UnitConverter::byteSizeText(available));
        QCOMPARE(labelText(about, "usedRamLabel"), UnitConverter::byteSizeText(total - available));
        QCOMPARE(about.findChild<QProgressBar*>(QStringLiteral("ramProgressBar"))->value(),
                 int((total - available) * 100 / total));
    }
    // With a file that does not exist, the labels must fall back to dashes and the bar to 0.
    MemoryStatus::setSourcePath(QDir::current().filePath(QStringLiteral("missing")).toStdString());
    {
        About about;
        for (const char* name : {"totalRamLabel", "freeRamLabel", "usedRamLabel"})
            QCOMPARE(labelText(about, name), QStringLiteral("---"));
        QCOMPARE(about.findChild<QProgressBar*>(QStringLiteral("ramProgressBar"))->value(), 0);
    }
}

void TestAbout::pluginsDatabaseAndConfiguration()
{
    // The helper builds version and description itself: "1.2.3", and the name followed by " for
    // the tests".
    ShellTest::registerDevice(QStringLiteral("Sine 60"));
    About about;
    auto* table = about.findChild<QTableWidget*>(QStringLiteral("tablePlugins"));
    // Like the job table, this one stays empty until its tab is chosen.
    QCOMPARE(table->rowCount(), 0);
    showTab(about, "tabPlugins");
    const int rows = table->rowCount();
    QVERIFY(rows >= 2);
    const int plugin = rowOf(table, QString()) < 0 ? -1 : 0;
    Q_UNUSED(plugin)
    bool found = false;
    for (int row = 0; row < rows; ++row) {
        if (cell(table, row, 0) == QLatin1String("Sine 60")) {
            found = true;
            QCOMPARE(cell(table, row, 1), QStringLiteral("1.2.3"));
            QCOMPARE(cell(table, row, 2), QStringLiteral("Sine 60 for the tests"));
        }
        if (cell(table, row, 0).startsWith(QLatin1String("Database of "))) {
            QVERIFY(!cell(table, row, 0).contains(QLatin1String("Version")));
            QCOMPARE(cell(table, row, 2), QStringLiteral("Part of Brantel Ferra Library"));
        }
    }
    QVERIFY(found);
    // The configuration file always takes the last row, after devices and libraries.
    QCOMPARE(cell(table, rows - 1, 0), QStringLiteral("Config File"));
    QCOMPARE(cell(table, rows - 1, 1), GlobalConfiguration::instance()->configVersionText());
    QCOMPARE(cell(table, rows - 1, 2), QStringLiteral("Config File for this Software"));
}

void TestAbout::noticeYearAndContactLinks()
{
    About about;
    const QString notice =
        about.findChild<QTextBrowser*>(QStringLiteral("copyrightTextBrowser"))->toPlainText();
    QVERIFY(notice.contains(QString::number(QDate::currentDate().year())));
    QVERIFY(!notice.contains(QLatin1String("%CURRENT-YEAR%")));
    QVERIFY(!about.findChild<QTextBrowser*>(QStringLiteral("licenseTextBrowser"))
                 ->toPlainText()
                 .isEmpty());

    UrlCatcher catcher;
    // Both schemes are caught, so an https address that the dialog wrongly opened would show up in
    // the list too.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "open");
    auto* contact = about.findChild<QLabel*>(QStringLiteral("contactLabel"));
    QVERIFY(contact->text().contains(QLatin1String(".example")));
    emit contact->linkActivated(QStringLiteral("mailto:service@brantel.example"));
    about.linkClicked(QStringLiteral("https://elsewhere.example/"));
    // Removed before the comparison, because a failing QCOMPARE returns at once and would skip
    // these calls.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    // Only the dialog's own mail address may be opened; the link to another host must be dropped.
    QCOMPARE(catcher.urls, QList<QUrl>({QUrl(QStringLiteral("mailto:service@brantel.example"))}));
}

void TestAbout::formAndTexts()
{
    About about;
    QCOMPARE(about.objectName(), QStringLiteral("About"));
    QCOMPARE(about.size(), QSize(700, 600));
    // The maximum equals the initial size, so the dialog cannot be enlarged.
    QCOMPARE(about.maximumSize(), QSize(700, 600));
    QVERIFY(!(about.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(about.windowTitle(), QStringLiteral("About"));
    QCOMPARE(about.tabWidget()->currentIndex(), 0);
    QStringList tabs;
    for (int i = 0; i < about.tabWidget()->count(); ++i)
        tabs.append(about.tabWidget()->tabText(i));
    QCOMPARE(tabs, QStringList({QStringLiteral("About"), QStringLiteral("License"),
                                QStringLiteral("Devices"), QStringLiteral("Jobs")}));
    QCOMPARE(labelText(about, "titleLabel"), QStringLiteral("Corvane"));

    MarkingTranslator translator({QStringLiteral("About")});
    switchLanguage(&translator, true);
    // QTRY_COMPARE keeps the event loop turning until the translated text arrives; the plain
    // comparisons after it rely on that wait.
    QTRY_COMPARE(about.tabWidget()->tabText(3),
                 MarkingTranslator::marked(QStringLiteral("About"), QStringLiteral("Jobs")));
    QCOMPARE(labelText(about, "label_2"),
             MarkingTranslator::marked(QStringLiteral("About"), QStringLiteral("Total RAM:")));
    QCOMPARE(jobsTable(about)->horizontalHeaderItem(3)->text(),
             MarkingTranslator::marked(QStringLiteral("About"), QStringLiteral("Name")));
    // Removes the translator before it goes out of scope, and the dialog must return to its source
    // texts.
    switchLanguage(&translator, false);
    QTRY_COMPARE(about.tabWidget()->tabText(3), QStringLiteral("Jobs"));
}

void TestAbout::picture()
{
    About about;
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    showTab(about, "tabTasks");
    QTableWidget* table = jobsTable(about);
    QVERIFY(table->rowCount() > 0);
    const QImage image = grabImage(&about);
    QVERIFY(!saveTestImage(image, QStringLiteral("about-jobs.png")).isEmpty());
    // The first row's name cell holds text.
    const QRect nameCell = table->visualItemRect(table->item(0, 3));
    // visualItemRect counts from the table's viewport while the image shows the whole dialog, so
    // the corner is mapped first.
    const QRect area(table->viewport()->mapTo(&about, nameCell.topLeft()), nameCell.size());
    // One pixel in from the corner is taken as the background. A count below the area's pixel
    // total means that something else is painted there.
    const QColor background = image.pixelColor(area.topLeft() + QPoint(1, 1));
    QVERIFY(countPixels(image, area, background, 40) < area.width() * area.height());
    // So does the build label of the header.
    auto* build = about.findChild<QLabel*>(QStringLiteral("buildNumberLabel"));
    const QRect buildArea(build->mapTo(&about, QPoint(0, 0)), build->size());
    QVERIFY(countPixels(image, buildArea, image.pixelColor(buildArea.topLeft()), 40) <
            buildArea.width() * buildArea.height());
}

// The application gets the extended argument list, while Qt Test receives the original one, so
// test names given on the command line still work. No further program options are needed here.
CORVANE_SHELL_TEST_MAIN(TestAbout, QStringList())
#include "tst_about.moc"
