// Report templates: defaults of a new template, key access and its signal, foreign and unknown
// versions, row order of long tables, cloning and flags, logos from untrusted files, and the
// file side: generated names, cleaned and indented saves, exports that never destroy the
// destination and broken files that are never overwritten by defaults.

#include "fixtures/reportfixture.h"

#include "reports/reporttemplate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

using ReportFixture::LogCapture;
using ReportFixture::readFile;
using ReportFixture::writeFile;

namespace {

// Path of a template in the source tree. A test that saves must work on copyOf() instead, or it
// would change the checked-in file.
QString fixture(const QString& name)
{
    return QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/templates/") + name;
}

// A copy of a fixture file in the folder, so that saving it changes nothing checked in.
QString copyOf(const QTemporaryDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    // QFile::copy() does not overwrite, and foreignkey.kelt is copied into the same folder by two
    // tests. A failed copy returns a null path.
    QFile::remove(path);
    return QFile::copy(fixture(name), path) ? path : QString();
}

} // namespace

// Qt Test runs the slots in the order declared here, and a slot ending in _data supplies the rows
// for the slot of the same name. Most tests build their own templates; what they share is the
// folder below and the template directory.
class TestReportTemplate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newTemplateDefaultsAndItsFile();
    void setValueSignalsOnlyChanges_data();
    void setValueSignalsOnlyChanges();
    void unknownVersionReadsDefaults();
    void foreignKeyIsCleanedOnSave();
    void longTablesKeepTheirOrder();
    void clonesFollowTheFlagRule_data();
    void clonesFollowTheFlagRule();
    void testFlag_data();
    void testFlag();
    void logos_data();
    void logos();
    void phasesAndBuiltIns();
    void copyToNeverDestroysTheDestination();
    void brokenFilesAreNeverOverwritten_data();
    void brokenFilesAreNeverOverwritten();
    void oversizedFileIsNotRead();
    void failedSaveIsReported();
    void jsonTextRoundTrip();

private:
    // Shared by the tests and deleted with the test object. Files stay between tests, so a test
    // that needs a certain content writes or copies its file first.
    QTemporaryDir m_folder;
};

// Creates the directory that generated template names point into, so that the tests can save
// there. A failure here skips the remaining tests.
void TestReportTemplate::initTestCase()
{
    QVERIFY(m_folder.isValid());
    QDir().mkpath(ReportTemplate::templateDirectory());
}

// Defaults are supplied on reading and not stored: the getters answer in full while the JSON
// object holds one key. After two setters the file holds just those two keys and the version.
void TestReportTemplate::newTemplateDefaultsAndItsFile()
{
    ReportTemplate t;
    QCOMPARE(t.templateName(), QStringLiteral("New Template"));
    QCOMPARE(t.imageDpi(), 100);
    QCOMPARE(t.templateType(), 0);
    // The default flags are 1 + 2 + 4 + 8 = 15, the same value that unreadable flags fall back to
    // in testFlag().
    QVERIFY(t.testFlag(1) && t.testFlag(2) && t.testFlag(4) && t.testFlag(8));
    QVERIFY(!t.testFlag(16));
    QCOMPARE(t.mappingEventFilterClass(), 36);
    QVERIFY(t.cableData() && t.cablePlan() && t.jointPlan() && t.recommendation() &&
            t.iecTables() && t.localizationDiagrams() && t.vwdPlots() && t.histogram() &&
            t.importantPositions() && t.keyCablePlanForMapping() && t.rating() &&
            t.leakCurrentPlots());
    QVERIFY(t.mappingTable().isEmpty());
    QVERIFY(t.chargeVoltageTable().isEmpty());
    QVERIFY(t.customTexts().isEmpty());
    QVERIFY(t.testingComments().isEmpty());
    QVERIFY(!t.address().isEmpty());
    // The only stored key of a new template is its version.
    QCOMPARE(t.jsonObject().keys(), QStringList{QStringLiteral("TemplateVersion")});

    const QFileInfo file(t.fileName());
    QCOMPARE(file.absolutePath(),
             QDir(ReportFixture::dataPath()).absoluteFilePath(QStringLiteral("template")));
    // The generated name must be 32 upper-case hexadecimal digits followed by the extension. The
    // anchors rule out anything before or after it.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{32}\\.kelt$"))
                 .match(file.fileName())
                 .hasMatch(),
             qPrintable(file.fileName()));

    QVERIFY(t.setImageDpi(300));
    QVERIFY(t.setTemplateName(QStringLiteral("Saved")));
    QVERIFY(t.save());
    const QByteArray written = readFile(t.fileName());
    // Fixes the layout of the saved text: four spaces of indentation and one space after the
    // colon.
    QVERIFY(written.contains("\n    \"ImageDpi\": 300,\n"));
    // Keys in ascending order, one per line.
    const QList<QByteArray> lines = written.split('\n');
    QCOMPARE(lines.at(1).trimmed(), QByteArray("\"ImageDpi\": 300,"));
    QCOMPARE(lines.at(2).trimmed(), QByteArray("\"TemplateName\": \"Saved\","));
    QCOMPARE(lines.at(3).trimmed(), QByteArray("\"TemplateVersion\": \"1.0\""));
    QVERIFY(t.removeFile());
    QVERIFY(!QFileInfo::exists(t.fileName()));
}

