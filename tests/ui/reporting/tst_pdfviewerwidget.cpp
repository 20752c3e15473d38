// The PDF viewer renders a report written here with the outside PDF tool and pages through it.

#include "../../core/coretestsupport.h"

#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/reporting/pdfviewerwidget.h"

#include <QApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Pages filled with red, green and blue in turn, so a shown page tells which it is.
bool writePdf(const QString& path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.fillRect(QRect(QPoint(0, 0), QSize(writer.width(), writer.height())),
                         colours[i % 3]);
    }
    return painter.end();
}

QColor centreOfShownPage(PdfViewerWidget& viewer)
{
    auto* label = viewer.findChild<Label*>(QStringLiteral("pageLabel"));
    const QImage image = label->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

class TestPdfViewerWidget : public QObject
{
    Q_OBJECT

private slots:
    void rendersAndPages();
    void missingFileSaysSo();
};

void TestPdfViewerWidget::rendersAndPages()
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Report.pdf"));
    QVERIFY(writePdf(pdf, 3));
    PdfViewerWidget viewer(pdf);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isRenderingDone(), 30000);
    QCOMPARE(viewer.pageCount(), 3);
    auto* counter = viewer.findChild<Label*>(QStringLiteral("pageCounterLabel"));
    auto* next = viewer.findChild<PushButton*>(QStringLiteral("nextPageButton"));
    auto* previous = viewer.findChild<PushButton*>(QStringLiteral("prevPageButton"));
    QCOMPARE(counter->text(), QStringLiteral("1 / 3"));
    QVERIFY(next->isEnabled() && !previous->isEnabled());
    QVERIFY(viewer.findChild<PushButton*>(QStringLiteral("scaleToWidthButton"))->isVisible());
    QColor shown = centreOfShownPage(viewer);
    QVERIFY2(shown.red() > 200 && shown.green() < 60, qPrintable(shown.name()));

    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(counter->text(), QStringLiteral("2 / 3"));
    shown = centreOfShownPage(viewer);
    QVERIFY2(shown.green() > 200 && shown.red() < 60, qPrintable(shown.name()));
    QTest::keyClick(&viewer, Qt::Key_PageDown);
    QCOMPARE(viewer.currentPage(), 3);
    QVERIFY(!next->isEnabled());
    // On the last page a further step does nothing.
    QVERIFY(!viewer.nextPage());
    QTest::keyClick(&viewer, Qt::Key_Up);
    QCOMPARE(viewer.currentPage(), 2);

    QTest::mouseClick(viewer.findChild<PushButton*>(QStringLiteral("scaleToWidthButton")),
                      Qt::LeftButton);
    QCOMPARE(viewer.zoom(), PdfViewerWidget::ScaleToWidth);
    QVERIFY(viewer.findChild<PushButton*>(QStringLiteral("scaleToWidthButton"))->isChecked());
    QTest::mouseClick(viewer.findChild<PushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    QVERIFY(!viewer.isVisible());
}

void TestPdfViewerWidget::missingFileSaysSo()
{
    QTemporaryDir folder;
    PdfViewerWidget viewer(folder.filePath(QStringLiteral("missing.pdf")));
    viewer.show();
    QTRY_VERIFY_WITH_TIMEOUT(viewer.isRenderingDone(), 30000);
    QCOMPARE(viewer.pageCount(), 0);
    QCOMPARE(viewer.findChild<Label*>(QStringLiteral("pageLabel"))->text(),
             QStringLiteral("No PDF file found!"));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestPdfViewerWidget)
#include "tst_pdfviewerwidget.moc"
