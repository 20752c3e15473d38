// The report engine program, run as the print job runs it: in the output folder, with the
// shipped layout and a hand-written data file. Its PDF is read back with poppler's tools.
// REPORTENGINE_KEEP=<folder> keeps every PDF and its page images there for looking.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A picture file the data names, relative to the output folder, and the flat colour that
// identifies it again in the rendered pages.
struct Picture
{
    const char* file;
    QColor color;
};

// Every picture of the full fixture that exists, each of a colour of its own. The station B
// picture the fixture names is left missing on purpose.
const QVector<Picture>& pictures()
{
    // The colours must stay at least 30 apart in one channel or more, or near() would take one
    // picture for another. The closest pair is tdr.png and leak.png: red 120 against 150 and green
    // 60 against 100.
    static const QVector<Picture> list{
        {"logo.png", QColor(200, 0, 0)},          {"stationA.jpg", QColor(0, 150, 0)},
        {"cableplan.png", QColor(0, 0, 200)},     {"evaluation.png", QColor(200, 200, 0)},
        {"calibration.png", QColor(0, 200, 200)}, {"mapping.png", QColor(200, 0, 200)},
        {"tdr.png", QColor(120, 60, 0)},          {"prpd.png", QColor(0, 110, 60)},
        {"vwd.png", QColor(60, 0, 120)},          {"leak.png", QColor(150, 100, 0)},
        {"cv.png", QColor(0, 60, 150)},
    };
    return list;
}

// What one engine run left behind. A code of -1 stands for a run that timed out or crashed, so it
// can't be mistaken for an exit code of the engine.
struct Run
{
    int code = -1;
    QString standardOutput;
    QString standardError;
    qint64 elapsedMs = 0;
};

// Runs a helper program and returns what it printed on standard output. A program that can't be
// started, or that takes over 60 s, gives an empty string, which the callers' checks then meet as
// missing text or pages.
QString tool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Compares channel by channel, with a difference of 29 still near and 30 not. Exact equality would
// fail for stationA.jpg, since JPEG is lossy, and for pixels blended when the page is scaled down.
bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) < 30 && qAbs(a.green() - b.green()) < 30 &&
           qAbs(a.blue() - b.blue()) < 30;
}

} // namespace

// Each test builds an output folder with prepare(), starts the engine there as a separate process
// through runEngine() or runDefault(), and judges it from outside: by exit code, output streams
// and the files left. pageTexts() and pageImages() turn the PDF back into text and pixels. The
// tests share no output, as init() replaces the temporary folder before each of them.
class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void fullReportHasEverySectionInOrder();
    void picturesAreDrawnWhereTheirFilesExist();
    void aPictureGoesBelowTheTextsOverItsArea();
    void sectionVariants_data();
    void sectionVariants();
    void failuresGiveTheirCodeAndNoPdf_data();
    void failuresGiveTheirCodeAndNoPdf();
    void richTextsFetchNoPictures();

private:
    // A fresh output folder holding the layout, the data file and the pictures.
    QString prepare(const QByteArray& data, bool withPictures = true);
    Run runEngine(const QString& folder, const QStringList& arguments);
    Run runDefault(const QString& folder);
    QStringList pageTexts(const QString& pdf);
    QVector<QImage> pageImages(const QString& pdf);
    void keep(const QString& folder, const QString& name);
    static QByteArray fixture(const QString& name);

    // Owns the root of all output folders; replacing or destroying it deletes them, so anything
    // worth looking at must go through keep() first.
    std::unique_ptr<QTemporaryDir> m_temp;
    // Numbers the output folders out1, out2 and so on; it is not reset between tests.
    int m_folders = 0;
};

