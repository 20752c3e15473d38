/*
 * Checks how places are named, given icons and kept up to date in the dialog's tree. The first
 * tests call the functions for names, icons and place lists directly. The later ones build a
 * FileDialog on folders passed to installSeams, whose returned state can make a place unreadable
 * or let its check hang. The dialog checks its places repeatedly, so to see a change of places
 * these tests wait on the tree or on the run counter. Once a dialog exists, the state's sets are
 * changed only under its mutex.
 */
#include "../../core/coretestsupport.h"
#include "filedialogtestsupport.h"
#include "uitestsupport.h"

#include "ui/filedialog/placelist.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

namespace {
// Looks at top-level items only, so a subfolder is not found. The path is compared as an exact
// string, which makes letter case and a trailing separator count.
bool treeHasPath(const FileDialog& dialog, const QString& path)
{
    auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == path)
            return true;
    }
    return false;
}

int topLevelCount(const FileDialog& dialog)
{
    return part<QTreeWidget>(dialog, "dirTreeWidget")->topLevelItemCount();
}
} // namespace

class TestFilePlaces : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class, so each test uses folder names of its own below it.
    QTemporaryDir m_root;

    // Folders standing in for the five stick mount points.
    QStringList makeSticks(const QString& name)
    {
        // The index equals the digit in the folder name: sticks.at(3) ends in usbdisk3.
        QStringList sticks;
        for (int i = 0; i < 5; ++i) {
            const QString path = m_root.path() + QStringLiteral("/%1/usbdisk%2").arg(name).arg(i);
            QDir().mkpath(path);
            sticks.append(path);
        }
        return sticks;
    }