// The rows cover a string, a bool, a number and an object, since the comparison inside setValue()
// has to work for each JSON type.
void TestReportTemplate::setValueSignalsOnlyChanges_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QJsonValue>("current");
    QTest::addColumn<QJsonValue>("other");
    QTest::newRow("name") << 1 << QJsonValue(QStringLiteral("A"))
                          << QJsonValue(QStringLiteral("B"));
    QTest::newRow("switch") << 4 << QJsonValue(false) << QJsonValue(true);
    QTest::newRow("dpi") << 20 << QJsonValue(300) << QJsonValue(100);
    QTest::newRow("phases") << 10 << QJsonValue(QJsonObject{{"0", true}})
                            << QJsonValue(QJsonObject{{"0", false}});
}

// setValue() returns true and signals once when it stores something, and returns false without a
// signal when the stored value is already equal.
void TestReportTemplate::setValueSignalsOnlyChanges()
{
    QFETCH(int, key);
    QFETCH(QJsonValue, current);
    QFETCH(QJsonValue, other);
    ReportTemplate t;
    QVERIFY(t.setValue(key, current));
    // The spy is attached after the first setValue(), so that storing the starting value is not
    // counted.
    QSignalSpy changed(&t, &ReportTemplate::changedProperties);
    QVERIFY(!t.setValue(key, current));
    QCOMPARE(changed.count(), 0);
    QVERIFY(t.setValue(key, other));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(t.value(key), other);

    // A value equal to the default is still stored into a template that lacks the key.
    ReportTemplate fresh;
    QVERIFY(fresh.setValue(key, ReportTemplate::defaultValue(key)));
    QVERIFY(fresh.jsonObject().contains(ReportTemplate::getKey(key, QStringLiteral("1.0"))));
}

// A file of an unknown version loads without an error and its version stays readable. No key name
// is known for that version, so the other reads fall back to defaults, although the file may hold
// values.
void TestReportTemplate::unknownVersionReadsDefaults()
{
    LogCapture log;
    ReportTemplate t(fixture(QStringLiteral("version2.kelt")));
    QVERIFY(t.loadError().isEmpty());
    QCOMPARE(t.stringValue(0), QStringLiteral("2.0"));
    QCOMPARE(t.templateName(), QStringLiteral("New Template"));
    QVERIFY(t.testFlag(15));
    // The name and the flags are two separate failed lookups, hence at least two messages. The
    // fragments must match the logged wording letter for letter, so a change of spelling has to be
    // made in both places.
    QVERIFY(log.count({QStringLiteral("Unkown Key"), QStringLiteral("in Version"),
                       QStringLiteral("2.0")}) >= 2);
    // 26 has no name in version 1.0: the lookup gives an empty string, and the default is an empty
    // object.
    QVERIFY(ReportTemplate::getKey(26, QStringLiteral("1.0"), false).isEmpty());
    QCOMPARE(ReportTemplate::defaultValue(26), QJsonValue(QJsonObject()));
}