// Reads a file of the fixtures folder in the source tree. One that can't be opened gives an empty
// array and no failure here.
QByteArray TestReportEngine::fixture(const QString& name)
{
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void TestReportEngine::init()
{
    // Qt Test calls init() before every test function and every data row, so each row starts with
    // an empty root. The assignment also deletes the folder of the test before.
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
}

QString TestReportEngine::prepare(const QByteArray& data, bool withPictures)
{
    // The counter goes up first, so two calls within one test would still get separate folders.
    const QString folder = m_temp->filePath(QStringLiteral("out%1").arg(++m_folders));
    QDir().mkpath(folder);
    // QFile::copy doesn't overwrite an existing file, which is no obstacle here because the folder
    // is new.
    QFile::copy(QStringLiteral(CORVANE_SOURCE_DIR "/resources/reports/report.xml"),
                folder + QStringLiteral("/report.xml"));
    QFile file(folder + QStringLiteral("/NCReportData.xml"));
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    // Closing flushes the data to disk; the engine is another process and would not see bytes
    // still held in this one's buffer.
    file.close();
    if (withPictures) {
        for (const Picture& picture : pictures()) {
            // Each picture is a plain 120 x 60 area, and save() picks PNG or JPEG from the file's
            // suffix.
            QImage image(120, 60, QImage::Format_RGB32);
            image.fill(picture.color);
            image.save(folder + QLatin1Char('/') + QLatin1String(picture.file));
        }
    }
    return folder;
}

// Starts the engine from the build folder and waits up to 60 s. The result keeps its defaults on a
// timeout, so a comparison with any expected code fails.
Run TestReportEngine::runEngine(const QString& folder, const QStringList& arguments)
{
    Run run;
    QProcess process;
    // The relative names in the arguments, such as report.xml, are resolved against this folder.
    process.setWorkingDirectory(folder);
    QElapsedTimer timer;
    // The clock starts before the process does, so the start-up time counts as well.
    timer.start();
    process.start(QStringLiteral(CORVANE_BUILD_DIR "/NCReport"), arguments);
    if (!process.waitForFinished(60000)) {
        // The second wait lets the killed process end before its QProcess object is destroyed.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.elapsedMs = timer.elapsed();
    // exitCode() is valid only after a normal exit; a crash is therefore mapped to -1.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    run.standardError = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The ordinary successful call: the layout is named relative to the folder, the PDF by its full
// path.
Run TestReportEngine::runDefault(const QString& folder)
{
    return runEngine(folder,
                     {QStringLiteral("--report-file"), QStringLiteral("report.xml"),
                      QStringLiteral("--output"), QStringLiteral("pdf"),
                      QStringLiteral("--output-file"), folder + QStringLiteral("/Report.pdf"),
                      QStringLiteral("--language"), QStringLiteral("en")});
}

// Returns one string per page. pdftotext ends each page with a form feed, so three pages split
// into four pieces, the last of them empty.
QStringList TestReportEngine::pageTexts(const QString& pdf)
{
    QStringList pages =
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // Only one piece is dropped, so a blank last page still counts as a page. When the tool gave
    // nothing, the single empty piece goes and the list is empty.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Renders the pages beside the PDF and loads them in page order. At 40 dpi an A4 page is about 331
// x 468 pixels, so one pixel covers roughly 0.63 mm; the pixel limits in the tests rest on this
// resolution.
QVector<QImage> TestReportEngine::pageImages(const QString& pdf)
{
    const QString prefix = QFileInfo(pdf).absolutePath() + QStringLiteral("/page");
    tool(QStringLiteral("pdftoppm"),
         {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("40"), pdf, prefix});
    QVector<QImage> images;
    QDir folder(QFileInfo(pdf).absolutePath());
    // pdftoppm pads the page numbers with zeros to equal width, so sorting by name puts page-02
    // before page-10. The pattern also leaves out the input pictures, which lie in the same
    // folder.
    const QStringList files =
        folder.entryList({QStringLiteral("page-*.png")}, QDir::Files, QDir::Name);
    for (const QString& file : files)
        images.append(QImage(folder.filePath(file)).convertToFormat(QImage::Format_RGB32));
    return images;
}

// Does nothing unless the environment variable is set. It copies what the folder holds at that
// moment, so page images are included only when pageImages() ran before.
void TestReportEngine::keep(const QString& folder, const QString& name)
{
    const QString target = qEnvironmentVariable("REPORTENGINE_KEEP");
    if (target.isEmpty())
        return;
    QDir().mkpath(target + QLatin1Char('/') + name);
    QDir source(folder);
    const QStringList files =
        source.entryList({QStringLiteral("*.pdf"), QStringLiteral("*.png")}, QDir::Files);
    for (const QString& file : files)
        QFile::copy(source.filePath(file),
                    target + QLatin1Char('/') + name + QLatin1Char('/') + file);
}

void TestReportEngine::fullReportHasEverySectionInOrder()
{
    const QString folder = prepare(fixture(QStringLiteral("full.xml")));
    const Run run = runDefault(folder);
    // Comes before the checks because a failing QCOMPARE or QVERIFY leaves the function, and the
    // PDF of a failed run is the one worth looking at.
    keep(folder, QStringLiteral("full"));
    QCOMPARE(run.code, 0);
    // A tighter limit than the 60 s after which runEngine() gives up: a run of 40 s ends normally
    // but fails here.
    QVERIFY2(run.elapsedMs < 30000, qPrintable(QString::number(run.elapsedMs)));
    QVERIFY(run.standardError.isEmpty());
    const QString pdf = folder + QStringLiteral("/Report.pdf");
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QString info = tool(QStringLiteral("pdfinfo"), {pdf});
    // The optional decimals accept both a rounded size and one such as 595.276 x 841.89 written as
    // 842.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+595(\\.\\d+)? x "
                                                             "842(\\.\\d+)? pts \\(A4\\)"))),
             qPrintable(info));
    const QStringList pages = pageTexts(pdf);
    QVERIFY(pages.size() >= 10);
    // Checks the split into pages against the PDF's own page count. The word boundary keeps a
    // count of 12 from matching 120.
    QVERIFY(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages.size()))));
    // One line per page on standard output.
    QCOMPARE(run.standardOutput.count(QLatin1Char('\n')), pages.size());

    // The sections, in print order.
    const QString all = pages.join(QLatin1Char('\f'));
    const QStringList order{
        QStringLiteral("Cable K-4711"),
        QStringLiteral("North yard substation"),
        QStringLiteral("Cable plan section"),
        QStringLiteral("Joints section"),
        QStringLiteral("Rating section"),
        QStringLiteral("Task comment section"),
        QStringLiteral("Recommendation section"),
        QStringLiteral("Custom one headline"),
        QStringLiteral("Custom two headline"),
        QStringLiteral("IEC table section"),
        QStringLiteral("Calibration section"),
        QStringLiteral("Measurement section"),
        QStringLiteral("Mapping section"),
        QStringLiteral("TDR section"),
        QStringLiteral("PRPD section"),
        QStringLiteral("Voltage withstand section"),
        QStringLiteral("Leakage current section"),
        QStringLiteral("Charge voltage section"),
    };
    // Each search starts one character after the previous match, so a heading that appears only
    // earlier is not found. Starting at -1 makes the first search begin at 0 and also makes a
    // missing first text, with index -1, fail the comparison.
    int at = -1;
    for (const QString& text : order) {
        const int found = all.indexOf(text, at + 1);
        QVERIFY2(found > at, qPrintable(text));
        at = found;
    }
    // The explanation prints only for an automatic rating, which the full fixture has not.
    QVERIFY(!all.contains(QStringLiteral("Explanation section")));
    // Values of the rows and parameters reach the page.
    for (const char* text : {"Joint 60", "joint number 60", "1.7 U₀ ≈ 20.4 kV (L1)",
                             "Two joints need watching.", "Keep the cable in service.",
                             "Cursor at 512 m", "Reflection at the far end", "VLF cosine"})
        QVERIFY2(all.contains(QString::fromUtf8(text)), text);

    // The capture is the printed page number, which the loop below compares with the page's
    // position.
    const QRegularExpression footer(
        QStringLiteral("Tester Alice Brown\\s+(\\d+)\\s+SW 4\\.4\\.2\\s+"
                       "2026-12-17"));
    for (int i = 0; i < pages.size(); ++i) {
        const QString& page = pages.at(i);
        QVERIFY2(page.contains(QStringLiteral("Grid Services Ltd, 12 Harbour Road, Westport")),
                 qPrintable(QString::number(i + 1)));
        const QRegularExpressionMatch match = footer.match(page);
        QVERIFY2(match.hasMatch() && match.captured(1).toInt() == i + 1,
                 qPrintable(QString::number(i + 1)));
        // The cable line of the header from page 2 on.
        const bool cableLine = page.contains(QString::fromUtf8("North yard ➔ South yard"));
        // An equality, so it tests both ways: page 1 must lack the line and every later page must
        // have it.
        QVERIFY2(cableLine == (i > 0), qPrintable(QString::number(i + 1)));
        if (i > 0) {
            QVERIFY(page.contains(QStringLiteral("Harbour feeder")));
            QVERIFY(page.contains(QStringLiteral("Length: 1234.5 m")));
            QVERIFY(page.contains(QStringLiteral("Operating voltage: 12 kV")));
        }
    }
    // The cross table spans two pages, titled on each, one column per phase.
    int iecPages = 0;
    // A page counts as part of the table when it holds a row label, "Quantity " with its blank.
    // Each such page must repeat the section title and a line with nothing but the three phase
    // names.
    for (const QString& page : pages) {
        if (!page.contains(QStringLiteral("Quantity ")))
            continue;
        ++iecPages;
        QVERIFY(page.contains(QStringLiteral("IEC table section")));
        QVERIFY(page.contains(QRegularExpression(QStringLiteral("\\n\\s+L1\\s+L2\\s+L3\\s*\\n"))));
    }
    QCOMPARE(iecPages, 2);
    QVERIFY(
        all.contains(QRegularExpression(QStringLiteral("Quantity 44\\s+L1-44\\s+L2-44\\s+L3-44"))));
    // The long custom text breaks across pages.
    int first = -1;
    int last = -1;
    for (int i = 0; i < pages.size(); ++i) {
        if (pages.at(i).contains(QStringLiteral("Line 000 ")))
            first = i;
        if (pages.at(i).contains(QStringLiteral("Line 259 ")))
            last = i;
    }
    QVERIFY(first >= 0 && last > first);
}

