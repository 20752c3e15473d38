// The report layout file with the option "overwrite-report-template": refreshed from the built-in
// layout at every start, and kept as it was when the copy cannot take its place.

#include "fixtures/reportfixture.h"

using namespace ReportFixture;

class TestReportLayoutRefresh : public QObject
{
    Q_OBJECT

private slots:
    void overwriteRefreshesFromTheBuiltInLayout();
    void failingCopyKeepsTheOldFile();
};

void TestReportLayoutRefresh::overwriteRefreshesFromTheBuiltInLayout()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    QVERIFY(config->isOverwriteReportTemplate());
    const QString target = QDir(dataPath()).filePath(QStringLiteral("layout/report.xml"));
    QVERIFY(writeFile(target, "<edited layout/>"));
    config->setValue(QStringLiteral("ReportTemplateFile"), target);
    ReportManager manager(nullptr);
    QVERIFY(manager.initialize());
    QCOMPARE(readFile(target), readFile(QStringLiteral(":/reports/report.xml")));
    const QFileDevice::Permissions permissions = QFile::permissions(target);
    QVERIFY(permissions & QFileDevice::ReadOwner);
    QVERIFY(!(permissions & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    // Nothing is left beside it.
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("report.xml")});
}

void TestReportLayoutRefresh::failingCopyKeepsTheOldFile()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // A folder stands where the layout file should go: the copy cannot replace it.
    const QString target = QDir(dataPath()).filePath(QStringLiteral("blocked/report.xml"));
    QVERIFY(writeFile(target + QStringLiteral("/kept.txt"), "kept"));
    config->setValue(QStringLiteral("ReportTemplateFile"), target);
    LogCapture log;
    ReportManager manager(nullptr);
    QVERIFY(manager.initialize());
    QCOMPARE(readFile(target + QStringLiteral("/kept.txt")), QByteArray("kept"));
    QCOMPARE(log.count({QStringLiteral("Can't copy report template file"),
                        QStringLiteral(":/reports/report.xml"), QStringLiteral("to"), target}),
             1);
    config->setValue(QStringLiteral("ReportTemplateFile"), QStringLiteral("://reports/report.xml"));
}

REPORT_TEST_MAIN(TestReportLayoutRefresh, QStringLiteral("--overwrite-report-template"))
#include "tst_reportlayoutrefresh.moc"
