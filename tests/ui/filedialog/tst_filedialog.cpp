/*
 * Drives FileDialog in its three modes as an operator would, with mouse and key events on widgets
 * found by object name, and compares the outcome with the dialog's state and with the files on
 * disk. Tests create files below m_place, open a dialog through openIn() or directly, act on it,
 * then read its result. The seams installed in init() supply the place list, the availability
 * checks and the disk facts; a test changes them through m_seams. Folder listings and renames work
 * on real files. filterPatterns(), formatSize() and saveTarget() are checked without a dialog.
 */
#include "../../core/coretestsupport.h"
#include "filedialogtestsupport.h"
#include "uitestsupport.h"

#include "core/application.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>

namespace {
// Runs the event loop for up to 5 s until the tree has a top-level item, which means the places
// are listed. It has to come before setDirectory(), because the dialog takes a folder only after
// that. A timeout gives false and no test failure, so the caller must check the result.
bool waitForTree(const FileDialog& dialog)
{
    auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
    return QTest::qWaitFor([tree]() { return tree->topLevelItemCount() > 0; }, 5000);
}

// Replaces the field's content by key events, so the dialog gets the signals of a real edit;
// setText() would not emit textEdited. The old text is deleted first, so an empty text leaves the
// field empty, which diskWarnings() uses.
void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
} // namespace

