// The importer's configuration panel of the built module on a page, driven through its widgets:
// the language list and the codec it hands to the session, browsing for "StartMask.dat" in the
// touch file dialog, a typed folder, the remembered path, the warning for a folder without
// valid data, and the panel as the operator sees it.

#include "../../../../core/coretestsupport.h"
#include "filedialoganswer.h"
#include "logcapture.h"
#include "ondixharness.h"
#include "ondixwriter.h"
#include "uitestsupport.h"

#include "core/corecontext.h"
#include "ui/kit/combobox.h"
#include "ui/kit/label.h"
#include "ui/kit/lineedit.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QVBoxLayout>
#include <QtTest>

using namespace OndixHarness;
using namespace OndixTest;

namespace {

// Group and key joined by a slash, as the harness's configuration map stores them. The panel
// itself asks with the two as separate arguments.
const QString PathKey = QStringLiteral("ONDIX-Importer/LastImportPath");
// Milliseconds the file dialog's answerer is given. The test waits 5000 ms beyond it, 25000 in
// all, so the answerer's own limit runs out first.
constexpr int AnswerMs = 20000;

// The wizard's page with the session's panel on it.
struct Page
{
    // The widget member is built before this body runs, so the layout can be installed on it and
    // is deleted with it. Tests declare the harness before the page, so the page and the panel on
    // it are destroyed while the session still exists.
    explicit Page(ImportHarness& harness)
    {
        layout = new QVBoxLayout(&widget);
        harness.session->createConfigurationWidget(layout);
        widget.resize(640, 200);
    }
    QWidget* panel() const { return widget.findChild<QWidget*>("OndixConfigurationWidget"); }
    // Searches the whole widget tree by type and object name and gives null if either differs.
    // Most callers use the result without a check, so the names passed here must match those in
    // the built module.
    template <typename T> T* part(const char* name) const
    {
        return widget.findChild<T*>(QString::fromLatin1(name));
    }
    // A widget counts as visible only when its ancestors are shown too, so call widget.show()
    // first; on a page never shown this is false whatever the panel decided.
    bool warningShown() const { return part<Label>("warningLabel")->isVisible(); }
    QWidget widget;
    QVBoxLayout* layout = nullptr;
};

// Reads the codec as a dynamic Qt property by name. A missing property would give an invalid
// variant and thus an empty string, which looks the same as no codec chosen.
QString codecOf(ImportHarness& harness)
{
    return harness.session->property("codecName").toString();
}

} // namespace

// Each test makes its own ImportHarness from the installed module and then a Page on it, acts on
// the widgets, and compares what the panel shows with the session's state and the events, loads
// and configuration the harness recorded. Only the module and the two source folders are shared;
// they are made once and must not be altered by a test.
class TestOndixConfigurationWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void formAndLanguageList();
    void startingLanguageFollowsTheDefaultLocale_data();
    void startingLanguageFollowsTheDefaultLocale();
    void anotherLanguageWithASourceReportsAChange();
    void browsingStoresThePathAndFollowsTheData();
    void aRememberedPathIsShownAndACancelChangesNothing();
    void aTypedFolderIsTheSourceFolder();
    void theWarningNamesWhatIsWrong();
    void seenAsTheOperatorSeesIt();

private:
    // Holds the module and every folder the tests write; it is removed from disk when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_module;
    // The folder that contains StartMask.dat, not the file itself; tests append the file name
    // where they need the path.
    QString m_valid;
    QString m_invalid;
};

void TestOndixConfigurationWidget::initTestCase()
{
    CoreContext::registerMetaTypes();
    QVERIFY(m_dir.isValid());
    m_module = installModule(m_dir.path());
    QVERIFY(!m_module.isEmpty());
    QString errors;
    // A start mask and one calibration without any measurement are enough for a folder that both
    // loads accept.
    const QJsonObject scenario{
        {"startMask", QJsonObject{{"lines", startMaskLines()}}},
        {"calibrations", QJsonArray{QJsonObject{{"phase", "L1"},
                                                {"number", "1000"},
                                                {"interval", "1e-9"},
                                                {"body", binaryBody({1, 2, 3})}}}}};
    QVERIFY2(writeScenario(scenario, m_dir.filePath("valid"), &errors), qPrintable(errors));
    // The writer puts its output one level down, so this is "valid/test" below the temporary
    // directory.
    m_valid = testFolder(m_dir.filePath("valid"));
    // A start mask that cannot be read as one.
    m_invalid = m_dir.filePath("invalid");
    QVERIFY(QDir().mkpath(m_invalid));
    QFile garbage(QDir(m_invalid).filePath("StartMask.dat"));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // The bytes contain no line end and no equals sign, so no entry can be found in them. The file
    // is flushed and closed when the function returns, before the first test reads it.
    garbage.write(QByteArray(64, '\xff'));
}

