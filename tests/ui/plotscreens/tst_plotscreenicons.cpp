// The icons of the mapping view's tools, filters and rating buttons, the rating view's two
// start buttons and the sensitivity panel's lock and filter toggle: each one is in the
// program's resources, and the button shows that very image, legible at its icon size.

#include "plotscreentestsupport.h"

#include "ui/measurement/sensitivitymodewidget.h"
#include "ui/plotscreens/adviceplot.h"
#include "ui/plotscreens/mappingplot.h"
#include "viewmodels/sensitivityviewmodel.h"
#include "workertestcase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QtTest>

#include <memory>

namespace {

// The share of a picture's pixels that are more than half opaque.
double inkShare(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            ink += qAlpha(argb.pixel(x, y)) > 127 ? 1 : 0;
    return double(ink) / (argb.width() * argb.height());
}

QImage alphaOf(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32).convertToFormat(QImage::Format_Alpha8);
}

std::unique_ptr<QWidget> screen(const QString& name)
{
    if (name == QLatin1String("mapping"))
        return std::make_unique<MappingPlot>();
    if (name == QLatin1String("advice"))
        return std::make_unique<AdvicePlot>();
    // The read-only level of the sensitivity panel comes with its lock.
    static SensitivityCheck::ModeWidgetViewModel viewModel;
    return std::make_unique<SensitivityCheck::ModeWidget>(&viewModel, 1);
}

} // namespace

class TestPlotScreenIcons : public WorkerTestCase
{
    Q_OBJECT

private slots:
    void buttonShowsItsIcon_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("icon");
        const struct
        {
            const char* screen;
            const char* button;
            const char* icon;
        } rows[] = {
            {"mapping", "selectButton", ":/icons/default/misc/rectangle_outlined.png"},
            {"mapping", "zoomButton", ":/icons/default/misc/zoom_in.png"},
            {"mapping", "resetZoomButton", ":/icons/default/misc/zoom_out.png"},
            {"mapping", "manualAnalysisButton", ":/icons/default/misc/heatmap.png"},
            {"mapping", "filterButton", ":/icons/default/misc/advanced.png"},
            {"mapping", "validEventsCheckBox", ":/icons/default/hands/thumbs_up.png"},
            {"mapping", "unknownEventsCheckBox", ":/icons/default/hands/so_so.png"},
            {"mapping", "rejectedEventsCheckBox", ":/icons/default/hands/thumbs_down.png"},
            {"mapping", "triggeredEventsCheckBox", ":/icons/default/misc/marker_no.png"},
            {"mapping", "sensitivityEventsCheckBox", ":/icons/default/misc/sens_check.png"},
            {"mapping", "prevEventButton", ":/icons/default/arrows/left.png"},
            {"mapping", "validRadioButton", ":/icons/default/hands/thumbs_up.png"},
            {"mapping", "unknownRadioButton", ":/icons/default/hands/so_so.png"},
            {"mapping", "rejectedRadioButton", ":/icons/default/hands/thumbs_down.png"},
            {"mapping", "moveButton", ":/icons/default/misc/end.png"},
            {"mapping", "deleteButton", ":/icons/default/misc/delete.png"},
            {"mapping", "nextEventButton", ":/icons/default/arrows/right.png"},
            {"advice", "autoEvaluationButton", ":/icons/default/misc/idea.png"},
            {"advice", "manualEvaluationButton", ":/icons/default/hands/touchable.png"},
            {"sensitivity", "lockButton", ":/icons/default/misc/lock.png"},
            {"sensitivity", "filterSettingsButton", ":/icons/default/misc/filter_settings.png"},
        };
        for (const auto& row : rows)
            QTest::newRow(qPrintable(
                QStringLiteral("%1 %2").arg(QLatin1String(row.screen), QLatin1String(row.button))))
                << QString::fromLatin1(row.screen) << QString::fromLatin1(row.button)
                << QString::fromLatin1(row.icon);
    }

    void buttonShowsItsIcon()
    {
        QFETCH(QString, screen);
        QFETCH(QString, button);
        QFETCH(QString, icon);

        // The exact name: an image reader that misses it tries the name with a suffix added,
        // and would show a neighbour named like it (so_so.png.png for so_so.png).
        QVERIFY2(QFile::exists(icon), qPrintable(icon));
        const QImage image(icon);
        QVERIFY2(!image.isNull(), qPrintable(icon));
        QCOMPARE(image.width(), image.height());

        std::unique_ptr<QWidget> widget = ::screen(screen);
        auto* shown = widget->findChild<QAbstractButton*>(button);
        QVERIFY(shown);
        const QSize side = shown->iconSize();
        // Drawn at least as large as shown: never blown up.
        QVERIFY2(image.width() >= side.width(), qPrintable(icon));

        // The button's icon, recoloured or not, has the very shape of the resource.
        const QImage own = shown->icon().pixmap(image.size()).toImage();
        QVERIFY2(!own.isNull(), qPrintable(icon));
        QCOMPARE(own.size(), image.size());
        QCOMPARE(alphaOf(own), alphaOf(image));

        // At the size it is shown, the symbol neither fades away nor fills its square.
        const QImage small = shown->icon().pixmap(side).toImage();
        QCOMPARE(small.size(), side);
        const double share = inkShare(small);
        QVERIFY2(share > 0.1 && share < 0.75,
                 qPrintable(QStringLiteral("%1: %2 of the pixels").arg(icon).arg(share)));
    }
};

CORVANE_PLOT_SCREEN_TEST_MAIN(TestPlotScreenIcons)

#include "tst_plotscreenicons.moc"
