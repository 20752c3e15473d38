/*
 * Checks how image previews are made, cached and shown in the file dialog. initTestCase writes
 * sample files into one temporary folder; the tests after it use them and put further files in
 * subfolders of their own. The tests at the start call an ImageProvider directly, so its results
 * and signals are there as soon as the call returns. The later ones go through a FileDialog whose
 * provider works on a thread of its own, so they poll with the QTRY macros. The thread that joins
 * them is decodeCount, which tells a real decode from a refused file or a cached preview.
 */
#include "../../core/coretestsupport.h"
#include "filedialogtestsupport.h"
#include "uitestsupport.h"

#include "ui/filedialog/imageprovider.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtEndian>

namespace {
// Works bit by bit from the lowest bit up, starting from all ones and inverting at the end, as a
// PNG reader does when it verifies a chunk. Speed is no concern, since the one caller passes 17
// bytes.
quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // The term 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so
        // the constant is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header declares the size but whose pixels never come.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // The chunk type goes into the body because the checksum covers type and data, but not the
    // length field written before them.
    QByteArray body("IHDR");
    char numbers[8];
    qToBigEndian(width, numbers);
    qToBigEndian(height, numbers + 4);
    body.append(numbers, 8);
    // The explicit count is needed because the bytes contain zeros, where a plain C string would
    // end.
    body.append("\x08\x02\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    char length[4];
    // The length counts the data alone: 8 bytes of dimensions plus the 5 after them make 13. The 4
    // type bytes in the body are left out.
    qToBigEndian(quint32(13), length);
    png.append(length, 4);
    png.append(body);
    char crc[4];
    qToBigEndian(crc32(body), crc);
    png.append(crc, 4);
    return png;
}

// The middle is taken from the image received, not from the 64 by 64 asked for, because an icon
// may hand out a smaller pixmap.
QColor iconCentre(const QIcon& icon)
{
    const QImage image = icon.pixmap(64, 64).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Both sides are converted to one format first, since QImage also counts two images as different
// when only their pixel formats differ.
bool sameIcon(const QIcon& a, const QIcon& b)
{
    return a.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32) ==
           b.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Gives nullptr when no entry has exactly this name. The callers use the result unchecked, so they
// must wait until the list has been filled for the folder.
QListWidgetItem* listItem(const FileDialog& dialog, const QString& name)
{
    return part<QListWidget>(dialog, "imageListWidget")->findItems(name, Qt::MatchExactly).value(0);
}
} // namespace

class TestImageProvider : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests and deleted with its contents when the test object goes, so a test that
    // adds files needs a subfolder that no other test uses.
    QTemporaryDir m_root;

    QString path(const QString& name) const { return m_root.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(writeImage(path("wide.png"), Qt::red, {800, 600}));
        QVERIFY(writeImage(path("small.png"), Qt::blue, {40, 30}));
        QVERIFY(writeImage(path("photo.jpg.png"), Qt::green, {100, 100}));
        // The first half of a real PNG keeps its header, so the size can still be read and the
        // fault only appears while the pixels are decoded.
        QFile full(path("wide.png"));
        QVERIFY(full.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(path("damaged.png"), full.read(full.size() / 2)));
        QVERIFY(writeFile(path("report.pdf"), "%PDF-1.4 not really"));
        QVERIFY(writeFile(path("huge.png"), pngHeaderOnly(10000, 10000)));
        QFile big(path("big.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // One byte above the limit is the smallest file that must be refused. Resizing gives it
        // that length without writing the data.
        QVERIFY(big.resize(ImageProvider::maxFileBytes + 1));
        QDir().mkpath(path("folder"));
    }

    void previews_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("decoded");
        // The proportions are kept within 512 by 512: 800x600 shrinks by 0.64 and 40x30 grows by
        // 12.8, and both end at 512x384.
        QTest::newRow("scaled down") << "wide.png" << QSize(512, 384) << QColor(Qt::red) << true;
        QTest::newRow("scaled up") << "small.png" << QSize(512, 384) << QColor(Qt::blue) << true;
        QTest::newRow("format from content")
            << "photo.jpg.png" << QSize(512, 512) << QColor(Qt::green) << true;
        // An invalid QSize marks a row whose preview must be null. Here a decode is still counted,
        // because it is tried and fails; the rows below must be refused before that.
        QTest::newRow("damaged") << "damaged.png" << QSize() << QColor() << true;
        QTest::newRow("not an image") << "report.pdf" << QSize() << QColor() << false;
        QTest::newRow("folder") << "folder" << QSize() << QColor() << false;
        QTest::newRow("too many pixels") << "huge.png" << QSize() << QColor() << false;
        QTest::newRow("too many bytes") << "big.png" << QSize() << QColor() << false;
    }
    void previews()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QFETCH(bool, decoded);
        // A new provider for each row starts with an empty cache and a count of zero, so the
        // expected count is simply 0 or 1.
        ImageProvider provider;
        const QImage preview =
            provider.makePreview(QFileInfo(path(name)), Qt::black, QSize(512, 512));
        QCOMPARE(provider.decodeCount(), decoded ? 1 : 0);
        if (!size.isValid()) {
            QVERIFY(preview.isNull());
            return;
        }
        QCOMPARE(preview.size(), size);
        QVERIFY(colorsClose(preview.pixelColor(size.width() / 2, size.height() / 2), colour));
    }