// An unknown key survives loading and is dropped by save(), from the object in memory as well as
// from the file, while known values such as the 300 dpi stay.
void TestReportTemplate::foreignKeyIsCleanedOnSave()
{
    const QString path = copyOf(m_folder, QStringLiteral("foreignkey.kelt"));
    ReportTemplate t(path);
    QCOMPARE(t.imageDpi(), 300);
    QCOMPARE(t.jsonObject().value(QStringLiteral("Colour")).toString(), QStringLiteral("green"));
    // Capturing starts after loading, so the single message counted below comes from the save.
    LogCapture log;
    QVERIFY(t.save());
    QVERIFY(log.count({QStringLiteral("doClean removed key"), QStringLiteral("Colour")}) == 1);
    QVERIFY(!t.jsonObject().contains(QStringLiteral("Colour")));
    const QJsonObject written = QJsonDocument::fromJson(readFile(path)).object();
    QVERIFY(!written.contains(QStringLiteral("Colour")));
    QCOMPARE(written.value(QStringLiteral("ImageDpi")).toInt(), 300);
}

// Tables are stored as JSON objects whose keys are row numbers in text form. Sorted as text, "10"
// and "11" come before "2", so a table needs more than ten rows to show whether the rows are put
// back in numeric order.
void TestReportTemplate::longTablesKeepTheirOrder()
{
    const QString path = copyOf(m_folder, QStringLiteral("twelverows.kelt"));
    // The first pass reads the fixture's copy, the second reads what the first one saved.
    for (int pass = 0; pass < 2; ++pass) {
        ReportTemplate t(path);
        const QList<ReportTemplate::Row> rows = t.mappingTable();
        QCOMPARE(rows.size(), 12);
        const QList<ReportTemplate::TextBlock> blocks = t.customTexts();
        QCOMPARE(blocks.size(), 12);
        for (int i = 0; i < 12; ++i) {
            QCOMPARE(rows.at(i).value(0), double(i));
            QCOMPARE(rows.at(i).value(1), i + 0.5);
            QCOMPARE(blocks.at(i).value(0).toString(), QStringLiteral("Head %1").arg(i));
            QCOMPARE(blocks.at(i).value(2).toBool(), i % 2 == 0);
        }
        // Written back in list order and read again on the next pass.
        t.setMappingTable(rows);
        t.setCustomTexts(blocks);
        QVERIFY(t.save());
    }
    // Rows the editor writes come back in the order written.
    ReportTemplate t;
    QList<ReportTemplate::Row> rows;
    // The values run from 11 down to 0, so a table sorted by value instead of by position would
    // fail the comparison.
    for (int i = 11; i >= 0; --i)
        rows.append({{0, double(i)}, {6, 1.0}});
    QVERIFY(t.setChargeVoltageTable(rows));
    QCOMPARE(t.chargeVoltageTable(), rows);
    // Wrong JSON types are tolerated.
    QVERIFY(t.setValue(13, QJsonArray{1, 2}));
    QVERIFY(t.mappingTable().isEmpty());
    // Row "0" is a number instead of an object and reads as an empty row. Row "1" has no numeric
    // column key, so its column 0 reads 0.0. Both still count as rows, which keeps the positions
    // of later rows.
    QVERIFY(t.setValue(13, QJsonObject{{"0", 5}, {"1", QJsonObject{{"x", "y"}}}}));
    const QList<ReportTemplate::Row> odd = t.mappingTable();
    QCOMPARE(odd.size(), 2);
    QVERIFY(odd.at(0).isEmpty());
    QCOMPARE(odd.at(1).value(0), 0.0);
    // A whole-number key holding something else reads as its default, never as 0.
    const ReportTemplate wrongTypes(QJsonObject{
        {"ImageDpi", "high"}, {"MappingEventFilterClass", 2.5}, {"Flags", QJsonArray{1}}});
    QCOMPARE(wrongTypes.imageDpi(), 100);
    QCOMPARE(wrongTypes.mappingEventFilterClass(), 36);
    QVERIFY(wrongTypes.testFlag(15));
}