void TestOndixConfigurationWidget::init()
{
    // Runs before every test function and every data row. The locale test changes the process-wide
    // default and ends on American English, which matches no row; without this reset the later
    // tests would start with an empty codec instead of row 0 and Latin1.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
}

void TestOndixConfigurationWidget::formAndLanguageList()
{
    ImportHarness harness(m_module);
    QVERIFY2(harness.isReady(), qPrintable(harness.errorString()));
    Page page(harness);
    QWidget* panel = page.panel();
    QVERIFY(panel);
    QCOMPARE(panel->parentWidget(), &page.widget);
    QVERIFY(panel->windowTitle().isEmpty());
    QCOMPARE(page.part<Label>("label")->text(), QString("Import from:"));
    QCOMPARE(page.part<PushButton>("pushButton")->text(), QString("Browse"));
    QCOMPARE(page.part<Label>("label_2")->text(), QString("Language coding of import data"));
    QCOMPARE(page.part<Label>("warningLabel")->text(),
             QString("The selected location does not contain valid ONDIX data."));
    QVERIFY(page.part<Label>("warningLabel")->wordWrap());
    QVERIFY(page.part<LineEdit>("lineEdit"));
    page.widget.show();
    QVERIFY(!page.warningShown());

    auto* combo = page.part<ComboBox>("languageComboBox");
    QVERIFY(combo && combo->toolTip().isEmpty());
    const QAbstractItemModel* model = combo->model();
    // The three lists run in parallel with the model's rows: row 2, for example, is ru_RU, shown
    // by its native name, with "ru" and "CP1251" in the two user roles.
    const QStringList locales{"en_GB", "de_DE", "ru_RU", "zh_Hant", "zh_CN"};
    const QStringList names{"en-GB", "de", "ru", "zh-TW", "zh"};
    const QStringList codecs{"Latin1", "Latin1", "CP1251", "Big5", "gb2312"};
    QCOMPARE(model->rowCount(), 5);
    QCOMPARE(model->columnCount(), 1);
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = model->index(row, 0);
        QCOMPARE(index.data().toString(), QLocale(locales[row]).nativeLanguageName());
        // An empty name on both sides would satisfy the comparison above, so it is ruled out
        // separately.
        QVERIFY(!index.data().toString().isEmpty());
        QCOMPARE(index.data(Qt::UserRole + 1).toString(), names[row]);
        QCOMPARE(index.data(Qt::UserRole + 2).toString(), codecs[row]);
        // The lookup gives null for a name Qt does not know, so this proves that each listed codec
        // can really be used in this build of Qt.
        QVERIFY2(QTextCodec::codecForName(codecs[row].toLatin1()), qPrintable(codecs[row]));
    }
    // The panel asked for the remembered path as soon as it was made.
    QCOMPARE(harness.eventsNamed("requestConfigurationValue").size(), 1);
    // Group and key travel as two arguments, in this order.
    QCOMPARE(harness.eventsNamed("requestConfigurationValue")[0].arguments,
             (QVariantList{"ONDIX-Importer", "LastImportPath"}));
}

// The row alone cannot tell a match on British English from no match, since both show row 0. The
// codec column separates them: "Latin1" for the match, empty for the others.
void TestOndixConfigurationWidget::startingLanguageFollowsTheDefaultLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("codec");
    QTest::newRow("British English")
        << QLocale(QLocale::English, QLocale::UnitedKingdom) << 0 << "Latin1";
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << 2 << "CP1251";
    // The script decides here: traditional Chinese must land on row 3, not on the zh_CN entry in
    // row 4.
    QTest::newRow("traditional Chinese")
        << QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan) << 3
        << "Big5";
    QTest::newRow("C, matching no row") << QLocale::c() << 0 << "";
    // Sharing the language is not enough: en_US does not match the en_GB row, so no codec is set.
    QTest::newRow("American English, matching no row")
        << QLocale(QLocale::English, QLocale::UnitedStates) << 0 << "";
}

void TestOndixConfigurationWidget::startingLanguageFollowsTheDefaultLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(int, row);
    QFETCH(QString, codec);
    // Must come before the page is made, because the starting row is expected to be settled as
    // soon as the panel exists.
    QLocale::setDefault(locale);
    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    Page page(harness);
    QCOMPARE(page.part<ComboBox>("languageComboBox")->currentIndex(), row);
    QCOMPARE(codecOf(harness), codec);
    // Without a source nothing is reloaded.
    QVERIFY(harness.eventsNamed("configurationChanged").isEmpty());
}

