/*
 * Drives Label and its free helper functions through their public calls and compares the resulting
 * strings, pixels, signals and properties with exact expectations. The style sheet tests share one
 * list of expected border lines, which a small builder wraps into a full sheet, so a change to the
 * sheet's wording or line order fails in several tests at once. Table-driven tests take their rows
 * from the slot of the same name ending in _data. The heading test puts the application's own
 * style sheet on the global QApplication and takes it off again at its end, since that sheet would
 * otherwise reach the labels of later tests.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/label.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>

namespace {
// An image of the given size whose top half is opaque white and bottom half transparent.
QImage halfImage(bool top)
{
    // The size is fixed at 8 x 8 and the argument picks the white half: true fills rows 0 to 3,
    // false rows 4 to 7. A pixel in row 1 or row 6 therefore tells the two images apart.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(0, top ? 0 : 4, 8, 4, Qt::white);
    return image;
}

// Builds the exact text expected from styleSheet(): the opening line, each inner line indented by
// five spaces, and the closing brace, with newlines between the lines but none at the end.
QString sheet(const QStringList& inner)
{
    QStringList lines{QStringLiteral("QLabel {")};
    for (const QString& line : inner)
        lines << QStringLiteral("     ") + line;
    lines << QStringLiteral("}");
    return lines.join(QLatin1Char('\n'));
}

// The sheet expected after setMargins(2, 6) and setBorder(QColor(0, 128, 0), 1, 4). Order counts,
// because whole sheets are compared and styleSheetFromSetters() replaces the border-color entry by
// its index, 6. Colours are written alpha first, so opaque (0, 128, 0) becomes #ff008000.
const QStringList borderLines{
    QStringLiteral("margin: 2px 6px 2px 6px;"),
    QStringLiteral("padding: 0px 0px 0px 0px;"),
    QStringLiteral("border-top-left-radius: 4px;"),
    QStringLiteral("border-bottom-left-radius: 4px;"),
    QStringLiteral("border-bottom-right-radius: 4px;"),
    QStringLiteral("border-top-right-radius: 4px;"),
    QStringLiteral("border-color: #ff008000 #ff008000 #ff008000 #ff008000;"),
    QStringLiteral("border-width: 1px 1px 1px 1px;"),
    QStringLiteral("border-style: solid;"),
};
} // namespace

// Qt Test runs the private slots in the order declared here and calls a test once for each row its
// _data slot adds. Every test builds its own labels, so none depends on a label left by another.
class TestLabel : public QObject
{
    Q_OBJECT
private slots:
    void styleSheetFromSetters();
    void backgroundPicksTextColour_data();
    void backgroundPicksTextColour();
    void linksTakeTheLinkColour();
    void checkableLabelTogglesAndSwapsTintedPixmap();
    void disabledLabelEmitsNothing();
    void headingLevels();
    void toolTipText_data();
    void toolTipText();
    void levelLookups_data();
    void levelLookups();
    void recolouring();
};

void TestLabel::styleSheetFromSetters()
{
    Label label;
    QVERIFY(label.styleSheet().isEmpty());
    // The 3 must not outlive setMargins(): margin() reads 0 afterwards, and the sheet carries only
    // the 2px and 6px values.
    label.setMargin(3);
    label.setMargins(2, 6);
    QCOMPARE(label.margin(), 0);
    label.setBorder(QColor(0, 128, 0), 1, 4);
    QCOMPARE(label.styleSheet(), sheet(borderLines));

    // Unchanged values do not rebuild the sheet.
    label.setStyleSheet(QStringLiteral("/* kept */"));
    // The marker comment stands in for the built sheet, so any rebuild would overwrite it. The
    // four-value call spells out what setMargins(2, 6) already set, and must count as unchanged
    // too.
    label.setBorder(QColor(0, 128, 0), 1, 4);
    label.setMargins(2, 6, 2, 6);
    QCOMPARE(label.styleSheet(), QStringLiteral("/* kept */"));

    // One changed value rebuilds all of it.
    label.setRightBorderColor(QColor(255, 0, 0, 128));
    // Only the second of the four colours changes, as style sheets list top, right, bottom, left.
    // Alpha 128 is hexadecimal 80, which gives #80ff0000. The rebuilt sheet also drops the marker.
    QStringList lines = borderLines;
    lines[6] = QStringLiteral("border-color: #ff008000 #80ff0000 #ff008000 #ff008000;");
    QCOMPARE(label.styleSheet(), sheet(lines));

    // A cleared border keeps its lines in the sheet, with transparent colours and zero widths. The
    // searched strings include the indent and the newline, so each must match a complete line.
    label.clearBorder();
    label.setPadding(1, 2);
    QVERIFY(label.styleSheet().contains(QStringLiteral("     padding: 1px 2px 1px 2px;\n")));
    QVERIFY(label.styleSheet().contains(
        QStringLiteral("     border-color: #00000000 #00000000 #00000000 #00000000;\n")));
    QVERIFY(label.styleSheet().contains(QStringLiteral("     border-width: 0px 0px 0px 0px;\n")));
}