// Flags with bit 32 set are copied unchanged; without it the clone gets the default 15. 28 is 16 +
// 8 + 4 and lacks the bit, so it becomes 15, while 63 and 32 contain it and stay.
void TestReportTemplate::clonesFollowTheFlagRule_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("cloneFlags");
    QTest::newRow("built-in default") << 28 << 15;
    QTest::newRow("keeps with bit 32") << 63 << 63;
    QTest::newRow("only bit 32") << 32 << 32;
}

// Cloning appends the suffix to the name, applies the flag rule to key 17 and writes out the
// defaults that the source only implied.
void TestReportTemplate::clonesFollowTheFlagRule()
{
    QFETCH(int, flags);
    QFETCH(int, cloneFlags);
    QScopedPointer<ReportTemplate> source(ReportTemplate::createDefaultTemplate());
    source->setValue(17, flags);
    ReportTemplate clone(*source, QStringLiteral(" (copy)"));
    QCOMPARE(clone.templateName(), QStringLiteral("Default Template (copy)"));
    QCOMPARE(clone.value(17).toInt(), cloneFlags);
    // Every key is held explicitly, defaults included; the clone has no file yet.
    for (int key = 0; key <= ReportTemplate::LastKey; ++key)
        QVERIFY(clone.jsonObject().contains(ReportTemplate::getKey(key, QStringLiteral("1.0"))));
    QCOMPARE(clone.chargeVoltageTable(), source->chargeVoltageTable());
    // The clone has a file name of its own, so saving it cannot replace the source's file.
    QVERIFY(clone.fileName() != source->fileName());
    QVERIFY(!QFileInfo::exists(clone.fileName()));
}

// A mask matches only when all its bits are set: 20 & 6 is 4, not 6, so it fails, while 15 & 6 is
// 6. A zero mask matches only zero flags. The last two rows tell the fallback from a plain
// conversion: 2.5 cut to 2 has no bit 4, and a string read as 0 has no bit 8, yet 15 has both.
void TestReportTemplate::testFlag_data()
{
    QTest::addColumn<QJsonValue>("flags");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("result");
    QTest::newRow("partial mask on 20") << QJsonValue(20) << 6 << false;
    QTest::newRow("partial mask on 15") << QJsonValue(15) << 6 << true;
    QTest::newRow("zero mask on 0") << QJsonValue(0) << 0 << true;
    QTest::newRow("zero mask on 15") << QJsonValue(15) << 0 << false;
    QTest::newRow("not a number reads 15") << QJsonValue(QStringLiteral("x")) << 8 << true;
    QTest::newRow("fraction reads 15") << QJsonValue(2.5) << 4 << true;
}

void TestReportTemplate::testFlag()
{
    QFETCH(QJsonValue, flags);
    QFETCH(int, mask);
    QFETCH(bool, result);
    // Building from a JSON object puts the wrongly typed value straight into the template.
    ReportTemplate t(QJsonObject{{"TemplateVersion", "1.0"}, {"Flags", flags}});
    QCOMPARE(t.testFlag(mask), result);
}

// An invalid size stands for a logo that must come back null. The 400 x 300 picture is expected
// from logo() at half its size.
void TestReportTemplate::logos_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::newRow("landscape 400 x 300") << QStringLiteral("widelogo.kelt") << QSize(200, 150);
    QTest::newRow("declares a huge image") << QStringLiteral("hugelogo.kelt") << QSize();
    QTest::newRow("built-in CSV, empty") << QStringLiteral(":/reports/CsvTemplate.kelt") << QSize();
    QTest::newRow("default logo") << QString() << QSize(200, 150);
}