void TestOndixConfigurationWidget::anotherLanguageWithASourceReportsAChange()
{
    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    Page page(harness);
    page.widget.show();
    harness.session->setSourcePath(QDir(m_valid).filePath("StartMask.dat"));
    // Counted after the source is set, so that events from setting it do not blur the check for
    // exactly one more below.
    const int changes = harness.eventsNamed("configurationChanged").size();
    auto* combo = page.part<ComboBox>("languageComboBox");
    // The default locale is British here, so the list starts at row 0 and picking Russian is a
    // real change, from Latin1 to CP1251.
    QVERIFY(clickComboEntry(combo, QLocale(QLocale::Russian).nativeLanguageName()));
    QCOMPARE(combo->currentIndex(), 2);
    QCOMPARE(codecOf(harness), QString("CP1251"));
    QCOMPARE(harness.eventsNamed("configurationChanged").size(), changes + 1);
    QCOMPARE(harness.loads.last(), qMakePair(true, true));
    QVERIFY(!page.warningShown());
}

void TestOndixConfigurationWidget::browsingStoresThePathAndFollowsTheData()
{
    for (const QString& folder : {m_invalid, m_valid}) {
        ImportHarness harness(m_module);
        QVERIFY(harness.isReady());
        Page page(harness);
        page.widget.show();
        {
            // The start mask shows under its file type's description.
            FileDialogAnswer answer(folder, "ONDIX Import File", AnswerMs);
            // The answerer has to exist before the click, because the modal dialog runs its own
            // event loop and the click does not return until it closes.
            QTest::mouseClick(page.part<PushButton>("pushButton"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([&] { return answer.answered(); }, AnswerMs + 5000));
            QCOMPARE(answer.filter(), QString("ONDIX Import File (StartMask.dat)"));
        }
        const QString path = QDir(folder).filePath("StartMask.dat");
        // Checked for both folders: the chosen path is remembered even when its data cannot be
        // loaded.
        QCOMPARE(harness.configuration.value(PathKey).toString(), path);
        QCOMPARE(page.part<LineEdit>("lineEdit")->text(), path);
        if (folder == m_valid) {
            QCOMPARE(harness.session->sourceDirectory(), QDir(folder).absolutePath());
            QVERIFY(!page.warningShown());
        } else {
            // The program's reload failed and cleared the source again.
            QCOMPARE(harness.loads.first().first, false);
            QVERIFY(!harness.session->isValid());
            QVERIFY(page.warningShown());
        }
    }
}

void TestOndixConfigurationWidget::aRememberedPathIsShownAndACancelChangesNothing()
{
    for (const bool stored : {false, true}) {
        ImportHarness harness(m_module);
        QVERIFY(harness.isReady());
        const QString path = QDir(m_valid).filePath("StartMask.dat");
        // Has to be in the map before the page is made, since the panel asks for the remembered
        // path only once, on creation.
        if (stored)
            harness.configuration.insert(PathKey, path);
        Page page(harness);
        page.widget.show();
        // A remembered path is shown but not yet used as the source.
        QCOMPARE(page.part<LineEdit>("lineEdit")->text(), stored ? path : QString());
        QVERIFY(!harness.session->isValid());
        QVERIFY(!page.warningShown());

        bool opened = false;
        QTimer look;
        // Polls from inside the dialog's event loop, as the click below blocks until the dialog
        // closes. The cast yields null while no modal widget is active or it is of another type,
        // so only a FileDialog is rejected.
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                dialog->reject();
            }
        });
        look.start(20);
        QTest::mouseClick(page.part<PushButton>("pushButton"), Qt::LeftButton);
        // No wait is needed: either the dialog was seen and closed during the click, or it never
        // opened and this fails.
        QVERIFY(opened);
        // Cancelled: nothing changed.
        QVERIFY(!harness.session->isValid());
        // A missing key reads as an empty string, so the case without a stored path also shows
        // that cancelling wrote nothing.
        QCOMPARE(harness.configuration.value(PathKey).toString(), stored ? path : QString());
    }
}

void TestOndixConfigurationWidget::aTypedFolderIsTheSourceFolder()
{
    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    Page page(harness);
    page.widget.show();
    auto* edit = page.part<LineEdit>("lineEdit");
    // Text that names no folder, or a file, is not applied.
    for (const QString& text :
         {m_dir.filePath("nothing here"), QDir(m_valid).filePath("StartMask.dat")}) {
        edit->setFocus();
        // Selecting everything makes the typed text replace what the previous pass left in the
        // field.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        QVERIFY(!harness.session->isValid());
        QVERIFY(!harness.configuration.contains(PathKey));
        QCOMPARE(edit->text(), text);
    }
    edit->selectAll();
    QTest::keyClicks(edit, m_valid);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(harness.session->sourceDirectory(), QDir(m_valid).absolutePath());
    // The folder was typed, but the path stored has the file name appended, the same form that
    // browsing stores.
    QCOMPARE(harness.configuration.value(PathKey).toString(),
             QDir(m_valid).filePath("StartMask.dat"));
    QCOMPARE(harness.loads.last(), qMakePair(true, true));
    QVERIFY(!page.warningShown());
}