// Each row gives a background and the lines it must add after the border lines. The expected
// colour name is computed from the same QColor, so the HSV to RGB rounding need not be written out
// by hand.
void TestLabel::backgroundPicksTextColour_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QStringList>("extra");
    // HSV value 100 is dark, 200 light.
    QTest::newRow("dark") << QColor::fromHsv(200, 255, 100)
                          << QStringList{
                                 QStringLiteral("background-color: %1;")
                                     .arg(QColor::fromHsv(200, 255, 100).name(QColor::HexArgb)),
                                 QStringLiteral("color: #ffffff;")};
    QTest::newRow("light") << QColor::fromHsv(60, 40, 200)
                           << QStringList{
                                  QStringLiteral("background-color: %1;")
                                      .arg(QColor::fromHsv(60, 40, 200).name(QColor::HexArgb)),
                                  QStringLiteral("color: #000000;")};
    // A fully transparent background adds neither a background-color nor a color line, leaving the
    // text colour to the palette or an outer sheet.
    QTest::newRow("transparent") << QColor(Qt::transparent) << QStringList();
}

void TestLabel::backgroundPicksTextColour()
{
    QFETCH(QColor, background);
    QFETCH(QStringList, extra);
    Label label;
    label.setMargins(2, 6);
    label.setBorder(QColor(0, 128, 0), 1, 4);
    label.setBackgroundColor(background);
    // QColor's equality also compares the colour model, so an HSV background has to come back as
    // HSV and not as its RGB equivalent.
    QCOMPARE(label.backgroundColor(), background);
    QCOMPARE(label.styleSheet(), sheet(borderLines + extra));
}

void TestLabel::linksTakeTheLinkColour()
{
    // One link is in lower case and one in upper case: both must be found, and the tag and
    // attribute names must keep their case. The style attribute goes in directly after the tag
    // name, ahead of href.
    Label label(
        QStringLiteral("See <a href=\"https://x\">the manual</a> or <A HREF=\"y\">this</A>"));
    // Made without a link colour, the links take the palette's text colour.
    const QString paletteText = label.palette().color(QPalette::Text).name();
    QCOMPARE(label.text(),
             QStringLiteral("See <a style=\"color: %1;\" href=\"https://x\">the "
                            "manual</a> or <A style=\"color: %1;\" HREF=\"y\">this</A>")
                 .arg(paletteText));

    // The second call passes the same colour and must stay silent, hence a count of one.
    QSignalSpy changed(&label, &Label::linkColorChanged);
    label.setLinkColor(QColor(0x12, 0x34, 0x56));
    label.setLinkColor(QColor(0x12, 0x34, 0x56));
    QCOMPARE(changed.count(), 1);
    // The colour takes effect at the next refresh, here a theme change.
    QVERIFY(label.text().contains(paletteText));
    QPalette palette = label.palette();
    // The palette's text colour is now dark magenta, yet the links must show #123456: a link
    // colour that is set wins over the palette.
    palette.setColor(QPalette::Text, Qt::darkMagenta);
    label.setPalette(palette);
    QCOMPARE(label.text(),
             QStringLiteral("See <a style=\"color: #123456;\" href=\"https://x\">the manual</a> or "
                            "<A style=\"color: #123456;\" HREF=\"y\">this</A>"));

    // Another colour replaces the one inside the style attribute.
    label.setLinkColor(QColor(0xab, 0xcd, 0xef));
    // Disabling the label is a second way to trigger the refresh. The expected text has a single
    // style attribute per link, so repeated refreshes must not pile up attributes.
    label.setEnabled(false);
    QCOMPARE(label.text(),
             QStringLiteral("See <a style=\"color: #abcdef;\" href=\"https://x\">the manual</a> or "
                            "<A style=\"color: #abcdef;\" HREF=\"y\">this</A>"));

    // Unset, the palette's text colour of the current group is used.
    label.setLinkColor(Qt::transparent);
    // A transparent link colour counts as unset. The palette's colour was set without naming a
    // group, so it holds for all groups and the links must read #800080.
    label.setEnabled(true);
    const QString text = palette.color(QPalette::Active, QPalette::Text).name();
    QVERIFY2(label.text().contains(QStringLiteral("style=\"color: %1;\"").arg(text)),
             qPrintable(label.text()));

    // Without an a tag the text must stay as it is, even though it contains the word href with a
    // quoted value.
    Label plain(QStringLiteral("<b>no links</b> href=\"here\""));
    plain.setLinkColor(Qt::red);
    plain.setEnabled(false);
    QCOMPARE(plain.text(), QStringLiteral("<b>no links</b> href=\"here\""));
}