// Checks the scaled logo of each source, then, for the readable fixture, the sizes logoPixmap()
// gives for different requests and the way back through setLogo().
void TestReportTemplate::logos()
{
    QFETCH(QString, file);
    QFETCH(QSize, size);
    // An empty name means a new template with the default logo, a leading colon a Qt resource
    // path, and anything else a fixture file.
    QScopedPointer<ReportTemplate> t(
        file.isEmpty() ? new ReportTemplate
                       : new ReportTemplate(file.startsWith(':') ? file : fixture(file)));
    LogCapture log;
    const QPixmap logo = t->logo();
    QCOMPARE(logo.isNull(), !size.isValid());
    // The declared size is refused before any decoding is tried.
    QCOMPARE(log.contains(QStringLiteral("too large")), file == QLatin1String("hugelogo.kelt"));
    if (size.isValid())
        QCOMPARE(logo.size(), size);
    if (!file.isEmpty() && !file.startsWith(':') && size.isValid()) {
        // With 0 for both sides the stored size is kept. With one side given the other follows the
        // ratio: 60 high makes 60 * 400 / 300 = 80 wide. With both given the result is exactly
        // that size, even if it distorts the picture.
        QCOMPARE(t->logoPixmap(3, 0, 0).size(), QSize(400, 300));
        QCOMPARE(t->logoPixmap(3, 0, 60).size(), QSize(80, 60));
        QCOMPARE(t->logoPixmap(3, 10, 10).size(), QSize(10, 10));
        // A logo set on the template is stored as PNG and reads back.
        QVERIFY(t->setLogo(t->logoPixmap(3, 100, 20)));
        QCOMPARE(t->logoPixmap(3, 0, 0).size(), QSize(100, 20));
    }
}

void TestReportTemplate::phasesAndBuiltIns()
{
    ReportTemplate fresh;
    // The two settings have different defaults for 1000: on for the calibration, off for prpd. A
    // phase without a default entry, such as 5, reads as off.
    QVERIFY(fresh.phaseCalibration(1000));
    QVERIFY(!fresh.prpd(5));
    QVERIFY(!fresh.prpd(1000));
    // Switching off one phase must not lose the others. The defaults for 0, 1 and 2 are written
    // out together with the change, so the stored object has three entries instead of one.
    QVERIFY(fresh.setPrpd(1, false));
    QVERIFY(!fresh.prpd(1));
    // The other default phases become stored values.
    QVERIFY(fresh.prpd(0) && fresh.prpd(2));
    QCOMPARE(fresh.value(10).toObject().size(), 3);

    QScopedPointer<ReportTemplate> pdf(ReportTemplate::createDefaultTemplate());
    QVERIFY(pdf->loadError().isEmpty());
    QCOMPARE(pdf->templateName(), QStringLiteral("Default Template"));
    QCOMPARE(pdf->templateType(), 0);
    // 28 is 16 + 8 + 4, and all three bits must be set for the mask to match. Bits 1 and 2, which
    // a new template has, are off here.
    QVERIFY(pdf->testFlag(28) && !pdf->testFlag(1) && !pdf->testFlag(2));
    const QList<ReportTemplate::Row> levels = pdf->chargeVoltageTable();
    QCOMPARE(levels.size(), 5);
    QCOMPARE(levels.at(0).value(0), -3.0);
    QCOMPARE(levels.at(1).value(1), -2.0);
    QCOMPARE(levels.at(3).value(1), 1.4);
    QCOMPARE(pdf->mappingTable().size(), 2);
    QCOMPARE(pdf->mappingTable().at(1).value(1), -1.0);

    QScopedPointer<ReportTemplate> csv(ReportTemplate::createCsvTemplate());
    QCOMPARE(csv->templateName(), QStringLiteral("CSV Export"));
    QCOMPARE(csv->templateType(), 1);
    QCOMPARE(csv->mappingEventFilterClass(), 63);
    // 20 is 16 + 4, so this template differs from the default one in lacking bit 8.
    QVERIFY(csv->testFlag(20) && !csv->testFlag(8));
    QVERIFY(csv->phaseCalibration(1000));
    QVERIFY(!csv->cablePlan() && !csv->localizationDiagrams() && csv->cableData());
    QVERIFY(csv->address().isEmpty());

    ReportTemplate vrb(QStringLiteral(":/reports/VrbTemplate.kelt"));
    QCOMPARE(vrb.templateType(), 2);
    QVERIFY(!vrb.phaseCalibration(1000));
    QVERIFY(!vrb.prpd(0));
    QVERIFY(!vrb.cableData());
}

