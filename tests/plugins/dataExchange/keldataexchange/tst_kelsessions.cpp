// The program format's sessions and their panel, driven as an operator does: "Browse" opens the
// touch file dialog, which is answered through its widgets. An export folder must be empty and
// large enough; an import file shows whether it is valid, outdated or broken.

#include "../../../core/coretestsupport.h"
#include "filedialoganswer.h"
#include "keldtesthelpers.h"
#include "uitestsupport.h"

#include "kelconfigurationwidget.h"
#include "kelexportsession.h"
#include "kelimportsession.h"

#include "core/application.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"

#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

using namespace KeldTest;

namespace {

// Limit in milliseconds handed to the dialog answer; browse() waits 5000 longer, 25 seconds in
// all, so the answer's own limit runs out first.
constexpr int AnswerMs = 20000;

// The wizard page: a widget whose layout takes the session's panel.
struct Page
{
    // Must stay declared before layout: members are built in declaration order, and the layout is
    // constructed on this widget, which then owns and deletes it.
    QWidget widget;
    QVBoxLayout* layout = new QVBoxLayout(&widget);

    // Looked up on each call and not cached, because a session can delete its panel while the page
    // lives on. Null when the page has no panel.
    KelConfigurationWidget* panel() const { return widget.findChild<KelConfigurationWidget*>(); }
    // Matches both the type and the object name, so a wrong T gives null just like a wrong name.
    // Callers that dereference the result rely on a panel being there.
    template <typename T> T* part(const char* name) const
    {
        return panel() ? panel()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // The warnings the operator sees.
    QStringList shownWarnings() const
    {
        // Collected in the fixed order of the names below, so that tests can compare whole lists.
        // isVisible() also needs the page itself to be shown, so before widget.show() the list is
        // empty whatever the panel has decided.
        QStringList shown;
        for (const char* name :
             {"invalidLocationLabel", "outdatedVersionLabel", "nonEmptyLocationLabel"}) {
            if (part<Label>(name) && part<Label>(name)->isVisible())
                shown << part<Label>(name)->text();
        }
        return shown;
    }
    // Clicks "Browse" and lets the prepared answer pick the entry in the folder; false means that
    // no answer was given in time. The answer has to exist before the click, because the click
    // does not return while the modal dialog is open.
    bool browse(const QString& folder, const QString& entry)
    {
        widget.show();
        FileDialogAnswer answer(folder, entry, AnswerMs);
        QTest::mouseClick(part<PushButton>("selectDataPathButton"), Qt::LeftButton);
        return QTest::qWaitFor([&] { return answer.answered(); }, AnswerMs + 5000);
    }
};

// Reads the source as the program's importer does on a configuration change, and resets the
// session when that fails.
void readLikeTheImporter(KelImportSession& session)
{
    // The session is sender and context at once, so the connection ends with it and the captured
    // reference cannot dangle. A missing node, a missing file and a failed read all lead to
    // reset(); the node is tested first because a released session has none.
    QObject::connect(&session, &KelImportSession::configurationChanged, &session, [&session] {
        session.prepareRead();
        const QSharedPointer<DataExchangeNode> node = session.exchangeNode();
        const bool read = node && QFileInfo::exists(session.sourcePath()) &&
                          session.serializer().read(session.sourcePath(), *node, 0);
        if (!read)
            session.reset();
    });
}

} // namespace

// Each test builds its own session and page, so only the temporary folder is shared. When
// initTestCase() fails, Qt Test runs none of the other functions.
class TestKelSessions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportFolderMustBeEmpty();
    void exportFolderMustOfferTheRequiredSpace();
    void exportSessionState();
    void importFileShowsWhatItHolds_data();
    void importFileShowsWhatItHolds();
    void importSessionState();
    void panelOfAnotherSessionDoesNothing();
    void textsAreTranslated();

private:
    // Shared by the tests, so the folder names used in it must differ. "not there" and "gone" must
    // never be created, as tests depend on their absence.
    QTemporaryDir m_dir;
};

void TestKelSessions::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestKelSessions::exportFolderMustBeEmpty()
{
    const QString empty = m_dir.filePath("empty stick");
    const QString used = m_dir.filePath("used stick");
    QVERIFY(QDir().mkpath(empty));
    QVERIFY(KeldTest::writeFile(used + "/old.txt", "x"));
    KelExportSession session;
    QSignalSpy changed(&session, &KelExportSession::configurationChanged);
    Page page;
    session.createConfigurationWidget(page.layout);
    QVERIFY(page.panel());
    QCOMPARE(page.part<Label>("captionLabel")->text(), QString("Export to:"));
    QCOMPARE(page.part<PushButton>("selectDataPathButton")->text(), QString("Browse"));

    // A refused folder is still shown in the line edit, while the session keeps no target: the
    // text alone does not tell whether the choice was accepted.
    QVERIFY(page.browse(used, "x"));
    QCOMPARE(page.part<QLineEdit>("dataPathLineEdit")->text(), QFileInfo(used).absoluteFilePath());
    QCOMPARE(page.shownWarnings(), QStringList{"The selected folder is not empty!"});
    QVERIFY(session.targetPath().isEmpty());
    QVERIFY(!session.isValid());

    QVERIFY(page.browse(empty, "x"));
    QCOMPARE(session.targetPath(), QFileInfo(empty).absoluteFilePath());
    QVERIFY(session.isValid());
    QVERIFY(page.shownWarnings().isEmpty());
    // Counts both choices together: the refused folder must not announce a change, the accepted
    // one announces exactly one.
    QCOMPARE(changed.size(), 1);
    // A folder that does not exist lists nothing and counts as empty; no path is not a folder.
    QVERIFY(KelConfigurationWidget::isFolderEmpty(m_dir.filePath("not there")));
    QVERIFY(!KelConfigurationWidget::isFolderEmpty(QString()));
}