    void repeatedRequestsComeFromTheCache()
    {
        ImageProvider provider;
        const QFileInfoList files{QFileInfo(path("wide.png")), QFileInfo(path("small.png")),
                                  QFileInfo(path("report.pdf"))};
        QSignalSpy spy(&provider, &ImageProvider::updateImage);
        provider.getPreviews(files, Qt::black, QSize(512, 512));
        QCOMPARE(spy.count(), 3);
        // Three files give three signals but two decodes: report.pdf is reported as well, though
        // it is not decoded.
        QCOMPARE(provider.decodeCount(), 2);
        provider.getPreviews(files, Qt::black, QSize(512, 512));
        QCOMPARE(spy.count(), 6);
        QCOMPARE(provider.decodeCount(), 2);
        // Entries 0 to 2 belong to the first request, so entry 3 is the first answer of the second
        // one. It must carry the same file and the full preview although nothing was decoded for
        // it.
        QCOMPARE(spy.at(3).at(0).value<QFileInfo>(), files.at(0));
        QCOMPARE(spy.at(3).at(1).value<QImage>().size(), QSize(512, 384));
        // Another size is another preview.
        provider.getPreviews(files.mid(0, 1), Qt::black, QSize(64, 64));
        QCOMPARE(provider.decodeCount(), 3);
        // The size is part of the key; without it, a 64 by 64 request could be answered with a
        // cached 512 by 512 preview.
        QCOMPARE(ImageProvider::cacheKey(files.at(0), QSize(64, 48)),
                 files.at(0).absoluteFilePath() + QStringLiteral("@64:48"));
    }

    void theImageListShowsPreviewsAndTypeIcons()
    {
        const QString folder = path("shown");
        QDir().mkpath(folder + QStringLiteral("/sub"));
        QVERIFY(writeImage(folder + QStringLiteral("/r.png"), Qt::red));
        QVERIFY(writeImage(folder + QStringLiteral("/g.png"), Qt::green));
        QVERIFY(writeImage(folder + QStringLiteral("/b.png"), Qt::blue));
        QFile full(path("wide.png"));
        QVERIFY(full.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(folder + QStringLiteral("/cut.png"), full.read(full.size() / 3)));
        QVERIFY(writeFile(folder + QStringLiteral("/huge.png"), pngHeaderOnly(9000, 9000)));
        auto state = installSeams({folder});
        FileDialog dialog(FileDialog::Open);
        dialog.setImageView(true);
        dialog.show();
        QTRY_COMPARE(dialog.currentDirectory(), QDir(folder));
        // The expected type icons are drawn in this colour, so it has to be the one the dialog
        // itself uses or the comparisons below fail.
        const QColor text =
            part<QTreeWidget>(dialog, "dirTreeWidget")->palette().color(QPalette::Text);
        for (const auto& [name, colour] :
             {std::make_pair(QStringLiteral("r.png"), QColor(Qt::red)),
              std::make_pair(QStringLiteral("g.png"), QColor(Qt::green)),
              std::make_pair(QStringLiteral("b.png"), QColor(Qt::blue))}) {
            QTRY_VERIFY(colorsClose(iconCentre(listItem(dialog, name)->icon()), colour));
        }
        const QIcon folderIcon = FileDialog::fileIcon(QFileInfo(folder + "/sub"), text);
        const QIcon fileIcon = FileDialog::fileIcon(QFileInfo(folder + "/cut.png"), text);
        QTRY_VERIFY(sameIcon(listItem(dialog, "sub")->icon(), folderIcon));
        QTRY_VERIFY(sameIcon(listItem(dialog, "cut.png")->icon(), fileIcon));
        QTRY_VERIFY(sameIcon(listItem(dialog, "huge.png")->icon(), fileIcon));
        // Guards the comparisons above: two blank icons would also be equal, so the folder icon
        // must really contain pixels in the text colour.
        QVERIFY(countPixels(folderIcon.pixmap(32, 32).toImage(), text) > 50);
        QCOMPARE(listItem(dialog, "b.png")->data(Qt::UserRole).toString(),
                 QDir(folder).absoluteFilePath("b.png"));
        QCOMPARE(part<QListWidget>(dialog, "imageListWidget")->iconSize(), QSize(82, 82));

        // Back in the folder after a visit elsewhere: the cache serves, nothing is decoded.
        const int decoded = dialog.imageProvider()->decodeCount();
        QVERIFY(dialog.setDirectory(folder + QStringLiteral("/sub")));
        QVERIFY(dialog.setDirectory(folder));
        QTRY_VERIFY(colorsClose(iconCentre(listItem(dialog, "r.png")->icon()), Qt::red));
        QTRY_VERIFY(sameIcon(listItem(dialog, "cut.png")->icon(), fileIcon));
        // The damaged image is tried again (a failed preview is not kept); the good ones not.
        QVERIFY(dialog.imageProvider()->decodeCount() <= decoded + 1);
    }