// Each refused export is followed by a look at what was there before. Only the last copy is meant
// to succeed and replace the operator's file.
void TestReportTemplate::copyToNeverDestroysTheDestination()
{
    const QString destination = m_folder.filePath(QStringLiteral("export.kelt"));
    QVERIFY(writeFile(destination, "operator's file"));

    // Never saved: nothing to export, the destination stays.
    ReportTemplate unsaved;
    QVERIFY(!unsaved.copyTo(destination));
    QCOMPARE(readFile(destination), QByteArray("operator's file"));

    const QString own = copyOf(m_folder, QStringLiteral("foreignkey.kelt"));
    ReportTemplate saved(own);
    const QByteArray ownBytes = readFile(own);
    QVERIFY(!saved.copyTo(own));
    // The same file spelled with "/./" must be recognised too, so comparing the two paths as plain
    // text is not enough. Replacing the destination would here mean replacing the source.
    QVERIFY(!saved.copyTo(m_folder.path() + QStringLiteral("/./foreignkey.kelt")));
    QCOMPARE(readFile(own), ownBytes);

    // A copy that cannot take the destination's place leaves it as it was.
    const QString folderInTheWay = m_folder.filePath(QStringLiteral("busy.kelt"));
    // The folder in the way is not empty, so its content would show any attempt to clear it for
    // the export.
    QVERIFY(QDir().mkpath(folderInTheWay + QStringLiteral("/inside")));
    QVERIFY(!saved.copyTo(folderInTheWay));
    QVERIFY(QFileInfo(folderInTheWay + QStringLiteral("/inside")).isDir());
    // This path uses a regular file as if it were a folder, so nothing can be created there.
    const QString throughFile = destination + QStringLiteral("/nested.kelt");
    QVERIFY(!saved.copyTo(throughFile));
    QCOMPARE(readFile(destination), QByteArray("operator's file"));

    // The stored file is exported, not the unsaved state.
    QVERIFY(saved.setTemplateName(QStringLiteral("Unsaved change")));
    QVERIFY(saved.copyTo(destination));
    QCOMPARE(readFile(destination), ownBytes);
    // The trailing * also matches temporary or backup names derived from the destination, so the
    // list proves that none was left behind.
    QCOMPARE(QDir(m_folder.path()).entryList({QStringLiteral("export.kelt*")}, QDir::Files),
             QStringList{QStringLiteral("export.kelt")});
}

// Three contents that give no template: cut-off JSON, valid JSON whose top level is an array, and
// no bytes at all.
void TestReportTemplate::brokenFilesAreNeverOverwritten_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("half written") << readFile(fixture(QStringLiteral("broken.kelt")));
    QTest::newRow("no object") << QByteArray("[1, 2, 3]");
    QTest::newRow("empty") << QByteArray();
}

// After a failed load the template holds defaults. Saving them to the same path would replace
// whatever the operator could still rescue, so save() refuses for that path until a load succeeds.
void TestReportTemplate::brokenFilesAreNeverOverwritten()
{
    QFETCH(QByteArray, content);
    const QString path = m_folder.filePath(QStringLiteral("broken-copy.kelt"));
    QVERIFY(writeFile(path, content));
    LogCapture log;
    ReportTemplate t(path);
    // The error is kept in the template after the constructor returns; it is what a caller can
    // check, as the getters answer with defaults as if nothing had happened.
    QVERIFY(!t.loadError().isEmpty());
    QVERIFY(log.count({QStringLiteral("JSON Parse Error"), QStringLiteral("inside File"), path}) ==
            1);
    QCOMPARE(t.templateName(), QStringLiteral("New Template"));
    QVERIFY(!t.save());
    QVERIFY(log.count({QStringLiteral("[ReportTemplate]:"), path}) >= 2);
    QCOMPARE(readFile(path), content);

    // Saved under a new generated name, the defaults do not touch the broken file.
    t.setFileName(QString());
    QVERIFY(t.save());
    QVERIFY(QFileInfo::exists(t.fileName()));
    QCOMPARE(readFile(path), content);
    QVERIFY(t.removeFile());

    // A file that reads well again may be saved.
    QVERIFY(writeFile(path, "{\"TemplateName\": \"Mended\"}"));
    // Setting the name back does not read the file. load() has to succeed and clear the error
    // before save() is allowed again.
    t.setFileName(path);
    QVERIFY(t.load());
    QVERIFY(t.loadError().isEmpty());
    QVERIFY(t.save());
}