void TestReportEngine::picturesAreDrawnWhereTheirFilesExist()
{
    const QString folder = prepare(fixture(QStringLiteral("full.xml")));
    QCOMPARE(runDefault(folder).code, 0);
    const QVector<QImage> pages = pageImages(folder + QStringLiteral("/Report.pdf"));
    keep(folder, QStringLiteral("pictures"));
    QVERIFY(pages.size() >= 10);
    // The hits are summed over all pages, because the test asks whether a picture was drawn at all
    // and not on which page.
    for (const Picture& picture : pictures()) {
        int count = 0;
        for (const QImage& page : pages) {
            // Every second pixel in both directions is sampled, a quarter of them all. More than
            // 50 hits therefore mean some 200 pixels, or about 80 square millimetres at 40 dpi,
            // which a few stray pixels don't reach.
            for (int y = 0; y < page.height(); y += 2) {
                for (int x = 0; x < page.width(); x += 2) {
                    if (near(page.pixelColor(x, y), picture.color))
                        ++count;
                }
            }
        }
        QVERIFY2(count > 50, picture.file);
    }
    // Page 1: station A's picture is drawn; station B's box, level with it, stays white.
    const QImage& page = pages.first();
    // Converts millimetres on the 210 mm wide page to pixels: 331 / 210 is about 1.58, so 25 mm
    // falls on column 39.
    const double perMm = page.width() / 210.0;
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        if (near(page.pixelColor(int(25 * perMm), y), QColor(0, 150, 0))) {
            // The first green row sets the top and later ones leave it; the bottom moves along to
            // the last green row.
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    // Without this check a missing picture would leave both at -1, and the loop below would not
    // test the box of station B.
    QVERIFY(top > 0 && bottom > top);
    // Uses the rows just measured, so the area follows station A's picture if the layout moves it
    // up or down. The columns, 110 to 138 mm, are about 173 to 216. White is compared exactly, so
    // even a faint frame or placeholder would fail.
    for (int y = top; y <= bottom; ++y) {
        for (int x = int(110 * perMm); x < int(138 * perMm); ++x)
            QVERIFY2(page.pixelColor(x, y) == QColor(Qt::white),
                     qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    }
}

void TestReportEngine::aPictureGoesBelowTheTextsOverItsArea()
{
    // The rating band places its two label lines inside the picture's box.
    const QString folder = prepare(fixture(QStringLiteral("full.xml")));
    QCOMPARE(runDefault(folder).code, 0);
    const QVector<QImage> pages = pageImages(folder + QStringLiteral("/Report.pdf"));
    keep(folder, QStringLiteral("rating"));
    const QColor yellow(200, 200, 0);
    for (const QImage& page : pages) {
        // Grows into the bounding box of all yellow pixels of the page; uniting with the empty
        // start rectangle gives the first pixel's own.
        QRect picture;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (near(page.pixelColor(x, y), yellow))
                    picture |= QRect(x, y, 1, 1);
        // Skips pages with no yellow or just a few similar pixels; 20 pixels are about 13 mm.
        if (picture.width() < 20)
            continue;
        // Nothing dark inside the drawn picture; the labels stand right above it.
        const auto dark = [&page](const QRect& area) {
            // Counts the pixels of an area with a lightness below 100, which black text has. The
            // yellow has exactly 100, the mean of 200 and 0, so it does not count by itself.
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    count += page.pixelColor(x, y).lightness() < 100 ? 1 : 0;
            return count;
        };
        // One pixel is taken off each side, since the edge pixels can be blended with what lies
        // next to the picture.
        QCOMPARE(dark(picture.adjusted(1, 1, -1, -1)), 0);
        // Integer division gives 1 for a page 331 pixels wide, so the strip searched for the
        // labels is the 12 rows above the picture. The lower bound keeps the strip from vanishing
        // on a smaller image.
        const int mm = qMax(1, page.width() / 210);
        QVERIFY(dark(QRect(picture.left(), picture.top() - 12 * mm, picture.width(), 12 * mm)) > 0);
        // The first page with the picture decides; the failure at the end is reached only when no
        // page had it.
        return;
    }
    QFAIL("no page shows the rating picture");
}

// Each row gives a data file, the texts that must appear in this order, and the texts that must
// appear nowhere. Most rows edit a fixture in memory, so the files themselves stay unchanged.
void TestReportEngine::sectionVariants_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    QByteArray withoutCustom = fixture(QStringLiteral("full.xml"));
    // Cuts the whole element out, from its opening tag to the end of its closing tag; adding the
    // tag's length keeps a stray closing tag from breaking the XML.
    const int start = withoutCustom.indexOf("<datasource id=\"CustomTextDS\">");
    const int end = withoutCustom.indexOf("</datasource>", start) + int(qstrlen("</datasource>"));
    // A fixture that can't be read, or that lacks the element, gives -1 and stops here instead of
    // producing a row that tests nothing.
    QVERIFY(start > 0 && end > start);
    withoutCustom.remove(start, end - start);
    QTest::newRow("no custom texts")
        << withoutCustom
        << QStringList{QStringLiteral("Recommendation section"),
                       QStringLiteral("IEC table section")}
        << QStringList{QStringLiteral("Custom one headline"), QStringLiteral("Line 000")};

    QTest::newRow("charge voltage at PDIV without picture")
        << fixture(QStringLiteral("chargevoltage-pdiv.xml"))
        << QStringList{QStringLiteral("Charge voltage section"),
                       QStringLiteral("PDIV at 15.1 kV (L2)"),
                       QStringLiteral("No PDIV plot recorded")}
        << QStringList{QStringLiteral("No plot at this voltage"),
                       QStringLiteral("No PDEV plot recorded"), QString::fromUtf8("U₀")};

    // A second source of the same id adds its rows after the first one's.
    QByteArray twice = fixture(QStringLiteral("chargevoltage-pdiv.xml"));
    // The closing tag is replaced by a second source followed by the same tag, so the new source
    // becomes the last one. Its single row has an empty PlotImageFile and should print as "PDEV at
    // 9.8 kV (L3)" with the note that no plot was recorded.
    twice.replace("</datasources>",
                  "<datasource id=\"ChargeVoltageDS\"><columns><column type=\"string\">"
                  "VoltageFactor</column><column type=\"string\">Voltage</column>"
                  "<column type=\"string\">Phase</column><column type=\"string\">Message"
                  "</column><column type=\"string\">PlotImageFile</column></columns><row>"
                  "<d>-3.0</d><d>9.8 kV</d><d>L3</d><d>PDEV at</d><d></d></row></datasource>"
                  "</datasources>");
    QTest::newRow("one source in two parts")
        << twice
        << QStringList{QStringLiteral("PDIV at 15.1 kV (L2)"),
                       QStringLiteral("No PDIV plot recorded"),
                       QStringLiteral("PDEV at 9.8 kV (L3)"),
                       QStringLiteral("No PDEV plot recorded")}
        << QStringList{QStringLiteral("No plot at this voltage")};

    // A header taller than the page leaves the body its room: the bands that do not fit are
    // left out, and the body prints.
    QByteArray tallHeader = fixture(QStringLiteral("chargevoltage-pdiv.xml"));
    QByteArray address;
    // 300 lines in place of the one-line address make the header higher than any A4 page.
    for (int i = 0; i < 300; ++i)
        address += "Address line " + QByteArray::number(i) + "\n";
    tallHeader.replace("Grid Services Ltd, 12 Harbour Road, Westport", address);
    QTest::newRow("header taller than a page")
        << tallHeader
        << QStringList{QStringLiteral("Cable K-4711"), QStringLiteral("PDIV at 15.1 kV (L2)"),
                       QStringLiteral("No PDIV plot recorded")}
        << QStringList{QStringLiteral("Address line 0")};

    QTest::newRow("automatic rating without picture")
        << fixture(QStringLiteral("evaluation-auto.xml"))
        << QStringList{QStringLiteral("Explanation section"),
                       QStringLiteral("The rating follows the measured levels."),
                       QStringLiteral("Erklaerung"),
                       QStringLiteral("Die Bewertung folgt den Pegeln.")}
        << QStringList{QStringLiteral("Rating section"), QStringLiteral("Hidden comment"),
                       QStringLiteral("Automatic rating")};
}

void TestReportEngine::sectionVariants()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    const QString folder = prepare(data);
    QCOMPARE(runDefault(folder).code, 0);
    keep(folder, QString::fromLatin1(QTest::currentDataTag()));
    // The pages are joined again, so a text is found on whichever page it landed, though not when
    // a page break splits it.
    const QString all = pageTexts(folder + QStringLiteral("/Report.pdf")).join(QLatin1Char('\f'));
    // The same forward search as in the full report: a text that is present but out of order fails
    // too.
    int at = -1;
    for (const QString& text : present) {
        const int found = all.indexOf(text, at + 1);
        QVERIFY2(found > at, qPrintable(text));
        at = found;
    }
    for (const QString& text : absent)
        QVERIFY2(!all.contains(text), qPrintable(text));
}