void TestKelSessions::exportFolderMustOfferTheRequiredSpace()
{
    const QString stick = m_dir.filePath("small stick");
    QVERIFY(QDir().mkpath(stick));
    KelExportSession session;
    session.setExportSize(3670016);
    Page page;
    session.createConfigurationWidget(page.layout);
    page.widget.show();
    // The folder is entered as usual, but the volume offers 1 MB only.
    FileDialogAnswer answer(stick, "x", 4000);
    // Copied whole and then changed, so that the other seams stay as they are and only the disk
    // facts are replaced.
    FileDialogSeams seams = FileDialog::seams();
    seams.diskFacts = [](const QString&) { return DiskFacts{true, true, 1 << 20}; };
    FileDialog::setSeams(seams);
    QString warning;
    // Starts as true, and the warning as empty, so the checks below fail if the timer never sees
    // the warning row.
    bool okEnabled = true;
    QTimer look;
    look.setInterval(20);
    // The click below blocks until the dialog closes, so the dialog can only be inspected by a
    // timer firing in its event loop. Ticks are ignored until the dialog has entered the chosen
    // folder; a warning belonging to an earlier folder would otherwise be recorded.
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->currentDirectory().absolutePath() != QDir(stick).absolutePath())
            return;
        auto* row = dialog->findChild<QWidget*>("diskSpaceWarningWidget");
        // The spelling has to match the dialog's object name; with any other, the lookup gives
        // null and no warning is recorded.
        auto* text = dialog->findChild<QLabel*>("diskSpaceWaningTextLabel");
        if (row && text && row->isVisible()) {
            warning = text->text();
            okEnabled = dialog->findChild<PushButton*>("okPushButton")->isEnabled();
        }
    });
    look.start();
    QTest::mouseClick(page.part<PushButton>("selectDataPathButton"), Qt::LeftButton);
    // With 1 MB = 1048576 bytes, the required 3670016 are 3.50 MB; less the 1 MB on offer, 2621440
    // bytes or 2.50 MB are lacking.
    QCOMPARE(warning, QString("2.50 MB more disk space needed (3.50 MB)"));
    QVERIFY(!okEnabled);
    // The dialog could only be cancelled: nothing is chosen.
    QVERIFY(session.targetPath().isEmpty());
    QVERIFY(page.part<QLineEdit>("dataPathLineEdit")->text().isEmpty());
}

void TestKelSessions::exportSessionState()
{
    KelExportSession session;
    QSignalSpy changed(&session, &KelExportSession::configurationChanged);
    QSignalSpy canceled(&session, &KelExportSession::cancelRequested);
    QVERIFY(!session.isValid());
    session.setTargetPath("/media/usbdisk0/export");
    session.setTargetPath("/media/usbdisk0/export");
    // Setting the same path again is not a change and must stay silent.
    QCOMPARE(changed.size(), 1);
    session.addExportPath("/data/Task_1");
    session.addExportPath("/data/Task_1");
    session.addExportPath("/data/task_1");
    // The repeated path is dropped, but the comparison is case-sensitive, so Task_1 and task_1 are
    // both kept, in the order they were added.
    QCOMPARE(session.exportPaths(), (QStringList{"/data/Task_1", "/data/task_1"}));
    session.reset();
    session.reset();
    // One signal came from the target path; the three adds and both resets together may contribute
    // only two more.
    QCOMPARE(changed.size(), 3);
    QVERIFY(session.exportPaths().isEmpty() && !session.isValid());
    session.release();
    QCOMPARE(canceled.size(), 1);
}

// The warnings column also decides the expected isOutdated(): the test looks for the word
// "outdated" in the first entry. An empty document stands for a file the serializer writes itself.
void TestKelSessions::importFileShowsWhatItHolds_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("valid") << QByteArray() << true << QStringList();
    QTest::newRow("outdated") << QByteArray("{\"version\": 1, \"stations\": []}") << false
                              << QStringList{"The selected folder contains Data from an outdated "
                                             "Version of Corvane. Please try to read them with a "
                                             "older Version of Corvane."};
    QTest::newRow("broken") << QByteArray("{\"version\": 4, \"cables\": [") << false
                            << QStringList{
                                   "The selected folder does not contain valid Corvane data."};
    // Well-formed JSON without a version counts as invalid data, not as outdated.
    QTest::newRow("empty root") << QByteArray("{}") << false
                                << QStringList{
                                       "The selected folder does not contain valid Corvane data."};
}