// The address alone has MaxFileSize bytes and the text around it puts the file over the limit. The
// JSON is otherwise valid, so only the size can be the reason for the refusal.
void TestReportTemplate::oversizedFileIsNotRead()
{
    const QString path = m_folder.filePath(QStringLiteral("big.kelt"));
    QByteArray content("{\"TemplateName\": \"Big\", \"Address\": \"");
    content.append(QByteArray(ReportTemplate::MaxFileSize, 'x'));
    content.append("\"}");
    QVERIFY(writeFile(path, content));
    LogCapture log;
    ReportTemplate t(path);
    QVERIFY(!t.loadError().isEmpty());
    // The message has to name the actual size in bytes, so that the log tells why the file was not
    // read.
    QVERIFY(log.count({QString::number(content.size())}) >= 1);
    QCOMPARE(t.templateName(), QStringLiteral("New Template"));
    // As with broken files, a template that was not read must not be saved over its file; the
    // unchanged size confirms it.
    QVERIFY(!t.save());
    QCOMPARE(QFileInfo(path).size(), qint64(content.size()));
    QFile::remove(path);
}

// save() must return false when the path leads through a regular file or names a directory, and
// removeFile() must not take a directory for the template's file.
void TestReportTemplate::failedSaveIsReported()
{
    const QString blocker = m_folder.filePath(QStringLiteral("plain-file"));
    QVERIFY(writeFile(blocker, "x"));
    ReportTemplate t;
    t.setFileName(blocker + QStringLiteral("/t.kelt"));
    QVERIFY(!t.save());
    // A directory in the way: the save fails and the directory stays.
    const QString folder = m_folder.filePath(QStringLiteral("dir.kelt"));
    QVERIFY(QDir().mkpath(folder));
    t.setFileName(folder);
    QVERIFY(!t.save());
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!t.removeFile());
}

// Turns a template into text and builds a second one from it. The values differ from the defaults,
// so an entry lost on the way would read back as something else.
void TestReportTemplate::jsonTextRoundTrip()
{
    QScopedPointer<ReportTemplate> source(ReportTemplate::createDefaultTemplate());
    QVERIFY(source->setTestingComments(QStringLiteral("Line 1\nLine \"2\" <&>")));
    QVERIFY(source->setCustomTexts({{{0, "Head"}, {1, "Body"}, {2, true}}}));
    QVERIFY(source->setPhaseCalibration(1000, false));
    // 36 is 32 + 4 and lacks bit 64, so the stored value is 100, as checked at the end.
    QVERIFY(source->setMappingEventFilterClass(36 | 64));
    const QString text = source->toJsonString();
    // Text on a single line passes at once. Text with real line breaks must still contain the
    // escaped \n of the comment, since a raw line break inside a JSON string is not valid.
    QVERIFY(!text.contains(QLatin1Char('\n')) || text.contains(QStringLiteral("\\n")));
    ReportTemplate rebuilt(QJsonDocument::fromJson(text.toUtf8()).object());
    QCOMPARE(rebuilt.jsonObject(), source->jsonObject());
    QCOMPARE(rebuilt.customTexts(), source->customTexts());
    QVERIFY(!rebuilt.phaseCalibration(1000));
    QCOMPARE(rebuilt.mappingEventFilterClass(), 100);
}

REPORT_TEST_MAIN(TestReportTemplate)
#include "tst_reporttemplate.moc"