void TestLabel::checkableLabelTogglesAndSwapsTintedPixmap()
{
    // The first image is the normal one, white in the bottom half; the second is the checked one,
    // white in the top half. Row 6 is thus opaque only when unchecked and row 1 only when checked.
    Label label(halfImage(false), halfImage(true));
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(10, 200, 30));
    label.setPalette(palette);
    label.resize(20, 20);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));

    // One list collects all three signals, so the checks cover their order as well as their
    // number; separate spies would not show that clicked comes before toggled.
    QStringList events;
    connect(&label, &Label::clicked, this, [&] { events << QStringLiteral("clicked"); });
    connect(&label, &Label::toggled, this,
            [&](bool on) { events << QStringLiteral("toggled %1").arg(on); });
    connect(&label, &Label::dblClicked, this, [&] { events << QStringLiteral("dblClicked"); });

    // Not checkable: only a click, and setChecked changes nothing.
    QTest::mouseClick(&label, Qt::LeftButton);
    label.setChecked(true);
    QCOMPARE(events, QStringList{QStringLiteral("clicked")});
    QVERIFY(!label.isChecked());
    // The normal pixmap (bottom half), tinted in the window-text colour.
    QImage shown = label.pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.pixelColor(2, 6), QColor(10, 200, 30));
    QCOMPARE(shown.pixelColor(2, 1).alpha(), 0);

    events.clear();
    // The click must switch the label on, which also shows that the setChecked(true) ignored above
    // was not remembered. The bool is formatted as a number, hence "toggled 1".
    label.setCheckable(true);
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(events, (QStringList{QStringLiteral("clicked"), QStringLiteral("toggled 1")}));
    QVERIFY(label.isChecked());
    QCOMPARE(label.property("checked"), QVariant(true));
    shown = label.pixmap(Qt::ReturnByValue).toImage();
    QCOMPARE(shown.pixelColor(2, 1), QColor(10, 200, 30));
    QCOMPARE(shown.pixelColor(2, 6).alpha(), 0);

    // A double click as the window system delivers it: press and release, then the double
    // click in place of the second press.
    events.clear();
    // The label starts out checked, so the first click gives "toggled 0". The double click adds
    // dblClicked alone; a further clicked or toggled would flip the state back.
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseDClick(&label, Qt::LeftButton);
    QCOMPARE(events, (QStringList{QStringLiteral("clicked"), QStringLiteral("toggled 0"),
                                  QStringLiteral("dblClicked")}));

    // Back to unchecked: the property goes away and the normal pixmap returns.
    label.setChecked(true);
    label.setUnchecked();
    QVERIFY(!label.property("checked").isValid());
    QCOMPARE(label.pixmap(Qt::ReturnByValue).toImage().pixelColor(2, 6), QColor(10, 200, 30));

    // Untinted, the images keep their own colours.
    label.setPixmapTinted(false);
    QCOMPARE(label.pixmap(Qt::ReturnByValue).toImage().pixelColor(2, 6), QColor(Qt::white));
}