private slots:
    // The rows also fix which source of a name wins when several are given.
    void placeNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("root");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::newRow("stick 1") << "/media/usbdisk1" << false << ""
                                 << ""
                                 << "USB 1";
        // The stick number wins over the volume label: "STICK" is not used.
        QTest::newRow("stick 2") << "/media/usbdisk2" << false << "/dev/sdb1"
                                 << "STICK"
                                 << "USB 2";
        QTest::newRow("labelled drive") << "D:/" << true << "\\\\?\\Volume{1234}\\"
                                        << "DATA"
                                        << "DATA (D:)";
        // For a share the last part of the device path is the name, and the label is ignored even
        // though it is set.
        QTest::newRow("network share") << "Z:/" << true << "\\\\server\\share\\team"
                                       << "label"
                                       << "team (Z:)";
        // With no label to show, a root keeps its plain path, without brackets around the letter.
        QTest::newRow("drive without label") << "C:/" << true << "\\\\?\\Volume{9}\\"
                                             << ""
                                             << "C:/";
        QTest::newRow("linux root") << "/" << true << "/dev/sda1"
                                    << ""
                                    << "/";
        // A folder that is neither a root nor a stick is named after the last part of its path.
        QTest::newRow("home folder") << "/home/operator" << false << ""
                                     << ""
                                     << "operator";
        QTest::newRow("link target") << "C:/Users/op/Reports" << false << ""
                                     << ""
                                     << "Reports";
    }
    void placeNames()
    {
        QFETCH(QString, path);
        QFETCH(bool, root);
        QFETCH(QString, device);
        QFETCH(QString, label);
        QFETCH(QString, name);
        QCOMPARE(placeDisplayName(path, root, device, label), name);
    }

    // A folder on a stick is cut back to the stick's root. A path that doesn't match exactly comes
    // back unchanged, which is what the last three rows check.
    void homeTargets_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("target");
        QTest::newRow("stick subfolder") << "/media/usbdisk1/a/b"
                                         << "/media/usbdisk1";
        QTest::newRow("stick root") << "/media/usbdisk4"
                                    << "/media/usbdisk4";
        QTest::newRow("elsewhere") << "/home/op/data"
                                   << "/home/op/data";
        QTest::newRow("letter case counts") << "/Media/usbdisk1/a"
                                            << "/Media/usbdisk1/a";
        // Having a digit after usbdisk is not enough: 1 and 4 are accepted above, 7 is not.
        QTest::newRow("not a stick number") << "/media/usbdisk7/a"
                                            << "/media/usbdisk7/a";
    }
    void homeTargets()
    {
        QFETCH(QString, folder);
        QFETCH(QString, target);
        QCOMPARE(usbStickRoot(folder), target);
    }

    void typeIcons_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("isFile");
        QTest::addColumn<bool>("isRoot");
        QTest::addColumn<QString>("icon");
        const QString misc = QStringLiteral(":/icons/default/misc/");
        // The home folder of the user running the test, so this row's path differs between
        // machines.
        QTest::newRow("home") << QDir::homePath() << true << false << false << misc + "home.png";
        QTest::newRow("stick") << "/media/usbdisk1" << true << false << false
                               << misc + "usb_on.png";
        // The odd capitals here and in B.PDF below check that names and endings match in any
        // letter case.
        QTest::newRow("downloads")
            << "/data/DownLoads" << true << false << false << misc + "downloads.png";
        QTest::newRow("desktop") << "/data/Desktop" << true << false << false
                                 << misc + "monitor.png";
        QTest::newRow("root") << "/" << true << false << true << misc + "hdd.png";
        QTest::newRow("folder") << "/data/x" << true << false << false << misc + "folder.png";
        QTest::newRow("pdf") << "/data/B.PDF" << false << true << false << misc + "pdf.png";
        QTest::newRow("file") << "/data/a.png" << false << true << false << misc + "file.png";
        // Neither a folder nor a file, which is how a path that doesn't exist is described.
        QTest::newRow("missing") << "/data/gone" << false << false << false << misc + "help.png";
    }
    void typeIcons()
    {
        QFETCH(QString, path);
        QFETCH(bool, isDir);
        QFETCH(bool, isFile);
        QFETCH(bool, isRoot);
        QFETCH(QString, icon);
        QCOMPARE(FileDialog::fileIconPath(path, isDir, isFile, isRoot), icon);
        // A pixmap is null when its picture can't be loaded, so this catches a path that is right
        // as text but has no icon behind it.
        QVERIFY(!QPixmap(icon).isNull());
    }

    void typeIconsTakeTheColour()
    {
        // The temporary folder really exists, so this takes the path of a normal folder. The
        // second count makes sure that no near-white pixels are left beside the coloured ones.
        const QIcon icon = FileDialog::fileIcon(QFileInfo(m_root.path()), QColor(200, 0, 0));
        const QImage image = icon.pixmap(32, 32).toImage();
        QVERIFY(countPixels(image, QColor(200, 0, 0)) > 50);
        QCOMPARE(countPixels(image, QColor(250, 250, 250)), 0);
    }

    void windowsPlaceList()
    {
        const QString home = m_root.path() + QStringLiteral("/winhome");
        QDir().mkpath(home + QStringLiteral("/Links"));
        const QString first = m_root.path() + QStringLiteral("/first");
        const QString second = m_root.path() + QStringLiteral("/second");
        QDir().mkpath(first);
        QDir().mkpath(second);
        // The links are made in reverse, b before a, so the expected order can't come from the
        // order of creation. The plain file added next must not show up in the list.
        QVERIFY(QFile::link(second, home + QStringLiteral("/Links/b")));
        QVERIFY(QFile::link(first, home + QStringLiteral("/Links/a")));
        QVERIFY(writeFile(home + QStringLiteral("/Links/plain.txt")));
        const QFileInfoList drives{QFileInfo(QStringLiteral("/"))};
        // The home folder comes first, then the link targets rather than the links, then an empty
        // string and after it the drives.
        QCOMPARE(windowsPlaces(home, drives),
                 (QStringList{QFileInfo(home).absoluteFilePath(), first, second, QString(), "/"}));
    }

    void workerChecksExistence()
    {
        const QString missing = m_root.path() + QStringLiteral("/missing");
        for (const auto& [path, expected] :
             {std::make_pair(m_root.path(), true), std::make_pair(missing, false),
              std::make_pair(QString(), false)}) {
            FileInfoChecker checker(path, 3);
            // The spy has to be connected before the check starts, or a quick answer could be
            // missed. The signal must bring back the path and the number 3 unchanged, along with
            // the result.
            QSignalSpy spy(&checker, &FileInfoChecker::finished);
            emit checker.start();
            QVERIFY(spy.wait(5000));
            QCOMPARE(spy.at(0).at(0).toString(), path);
            QCOMPARE(spy.at(0).at(1).toUInt(), 3u);
            QCOMPARE(spy.at(0).at(2).toBool(), expected);
        }
    }

    void onlyReadableSticksAreShown()
    {
        const QStringList sticks = makeSticks(QStringLiteral("five"));
        auto state = installSeams(sticks);
        // No lock is needed yet, as no dialog is running checks.
        for (int i : {0, 2, 3, 4})
            state->unreadable.insert(sticks.at(i));
        FileDialog dialog(FileDialog::Open);
        QTRY_COMPARE(topLevelCount(dialog), 1);
        QVERIFY(treeHasPath(dialog, sticks.at(1)));
        // With four of the five sticks unreadable, the dialog must open in the one that is left.
        QCOMPARE(dialog.currentDirectory(), QDir(sticks.at(1)));
        // Later runs keep the one item where it is.
        const int runs = state->runs();
        // Two more runs, because one that was under way when the counter was read could be the
        // next to be counted.
        QTRY_VERIFY(state->runs() >= runs + 2);
        QCOMPARE(topLevelCount(dialog), 1);
        QVERIFY(treeHasPath(dialog, sticks.at(1)));
        // A stick that comes is added below the others.
        {
            // Checks may be reading the set by now. The block ends before the wait below, so the
            // lock isn't held while the checks have to get on.
            QMutexLocker locker(&state->mutex);
            state->unreadable.remove(sticks.at(3));
        }
        QTRY_COMPARE(topLevelCount(dialog), 2);
        auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
        QCOMPARE(tree->topLevelItem(1)->data(0, Qt::UserRole).toString(), sticks.at(3));
        // One that goes disappears.
        {
            QMutexLocker locker(&state->mutex);
            state->unreadable.insert(sticks.at(1));
        }
        QTRY_COMPARE(topLevelCount(dialog), 1);
        QVERIFY(treeHasPath(dialog, sticks.at(3)));
    }

    void aHangingCheckNeverFreezesTheDialog()
    {
        const QStringList sticks = makeSticks(QStringLiteral("hang"));
        auto state = installSeams(sticks.mid(0, 2));
        state->hanging.insert(sticks.at(0));
        QElapsedTimer clock;
        clock.start();
        // Held by pointer so that the test can destroy the dialog at a chosen moment and time it.
        // The limit of one second below shows that the constructor doesn't wait for the hanging
        // check.
        auto dialog = std::make_unique<FileDialog>(FileDialog::Open);
        QVERIFY(clock.elapsed() < 1000);
        // The tree comes with the time-out, without the hanging place.
        QTRY_COMPARE_WITH_TIMEOUT(topLevelCount(*dialog), 1, 6000);
        // The second stick could answer at once, yet the tree must not appear early: the first
        // result is held back until the time-out.
        QVERIFY(clock.elapsed() >= 1900);
        QVERIFY(treeHasPath(*dialog, sticks.at(1)));
        // Later runs count the place as unavailable without a second thread on it.
        const int runs = state->runs();
        QTRY_VERIFY_WITH_TIMEOUT(state->runs() >= runs + 2, 10000);
        // Still one check made for this place after at least two more runs.
        QCOMPARE(state->made(sticks.at(0)), 1);
        QVERIFY(!treeHasPath(*dialog, sticks.at(0)));
        // Proves that the check is still blocked, so the closing measured next really happens with
        // a thread hanging.
        QVERIFY(!state->hangAnswered.load());
        // Closing meanwhile returns at once.
        clock.restart();
        dialog.reset();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        // The check is let go only after the dialog is gone, so its answer finds no dialog any
        // more. Waiting for it keeps it from reaching into the next test.
        state->gate.release(10);
        QTRY_VERIFY(state->hangAnswered.load());
    }

    void aLateAnswerChangesNothing()
    {
        const QStringList sticks = makeSticks(QStringLiteral("late"));
        auto state = installSeams(sticks.mid(0, 2));
        state->hanging.insert(sticks.at(0));
        FileDialog dialog(FileDialog::Open);
        QTRY_COMPARE_WITH_TIMEOUT(topLevelCount(dialog), 1, 6000);
        {
            // From now on the place answers as unreadable; only the hanging check says it
            // is there, too late.
            QMutexLocker locker(&state->mutex);
            state->hanging.clear();
            state->unreadable.insert(sticks.at(0));
        }
        // Opened only after the sets have changed; otherwise a new run could still find the place
        // readable or hang on it again.
        state->gate.release(10);
        QTRY_VERIFY(state->hangAnswered.load());
        const int runs = state->runs();
        QTRY_VERIFY_WITH_TIMEOUT(state->runs() >= runs + 2, 10000);
        QVERIFY(!treeHasPath(dialog, sticks.at(0)));
        QCOMPARE(topLevelCount(dialog), 1);
        // With the old check answered, the place is checked again on a thread of its own.
        QTRY_VERIFY(state->made(sticks.at(0)) >= 2);
    }

    void subfoldersLoadWhenSelected()
    {
        const QStringList sticks = makeSticks(QStringLiteral("subs"));
        // Only a and b may become children: .hidden is hidden, inner lies one level deeper and
        // file.txt is no folder. Since b is created first, the order a, b checks the sorting.
        for (const char* name : {"b", "a", ".hidden", "a/inner"})
            QDir().mkpath(sticks.at(0) + QLatin1Char('/') + QLatin1String(name));
        QVERIFY(writeFile(sticks.at(0) + QStringLiteral("/file.txt")));
        auto state = installSeams(sticks.mid(0, 1));
        FileDialog dialog(FileDialog::Open);
        QTRY_COMPARE(topLevelCount(dialog), 1);
        auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
        QTreeWidgetItem* place = tree->topLevelItem(0);
        // The place is selected without a click, and that alone must have loaded its subfolders.
        QCOMPARE(tree->currentItem(), place);
        QCOMPARE(place->childCount(), 2);
        QCOMPARE(place->child(0)->text(0), QStringLiteral("a"));
        QCOMPARE(place->child(1)->text(0), QStringLiteral("b"));
        // The path of a, which has a subfolder, is expected to end in a separator; the path of the
        // empty folder c below is not.
        QCOMPARE(place->child(0)->data(0, Qt::UserRole).toString(),
                 sticks.at(0) + QStringLiteral("/a") + QDir::separator());
        // Refresh lists them afresh, a new folder included.
        QDir().mkpath(sticks.at(0) + QStringLiteral("/c"));
        // The click is handled before mouseClick returns, so the new count is compared without
        // waiting. The place pointer is used again afterwards, so refreshing must keep the item
        // and replace only its children.
        QTest::mouseClick(part<QWidget>(dialog, "refreshButton"), Qt::LeftButton);
        QCOMPARE(place->childCount(), 3);
        QCOMPARE(place->child(2)->data(0, Qt::UserRole).toString(),
                 sticks.at(0) + QStringLiteral("/c"));
    }

    void noPlaceShowsNoData()
    {
        // This folder is never created, so the only place is missing.
        auto state = installSeams({m_root.path() + QStringLiteral("/nothing-here")});
        FileDialog dialog(FileDialog::Open);
        dialog.show();
        // An empty tree is also what a dialog shows before its first answer, so the checks wait
        // for a second run.
        QTRY_VERIFY(state->runs() >= 2);
        QCOMPARE(topLevelCount(dialog), 0);
        QVERIFY(part<QWidget>(dialog, "dirTreeWidget")->isHidden());
        // isVisible is true only inside a shown window, which is why this test calls show.
        QVERIFY(part<QWidget>(dialog, "filesNotFoundLabel")->isVisible());
    }

    void aThemeSwitchRecoloursTheTree()
    {
        const QStringList sticks = makeSticks(QStringLiteral("theme"));
        auto state = installSeams(sticks.mid(0, 1));
        FileDialog dialog(FileDialog::Open);
        QTRY_COMPARE(topLevelCount(dialog), 1);
        QPalette palette = dialog.palette();
        palette.setColor(QPalette::Text, QColor(0, 160, 0));
        dialog.setPalette(palette);
        auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
        // The count is tested first in every poll, so that topLevelItem(0) isn't used while the
        // tree is empty.
        QTRY_VERIFY(tree->topLevelItemCount() == 1 &&
                    countPixels(tree->topLevelItem(0)->icon(0).pixmap(32, 32).toImage(),
                                QColor(0, 160, 0)) > 50);
    }
};

// Widgets and pixmaps need a QApplication. The moc include after this line is required because the
// Q_OBJECT class is declared in a source file.
CORVANE_TEST_MAIN_WITH(QApplication, TestFilePlaces)
#include "tst_fileplaces.moc"
