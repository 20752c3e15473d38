// The small building blocks of the reporting side bar and pages, each on its own: the
// recommendation editor, the toggle refresh buttons, the sensitivity levels and the preview
// entry.

#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/reporting/basetexteditor.h"
#include "ui/reporting/reportingpreviewitemwidget.h"
#include "ui/reporting/sensitivitylevelwidget.h"
#include "ui/reporting/togglerefreshbutton.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A single-colour icon: a filled square on transparent ground.
QIcon squareIcon()
{
    // A new QPixmap holds undefined pixels, so it is made transparent before the square is drawn.
    // The square covers pixels 4 to 27 and so includes the centre, where iconColour() samples.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.fillRect(QRect(4, 4, 24, 24), Qt::black);
    // The painter is still in scope at the return, so painting is ended by hand before the pixmap
    // is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

// Reads the centre pixel of the pixmap on show. The button must already have an icon label, as the
// pointer is used unchecked.
QColor iconColour(const ToggleRefreshButton& button)
{
    const QImage image = button.iconLabel()->pixmap(Qt::ReturnByValue).toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

} // namespace

// Qt Test runs the private slots one by one, and each builds its own widgets, so no state passes
// between them. The class is declared in a .cpp file, which is why the moc output is included at
// the end.
class TestReportingItems : public QObject
{
    Q_OBJECT

private slots:
    void editorHandsOnHtmlWhenLeft();
    void editorFillsFromOutside();
    void buttonOutsideAGroupToggles();
    void groupKeepsOneChecked();
    void toggleReportsNothing();
    void iconFollowsThePalette();
    void addingAgainGivesANewId();
    void levelsInPicocoulomb_data();
    void levelsInPicocoulomb();
    void levelsOfEveryPhase();
    void previewScalesToItsWidth();
};

void TestReportingItems::editorHandsOnHtmlWhenLeft()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* editor = new BaseTextEditor(&window);
    auto* elsewhere = new QLineEdit(&window);
    layout->addWidget(editor);
    layout->addWidget(elsewhere);
    window.show();
    // Focus changes reach widgets only in an active window, so the steps below depend on this
    // wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Checked after the window is shown, because a child of a hidden window reports itself
    // invisible anyway.
    QVERIFY(!editor->findChild<QWidget*>(QStringLiteral("toolbarWidget"))->isVisible());
    // The spy starts after activation, so focus moves made while the window opened are not
    // counted.
    QSignalSpy lost(editor, &BaseTextEditor::focusLost);

    editor->textEdit()->setFocus();
    QTest::keyClicks(editor->textEdit(), QStringLiteral("Replace the joint at 412 m"));
    elsewhere->setFocus();
    QCOMPARE(lost.count(), 1);
    const QString html = lost.first().first().toString();
    QVERIFY(html.contains(QStringLiteral("charset=utf-8")));
    QVERIFY(html.contains(QStringLiteral("Replace the joint at 412 m")));

    // Leaving an unchanged text hands it on again.
    editor->textEdit()->setFocus();
    // The signal reports leaving, not changing: a receiver gets the same HTML a second time and
    // has to cope with the repeat.
    elsewhere->setFocus();
    QCOMPARE(lost.count(), 2);
    QCOMPARE(lost.last().first().toString(), html);
}