    void previewsOfALeftFolderAreDropped()
    {
        const QString first = path("left/first");
        const QString second = path("left/second");
        QDir().mkpath(first);
        QDir().mkpath(second);
        // Large enough that the new folder is entered before the old previews are made.
        for (int i = 0; i < 6; ++i)
            QVERIFY(writeImage(first + QStringLiteral("/a%1.png").arg(i), Qt::red, {2000, 2000}));
        // The name also exists in the first folder, in red there. A dialog that matched previews
        // by name alone would turn this entry red.
        QVERIFY(writeImage(second + QStringLiteral("/a0.png"), Qt::blue));
        auto state = installSeams({path("left")});
        FileDialog dialog(FileDialog::Open);
        dialog.setImageView(true);
        QTRY_COMPARE(dialog.currentDirectory(), QDir(path("left")));
        QVERIFY(dialog.setDirectory(first));
        QVERIFY(dialog.setDirectory(second));
        QTRY_VERIFY(colorsClose(iconCentre(listItem(dialog, "a0.png")->icon()), Qt::blue));
        // The old folder's previews all come, in order, and none lands in this folder.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.imageProvider()->decodeCount() >= 7, 20000);
        // Six large images and one small one make the seven decodes awaited above. A decode being
        // counted does not mean its preview has reached the dialog, so an empty request follows,
        // and polling for its end lets the event loop deliver what is still queued.
        QSignalSpy spy(dialog.imageProvider(), &ImageProvider::endScan);
        emit dialog.loadPreviews({}, Qt::black, QSize(512, 512));
        // The provider's thread is idle by now and may end the empty scan before a wait would
        // begin, so the count is polled rather than waited for.
        QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 20000);
        QVERIFY(colorsClose(iconCentre(listItem(dialog, "a0.png")->icon()), Qt::blue));
        // A preview handed over for a same-named file of another folder is dropped too.
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        // Called directly, so the check below needs no waiting. Only the folder in the path tells
        // this file from the one in the list.
        dialog.updateImage(QFileInfo(first + QStringLiteral("/a0.png")), red);
        QVERIFY(colorsClose(iconCentre(listItem(dialog, "a0.png")->icon()), Qt::blue));
    }

    void closingDuringPreviewsReturnsSoon()
    {
        const QString folder = path("busy");
        QDir().mkpath(folder);
        for (int i = 0; i < 20; ++i)
            QVERIFY(writeImage(folder + QStringLiteral("/p%1.png").arg(i), Qt::gray, {2000, 2000}));
        auto state = installSeams({folder});
        // Held by pointer so that the destructor can be run, and timed, at a chosen moment.
        auto dialog = std::make_unique<FileDialog>(FileDialog::Open);
        QTRY_COMPARE(dialog->currentDirectory(), QDir(folder));
        // Waits for the first of twenty decodes, so that the dialog is destroyed in the middle of
        // the batch and not before it starts.
        QTRY_VERIFY(dialog->imageProvider()->decodeCount() >= 1);
        QElapsedTimer clock;
        clock.start();
        dialog.reset();
        // The request stops after the image being decoded; the bound is the dialog's own.
        QVERIFY(clock.elapsed() < 2500);
    }
};

CORVANE_TEST_MAIN_WITH(QApplication, TestImageProvider)
#include "tst_imageprovider.moc"