void TestKelSessions::importFileShowsWhatItHolds()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, valid);
    QFETCH(QStringList, warnings);
    QTemporaryDir folder;
    const QString path = folder.filePath("data.keld");
    if (document.isEmpty()) {
        RichTree tree;
        QVERIFY(JsonSerializer().write(path, tree.root));
    } else {
        QVERIFY(KeldTest::writeFile(path, document));
    }
    // Another exchange file beside it keeps its own name.
    QVERIFY(KeldTest::writeFile(folder.filePath("old.keld"), "{}"));
    KelImportSession session;
    // Connected before browsing, since the choice triggers the read whose outcome the panel then
    // shows.
    readLikeTheImporter(session);
    Page page;
    session.createConfigurationWidget(page.layout);
    QCOMPARE(page.part<Label>("captionLabel")->text(), QString("Import from:"));
    // The document is shown under the format's own name.
    QVERIFY(page.browse(folder.path(), "Corvane Import File"));
    // The format's name appears only in the dialog; the panel shows the real path, ending in
    // data.keld.
    QCOMPARE(page.part<QLineEdit>("dataPathLineEdit")->text(), QFileInfo(path).absoluteFilePath());
    QCOMPARE(session.isValid(), valid);
    QCOMPARE(page.shownWarnings(), warnings);
    // value(0) gives an empty string for an empty list, so the valid row expects false here.
    QCOMPARE(session.isOutdated(), warnings.value(0).contains("outdated"));
    if (valid)
        QCOMPARE(session.sourcePath(), QFileInfo(path).absoluteFilePath());
}

void TestKelSessions::importSessionState()
{
    KelImportSession session;
    QVERIFY(!session.isValid() && !session.isOutdated());
    QCOMPARE(session.exchangeNode()->state(), int(DataExchangeNode::NothingRead));
    // A source that is gone keeps its text through a reset.
    session.setSourcePath(m_dir.filePath("gone/data.keld"));
    session.reset();
    QCOMPARE(session.sourcePath(), m_dir.filePath("gone/data.keld"));

    // A second panel replaces the first, wherever it sits.
    Page first;
    Page second;
    session.createConfigurationWidget(first.layout);
    // Becomes null only when the panel is really destroyed, not when it merely leaves the page. No
    // event loop runs before the check, so a deferred deletion would fail it.
    QPointer<KelConfigurationWidget> old = first.panel();
    session.createConfigurationWidget(second.layout);
    QVERIFY(!old);
    QVERIFY(!first.panel());
    QVERIFY(second.panel());

    QSignalSpy canceled(&session, &KelImportSession::cancelRequested);
    session.release();
    QCOMPARE(canceled.size(), 1);
    QVERIFY(!session.exchangeNode());
    QVERIFY(!session.isValid() && !session.isOutdated());
}

void TestKelSessions::panelOfAnotherSessionDoesNothing()
{
    // Neither an export nor an import session of this format, so the panel has nothing it could
    // set a path on. It adds no signals or slots, which lets it be a local class without Q_OBJECT.
    class OtherSession : public DataImportSession
    {
    public:
        bool isValid() override { return false; }
        void reset() override {}
        void createConfigurationWidget(QLayout*) override {}
        void release() override {}
    } other;
    KelConfigurationWidget panel(&other);
    QCOMPARE(panel.findChild<Label*>("captionLabel")->text(), QString("Export to:"));
    // No dialog answer is prepared here: if a dialog did open, the click would block on it.
    QTest::mouseClick(panel.findChild<PushButton*>("selectDataPathButton"), Qt::LeftButton);
    QVERIFY(!QApplication::activeModalWidget());
    KelConfigurationWidget none(nullptr);
    QCOMPARE(none.findChild<Label*>("captionLabel")->text(), QString("Export to:"));
}

void TestKelSessions::textsAreTranslated()
{
    QTranslator german;
    // Needs the compiled translation in the build folder, so the test depends on the plugin's .qm
    // file having been built.
    QVERIFY(german.load(
        QStringLiteral(CORVANE_BUILD_DIR "/plugins/dataExchange/keldataexchange.de_DE.qm")));
    QCOMPARE(german.translate("KelExporter", "There is nothing to export."),
             QString("Es gibt nichts zu exportieren."));
    QCOMPARE(german.translate("KelExportManifest", "Cable number"), QString("Kabelnummer"));
    QCOMPARE(german.translate("KelPlugin", "Corvane Data"), QString("Corvane-Daten"));
    // Installed before the panel is created, so that its texts are already looked up in German.
    QCoreApplication::installTranslator(&german);
    KelExportSession session;
    Page page;
    session.createConfigurationWidget(page.layout);
    QCOMPARE(page.part<Label>("captionLabel")->text(), QString("Exportieren nach:"));
    QCOMPARE(page.part<PushButton>("selectDataPathButton")->text(), QString("Durchsuchen"));
    // The other tests compare English texts, so the translator must not stay installed.
    QCoreApplication::removeTranslator(&german);
}

CORVANE_TEST_MAIN_WITH(Application, TestKelSessions)
#include "tst_kelsessions.moc"