// The label is made checkable so that a toggle would be possible if it were enabled. Counts cannot
// be negative, so a sum of 0 means that each of the three signals stayed silent.
void TestLabel::disabledLabelEmitsNothing()
{
    Label label(QStringLiteral("off"));
    label.setCheckable(true);
    label.setEnabled(false);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QSignalSpy clicked(&label, &Label::clicked);
    QSignalSpy toggled(&label, &Label::toggled);
    QSignalSpy doubleClicked(&label, &Label::dblClicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseDClick(&label, Qt::LeftButton);
    QCOMPARE(clicked.count() + toggled.count() + doubleClicked.count(), 0);
    QVERIFY(!label.isChecked());
}

// Levels count from 0, so level 1 sets the property h2. The application's style sheet turns the
// levels into fonts: 18, 16 and 14 pixels for 0, 1 and 2. The label is never shown, so the font
// has to be right as soon as setHeadingLevel() returns.
void TestLabel::headingLevels()
{
    qApp->setStyleSheet(GlobalConfiguration::instance()->styleSheet());
    Label label(QStringLiteral("Heading"));
    label.setHeadingLevel(1);
    QCOMPARE(label.property("h2"), QVariant(true));
    QCOMPARE(label.font().pixelSize(), 16);
    QVERIFY(label.font().bold());
    label.setHeadingLevel(0);
    QVERIFY(!label.property("h2").isValid());
    QCOMPARE(label.font().pixelSize(), 18);
    label.setHeadingLevel(2);
    QCOMPARE(label.font().pixelSize(), 14);
    // A level beyond the headings must remove the property left by level 2 and give the label its
    // ordinary, non-bold font again.
    label.setHeadingLevel(5);
    for (const char* name : {"h1", "h2", "h3"})
        QVERIFY(!label.property(name).isValid());
    QVERIFY(!label.font().bold());
    qApp->setStyleSheet(QString());
}

// Covers which parts are present, since each combination has its own markup. The shortcut's size
// and parentheses depend on whether a description follows.
void TestLabel::toolTipText_data()
{
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("expected");

    // The native text of a shortcut differs between platforms, so the expected strings are built
    // from it instead of a fixed "Ctrl+S".
    const QString ctrlS = QKeySequence(QStringLiteral("Ctrl+S")).toString(QKeySequence::NativeText);
    QTest::newRow("nothing") << QKeySequence() << QString() << QString() << QString();
    QTest::newRow("title only") << QKeySequence() << QStringLiteral("Save") << QString()
                                << QStringLiteral("<table><tr><td>Save</td></tr></table>");
    QTest::newRow("title and shortcut")
        << QKeySequence(QStringLiteral("Ctrl+S")) << QStringLiteral("Save") << QString()
        << QStringLiteral("<table><tr><td>Save&nbsp;&nbsp;</td><td>%1</td></tr></table>")
               .arg(ctrlS);
    QTest::newRow("description only") << QKeySequence() << QString() << QStringLiteral("Stores it.")
                                      << QStringLiteral("<b align=\"justify\">Stores it.</b>");
    QTest::newRow("shortcut and description")
        << QKeySequence(QStringLiteral("Ctrl+S")) << QString() << QStringLiteral("Stores it.")
        << QStringLiteral("<big><b>%1</b></big><br><p align=\"justify\">Stores it.</p>").arg(ctrlS);
    QTest::newRow("all three")
        << QKeySequence(QStringLiteral("Ctrl+S")) << QStringLiteral("Save")
        << QStringLiteral("Stores it.")
        << QStringLiteral("<table><tr><td><big><b>Save&nbsp;&nbsp;&nbsp;<br></b></big></td>"
                          "<td align=\"right\">(<big>%1</big>)</td></tr><tr><td colspan=\"2\" "
                          "align=\"justify\">Stores it.</td></tr></table>")
               .arg(ctrlS);
}

void TestLabel::toolTipText()
{
    QFETCH(QKeySequence, shortcut);
    QFETCH(QString, title);
    QFETCH(QString, description);
    QFETCH(QString, expected);
    // The leading :: is required: inside the class the plain name would find this test slot and
    // not the function under test.
    QCOMPARE(::toolTipText(shortcut, title, description), expected);
}

// Keys are matched exactly, and the table's keys are floats widened to double. 5e-12 written as a
// double is another number than 5e-12f widened, so it misses the key, just as the neighbouring
// double from nextafter() does. A hit returns the value divided by the number in its text, for
// example 1e-9 / 1000; a miss returns the fallback unit and factor.
void TestLabel::levelLookups_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("factor");

    const double five = double(5e-12f);
    QTest::newRow("exact key") << five << QStringLiteral(" pC") << five / 5.0;
    QTest::newRow("largest key") << double(1e-9f) << QStringLiteral(" pC") << double(1e-9f) / 1000;
    QTest::newRow("not a key") << 3e-12 << QStringLiteral(" V") << 2.0;
    QTest::newRow("last bits differ") << std::nextafter(five, 1.0) << QStringLiteral(" V") << 2.0;
    QTest::newRow("double of the float key") << 5e-12 << QStringLiteral(" V") << 2.0;
}

