// The pages of a whole print of the complete measured task with the default template and the
// built engine program: the pictures are the ones the older way of making them gives (drawn and
// written in one GUI-thread call), pixel for pixel, and no text overlaps a picture or another
// text on any page. Set CORVANE_KEEP_PRINT to a folder to keep both prints there.

#include "fixtures/measuredtaskfixture.h"
#include "fixtures/printfixture.h"

#include "plots/cableplanwidget.h"
#include "reports/plotwidgetpool.h"
#include "reports/reportpicture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>

using PrintFixture::tool;
using PrintFixture::Watch;
using ReportFixture::LogCapture;

namespace {

// A box on a page in points, with what it holds.
struct Box
{
    QRectF rect;
    QString text;
};

using Pages = QList<QList<Box>>;

// The boxes of one element on every page of a tool's XML output; `read` takes an element's box
// and text.
Pages boxes(QXmlStreamReader& xml, const QString& element,
            const std::function<Box(QXmlStreamReader&)>& read)
{
    Pages pages;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("page"))
            pages.append(QList<Box>());
        else if (xml.name() == element && !pages.isEmpty())
            pages.last().append(read(xml));
    }
    return pages;
}

double number(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toDouble();
}

// The words of every page, as the text tool places them, in points.
Pages wordBoxes(const QString& pdf)
{
    QXmlStreamReader xml(
        tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    return boxes(xml, QStringLiteral("word"), [](QXmlStreamReader& word) {
        const QRectF rect(QPointF(number(word, "xMin"), number(word, "yMin")),
                          QPointF(number(word, "xMax"), number(word, "yMax")));
        return Box{rect, word.readElementText()};
    });
}

// The pictures of every page, as the conversion to XML places them; at zoom 1 in points.
Pages imageBoxes(const QString& pdf, const QString& folder)
{
    const QString base = folder + QStringLiteral("/layout");
    tool(QStringLiteral("pdftohtml"), {QStringLiteral("-xml"), QStringLiteral("-q"),
                                       QStringLiteral("-zoom"), QStringLiteral("1"), pdf, base});
    QFile file(base + QStringLiteral(".xml"));
    if (!file.open(QIODevice::ReadOnly))
        return Pages();
    QXmlStreamReader xml(&file);
    return boxes(xml, QStringLiteral("image"), [](QXmlStreamReader& image) {
        return Box{QRectF(number(image, "left"), number(image, "top"), number(image, "width"),
                          number(image, "height")),
                   image.attributes().value(QLatin1String("src")).toString()};
    });
}

// Boxes that share more than a sliver: the tools round to fractions of a point, and glyph boxes
// of neighbouring lines may touch.
bool overlap(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    return common.width() > 0.5 && common.height() > 0.5;
}

// Dates and clock times differ between two prints.
QString withoutTimes(QString text)
{
    static const QRegularExpression stamps(
        QStringLiteral("\\d{1,4}[./-]\\d{1,2}[./-]\\d{1,4}|\\d{1,2}:\\d{2}(:\\d{2})?( [AP]M)?"));
    return text.replace(stamps, QStringLiteral("#"));
}

} // namespace

class TestReportPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void picturesAreTheOnesOneGuiCallMakes();
    void noTextOverlapsAPictureOrAnotherText();

private:
    // Prints and returns the folder the print left (the data file, the pictures and the PDF).
    QString print();

    MeasuredTaskFixture::MeasuredScene m_scene;
    QString m_folder;
};

void TestReportPages::initTestCase()
{
    QVERIFY(ReportFixture::startCore());
    QVERIFY(GlobalConfiguration::instance()->isReportDebugMode());
    PrintFixture::useBuiltEngine();
    MeasuredTaskFixture::Shape shape;
    shape.complete = true;
    shape.pdEvents = 300;
    m_scene = MeasuredTaskFixture::makeMeasuredScene(shape);
    QVERIFY(m_scene.report);
}