// Each row names a change to the folder, the arguments, the expected exit code and a word the
// error line must contain. The codes group the causes: 1 for the command line, 2 for the layout, 3
// for the data and 4 for the output path.
void TestReportEngine::failuresGiveTheirCodeAndNoPdf_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("named");

    // The rows below change this list by position: index 1 is the layout's name, index 3 the
    // format and index 5 the PDF's name.
    const QStringList normal{QStringLiteral("--report-file"), QStringLiteral("report.xml"),
                             QStringLiteral("--output"),      QStringLiteral("pdf"),
                             QStringLiteral("--output-file"), QStringLiteral("Report.pdf")};
    QTest::newRow("unknown option")
        << QString() << (QStringList(normal) << QStringLiteral("--fast")) << 1
        << QStringLiteral("--fast");
    // Keeps the first five entries, so the list ends with --output-file and no value after it.
    QTest::newRow("missing value")
        << QString() << QStringList(normal.mid(0, 5)) << 1 << QStringLiteral("--output-file");
    QStringList html = normal;
    html[3] = QStringLiteral("html");
    QTest::newRow("other format") << QString() << html << 1 << QStringLiteral("html");
    QStringList otherLayout = normal;
    otherLayout[1] = QStringLiteral("missing.xml");
    QTest::newRow("missing layout")
        << QString() << otherLayout << 2 << QStringLiteral("missing.xml");
    QTest::newRow("broken layout")
        << QStringLiteral("broken layout") << normal << 2 << QStringLiteral("report.xml");
    QTest::newRow("foreign layout")
        << QStringLiteral("foreign layout") << normal << 2 << QStringLiteral("report.xml");
    QTest::newRow("missing data") << QStringLiteral("missing data") << normal << 3
                                  << QStringLiteral("NCReportData.xml");
    QTest::newRow("broken data") << QStringLiteral("broken data") << normal << 3
                                 << QStringLiteral("NCReportData.xml");
    QTest::newRow("directory at the PDF path")
        << QStringLiteral("directory") << normal << 4 << QStringLiteral("Report.pdf");
}

