// The widgets that keep the measuring screen inside a 1280 px window, on the program's style
// sheet: a tool button that a squeezed row cannot cut off, a check box that breaks its text onto
// a second line and elides it only when even two lines are too wide, and the control panel that
// asks the side bar for no more width than its rows need.

#include "guitestenvironment.h"

#include "devices/measurementtestroutine.h"
#include "ui/kit/lefttoolbutton.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/righttoolbutton.h"
#include "ui/measurement/fulltexttoolbutton.h"
#include "ui/measurement/measurementcontrolwidget.h"
#include "ui/measurement/wrappingcheckbox.h"
#include "viewmodels/measuringviewmodel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <memory>

namespace {

const QString LongText = QStringLiteral("Switch to this view on any new event");

// True when the band of rows holds a pixel much darker than the band's first pixel.
bool hasInk(const QImage& image, int top, int bottom, int left)
{
    const QRgb background = image.pixel(image.width() - 1, top);
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        for (int x = left; x < image.width(); ++x) {
            if (qGray(background) - qGray(image.pixel(x, y)) > 80)
                return true;
        }
    }
    return false;
}

} // namespace

class TestSidebarLayout : public QObject
{
    Q_OBJECT

private slots:
    // A row asked to be far narrower than its buttons keeps each at the width of its shown
    // text, which breaks at the blank nearest the middle; text() stays as it was set. The plain
    // button of the kit beside it could be squeezed down to the style sheet's small minimum.
    void fullTextButtonIsNotSqueezed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two words")
            << QStringLiteral("Disturbance level") << QStringLiteral("Disturbance\nlevel");
        QTest::newRow("one word") << QStringLiteral("Measurement") << QStringLiteral("Measurement");
        QTest::newRow("no blank") << QStringLiteral("Q(t)/U(t)") << QStringLiteral("Q(t)/U(t)");
        QTest::newRow("several words")
            << LongText << QStringLiteral("Switch to this view\non any new event");
    }
    void fullTextButtonIsNotSqueezed()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* button = new FullTextToolButton<LeftToolButton>(&row);
        auto* plain = new LeftToolButton(&row);
        button->setText(text);
        plain->setText(text);
        layout->addWidget(button);
        layout->addWidget(plain);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        row.resize(60, row.height());
        layout->activate();

        QCOMPARE(button->text(), text);
        QCOMPARE(button->shownText(), shown);
        QVERIFY(button->width() >= button->sizeHint().width());
        QCOMPARE(button->minimumWidth(), button->sizeHint().width());
        QVERIFY(plain->minimumWidth() < plain->sizeHint().width());
        // The same measure as the kit's button, taken of the shown text.
        if (shown == text) {
            QCOMPARE(button->sizeHint().width(), plain->sizeHint().width());
        } else {
            QVERIFY(button->sizeHint().width() < plain->sizeHint().width());
            // Tall enough for the lines at the font in use, and never lower than the kit's button
            // (whose own minimum height may already hold two lines of a small font).
            QVERIFY(button->sizeHint().height() >= plain->sizeHint().height());
            QVERIFY(button->sizeHint().height() >= button->fontMetrics().size(0, shown).height());
        }
    }

    // A style sheet set later (another theme) polishes the button anew: its minimum follows the
    // new padding instead of falling back to the style sheet's small minimum.
    void fullTextButtonFollowsRestyling()
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* button = new FullTextToolButton<LeftToolButton>(&row);
        button->setText(QStringLiteral("Localisation"));
        layout->addWidget(button);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const int before = button->sizeHint().width();
        QCOMPARE(button->minimumWidth(), before);
        button->setStyleSheet(QStringLiteral("QToolButton { padding-left: 40px; }"));
        QTRY_VERIFY_WITH_TIMEOUT(button->minimumWidth() > before, 2000);
        QCOMPARE(button->minimumWidth(), button->sizeHint().width());
        row.resize(20, row.height());
        layout->activate();
        QVERIFY(button->width() >= button->sizeHint().width());

        // A screen re-polishes its buttons itself when a property the style sheet selects on
        // changes; that polish, too, must not leave the style sheet's small minimum behind.
        const int restyled = button->sizeHint().width();
        button->setProperty("checked", true);
        button->style()->unpolish(button);
        button->style()->polish(button);
        QTRY_COMPARE_WITH_TIMEOUT(button->minimumWidth(), restyled, 2000);
    }

    // Narrower than one line the text goes onto two lines, whole down to the box's minimum
    // (which a layout may give it); narrower still the lines are elided and the whole text
    // becomes the tool tip. The picture shows the second line.
    void checkBoxWrapsBeforeItElides_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("whole");
        QTest::newRow("one line") << QStringLiteral("hint") << 1 << true;
        QTest::newRow("wider than needed") << QStringLiteral("wide") << 1 << true;
        QTest::newRow("two lines") << QStringLiteral("two") << 2 << true;
        QTest::newRow("minimum") << QStringLiteral("minimum") << 2 << true;
        QTest::newRow("below the minimum") << QStringLiteral("below") << 2 << false;
    }
    void checkBoxWrapsBeforeItElides()
    {
        QFETCH(QString, width);
        QFETCH(int, lines);
        QFETCH(bool, whole);
        WrappingCheckBox box;
        box.setText(LongText);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QFontMetrics metrics = box.fontMetrics();
        // What the box and its gap take besides the text.
        const int frame = box.sizeHint().width() - metrics.horizontalAdvance(LongText);
        const QMap<QString, int> widths{
            {QStringLiteral("hint"), box.sizeHint().width()},
            {QStringLiteral("wide"), box.sizeHint().width() + 100},
            {QStringLiteral("two"),
             frame + metrics.horizontalAdvance(QStringLiteral("Switch to this view on any")) + 4},
            {QStringLiteral("minimum"), box.minimumSizeHint().width()},
            {QStringLiteral("below"), box.minimumSizeHint().width() - 8}};
        box.resize(widths.value(width), box.sizeHint().height());
        QApplication::processEvents();

        QCOMPARE(box.text(), LongText);
        QCOMPARE(box.shownLines().size(), lines);
        QCOMPARE(box.isTextWhole(), whole);
        QCOMPARE(box.toolTip(), whole ? QString() : LongText);
        if (whole)
            QCOMPARE(box.shownLines().join(QLatin1Char(' ')), LongText);
        QVERIFY(box.minimumSizeHint().width() < box.sizeHint().width());
        QVERIFY(box.sizeHint().height() >= 2 * metrics.lineSpacing());

        const QImage picture = box.grab().toImage();
        const int quarter = picture.height() / 4;
        const int textLeft = frame - 2;
        QVERIFY(hasInk(picture, quarter, picture.height() - quarter, textLeft));
        QCOMPARE(hasInk(picture, 0, quarter, textLeft), lines == 2);
    }

    // In a row that is too narrow the check box yields its width down to its minimum, so the
    // buttons beside it keep theirs.
    void checkBoxYieldsToButtons()
    {
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* button = new FullTextToolButton<LeftToolButton>(&row);
        button->setText(QStringLiteral("Localisation"));
        auto* box = new WrappingCheckBox(&row);
        box->setText(LongText);
        layout->addWidget(button);
        layout->addWidget(box);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const int needed = button->sizeHint().width() + box->minimumSizeHint().width() +
                           layout->spacing() + layout->contentsMargins().left() +
                           layout->contentsMargins().right();
        row.resize(needed + 30, row.height());
        layout->activate();
        QVERIFY(box->width() < box->sizeHint().width());
        QVERIFY(box->width() >= box->minimumSizeHint().width());
        QVERIFY(button->width() >= button->sizeHint().width());
        QCOMPARE(row.minimumSizeHint().width(), needed);
    }

    // The control panel sets the side bar's width: it asks no more than its narrowest rows, and
    // there its page buttons still show their whole texts.
    void controlPanelAsksItsNarrowestWidth()
    {
        MeasuringViewModel viewModel;
        MeasurementTestRoutine routine(&viewModel);
        MeasurementControlWidget panel(&viewModel, &routine);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        panel.adjustSize();
        QApplication::processEvents();
        const MeasurementControlWidget::Ui& ui = panel.ui();
        QCOMPARE(panel.sizeHint().width(), panel.minimumSizeHint().width());
        QCOMPARE(panel.width(), panel.sizeHint().width());
        QVERIFY(panel.sizeHint().width() < ui.stackWidgetButtonsRow->layout()->sizeHint().width());
        for (QWidget* button :
             {static_cast<QWidget*>(ui.noiseButton), static_cast<QWidget*>(ui.measurementButton),
              static_cast<QWidget*>(ui.infoButton)}) {
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(button->objectName()));
        }
        QCOMPARE(ui.noiseButton->text(), QStringLiteral("Disturbance level"));
        auto* noise = dynamic_cast<FullTextToolButton<LeftToolButton>*>(ui.noiseButton);
        QVERIFY(noise);
        QCOMPARE(noise->shownText(), QStringLiteral("Disturbance\nlevel"));
        // The save buttons below fit the same width.
        for (QWidget* button : {static_cast<QWidget*>(ui.saveMeasurementButton),
                                static_cast<QWidget*>(ui.autoSaveCheckBox)})
            QVERIFY(button->sizeHint().width() <= panel.width());
    }
};

CORVANE_GUI_TEST_MAIN(TestSidebarLayout)

#include "tst_sidebarlayout.moc"