QString TestReportPages::print()
{
    Watch watch;
    LogCapture log;
    PrintFixture::manager()->printReport(m_scene.report->entityId());
    if (!watch.waitForPrintEnd(300000) || watch.printed.count() != 1)
        return QString();
    static const QRegularExpression generated(
        QStringLiteral("Report files will be generated in \"(.+)\""));
    for (const QString& line : log.texts()) {
        const QRegularExpressionMatch match = generated.match(line);
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

void TestReportPages::picturesAreTheOnesOneGuiCallMakes()
{
    // Before: every picture drawn and written in one GUI-thread call by a plot widget of its
    // own, each cable plan with an engine of its own; after: drawn by the print's one widget per
    // kind, the plans from the shared scene, and written off the GUI thread.
    ReportPicture::setWrittenInGuiThreadForTests(true);
    PlotWidgetPool::setUsedForTests(false);
    CablePlanWidget::setSharedSceneUsedForTests(false);
    const QString before = print();
    ReportPicture::setWrittenInGuiThreadForTests(false);
    PlotWidgetPool::setUsedForTests(true);
    CablePlanWidget::setSharedSceneUsedForTests(true);
    m_folder = print();
    QVERIFY(!before.isEmpty() && !m_folder.isEmpty());
    const QString keep = qEnvironmentVariable("CORVANE_KEEP_PRINT");
    if (!keep.isEmpty()) {
        QDir(keep).removeRecursively();
        QDir().mkpath(keep);
        QFile::copy(before + QStringLiteral("/Report.pdf"), keep + QStringLiteral("/before.pdf"));
        QFile::copy(m_folder + QStringLiteral("/Report.pdf"), keep + QStringLiteral("/after.pdf"));
        for (const QString& name : QDir(m_folder).entryList({QStringLiteral("*.png")}))
            QFile::copy(QDir(m_folder).filePath(name), keep + QLatin1Char('/') + name);
    }

    const QStringList filters{QStringLiteral("*.png")};
    const QStringList pictures = QDir(before).entryList(filters, QDir::Files, QDir::Name);
    QCOMPARE(QDir(m_folder).entryList(filters, QDir::Files, QDir::Name), pictures);
    // Calibration, mapping, PRPD, charge-voltage, voltage-withstand, leakage-current and TDR
    // plots of three phases, the cable plan and the rated plan.
    QVERIFY2(pictures.size() >= 20, qPrintable(pictures.join(QLatin1Char(' '))));
    for (const QString& name : pictures) {
        const QImage older(QDir(before).filePath(name));
        const QImage newer(QDir(m_folder).filePath(name));
        QVERIFY2(!older.isNull() && older.width() > 100, qPrintable(name));
        QVERIFY2(newer == older, qPrintable(name));
    }
    const QString olderText = tool(QStringLiteral("pdftotext"),
                                   {before + QStringLiteral("/Report.pdf"), QStringLiteral("-")});
    const QString newerText = tool(QStringLiteral("pdftotext"),
                                   {m_folder + QStringLiteral("/Report.pdf"), QStringLiteral("-")});
    QVERIFY(olderText.contains(m_scene.texts.cableNumber));
    QCOMPARE(withoutTimes(newerText), withoutTimes(olderText));
    QDir(before).removeRecursively();
}

void TestReportPages::noTextOverlapsAPictureOrAnotherText()
{
    QVERIFY(!m_folder.isEmpty());
    const QString pdf = m_folder + QStringLiteral("/Report.pdf");
    const Pages words = wordBoxes(pdf);
    const Pages images = imageBoxes(pdf, m_folder);
    QVERIFY(words.size() > 20);
    QCOMPARE(images.size(), words.size());
    int pictures = 0;
    QStringList overlaps;
    for (int page = 0; page < words.size(); ++page) {
        const QList<Box>& texts = words.at(page);
        pictures += images.at(page).size();
        for (int i = 0; i < texts.size(); ++i) {
            for (int j = i + 1; j < texts.size(); ++j) {
                if (overlap(texts.at(i).rect, texts.at(j).rect))
                    overlaps << QStringLiteral("page %1: \"%2\" and \"%3\"")
                                    .arg(page + 1)
                                    .arg(texts.at(i).text, texts.at(j).text);
            }
            for (const Box& image : images.at(page)) {
                if (overlap(texts.at(i).rect, image.rect))
                    overlaps << QStringLiteral("page %1: \"%2\" on a picture")
                                    .arg(page + 1)
                                    .arg(texts.at(i).text);
            }
        }
    }
    QVERIFY2(pictures >= 20, qPrintable(QString::number(pictures)));
    QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QLatin1Char('\n'))));
}

// Nothing may still run on the worker when the program object goes.
void TestReportPages::cleanupTestCase()
{
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    QVERIFY(ReportFixture::waitForWorker());
}

REPORT_TEST_MAIN(TestReportPages, QStringLiteral("--ncreportdebug"))
#include "tst_reportpages.moc"