void TestReportEngine::failuresGiveTheirCodeAndNoPdf()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, named);
    // No pictures are written, as none of these runs is meant to produce a report.
    const QString folder = prepare(fixture(QStringLiteral("full.xml")), false);
    // Replaces a file that prepare() may already have written; truncating makes sure nothing of
    // the longer original remains behind the new content.
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    };
    // An empty setup matches no branch and leaves the folder in good order, so those rows fail
    // through their arguments alone.
    if (setup == QLatin1String("broken layout"))
        write(QStringLiteral("report.xml"), "<report-layout version=\"1\"><page></report-layout>");
    else if (setup == QLatin1String("foreign layout"))
        write(QStringLiteral("report.xml"), "<NCReport version=\"2.20.2\"/>");
    else if (setup == QLatin1String("missing data"))
        QVERIFY(QFile::remove(folder + QStringLiteral("/NCReportData.xml")));
    else if (setup == QLatin1String("broken data"))
        write(QStringLiteral("NCReportData.xml"), "<NCReportData><parameters><d id=\"x\">");
    else if (setup == QLatin1String("directory"))
        QVERIFY(QDir(folder).mkdir(QStringLiteral("Report.pdf")));

    const Run run = runEngine(folder, arguments);
    QCOMPARE(run.code, code);
    const QStringList lines = run.standardError.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Exactly one line: a silent failure is refused just as a message with further output around
    // it.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(named), qPrintable(lines.first()));
    // No PDF, complete or partial, under any name.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // Only files are listed, so the directory named Report.pdf in the last row doesn't count.
    // Searching for ".pdf" anywhere in the name also catches a partial file with something added
    // after the suffix.
    for (const QString& file : left)
        QVERIFY2(!file.contains(QStringLiteral(".pdf")), qPrintable(file));
}