void TestOndixConfigurationWidget::theWarningNamesWhatIsWrong()
{
    // A start mask of one line too long for an entry, and one whose segments do not add up.
    const QString oneLine = m_dir.filePath("one line");
    QVERIFY(QDir().mkpath(oneLine));
    QFile file(QDir(oneLine).filePath("StartMask.dat"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 12 characters of key and equals sign plus 9000 make 9012, above the limit of 8192 that the
    // expected message names.
    file.write("CableNumber=" + QByteArray(9000, 'x') + "\r\n");
    // Closed here to flush the data, as the importer reads the file later in this same function.
    file.close();
    QString errors;
    // The joint entry gives 400 while the cable is only 100 long, so no set of segments can add up
    // to CableLength.
    const QJsonArray lines{"CableLength=100", "CableTypeInL1=A", "JointLocationL101=J,400,B",
                           "MeasurementDirectory=C:\\2019-05-13-10'22'33"};
    QVERIFY2(writeScenario(QJsonObject{{"startMask", QJsonObject{{"lines", lines}}}},
                           m_dir.filePath("lengths"), &errors),
             qPrintable(errors));
    const QString lengths = testFolder(m_dir.filePath("lengths"));
    const QString base = QStringLiteral("The selected location does not contain valid ONDIX data.");

    ImportHarness harness(m_module);
    QVERIFY(harness.isReady());
    Page page(harness);
    page.widget.show();
    auto* edit = page.part<LineEdit>("lineEdit");
    auto* warning = page.part<Label>("warningLabel");
    // Folder and expected detail, an empty detail meaning no warning. The order matters because
    // one page serves all three: the valid folder in the middle shows that the warning goes away,
    // and the last that a new reason replaces the old one.
    const QList<QPair<QString, QString>> folders{
        {oneLine, QStringLiteral("%1: line 1 is longer than 8192 characters")
                      .arg(QDir(oneLine).absoluteFilePath("StartMask.dat"))},
        {m_valid, QString()},
        {lengths, QDir(lengths).absoluteFilePath("StartMask.dat") +
                      ": Could not reconstruct cable length as specified in CableLength "
                      "attribute."}};
    for (const auto& folder : folders) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, folder.first);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(page.warningShown(), !folder.second.isEmpty());
        QCOMPARE(harness.session->isValid(), folder.second.isEmpty());
        if (!folder.second.isEmpty())
            QCOMPARE(warning->text(), base + "\n" + folder.second);
        // The path stays in the field for the operator to mend.
        QCOMPARE(edit->text(), QDir(folder.first).absoluteFilePath("StartMask.dat"));
    }
}

void TestOndixConfigurationWidget::seenAsTheOperatorSeesIt()
{
    for (const bool valid : {true, false}) {
        ImportHarness harness(m_module);
        QVERIFY(harness.isReady());
        Page page(harness);
        page.widget.show();
        auto* edit = page.part<LineEdit>("lineEdit");
        edit->setFocus();
        QTest::keyClicks(edit, valid ? m_valid : m_invalid);
        QTest::keyClick(edit, Qt::Key_Return);
        // The language is switched only with a source loaded, so the valid picture also shows that
        // the panel stays without a warning after the change.
        if (valid)
            QVERIFY(clickComboEntry(page.part<ComboBox>("languageComboBox"),
                                    QLocale(QLocale::Russian).nativeLanguageName()));
        QCOMPARE(page.warningShown(), !valid);
        QCOMPARE(harness.session->isValid(), valid);
        const QImage picture = grabImage(page.panel());
        QVERIFY(!picture.isNull());
        // An empty result means the picture was not saved. Each case has its own file name, so the
        // second pass does not overwrite the first.
        QVERIFY(!saveTestImage(picture,
                               valid ? "ondix_panel_valid_russian.png" : "ondix_panel_warning.png")
                     .isEmpty());
    }
}

// Widgets need a QApplication; a QCoreApplication would not do. The moc output is included below
// because the Q_OBJECT class is declared in this source file.
CORVANE_TEST_MAIN_WITH(QApplication, TestOndixConfigurationWidget)
#include "tst_ondixconfigurationwidget.moc"