void TestReportingItems::editorFillsFromOutside()
{
    BaseTextEditor editor;
    QSignalSpy lost(&editor, &BaseTextEditor::focusLost);
    // setText() takes markup as well as plain text. Here the tags must vanish from the plain text
    // and the bold must survive as a font weight.
    editor.setText(QStringLiteral("<p>Joint <b>J2</b> discharges</p>"));
    QCOMPARE(editor.textEdit()->toPlainText(), QStringLiteral("Joint J2 discharges"));
    QVERIFY(editor.textEdit()->toHtml().contains(QStringLiteral("font-weight:600")));
    // An ampersand and a less-than sign alone do not make the text markup: both must come through
    // literally, and the earlier paragraph is replaced.
    editor.setText(QStringLiteral("Joints 3 & 4: <= 20 pC"));
    QCOMPARE(editor.textEdit()->toPlainText(), QStringLiteral("Joints 3 & 4: <= 20 pC"));

    editor.setHtmlText(QStringLiteral("<i>first</i>"));
    QCOMPARE(editor.textEdit()->toPlainText(), QStringLiteral("first"));
    // setPlainText() adds to the text instead of replacing it, and does not read "<third>" as a
    // tag. Moving the cursor to the end keeps the expected order independent of where
    // setHtmlText() left it.
    editor.textEdit()->moveCursor(QTextCursor::End);
    editor.setPlainText(QStringLiteral(" second"));
    editor.setPlainText(QStringLiteral(" <third>"));
    QCOMPARE(editor.textEdit()->toPlainText(), QStringLiteral("first second <third>"));
    editor.clear();
    QVERIFY(editor.textEdit()->toPlainText().isEmpty());
    // Filling or clearing from code must not look like the user leaving the editor.
    QCOMPARE(lost.count(), 0);
}