void TestLabel::levelLookups()
{
    QFETCH(double, value);
    QFETCH(QString, unit);
    QFETCH(double, factor);
    const QMap<double, QString>& levels = GlobalConfiguration::sensitivityLevels().levels;
    // The fallback is passed as "V" but expected as " V": the separating space is added by the
    // lookup.
    QCOMPARE(levelUnitText(levels, value, QStringLiteral("V")), unit);
    QCOMPARE(levelScaleFactor(levels, value, 2.0), factor);

    // Texts that do not start with a number, or have no unit, fall back in part.
    const QMap<double, QString> odd{{1.0, QStringLiteral("many")}, {2.0, QString()}};
    // A text without a leading number is taken whole as the unit, while the factor falls back to
    // 2.0. With neither a text nor a fallback unit, no lone space may appear.
    QCOMPARE(levelUnitText(odd, 1.0, QStringLiteral("V")), QStringLiteral(" many"));
    QCOMPARE(levelScaleFactor(odd, 1.0, 2.0), 2.0);
    QCOMPARE(levelUnitText(odd, 2.0, QString()), QString());
}

void TestLabel::recolouring()
{
    // An empty icon and a file that does not exist give empty results, not an error.
    QVERIFY(recolorIcon(QIcon(), Qt::red).availableSizes().isEmpty());
    QVERIFY(recolorPixmap(QStringLiteral(":/no/such/image.png"), Qt::red).isNull());

    // Recolouring replaces the colour and keeps each pixel's alpha: opaque white becomes opaque
    // blue, and the half-transparent red becomes blue at alpha 128. The tolerance of 2 leaves room
    // for rounding at partial alpha.
    QImage source(4, 4, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    source.setPixelColor(1, 1, QColor(255, 255, 255, 255));
    source.setPixelColor(2, 2, QColor(200, 10, 10, 128));
    const QImage result = recolorImage(source, QColor(0, 0, 255));
    QCOMPARE(result.pixelColor(1, 1), QColor(0, 0, 255));
    QVERIFY(colorsClose(result.pixelColor(2, 2), QColor(0, 0, 255, 128), 2));
    QCOMPARE(result.pixelColor(0, 0).alpha(), 0);

    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(source));
    const QIcon recoloured = recolorIcon(icon, QColor(0, 0, 255));
    QCOMPARE(recoloured.availableSizes(), QList<QSize>{QSize(4, 4)});
    // QIcon lets the style derive a missing mode from another, which usually greys the disabled
    // one. Pure blue in all four modes means none is left to that.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected}) {
        const QImage image = recoloured.pixmap(QSize(4, 4), mode).toImage();
        QCOMPARE(image.pixelColor(1, 1), QColor(0, 0, 255));
    }

    QCOMPARE(transparentImage(QSize(3, 2)).size(), QSize(3, 2));
    QCOMPARE(transparentImage(QSize(3, 2)).pixelColor(1, 1).alpha(), 0);

    // Resource icons: read once and handed out again, plain or in each colour asked for.
    const QString folder = QStringLiteral(":/icons/default/misc/folder.png");
    const QIcon plain = resourceIcon(folder);
    QVERIFY(!plain.isNull());
    // Equal cache keys mean that both icons refer to the same contents, so the second call did not
    // build a new one.
    QCOMPARE(resourceIcon(folder).cacheKey(), plain.cacheKey());
    QVERIFY(resourceIcon(QStringLiteral(":/no/such/image.png")).availableSizes().isEmpty());
    const QIcon red = resourceIcon(folder, Qt::red);
    QCOMPARE(resourceIcon(folder, Qt::red).cacheKey(), red.cacheKey());
    // The colour has to be part of what identifies a stored icon; otherwise this call would hand
    // back the red one.
    const QIcon blue = resourceIcon(folder, Qt::blue);
    QVERIFY(blue.cacheKey() != red.cacheKey());
    const QImage original = plain.pixmap(plain.availableSizes().first()).toImage();
    const QImage redImage = red.pixmap(original.size()).toImage();
    const QImage blueImage = blue.pixmap(original.size()).toImage();
    int opaque = 0;
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            // Only fully opaque pixels are compared, as partly transparent ones may differ by
            // rounding.
            if (original.pixelColor(x, y).alpha() != 255)
                continue;
            ++opaque;
            QCOMPARE(redImage.pixelColor(x, y), QColor(Qt::red));
            QCOMPARE(blueImage.pixelColor(x, y), QColor(Qt::blue));
        }
    }
    // Without this check an icon with no opaque pixel would pass with nothing compared.
    QVERIFY(opaque > 0);
}

// Widgets need a QApplication. The moc output is included below because the Q_OBJECT class is
// declared in a .cpp file.
CORVANE_TEST_MAIN_WITH(QApplication, TestLabel)
#include "tst_label.moc"
