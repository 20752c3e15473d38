#include "plots/cablesheathpicture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWidget>
#include <QtTest>

#include "plottestmain.h"

namespace {

// The scene of tests/plots/sheathcanvas.qml.
QByteArray sceneQml()
{
    QFile file(QStringLiteral(CORVANE_TEST_SOURCE_DIR "/sheathcanvas.qml"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCableSheathPicture : public QObject
{
    Q_OBJECT

    static QImage drawScene(bool useImage, const QSizeF& area, bool front, bool simple)
    {
        QQuickWidget view;
        view.engine()->addImageProvider(QStringLiteral("sheath"), new CableSheathImageProvider);
        view.setResizeMode(QQuickWidget::SizeRootObjectToView);
        QQmlComponent component(view.engine());
        component.setData(sceneQml(), QUrl(QStringLiteral("sheathcanvas.qml")));
        QObject* root = component.create();
        if (!root) {
            qWarning() << component.errors();
            return QImage();
        }
        root->setProperty("useImage", useImage);
        root->setProperty("front", front);
        root->setProperty("simple", simple);
        root->setProperty("areaWidth", area.width());
        root->setProperty("areaHeight", area.height());
        view.setContent(component.url(), &component, root);
        const QSize size(qCeil(area.width()) + 30, qCeil(area.height()) + 16);
        view.resize(size);
        view.setFixedSize(size);
        // The canvas paints once it is available, in a drawing after the first (at once into
        // its picture): drawn until it painted (bounded), the picture then drawn again.
        QObject* canvas = root->findChild<QObject*>(QStringLiteral("canvas"));
        QSignalSpy painted(canvas, SIGNAL(paint(QRect)));
        // Drawing one pixel gives the hidden widget its size (and a first frame).
        QImage pixel(1, 1, QImage::Format_ARGB32);
        view.render(&pixel, QPoint(0, 0), QRegion(0, 0, 1, 1), QWidget::RenderFlags());
        const QDeadlineTimer bound(10000);
        do {
            view.grabFramebuffer();
            QCoreApplication::processEvents();
        } while (!useImage && area.width() > 30 && painted.isEmpty() && !bound.hasExpired());
        return view.grabFramebuffer();
    }

    static int paintedPixels(const QImage& image)
    {
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                painted += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        }
        return painted;
    }

private slots:
    void drawsTheSheathTheCanvasDrew_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<bool>("front");
        QTest::addColumn<bool>("simple");
        // The sheath of a printed plan, of a small one with its front part see-through, and
        // one of even pixels.
        const QList<QSizeF> areas{QSizeF(1450.4, 300.7), QSizeF(300.5, 41.5), QSizeF(700, 151)};
        for (const QSizeF& area : areas) {
            for (const bool front : {false, true}) {
                for (const bool simple : {false, true}) {
                    const QString name = QStringLiteral("%1x%2 %3 %4")
                                             .arg(area.width())
                                             .arg(area.height())
                                             .arg(front ? "front" : "back")
                                             .arg(simple ? "simple" : "shaded");
                    QTest::newRow(qPrintable(name)) << area << front << simple;
                }
            }
        }
    }

    // Pixel for pixel, with the area's fractions and the front part's opacity.
    void drawsTheSheathTheCanvasDrew()
    {
        QFETCH(QSizeF, area);
        QFETCH(bool, front);
        QFETCH(bool, simple);
        const QImage canvas = drawScene(false, area, front, simple);
        const QImage picture = drawScene(true, area, front, simple);
        QVERIFY(!canvas.isNull());
        QCOMPARE(picture.size(), canvas.size());
        // The sheath is there: a good part of the area is drawn, and the corners stay white
        // (the capsule starts 15 px in from the sides).
        QVERIFY2(paintedPixels(canvas) > area.width() * area.height() / 20,
                 qPrintable(QString::number(paintedPixels(canvas))));
        QCOMPARE(canvas.pixel(15, 9), qRgb(255, 255, 255));
        QVERIFY(picture == canvas);
    }

    // An area 30 px wide or less has no sheath; nothing is drawn nor asked for.
    void aNarrowAreaHasNoSheath()
    {
        QCOMPARE(CableSheathPicture::paint(30, 100, false, false).size(), QSize(30, 100));
        const QImage image = CableSheathPicture::paint(30, 100, true, false);
        QCOMPARE(image.pixel(15, 50), qRgba(0, 0, 0, 0));
        QCOMPARE(paintedPixels(drawScene(false, QSizeF(30, 100), false, false)), 0);
    }

    // A name that is not a sheath's gives no picture (no huge or odd image is made of it).
    void aWrongNameGivesNoPicture_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("part") << QStringLiteral("side/shaded/100x50");
        QTest::newRow("style") << QStringLiteral("back/striped/100x50");
        QTest::newRow("size") << QStringLiteral("back/shaded/100");
        QTest::newRow("number") << QStringLiteral("back/shaded/ax50");
        QTest::newRow("huge") << QStringLiteral("front/simple/100000x100000");
        QTest::newRow("missing") << QStringLiteral("front/simple");
    }

    void aWrongNameGivesNoPicture()
    {
        QFETCH(QString, id);
        QVERIFY(CableSheathPicture::paintNamed(id).isNull());
        QVERIFY(!CableSheathPicture::paintNamed(QStringLiteral("front/simple/100x50?now")).isNull());
    }
};

CORVANE_PLOT_TEST_MAIN(TestCableSheathPicture)
#include "tst_cablesheathpicture.moc"