void TestReportingItems::buttonOutsideAGroupToggles()
{
    ToggleRefreshButton plain;
    plain.setText(QStringLiteral("Refresh"));
    QSignalSpy plainClicks(&plain, &ToggleRefreshButton::customClicked);
    // No release is sent: the button reacts to the press itself. The signal carries the checked
    // state, which stays false for a button that is not checkable.
    QTest::mousePress(&plain, Qt::LeftButton);
    QTest::mousePress(&plain, Qt::LeftButton);
    QCOMPARE(plainClicks.count(), 2);
    QVERIFY(!plainClicks.at(0).first().toBool() && !plainClicks.at(1).first().toBool());
    QVERIFY(!plain.isChecked());

    ToggleRefreshButton checkable;
    checkable.setCheckable(true);
    QSignalSpy clicks(&checkable, &ToggleRefreshButton::customClicked);
    QTest::mousePress(&checkable, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QVERIFY(clicks.last().first().toBool());
    QVERIFY(checkable.isChecked());
    // Outside a group a checkable button may be switched off again, so the second press reports
    // false.
    QTest::mousePress(&checkable, Qt::LeftButton);
    QCOMPARE(clicks.count(), 2);
    QVERIFY(!clicks.last().first().toBool());
    QVERIFY(!checkable.isChecked());
}

void TestReportingItems::groupKeepsOneChecked()
{
    QWidget panel;
    auto* automatic = new ToggleRefreshButton(&panel);
    auto* manual = new ToggleRefreshButton(&panel);
    for (ToggleRefreshButton* button : {automatic, manual})
        button->setCheckable(true);
    automatic->setText(QStringLiteral("Automatic"));
    manual->setText(QStringLiteral("Manual"));
    // The buttons were made checkable first, since setChecked() has no effect on a button that is
    // not. Being checked before it joins, this one must be taken over as the group's checked
    // member.
    automatic->setChecked(true);
    ToggleRefreshButtonGroup group;
    group.addButton(automatic);
    group.addButton(manual);
    QCOMPARE(group.checkedId(), group.id(automatic));
    QVERIFY(group.isExclusive());

    // Pressing the checked member keeps it checked.
    QSignalSpy automaticClicks(automatic, &ToggleRefreshButton::customClicked);
    QTest::mousePress(automatic, Qt::LeftButton);
    QCOMPARE(automaticClicks.count(), 1);
    QVERIFY(automaticClicks.last().first().toBool());
    QVERIFY(automatic->isChecked());

    QSignalSpy manualClicks(manual, &ToggleRefreshButton::customClicked);
    QTest::mousePress(manual, Qt::LeftButton);
    QCOMPARE(manualClicks.count(), 1);
    QVERIFY(manualClicks.last().first().toBool());
    // The group follows once the press has been shown.
    QVERIFY(automatic->isChecked());
    // The press has already been reported, yet the group still holds the old member. The switch
    // comes later through the event loop, which QTRY_COMPARE runs while it polls, so code reacting
    // to customClicked must not rely on checkedId() yet.
    QCOMPARE(group.checkedId(), group.id(automatic));
    QTRY_COMPARE(group.checkedId(), group.id(manual));
    QVERIFY(!automatic->isChecked());
    QVERIFY(manual->isChecked());
}

void TestReportingItems::toggleReportsNothing()
{
    ToggleRefreshButton button;
    button.setCheckable(true);
    QSignalSpy clicks(&button, &ToggleRefreshButton::customClicked);
    button.toggle();
    QVERIFY(button.isChecked());
    button.toggle();
    QVERIFY(!button.isChecked());
    // clicked() arrives after toggle() has returned, so a spy created only now still catches it.
    // Waiting for it gives a stray customClicked time to appear; without the wait, the zero below
    // would prove little.
    QVERIFY(QSignalSpy(&button, &QAbstractButton::clicked).wait(2000));
    QCOMPARE(clicks.count(), 0);
}

void TestReportingItems::iconFollowsThePalette()
{
    ToggleRefreshButton button;
    QVERIFY(!button.iconLabel());
    // A null icon must not create a label; the label appears with the first usable icon.
    button.setIcon(QIcon());
    QVERIFY(!button.iconLabel());
    button.setIcon(squareIcon());
    QVERIFY(button.iconLabel());
    const QColor colours[] = {QColor(Qt::red), QColor(Qt::blue)};
    // The icon is set once and only the palette changes, so the black square has to be recoloured
    // each time. Two colours in turn show that the tint is not fixed at the first one.
    for (const QColor& colour : colours) {
        QPalette palette = button.palette();
        palette.setColor(QPalette::ButtonText, colour);
        button.setPalette(palette);
        QVERIFY2(colorsClose(iconColour(button), colour),
                 qPrintable(iconColour(button).name() + QStringLiteral(" for ") + colour.name()));
    }
    // Disabled, it takes the disabled text colour.
    QPalette palette = button.palette();
    // The loop's setColor() without a colour group wrote blue to the disabled group too. Disabled
    // therefore needs a colour of its own for the check to tell the states apart.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::darkGreen);
    button.setPalette(palette);
    button.setEnabled(false);
    QVERIFY(colorsClose(iconColour(button), QColor(Qt::darkGreen)));
}

void TestReportingItems::addingAgainGivesANewId()
{
    ToggleRefreshButton first;
    ToggleRefreshButton second;
    ToggleRefreshButtonGroup group;
    group.addButton(&first);
    group.addButton(&second);
    const int before = group.id(&first);
    // Adding a member again does not list it twice but does replace its id, so an id kept from
    // before goes stale.
    group.addButton(&first);
    QVERIFY(group.id(&first) != before);
    QCOMPARE(group.buttons().count(&first), 1);
    QCOMPARE(group.buttons().size(), 2);
    QCOMPARE(first.group(), &group);

    ToggleRefreshButtonGroup other;
    // A button belongs to one group at a time: joining the second removes it from the first.
    other.addButton(&second);
    QCOMPARE(second.group(), &other);
    QCOMPARE(group.buttons(), QList<ToggleRefreshButton*>{&first});
}

void TestReportingItems::levelsInPicocoulomb_data()
{
    QTest::addColumn<double>("level");
    QTest::addColumn<QString>("text");
    // Levels are in coulomb and shown in picocoulomb: 5e-11 / 1e-12 = 50.
    QTest::newRow("table value") << 5e-11 << QStringLiteral("50 pC");
    QTest::newRow("smallest table value") << 1e-12 << QStringLiteral("1 pC");
    QTest::newRow("between the table's values") << 3e-12 << QStringLiteral("3 pC");
    QTest::newRow("a spin box value") << 437e-12 << QStringLiteral("437 pC");
    // Zero is a real level and keeps its unit, unlike the NaN of the next row, which shows a dash.
    QTest::newRow("none") << 0.0 << QStringLiteral("0 pC");
    // A report's record of a phase without a saved level holds no number.
    QTest::newRow("not saved") << qQNaN() << QStringLiteral("-");
}

void TestReportingItems::levelsInPicocoulomb()
{
    QFETCH(double, level);
    QFETCH(QString, text);
    SensitivityLevelWidget widget;
    widget.setSensitivity(1, level);
    QCOMPARE(widget.field(1)->text(), text);
    // Setting one phase leaves the others untouched, and a field that was never set is empty, not
    // "0 pC".
    QVERIFY(widget.field(0)->text().isEmpty());
    QVERIFY(widget.field(2)->text().isEmpty());
}

void TestReportingItems::levelsOfEveryPhase()
{
    SensitivityLevelWidget widget;
    // Phase 1000 stands for all three phases at once.
    widget.setSensitivity(1000, 2e-11);
    for (int phase = 0; phase < 3; ++phase) {
        QCOMPARE(widget.field(phase)->text(), QStringLiteral("20 pC"));
        QVERIFY(widget.field(phase)->isReadOnly());
    }
    // Phases 3 and -1 have no field and must be ignored. Had they been applied, a field would read
    // 1000 pC.
    widget.setSensitivity(3, 1e-9);
    widget.setSensitivity(-1, 1e-9);
    for (int phase = 0; phase < 3; ++phase)
        QCOMPARE(widget.field(phase)->text(), QStringLiteral("20 pC"));
    // The map replaces the whole set: phase 1 is missing from it and drops from 20 pC to 0 pC,
    // while the entry for phase 7 is ignored.
    widget.setSensitivities({{0, 1e-10}, {2, 5e-12}, {7, 1e-9}});
    QCOMPARE(widget.field(0)->text(), QStringLiteral("100 pC"));
    QCOMPARE(widget.field(1)->text(), QStringLiteral("0 pC"));
    QCOMPARE(widget.field(2)->text(), QStringLiteral("5 pC"));
    QCOMPARE(widget.findChild<Label*>(QStringLiteral("labelInfo"))->text(),
             QStringLiteral("For each phase, select the pulse with the lowest detectable "
                            "sensitivity and save it."));
}

void TestReportingItems::previewScalesToItsWidth()
{
    ReportingPreviewItemWidget item;
    item.resize(300, 400);
    item.show();
    QVERIFY(QTest::qWaitForWindowExposed(&item));
    item.setTitle(QStringLiteral("L2"));
    item.setAdditionalTitle(QStringLiteral("412.5 m"));
    item.setDescription(QStringLiteral("TDR plot of event 17"));
    QCOMPARE(item.titleLabel()->text(), QStringLiteral("L2"));
    QCOMPARE(item.extraLabel()->text(), QStringLiteral("412.5 m"));
    QCOMPARE(item.toolTip(), QStringLiteral("TDR plot of event 17"));
    // Read once the item is exposed and laid out, and before an image is set, so the check also
    // fails if a pixmap changes the scaled width.
    const int width = item.imageLabel()->width();
    // Both plots are 2:1, one likely to be shrunk and the other enlarged. With a label 280 wide,
    // each must come out as 280 x 140.
    for (const QSize& size : {QSize(1200, 600), QSize(100, 50)}) {
        QPixmap plot(size);
        plot.fill(Qt::darkCyan);
        item.setImage(plot);
        const QPixmap shown = item.imageLabel()->pixmap(Qt::ReturnByValue);
        QCOMPARE(shown.width(), width);
        QCOMPARE(shown.height(), width / 2);
        QVERIFY(colorsClose(shown.toImage().pixelColor(width / 2, width / 4), Qt::darkCyan));
        // The size hint has to leave room for the scaled image, or a layout could cut it off.
        QVERIFY(item.sizeHint().height() >= width / 2);
    }
}

// Widgets need a QApplication; a core application object would not do.
CORVANE_TEST_MAIN_WITH(QApplication, TestReportingItems)
#include "tst_reportingitems.moc"