void TestReportEngine::richTextsFetchNoPictures()
{
    const QString folder = prepare(fixture(QStringLiteral("richimages.xml")));
    // A picture right outside the output folder, which the texts and a parameter point at.
    QImage outside(50, 50, QImage::Format_RGB32);
    outside.fill(Qt::magenta);
    // Lies in the temporary root, one level above the output folder, and is deleted together with
    // it.
    QVERIFY(outside.save(m_temp->filePath(QStringLiteral("outside.png"))));
    // Inside the folder but wider than any picture a report needs.
    QImage huge(10001, 2, QImage::Format_RGB32);
    huge.fill(Qt::magenta);
    QVERIFY(huge.save(folder + QStringLiteral("/huge.png")));
    QCOMPARE(runDefault(folder).code, 0);
    keep(folder, QStringLiteral("richimages"));
    const QString pdf = folder + QStringLiteral("/Report.pdf");
    const QString all = pageTexts(pdf).join(QLatin1Char('\f'));
    // Leaving out the pictures must not cost the report its words: the texts around them and the
    // headings still have to print.
    QVERIFY(all.contains(QStringLiteral("Outside")) && all.contains(QStringLiteral("done.")));
    QVERIFY(all.contains(QStringLiteral("Cable plan section")));
    QVERIFY(all.contains(QStringLiteral("Station with a huge picture")));
    // pdfimages lists a header of two lines and one line per embedded picture.
    const QStringList listed = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two lines mean the header alone and so no embedded picture. If pdfimages failed, the list
    // would be empty and the comparison would fail as well.
    QCOMPARE(listed.size(), 2);
}

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    TestReportEngine test;
    // The result is the number of failed tests, so the program exits with 0 only when all of them
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reportengine.moc"