// Qt Test runs each private slot as a test, apart from init() and the slots ending in _data, which
// supply the rows. The private members carry the state set up for the running row.
class TestFileDialog : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole run, deleted with its content when the test object goes.
    // It is the parent of the place and so lies outside the places itself, which addressField()
    // uses as an address to refuse.
    QTemporaryDir m_root;
    // The only place in the list that init() installs, and a new folder for each row. Folders from
    // makeFolder() lie below it, so the dialog can enter them.
    QString m_place;
    // Shared with the lambdas of the installed seams, so a change made through it also reaches a
    // dialog that is already open. The lambdas read it under its mutex, so a test that changes it
    // afterwards must lock the mutex too.
    std::shared_ptr<SeamState> m_seams;

    // Creates missing parent folders as well, so "in/sub" works in one call, and a folder that
    // exists is no error. The path is returned without checking that the folder was made.
    QString makeFolder(const QString& name)
    {
        const QString path = m_place + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    // A shown dialog whose tree holds the test's place and whose folder is the given one.
    std::unique_ptr<FileDialog> openIn(FileDialog::Mode mode, const QString& folder,
                                       QWidget* parent = nullptr)
    {
        // The tree is awaited before the folder is set, and the || skips setDirectory() when the
        // wait failed. Either failure only prints a warning and the dialog is returned all the
        // same, so the test then fails at its own checks. The dialog is shown without exec(), so
        // the test's code goes on while it is open.
        auto dialog = std::make_unique<FileDialog>(mode, parent);
        dialog->show();
        if (!waitForTree(*dialog) || !dialog->setDirectory(folder))
            qWarning("dialog did not reach %s", qPrintable(folder));
        return dialog;
    }

private slots:
    // Called before every test function and again before each of its data rows, so rows do not see
    // each other's files, seams or stored settings.
    void init()
    {
        // Static, so a number is not used twice in a run: the first row works in stick1, the next
        // in stick2. Folder names such as "out" can therefore recur in many tests.
        static int counter = 0;
        m_place = m_root.path() + QStringLiteral("/stick%1").arg(++counter);
        QDir().mkpath(m_place);
        m_seams = installSeams({m_place});
        // The dialog's settings are properties of the application object and outlive the dialog.
        // Setting an invalid QVariant removes a dynamic property. Without this, a dialog could
        // start in the folder, view or image size that an earlier test left behind.
        for (const char* key :
             {"FileDialog/InitPath", "FileDialog/Geometry", "FileDialog/ImageView",
              "FileDialog/ImageSize", "FileDialog/InitPathReportLogo", "Defaults/TouchSize"})
            qApp->setProperty(key, QVariant());
    }

    // The patterns come from the last pair of parentheses, split at blanks: "A (b) (*.trt)" gives
    // "*.trt" and not "b". Without parentheses the whole text is split. Runs of blanks add no
    // empty patterns, and an empty filter gives an empty list.
    void filterPatterns_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("patterns");
        QTest::newRow("one") << "PNG (*.png)" << QStringList{"*.png"};
        QTest::newRow("two") << "Images (*.jpg *.jpeg)" << QStringList{"*.jpg", "*.jpeg"};
        QTest::newRow("blanks") << "Docs (  *.pdf   *.txt )" << QStringList{"*.pdf", "*.txt"};
        QTest::newRow("last parenthesis") << "A (b) (*.trt)" << QStringList{"*.trt"};
        QTest::newRow("no parentheses") << "*.csv *.txt" << QStringList{"*.csv", "*.txt"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void filterPatterns()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, patterns);
        QCOMPARE(FileDialog::filterPatterns(filter), patterns);
    }

    // The size is divided by 1024 per unit and shown with two decimals. 1536 / 1024 is 1.50 KB;
    // 2047 / 1024 is about 1.999 and rounds to "2.00 KB" without moving up a unit. PB is the last
    // unit, so 2048 PB keeps its four digits instead of becoming a larger unit. That value is 2^61
    // bytes and still fits a qint64.
    void formatSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        const qint64 k = 1024;
        QTest::newRow("zero") << qint64(0) << "0.00 Bytes";
        QTest::newRow("1023") << qint64(1023) << "1023.00 Bytes";
        QTest::newRow("1536") << qint64(1536) << "1.50 KB";
        QTest::newRow("2047") << qint64(2047) << "2.00 KB";
        QTest::newRow("3.5 MiB") << qint64(3670016) << "3.50 MB";
        QTest::newRow("GiB") << k * k * k << "1.00 GB";
        QTest::newRow("TiB") << k * k * k * k * 3 << "3.00 TB";
        QTest::newRow("5 PiB") << k * k * k * k * k * 5 << "5.00 PB";
        QTest::newRow("beyond PB") << k * k * k * k * k * 2048 << "2048.00 PB";
    }
    void formatSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(FileDialog::formatSize(bytes), text);
    }

    // Only the part after the last slash counts, so a typed path cannot lead out of the folder:
    // "../x" becomes "x.png". The first pattern's extension is added only if no pattern matches,
    // and matching ignores case, so "scan.PNG" stays as typed. A pattern without a dot still adds
    // one: "*trt" turns "a" into "a.trt". Where no file name is left, as with ".." or "sub/",
    // there is no target.
    void saveTarget_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QString>("name");
        const QStringList png{"*.png"};
        QTest::newRow("extension added") << "scan" << png << "scan.png";
        QTest::newRow("extension kept") << "scan.png" << png << "scan.png";
        QTest::newRow("upper case kept") << "scan.PNG" << png << "scan.PNG";
        QTest::newRow("parent folder dropped") << "../x" << png << "x.png";
        QTest::newRow("absolute folder dropped") << "/tmp/y" << png << "y.png";
        QTest::newRow("later pattern matches")
            << "a.jpeg" << QStringList{"*.jpg", "*.jpeg"} << "a.jpeg";
        QTest::newRow("pattern without dot") << "a" << QStringList{"*trt"} << "a.trt";
        QTest::newRow("no filter") << "scan" << QStringList{} << "scan";
        QTest::newRow("empty") << "" << png << "";
        QTest::newRow("dot dot") << ".." << png << "";
        QTest::newRow("folder only") << "sub/" << png << "";
    }
    void saveTarget()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, patterns);
        QFETCH(QString, name);
        const QDir folder(m_place);
        const QFileInfo target = FileDialog::saveTarget(folder, typed, patterns);
        // An empty expected name stands for "no target", which is an empty QFileInfo. It needs its
        // own branch because folder.absoluteFilePath() resolves even an empty name against the
        // folder and so never gives an empty path.
        if (name.isEmpty()) {
            QVERIFY(target.filePath().isEmpty());
        } else {
            QCOMPARE(target.absoluteFilePath(), folder.absoluteFilePath(name));
        }
    }

    // Typed names through the field and OK under exec: what is returned lies in the folder.
    void saveReturnsTheTypedNameInTheFolder_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("scan") << "PNG (*.png)"
                              << "scan"
                              << "scan.png";
        QTest::newRow("scan.PNG") << "PNG (*.png)"
                                  << "scan.PNG"
                                  << "scan.PNG";
        QTest::newRow("../x") << "PNG (*.png)"
                              << "../x"
                              << "x.png";
        QTest::newRow("/tmp/y") << "PNG (*.png)"
                                << "/tmp/y"
                                << "y.png";
        QTest::newRow("no filter") << ""
                                   << "scan"
                                   << "scan";
    }
    void saveReturnsTheTypedNameInTheFolder()
    {
        QFETCH(QString, filter);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        const QString folder = makeFolder(QStringLiteral("out"));
        FileDialog dialog(FileDialog::Save);
        // The places are listed without the dialog being shown, so the folder can be set before
        // exec() opens it.
        QVERIFY(waitForTree(dialog));
        QVERIFY(dialog.setDirectory(folder));
        // The "no filter" row leaves the dialog without patterns, so no extension is added and
        // "scan" comes back as "scan".
        if (!filter.isEmpty())
            dialog.setNameFilter(filter);
        // qOverload picks the signal that carries a QFileInfo, since selectFile() also exists with
        // a file name, as diskWarnings() calls it.
        QSignalSpy fileSpy(&dialog, qOverload<const QFileInfo&>(&FileDialog::selectFile));
        // exec() blocks until the dialog closes, so the input is queued first; the zero timer
        // fires inside the event loop that exec() runs. Capturing by reference is sound because
        // these locals outlive that loop.
        QTimer::singleShot(0, &dialog, [&]() {
            typeInto(part<QLineEdit>(dialog, "filenameLineEdit"), typed);
            QTest::mouseClick(part<PushButton>(dialog, "okPushButton"), Qt::LeftButton);
        });
        // Ends exec() after 5 s if OK did not close the dialog. The test then fails on Rejected
        // instead of hanging. With the dialog as context, the timer is dropped when the dialog is
        // destroyed earlier.
        QTimer::singleShot(5000, &dialog, &QDialog::reject);
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        const QString expected = QDir(folder).absoluteFilePath(name);
        QCOMPARE(dialog.selectedFileInfo().absoluteFilePath(), expected);
        QCOMPARE(dialog.selectedFile(true), expected);
        QCOMPARE(fileSpy.count(), 1);
        QCOMPARE(fileSpy.at(0).at(0).value<QFileInfo>().absoluteFilePath(), expected);
        QCOMPARE(dialog.selectedDirectory().absoluteFilePath(), QDir(folder).absolutePath());
    }

    // A typed name that already exists must be confirmed. No leaves the dialog exactly as it was,
    // so the operator can choose another name, and Yes accepts the same file. The existing
    // "scan.PNG" also shows that the upper-case extension is kept, as otherwise no file of that
    // name would be found.
    void saveAsksBeforeOverwriting()
    {
        const QString folder = makeFolder(QStringLiteral("out"));
        QVERIFY(writeFile(folder + QStringLiteral("/scan.PNG"), "old"));
        auto dialog = openIn(FileDialog::Save, folder);
        dialog->setNameFilter(QStringLiteral("PNG (*.png)"));
        auto* name = part<QLineEdit>(*dialog, "filenameLineEdit");
        auto* ok = part<PushButton>(*dialog, "okPushButton");
        typeInto(name, QStringLiteral("scan.PNG"));
        QVERIFY(ok->isEnabled());
        {
            // Set up before the click, because answered() is checked straight after it: the
            // question opens and closes while the click is being handled. The block ends this
            // answer before the one for Yes is made.
            ModalAnswer no(QStringLiteral("No"));
            QTest::mouseClick(ok, Qt::LeftButton);
            QVERIFY(no.answered());
            QCOMPARE(no.dialogTitle(), QStringLiteral("Overwrite"));
            QCOMPARE(no.dialogText(), QStringLiteral("Do you want to overwrite this file?"));
        }
        // Nothing changed: still open, same folder, same name, no result yet.
        QVERIFY(dialog->isVisible());
        // The dialog uses -1 for "no result yet". It differs from Rejected (0) and Accepted (1),
        // so a dialog that is still open can be told from a cancelled one.
        QCOMPARE(dialog->result(), -1);
        QCOMPARE(name->text(), QStringLiteral("scan.PNG"));
        QCOMPARE(dialog->currentDirectory(), QDir(folder));
        {
            ModalAnswer yes(QStringLiteral("Yes"));
            QTest::mouseClick(ok, Qt::LeftButton);
            QVERIFY(yes.answered());
        }
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // The file asked about is the file returned.
        QCOMPARE(dialog->selectedFileInfo().absoluteFilePath(),
                 QDir(folder).absoluteFilePath(QStringLiteral("scan.PNG")));
    }

    // saveTarget() finds no file name in "..", so OK must neither close the dialog nor set a
    // result. The check holds whether the button is disabled or the click is refused.
    void saveRefusesAnUnusableName()
    {
        const QString folder = makeFolder(QStringLiteral("out"));
        auto dialog = openIn(FileDialog::Save, folder);
        typeInto(part<QLineEdit>(*dialog, "filenameLineEdit"), QStringLiteral(".."));
        QTest::mouseClick(part<PushButton>(*dialog, "okPushButton"), Qt::LeftButton);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), -1);
    }

    // In Open mode the result comes from the clicked row and not from the name field. Clicking
    // A.txt and then B.txt returns B.txt, so a later click replaces the earlier choice.
    void openReturnsTheLastClickedFile()
    {
        const QString folder = makeFolder(QStringLiteral("in"));
        QVERIFY(writeFile(folder + QStringLiteral("/A.txt")));
        QVERIFY(writeFile(folder + QStringLiteral("/B.txt")));
        {
            auto dialog = openIn(FileDialog::Open, folder);
            // A typed name without a clicked file is no selection: the dialog ends rejected.
            typeInto(part<QLineEdit>(*dialog, "filenameLineEdit"), QStringLiteral("A.txt"));
            QTest::mouseClick(part<PushButton>(*dialog, "okPushButton"), Qt::LeftButton);
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QVERIFY(dialog->selectedFileInfo().filePath().isEmpty());
        }
        auto dialog = openIn(FileDialog::Open, folder);
        clickTableRow(*dialog, QStringLiteral("A.txt"));
        QCOMPARE(part<QLineEdit>(*dialog, "filenameLineEdit")->text(), QStringLiteral("A.txt"));
        clickTableRow(*dialog, QStringLiteral("B.txt"));
        QTest::mouseClick(part<PushButton>(*dialog, "okPushButton"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedFileInfo().absoluteFilePath(),
                 QDir(folder).absoluteFilePath(QStringLiteral("B.txt")));
    }

    // A double click enters a folder but accepts a file, so the same gesture first moves the
    // dialog and then closes it.
    void openByDoubleClick()
    {
        const QString folder = makeFolder(QStringLiteral("in"));
        makeFolder(QStringLiteral("in/sub"));
        QVERIFY(writeFile(folder + QStringLiteral("/sub/c.txt")));
        auto dialog = openIn(FileDialog::Open, folder);
        clickTableRow(*dialog, QStringLiteral("sub"), true);
        // Waits until the subfolder is shown, since clickTableRow() needs the name to be in the
        // table and c.txt is listed only there.
        QTRY_COMPARE(dialog->currentDirectory(), QDir(folder + QStringLiteral("/sub")));
        clickTableRow(*dialog, QStringLiteral("c.txt"), true);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedFileInfo().fileName(), QStringLiteral("c.txt"));
    }

    // Without a selected row, OK returns the folder being shown; with a selected row, it returns
    // that row's folder. The table lists folders only, so a.txt is missing from it, and the name
    // field and the type box are hidden because they have no use here.
    void selectFolderTakesTheSelectedRowOrTheFolder()
    {
        const QString folder = makeFolder(QStringLiteral("pick"));
        makeFolder(QStringLiteral("pick/Docs"));
        QVERIFY(writeFile(folder + QStringLiteral("/a.txt")));
        {
            auto dialog = openIn(FileDialog::SelectFolder, folder);
            QCOMPARE(tableNames(*dialog), QStringList{"Docs"});
            QVERIFY(part<QLineEdit>(*dialog, "filenameLineEdit")->isHidden());
            QVERIFY(part<ComboBox>(*dialog, "filetypeComboBox")->isHidden());
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Select folder"));
            QTest::mouseClick(part<PushButton>(*dialog, "okPushButton"), Qt::LeftButton);
            QCOMPARE(dialog->result(), int(QDialog::Accepted));
            QCOMPARE(dialog->selectedDirectory().absoluteFilePath(), QDir(folder).absolutePath());
        }
        auto dialog = openIn(FileDialog::SelectFolder, folder);
        clickTableRow(*dialog, QStringLiteral("Docs"));
        // Connected after the row was clicked, so it counts only what OK emits. The choice must be
        // announced exactly once.
        QSignalSpy dirSpy(dialog.get(), &FileDialog::selectDirectory);
        QTest::mouseClick(part<PushButton>(*dialog, "okPushButton"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->selectedDirectory().absoluteFilePath(),
                 QDir(folder + QStringLiteral("/Docs")).absolutePath());
        QCOMPARE(dirSpy.count(), 1);
    }

    // The folder choice of a caller that takes the chosen folder's path: only a confirmed choice
    // gives one.
    void folderChoiceIsAPathOnlyWhenConfirmed()
    {
        const QString folder = makeFolder(QStringLiteral("logs"));
        makeFolder(QStringLiteral("logs/sub"));
        {
            // Cancelled after going into a subfolder.
            auto dialog = openIn(FileDialog::SelectFolder, folder);
            clickTableRow(*dialog, QStringLiteral("sub"), true);
            QTRY_COMPARE(dialog->currentDirectory(), QDir(folder + QStringLiteral("/sub")));
            QTest::mouseClick(part<PushButton>(*dialog, "cancelPushButton"), Qt::LeftButton);
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QVERIFY(dialog->selectedDirectory().absoluteFilePath().isEmpty());
        }
        {
            // No start folder: the home folder, confirmed as it stands.
            m_seams = installSeams({m_place, QDir::homePath()});
            // Built after the home folder joined the places, because a folder outside them is not
            // entered; historyFollowsTreeClicks() shows the Home button doing nothing without
            // this.
            FileDialog dialog(FileDialog::SelectFolder);
            dialog.show();
            QVERIFY(waitForTree(dialog));
            // An empty path stands for the home folder. The return value is not used here, since
            // the next check waits for the folder itself.
            dialog.setDirectory(QString());
            QTRY_COMPARE(dialog.currentDirectory(), QDir::home());
            QTest::mouseClick(part<PushButton>(dialog, "okPushButton"), Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(dialog.selectedDirectory().absoluteFilePath(), QDir::home().absolutePath());
        }
        {
            // The folder shown is gone before the choice is confirmed.
            m_seams = installSeams({m_place});
            const QString vanishing = makeFolder(QStringLiteral("vanishing"));
            auto dialog = openIn(FileDialog::SelectFolder, vanishing);
            QVERIFY(QDir(vanishing).removeRecursively());
            auto* ok = part<PushButton>(*dialog, "okPushButton");
            // The dialog may or may not have noticed that the folder is gone, so OK can be in
            // either state. Clicking OK if it is enabled and Cancel otherwise covers both, and
            // both must end in Rejected with an empty path.
            QTest::mouseClick(ok->isEnabled() ? ok : part<PushButton>(*dialog, "cancelPushButton"),
                              Qt::LeftButton);
            QTRY_VERIFY(!dialog->isVisible());
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
            QVERIFY(dialog->selectedDirectory().absoluteFilePath().isEmpty());
        }
    }

    void modesSetTextsAndTitles()
    {
        const struct
        {
            FileDialog::Mode mode;
            const char* ok;
            const char* title;
        } modes[] = {{FileDialog::Open, "Open", "Open file"},
                     {FileDialog::Save, "Save", "Save file"},
                     {FileDialog::SelectFolder, "Select", "Select folder"}};
        for (const auto& m : modes) {
            FileDialog dialog(m.mode);
            QCOMPARE(part<PushButton>(dialog, "okPushButton")->text(), QLatin1String(m.ok));
            QCOMPARE(dialog.windowTitle(), QLatin1String(m.title));
            QCOMPARE(dialog.objectName(), QStringLiteral("FileDialog"));
            // The forward button is hidden in all three modes, so historyFollowsTreeClicks() calls
            // onNextClicked() directly instead of clicking it.
            QVERIFY(part<QWidget>(dialog, "nextButton")->isHidden());
        }
    }

    // Pins the order in which Tab visits the 15 named widgets. Hidden ones such as nextButton are
    // part of it, because the focus chain holds widgets whether or not they are visible.
    void tabOrder()
    {
        FileDialog dialog(FileDialog::Save);
        const QStringList expected{"backButton",       "homeButton",          "nextButton",
                                   "addressLineEdit",  "refreshButton",       "newFolderButton",
                                   "imageSizeSlider",  "displayOptionButton", "dirTreeWidget",
                                   "scrollArea",       "filesTableWidget",    "filenameLineEdit",
                                   "filetypeComboBox", "okPushButton",        "cancelPushButton"};
        QStringList order;
        QWidget* widget = part<QWidget>(dialog, "backButton");
        // The focus chain is a ring that also holds inner widgets such as viewports, which are
        // skipped because their names are not expected. The limit of 200 steps ends the walk if an
        // expected widget is missing; the shorter list then fails the comparison.
        for (int i = 0; i < 200 && order.size() < expected.size(); ++i) {
            if (expected.contains(widget->objectName()) && !order.contains(widget->objectName()))
                order.append(widget->objectName());
            widget = widget->nextInFocusChain();
        }
        QCOMPARE(order, expected);
    }

    void listingFollowsTheFilter()
    {
        const QString folder = makeFolder(QStringLiteral("mixed"));
        QVERIFY(writeImage(folder + QStringLiteral("/a.png"), Qt::red));
        QVERIFY(writeFile(folder + QStringLiteral("/B.pdf"), "%PDF-1.4"));
        QVERIFY(writeFile(folder + QStringLiteral("/.hidden")));
        makeFolder(QStringLiteral("mixed/Docs"));
        auto dialog = openIn(FileDialog::Open, folder);
        // Folders come before files, B.pdf stands before a.png, and the hidden file is left out.
        // The filters set next apply to files only, so Docs stays listed under each of them.
        QCOMPARE(tableNames(*dialog), (QStringList{"Docs", "B.pdf", "a.png"}));
        dialog->setNameFilters({QStringLiteral("PNG (*.png)"), QStringLiteral("PDF (*.pdf)")});
        const QStringList png{"Docs", "a.png"};
        QCOMPARE(tableNames(*dialog), png);
        QCOMPARE(listNames(*dialog), png);
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        // With the PNG filter active, Docs is row 0 and a.png is row 1. Column 1 shows the size as
        // formatSize() writes it and stays empty for folders.
        QCOMPARE(table->item(1, 1)->text(),
                 FileDialog::formatSize(QFileInfo(folder + QStringLiteral("/a.png")).size()));
        QVERIFY(table->item(0, 1)->text().isEmpty());
        // The name cell carries the absolute path in UserRole and the real file name in UserRole +
        // 2. The two are kept apart from the text because a special entry can show a label instead
        // of its name.
        QCOMPARE(table->item(1, 0)->data(Qt::UserRole).toString(),
                 QDir(folder).absoluteFilePath(QStringLiteral("a.png")));
        QCOMPARE(table->item(1, 0)->data(Qt::UserRole + 2).toString(), QStringLiteral("a.png"));
        // Choosing the other filter in the box refills the views.
        auto* types = part<ComboBox>(*dialog, "filetypeComboBox");
        // Index 1 is the PDF filter, since the box keeps the order given to setNameFilters() and
        // starts with the first. Each entry holds its parsed patterns in UserRole + 1.
        types->setCurrentIndex(1);
        QCOMPARE(tableNames(*dialog), (QStringList{"Docs", "B.pdf"}));
        QCOMPARE(types->itemData(1, Qt::UserRole + 1).toStringList(), QStringList{"*.pdf"});
    }

    void emptyFolderShowsNoData()
    {
        const QString folder = makeFolder(QStringLiteral("empty"));
        auto dialog = openIn(FileDialog::Open, folder);
        auto* label = part<QLabel>(*dialog, "filesNotFoundLabel");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("No Data found"));
        QCOMPARE(part<QTableWidget>(*dialog, "filesTableWidget")->rowCount(), 0);
    }

    // The dates are chosen so that sorting by text would be noticed: older.txt is from 10 December
    // and newer.txt from 2 January of the next year. In a text starting with the day or the month,
    // "02" or "01" sorts before "10" or "12" and would put the newer file first. Sorting by name
    // would do the same.
    void modificationSortsByTime()
    {
        const QString folder = makeFolder(QStringLiteral("times"));
        const QString older = folder + QStringLiteral("/older.txt");
        const QString newer = folder + QStringLiteral("/newer.txt");
        QVERIFY(writeFile(older));
        QVERIFY(writeFile(newer));
        // Last year as the later of the two years keeps both times in the past on whatever day the
        // test runs.
        const int year = QDate::currentDate().year() - 1;
        auto setTime = [](const QString& path, const QDateTime& time) {
            QFile file(path);
            return file.open(QIODevice::ReadWrite) &&
                   file.setFileTime(time, QFileDevice::FileModificationTime);
        };
        QVERIFY(setTime(older, QDateTime(QDate(year - 1, 12, 10), QTime(12, 0))));
        QVERIFY(setTime(newer, QDateTime(QDate(year, 1, 2), QTime(12, 0))));
        auto dialog = openIn(FileDialog::Open, folder);
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        auto* header = table->horizontalHeader();
        // Clicks the middle of the header of column 2, the modification time. The section's
        // position is taken relative to the viewport, which is also the widget that receives the
        // click.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2,
                                 header->height() / 2));
        // The test does not fix whether the first click sorts up or down; it reads the direction
        // from the header and expects the matching order.
        const Qt::SortOrder order = header->sortIndicatorOrder();
        QCOMPARE(header->sortIndicatorSection(), 2);
        const QStringList expected = order == Qt::AscendingOrder
                                         ? QStringList{"older.txt", "newer.txt"}
                                         : QStringList{"newer.txt", "older.txt"};
        QCOMPARE(tableNames(*dialog), expected);
    }

    // "New Folder" and "New Folder 1" are taken, so the next free number gives "New Folder 2". The
    // folder is on disk before its editor opens, so the name typed there is a rename of an
    // existing folder.
    void newFolderIsNumberedAndOpensItsEditor()
    {
        const QString folder = makeFolder(QStringLiteral("make"));
        makeFolder(QStringLiteral("make/New Folder"));
        makeFolder(QStringLiteral("make/New Folder 1"));
        auto dialog = openIn(FileDialog::Open, folder);
        QTest::mouseClick(part<PushButton>(*dialog, "newFolderButton"), Qt::LeftButton);
        QVERIFY(QFileInfo(folder + QStringLiteral("/New Folder 2")).isDir());
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        // An item view makes its editor a child of its viewport. It is looked up straight after
        // the click, so the dialog must open it while handling the click.
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        QCOMPARE(editor->text(), QStringLiteral("New Folder 2"));
        // The editor's name becomes the folder's name.
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("Reports"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFileInfo(folder + QStringLiteral("/Reports")).isDir());
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/New Folder 2")));
        QVERIFY(tableNames(*dialog).contains(QStringLiteral("Reports")));
    }

    // None of these names may be used: they exist already, are empty, lead to another folder or
    // are no valid name. A QString can hold a NUL character, but a system call's path ends there,
    // so "a", NUL, "b" would silently turn into "a".
    void refusedRenamesShowTheOldName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("existing") << "b.txt";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("parent") << "..";
        QTest::newRow("dot") << ".";
        QTest::newRow("empty") << "";
        QTest::newRow("upward") << "../x";
        QTest::newRow("absolute") << "/tmp/x";
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    }
    void refusedRenamesShowTheOldName()
    {
        QFETCH(QString, name);
        const QString folder = makeFolder(QStringLiteral("ren"));
        // With a folder "a" in place, renaming a.txt to "a/b" would succeed on disk and move the
        // file into it. The "slash" row therefore tests the dialog's own refusal and not an error
        // from the file system.
        makeFolder(QStringLiteral("ren/a"));
        QVERIFY(writeFile(folder + QStringLiteral("/a.txt"), "A"));
        QVERIFY(writeFile(folder + QStringLiteral("/b.txt"), "B"));
        auto dialog = openIn(FileDialog::Open, folder);
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        QTableWidgetItem* item = table->item(tableRowOf(*dialog, QStringLiteral("a.txt")), 0);
        // Setting the text raises the same itemChanged signal as an edit in the table. The next
        // line reads the text without waiting, so the old name must be back by the time setText()
        // returns.
        item->setText(name);
        QCOMPARE(item->text(), QStringLiteral("a.txt"));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 (QStringList{"a", "a.txt", "b.txt"}));
        // a.txt holds "A" and b.txt holds "B", so the content shows that the refused rename did
        // not replace b.txt, which the list of names alone would not fully prove.
        QFile b(folder + QStringLiteral("/b.txt"));
        QVERIFY(b.open(QIODevice::ReadOnly));
        QCOMPARE(b.readAll(), QByteArray("B"));
        QVERIFY(!QFileInfo::exists(m_root.path() + QStringLiteral("/x")));
    }

    void renameThroughTheTableEditor()
    {
        const QString folder = makeFolder(QStringLiteral("ren"));
        QVERIFY(writeFile(folder + QStringLiteral("/a.txt")));
        auto dialog = openIn(FileDialog::Open, folder);
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        QTableWidgetItem* item = table->item(tableRowOf(*dialog, QStringLiteral("a.txt")), 0);
        // F2 opens the editor of the current item, so the item has to be made current first.
        table->setCurrentItem(item);
        QTest::keyClick(table, Qt::Key_F2);
        auto* editor = table->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("c.txt"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFileInfo::exists(folder + QStringLiteral("/c.txt")));
        // The same item is read again after the rename, so the dialog has to update this row in
        // place. Its stored path and name must follow the file, or a later selection would point
        // to a.txt, which is gone. The image list shows the same folder and has to change with it.
        QCOMPARE(item->data(Qt::UserRole).toString(), QDir(folder).absoluteFilePath("c.txt"));
        QCOMPARE(item->data(Qt::UserRole + 2).toString(), QStringLiteral("c.txt"));
        QCOMPARE(listNames(*dialog), QStringList{"c.txt"});
    }

    void renameInTheImageList()
    {
        const QString folder = makeFolder(QStringLiteral("ren"));
        QVERIFY(writeImage(folder + QStringLiteral("/a.png"), Qt::red));
        // Not a real image, as its content is the single byte "x". It is listed like the others,
        // since entries are chosen by name and not by content.
        QVERIFY(writeFile(folder + QStringLiteral("/b.png")));
        auto dialog = openIn(FileDialog::Open, folder);
        QTest::mouseClick(part<PushButton>(*dialog, "displayOptionButton"), Qt::LeftButton);
        QVERIFY(dialog->isImageView());
        auto* list = part<QListWidget>(*dialog, "imageListWidget");
        QTRY_VERIFY(list->isVisible());
        // value(0) gives a null pointer for an empty list, so a missing entry fails at the QVERIFY
        // below instead of stopping the program.
        QListWidgetItem* item = list->findItems(QStringLiteral("a.png"), Qt::MatchExactly).value(0);
        QVERIFY(item);
        list->setCurrentItem(item);
        QTest::keyClick(list, Qt::Key_F2);
        auto* editor = list->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, QStringLiteral("red.png"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_VERIFY(QFileInfo::exists(folder + QStringLiteral("/red.png")));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/a.png")));
        // The renamed entry keeps its row: red.png stays first where a.png was, although b.png
        // would sort before it. The rename was made in the list, so this also shows the table
        // following it.
        QCOMPARE(tableNames(*dialog), (QStringList{"red.png", "b.png"}));
        QVERIFY(listNames(*dialog).contains(QStringLiteral("red.png")));
        // A name that exists is refused in the list too.
        item = list->findItems(QStringLiteral("red.png"), Qt::MatchExactly).value(0);
        QVERIFY(item);
        item->setText(QStringLiteral("b.png"));
        QCOMPARE(item->text(), QStringLiteral("red.png"));
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/red.png")));
    }

    // Settings are written on Cancel too. The folder is kept per parent name, so each caller
    // returns to its own folder, while geometry, view and image size are stored here under keys
    // without that name.
    void settingsAreWrittenOnClose()
    {
        const QString folder = makeFolder(QStringLiteral("kept"));
        QWidget parent;
        parent.setObjectName(QStringLiteral("reportLogo"));
        {
            auto dialog = openIn(FileDialog::Open, folder, &parent);
            // The parent's object name is appended with its first letter in upper case: "InitPath"
            // and "reportLogo" give "InitPathReportLogo". A parent without a name, or no parent,
            // leaves the key as it is.
            QCOMPARE(dialog->settingsKey(QStringLiteral("InitPath")),
                     QStringLiteral("FileDialog/InitPathReportLogo"));
            QTest::mouseClick(part<PushButton>(*dialog, "displayOptionButton"), Qt::LeftButton);
            QTest::mouseClick(part<PushButton>(*dialog, "cancelPushButton"), Qt::LeftButton);
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
        }
        QCOMPARE(qApp->property("FileDialog/InitPathReportLogo").toString(),
                 QDir(folder).absolutePath());
        QVERIFY(!qApp->property("FileDialog/InitPath").isValid());
        QVERIFY(!qApp->property("FileDialog/Geometry").toByteArray().isEmpty());
        QCOMPARE(qApp->property("FileDialog/ImageView").toBool(), true);
        QCOMPARE(qApp->property("FileDialog/ImageSize").toInt(), 82);

        // The stored folder and view come back for the same screen.
        FileDialog again(FileDialog::Open, &parent);
        // The view is restored in the constructor and can be checked at once. The folder is taken
        // only after the places are listed, so the next check has to wait for it.
        QVERIFY(again.isImageView());
        QTRY_COMPARE(again.currentDirectory(), QDir(folder));

        // The inner widget belongs to parent and is deleted with it. The dialog is declared later
        // than parent and so is destroyed first, before its own parent goes.
        FileDialog unnamed(FileDialog::Open, new QWidget(&parent));
        QCOMPARE(unnamed.settingsKey(QStringLiteral("InitPath")),
                 QStringLiteral("FileDialog/InitPath"));
        FileDialog orphan(FileDialog::Open);
        QCOMPARE(orphan.settingsKey(QStringLiteral("ImageSize")),
                 QStringLiteral("FileDialog/ImageSize"));
    }

    // A stored size is limited to 32 to 512, so 600 becomes 512 and 20 becomes 32, while 200 is
    // kept. With nothing stored the edge is 82.
    void storedImageSize_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("edge");
        QTest::newRow("missing") << QVariant() << 82;
        QTest::newRow("too large") << QVariant(1000) << 512;
        QTest::newRow("600") << QVariant(600) << 512;
        QTest::newRow("too small") << QVariant(20) << 32;
        QTest::newRow("in range") << QVariant(200) << 200;
    }
    void storedImageSize()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, edge);
        // Set before the dialog is made, because the constructor reads it. Icon size and slider
        // must agree from the start, without the slider being moved.
        qApp->setProperty("FileDialog/ImageSize", stored);
        FileDialog dialog(FileDialog::Open);
        QCOMPARE(part<QListWidget>(dialog, "imageListWidget")->iconSize(), QSize(edge, edge));
        QCOMPARE(part<QSlider>(dialog, "imageSizeSlider")->value(), edge);
    }

    void touchSizing()
    {
        FileDialog dialog(FileDialog::Save);
        QVERIFY(dialog.isTouchable());
        // These controls keep a minimum of 28 by 28 in both settings, so switching touch sizing
        // must not change them.
        const char* controls[] = {"backButton",       "nextButton",         "okPushButton",
                                  "cancelPushButton", "refreshButton",      "newFolderButton",
                                  "filenameLineEdit", "filetypeComboBox",   "addressLineEdit",
                                  "homeButton",       "displayOptionButton"};
        QSignalSpy spy(&dialog, &FileDialog::changedTouchable);
        for (bool touchable : {true, false}) {
            dialog.setTouchable(touchable, true);
            for (const char* name : controls)
                QCOMPARE(part<QWidget>(dialog, name)->minimumSize(), QSize(28, 28));
        }
        // The dialog starts out touchable, so the first call in the loop repeats the current value
        // and is still announced because of the second argument. With the change to false that
        // makes two signals. The plain setTouchable(false) below changes nothing and must leave
        // the count at 2.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.last().at(0).toBool(), false);
        dialog.setTouchable(false);
        QCOMPARE(spy.count(), 2);
        dialog.setTouchable(true);
        QCOMPARE(
            part<QTableWidget>(dialog, "filesTableWidget")->verticalHeader()->defaultSectionSize(),
            28);
    }

    void historyFollowsTreeClicks()
    {
        const QString first = makeFolder(QStringLiteral("one"));
        const QString second = makeFolder(QStringLiteral("two"));
        auto dialog = openIn(FileDialog::Open, m_place);
        QTreeWidgetItem* place = treeItemWithPath(*dialog, m_place);
        QVERIFY(place);
        // The place is in the tree before its subfolders are, so the test waits for the child item
        // before clicking it.
        QTRY_VERIFY(treeItemWithPath(*dialog, first));
        QVERIFY(clickTreeItem(*dialog, treeItemWithPath(*dialog, first)));
        QCOMPARE(dialog->currentDirectory(), QDir(first));
        QVERIFY(clickTreeItem(*dialog, treeItemWithPath(*dialog, second)));
        QCOMPARE(dialog->currentDirectory(), QDir(second));
        QTest::mouseClick(part<PushButton>(*dialog, "backButton"), Qt::LeftButton);
        QCOMPARE(dialog->currentDirectory(), QDir(first));
        // Goes forward again from "one" to "two". Back moves a folder to the forward history and
        // does not drop it.
        dialog->onNextClicked();
        QCOMPARE(dialog->currentDirectory(), QDir(second));
        QTest::mouseClick(part<PushButton>(*dialog, "backButton"), Qt::LeftButton);
        QCOMPARE(dialog->currentDirectory(), QDir(first));
        // A new tree click empties the forward history.
        QVERIFY(clickTreeItem(*dialog, treeItemWithPath(*dialog, m_place)));
        QCOMPARE(dialog->currentDirectory(), QDir(m_place));
        dialog->onNextClicked();
        QCOMPARE(dialog->currentDirectory(), QDir(m_place));
        // Home stays where it is outside the sticks.
        QTest::mouseClick(part<PushButton>(*dialog, "homeButton"), Qt::LeftButton);
        QCOMPARE(dialog->currentDirectory(), QDir(m_place));
    }

    void addressField()
    {
        const QString sub = makeFolder(QStringLiteral("deep/sub"));
        QVERIFY(writeFile(sub + QStringLiteral("/f.txt")));
        auto dialog = openIn(FileDialog::Open, m_place);
        auto* address = part<QLineEdit>(*dialog, "addressLineEdit");
        // The field shows the absolute path with the platform's separators, so expected texts are
        // converted in the same way before they are compared.
        QCOMPARE(address->text(), QDir::toNativeSeparators(QDir(m_place).absolutePath()));
        // A file's path enters its folder and selects it.
        typeInto(address, sub + QStringLiteral("/f.txt"));
        QTest::keyClick(address, Qt::Key_Return);
        QCOMPARE(dialog->currentDirectory(), QDir(sub));
        QCOMPARE(part<QLineEdit>(*dialog, "filenameLineEdit")->text(), QStringLiteral("f.txt"));
        QCOMPARE(address->text(), QDir::toNativeSeparators(QDir(sub).absolutePath()));
        // Outside the places, a network path or nonsense: nothing changes, the text comes back.
        for (const QString& text : {m_root.path(), QStringLiteral("\\\\server\\share"),
                                    QStringLiteral("/no/such/folder")}) {
            // Each refused text is typed over the restored path, so every round starts from the
            // same state. The first one is a folder that exists, which shows that being a real
            // folder is not enough.
            typeInto(address, text);
            QTest::keyClick(address, Qt::Key_Return);
            QCOMPARE(dialog->currentDirectory(), QDir(sub));
            QCOMPARE(address->text(), QDir::toNativeSeparators(QDir(sub).absolutePath()));
        }
    }

    // The dialog does move to the remembered folder although it no longer exists, but shows it as
    // empty, leaves the address blank and keeps OK disabled, so nothing can be saved there.
    void missingInitialFolderDisablesOk()
    {
        const QString gone = makeFolder(QStringLiteral("gone"));
        qApp->setProperty("FileDialog/InitPath", gone);
        QVERIFY(QDir(gone).removeRecursively());
        FileDialog dialog(FileDialog::Save);
        dialog.show();
        // Fills in a name, because an empty name would disable OK as well and the last check would
        // then prove nothing about the missing folder.
        dialog.selectFile(QStringLiteral("x"));
        QTRY_COMPARE(dialog.currentDirectory(), QDir(gone));
        QTRY_VERIFY(part<QLabel>(dialog, "filesNotFoundLabel")->isVisible());
        QVERIFY(part<QLineEdit>(dialog, "addressLineEdit")->text().isEmpty());
        QVERIFY(!part<PushButton>(dialog, "okPushButton")->isEnabled());
    }

    void diskWarnings()
    {
        const QString folder = makeFolder(QStringLiteral("disk"));
        auto dialog = openIn(FileDialog::Save, folder);
        // OK also needs a name, so one is set first. From here on, the button's state depends on
        // the disk facts alone.
        dialog->selectFile(QStringLiteral("report"));
        auto* ok = part<PushButton>(*dialog, "okPushButton");
        auto* readOnly = part<QWidget>(*dialog, "diskReadOnlyWarningWidget");
        auto* ready = part<QWidget>(*dialog, "diskReadyWarningWidget");
        auto* space = part<QWidget>(*dialog, "diskSpaceWarningWidget");
        QVERIFY(ok->isEnabled());
        QVERIFY(!readOnly->isVisible() && !ready->isVisible() && !space->isVisible());

        // Locks the mutex under which the diskFacts seam copies the facts, so a reader cannot see
        // them half changed. The dialog is not told about the change; the call to
        // setRequiredSpace() after it makes the dialog read the facts again.
        auto setFacts = [this](DiskFacts facts) {
            QMutexLocker locker(&m_seams->mutex);
            m_seams->facts = facts;
        };
        // The first field is false for a read-only disk, the second is false for one that is not
        // ready, and the third is the free space in bytes, here 2^40. Each step spoils one fact
        // and checks that the previous warning has gone.
        setFacts({false, true, qint64(1) << 40});
        dialog->setRequiredSpace(0);
        QVERIFY(readOnly->isVisible());
        QCOMPARE(part<QLabel>(*dialog, "diskReadOnlyWaningTextLabel")->text(),
                 QStringLiteral("Disk is read only"));
        QVERIFY(!ok->isEnabled());

        setFacts({true, false, qint64(1) << 40});
        dialog->setRequiredSpace(0);
        QVERIFY(!readOnly->isVisible());
        QVERIFY(ready->isVisible());
        QCOMPARE(part<QLabel>(*dialog, "diskReadyWaningTextLabel")->text(),
                 QStringLiteral("Disk is not ready"));
        QVERIFY(!ok->isEnabled());

        setFacts({true, true, 1024 * 1024});
        // 3670016 bytes are needed and 1048576 are free, so 2621440 are missing: 2.50 MB of the
        // 3.50 MB in the message.
        dialog->setRequiredSpace(3670016);
        QVERIFY(!ready->isVisible());
        QVERIFY(space->isVisible());
        auto* spaceText = part<QLabel>(*dialog, "diskSpaceWaningTextLabel");
        QCOMPARE(spaceText->text(), QStringLiteral("2.50 MB more disk space needed (3.50 MB)"));
        // The pattern is kept on the label with its placeholders, apart from the finished text
        // with the numbers filled in.
        QCOMPARE(spaceText->property("UntranslatedText").toString(),
                 QStringLiteral("%1 more disk space needed (%2)"));
        QVERIFY(!ok->isEnabled());

        // The free space is still 1 MiB, so needing only 1024 bytes clears the warning and enables
        // OK again.
        dialog->setRequiredSpace(1024);
        QVERIFY(!space->isVisible());
        QVERIFY(ok->isEnabled());
        // OK follows the name field.
        typeInto(part<QLineEdit>(*dialog, "filenameLineEdit"), QString());
        QVERIFY(!ok->isEnabled());
    }

    void openModeShowsNoWarnings()
    {
        {
            // The lock ends with this block, before the dialog is opened. The seams take the same
            // mutex, which is not recursive, so holding it longer would block them while the
            // dialog waits for its places.
            QMutexLocker locker(&m_seams->mutex);
            m_seams->facts = DiskFacts{false, false, 0};
        }
        auto dialog = openIn(FileDialog::Open, m_place);
        dialog->setRequiredSpace(1 << 20);
        for (const char* name :
             {"diskReadOnlyWarningWidget", "diskReadyWarningWidget", "diskSpaceWarningWidget"})
            QVERIFY(part<QWidget>(*dialog, name)->isHidden());
        // The same bad facts do show the read-only warning when a folder is selected, so the
        // warnings above are absent because of Open mode and not because the facts were never
        // read.
        auto selectFolder = openIn(FileDialog::SelectFolder, m_place);
        QVERIFY(!part<QWidget>(*selectFolder, "diskReadOnlyWarningWidget")->isHidden());
    }

    void specialEntries()
    {
        const QString folder = makeFolder(QStringLiteral("special"));
        QVERIFY(writeFile(folder + QStringLiteral("/Report.pdf")));
        QVERIFY(writeFile(folder + QStringLiteral("/other.txt")));
        auto dialog = openIn(FileDialog::Open, folder);
        // The rule is a regular expression on the file name and takes effect on the folder already
        // listed: "^Report" matches Report.pdf, whose row then shows the label. Such a row cannot
        // be edited, as an edit would take the label for the file's name.
        dialog->addSpecialEntry(QStringLiteral("^Report"), QIcon(), QStringLiteral("The report"));
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        QCOMPARE(tableNames(*dialog), (QStringList{"The report", "other.txt"}));
        QVERIFY(!(table->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(table->item(1, 0)->flags() & Qt::ItemIsEditable);
    }

    // An exchange file's entries: every ".keld" gets the icon and keeps its name from edits, and
    // "data.keld" shows its label whichever rule came first.
    void specialEntriesInEitherOrder_data()
    {
        QTest::addColumn<bool>("labelFirst");
        QTest::newRow("label last") << false;
        QTest::newRow("label first") << true;
    }
    void specialEntriesInEitherOrder()
    {
        QFETCH(bool, labelFirst);
        const QString folder = makeFolder(QStringLiteral("exchange"));
        for (const char* name : {"data.keld", "x.keld", "notes.txt"})
            QVERIFY(writeFile(folder + QLatin1Char('/') + QLatin1String(name)));
        QPixmap red(16, 16);
        red.fill(Qt::red);
        const QIcon mark(red);
        auto dialog = openIn(FileDialog::Open, folder);
        // An empty label gives the icon but leaves the name shown. If this rule is added after the
        // one for data.keld, it matches that file too and must not put its name back in place of
        // "L".
        const auto anyExchangeFile = [&] {
            dialog->addSpecialEntry(QStringLiteral("\\.keld$"), mark, QString());
        };
        const auto theExchangeFile = [&] {
            dialog->addSpecialEntry(QStringLiteral("^data.keld$"), mark, QStringLiteral("L"));
        };
        if (labelFirst) {
            theExchangeFile();
            anyExchangeFile();
        } else {
            anyExchangeFile();
            theExchangeFile();
        }
        auto* table = part<QTableWidget>(*dialog, "filesTableWidget");
        // Rows are found by the real name in UserRole + 2, because data.keld shows "L" as its
        // text.
        QHash<QString, QTableWidgetItem*> byName;
        for (int row = 0; row < table->rowCount(); ++row)
            byName.insert(table->item(row, 0)->data(Qt::UserRole + 2).toString(),
                          table->item(row, 0));
        QCOMPARE(byName.value("data.keld")->text(), QStringLiteral("L"));
        QCOMPARE(byName.value("x.keld")->text(), QStringLiteral("x.keld"));
        QCOMPARE(byName.value("notes.txt")->text(), QStringLiteral("notes.txt"));
        for (const char* name : {"data.keld", "x.keld"}) {
            // Copies of a QIcon share their cache key, so equal keys mean that the row has this
            // very icon and not merely one that looks the same.
            QCOMPARE(byName.value(name)->icon().cacheKey(), mark.cacheKey());
            QVERIFY(!(byName.value(name)->flags() & Qt::ItemIsEditable));
        }
        QVERIFY(byName.value("notes.txt")->icon().cacheKey() != mark.cacheKey());
        QVERIFY(byName.value("notes.txt")->flags() & Qt::ItemIsEditable);
    }

    void cancelledFolderDialogGivesNoFolder()
    {
        auto dialog = openIn(FileDialog::SelectFolder, m_place);
        QTest::mouseClick(part<PushButton>(*dialog, "cancelPushButton"), Qt::LeftButton);
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        // Both forms must be empty, so a caller that takes the absolute path does not get a folder
        // from a cancelled dialog, not even the one that was shown.
        QVERIFY(dialog->selectedDirectory().filePath().isEmpty());
        QVERIFY(dialog->selectedDirectory().absoluteFilePath().isEmpty());
    }
};

// Runs the tests under Application, the object whose properties hold the dialog's settings. The
// moc output is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
CORVANE_TEST_MAIN_WITH(Application, TestFileDialog)
#include "tst_filedialog.moc"
