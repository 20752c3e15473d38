/*
 * Renders the file dialog over a small folder tree and checks the picture by counting pixels of
 * given colours. The tree is built once before the tests and installed as the dialog's place; both
 * tests share it and must leave it as it is. Each test waits for the dialog to enter that folder,
 * grabs the whole dialog until the picture has settled, saves it and then measures regions in
 * dialog coordinates.
 */
#include "../../core/coretestsupport.h"
#include "filedialogtestsupport.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QScrollArea>

class TestFileDialogPictures : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_root;
    QString m_place;

    void fill()
    {
        // fileTable counts on the six entries made here, one folder and five files, and imageView
        // looks for these same three image colours, so a change here has to be carried over there.
        m_place = m_root.filePath(QStringLiteral("usbdisk0"));
        QDir().mkpath(m_place + QStringLiteral("/Reports"));
        QVERIFY(writeImage(m_place + QStringLiteral("/cable-red.png"), QColor(220, 30, 30),
                           {300, 200}));
        QVERIFY(writeImage(m_place + QStringLiteral("/cable-green.png"), QColor(30, 180, 60),
                           {300, 200}));
        QVERIFY(writeImage(m_place + QStringLiteral("/cable-blue.png"), QColor(30, 60, 220),
                           {200, 300}));
        QVERIFY(writeFile(m_place + QStringLiteral("/Report.pdf"), "%PDF-1.4"));
        QVERIFY(writeFile(m_place + QStringLiteral("/notes.txt"), "notes"));
    }

private slots:
    void initTestCase()
    {
        fill();
        installSeams({m_place});
    }

    void fileTable()
    {
        FileDialog dialog(FileDialog::Save);
        dialog.setNameFilters({QStringLiteral("All (*)")});
        dialog.selectFile(QStringLiteral("screenshot"));
        dialog.show();
        QTRY_COMPARE(dialog.currentDirectory(), QDir(m_place));
        auto* table = part<QTableWidget>(dialog, "filesTableWidget");
        QVERIFY(table->isVisible());
        // The place opens its subfolders with an animation; the picture is taken once the
        // subfolder shows.
        auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
        const QColor text = tree->palette().color(QPalette::Text);
        QTreeWidgetItem* sub = treeItemWithPath(dialog, m_place + QStringLiteral("/Reports"));
        QVERIFY(sub);
        QRect subRect = tree->visualItemRect(sub);
        // Item rectangles are relative to the viewport, while the grabbed picture starts at the
        // dialog's corner.
        subRect.moveTopLeft(tree->viewport()->mapTo(&dialog, subRect.topLeft()));
        QImage image;
        // Each poll moves the last picture here before it grabs a new one. On the first poll this
        // is still a null image and can't equal the new one, so at least two grabs are needed.
        QImage previous;
        // Shown, and two pictures in a row agree: the animation is over.
        QTRY_VERIFY((previous = image, image = grabImage(&dialog),
                     countPixels(image, subRect, text, 60) > 30 &&
                         previous.copy(subRect) == image.copy(subRect)));
        QVERIFY(!saveTestImage(image, QStringLiteral("filedialog-table.png")).isEmpty());

        // Every row shows its type icon in the text colour at the start of its name cell.
        QCOMPARE(table->rowCount(), 6);
        for (int row = 0; row < table->rowCount(); ++row) {
            QRect cell = table->visualItemRect(table->item(row, 0));
            cell.moveTopLeft(table->viewport()->mapTo(&dialog, cell.topLeft()));
            const QRect icon(cell.left(), cell.top(), cell.height(), cell.height());
            QVERIFY2(countPixels(image, icon, text, 60) > 10,
                     qPrintable(table->item(row, 0)->text()));
        }
    }

    void imageView()
    {
        FileDialog dialog(FileDialog::Open);
        dialog.setImageView(true);
        dialog.show();
        QTRY_COMPARE(dialog.currentDirectory(), QDir(m_place));
        auto* list = part<QListWidget>(dialog, "imageListWidget");
        QTRY_VERIFY(list->isVisible());
        auto* scroll = part<QScrollArea>(dialog, "scrollArea");
        const QRect area(scroll->mapTo(&dialog, QPoint(0, 0)), scroll->size());
        const QColor colours[] = {QColor(220, 30, 30), QColor(30, 180, 60), QColor(30, 60, 220)};
        // Wait until every preview shows, then look at the picture.
        QImage image;
        // The lambda leaves its last grab in image, so the checks below judge the very picture in
        // which all three colours were found together.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&]() {
                image = grabImage(&dialog);
                for (const QColor& colour : colours) {
                    if (countPixels(image, area, colour, 30) < 2000)
                        return false;
                }
                return true;
            }(),
            10000);
        QVERIFY(!saveTestImage(image, QStringLiteral("filedialog-images.png")).isEmpty());
        // Outside the list no preview colour shows.
        const QRect above(0, 0, image.width(), area.top());
        // The strip runs over the full width down to the top edge of the scroll area; what lies
        // beside or below the area isn't measured.
        for (const QColor& colour : colours)
            QCOMPARE(countPixels(image, above, colour, 30), 0);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestFileDialogPictures)
#include "tst_filedialogpictures.moc"
