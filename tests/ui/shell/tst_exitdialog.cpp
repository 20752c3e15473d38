/*
 * Checks the question asked before the program ends: the safety rules it shows, its fixed size,
 * the button that gets the focus and the result each way of closing it gives. The dialog runs both
 * modeless, through show(), where layout and focus are inspected, and through exec(), where an
 * answer must be arranged beforehand because the call blocks. Texts are read from labels found by
 * object name, and once more under a marking translator. A grabbed picture confirms that the icon
 * is painted.
 */
#include "../../core/coretestsupport.h"
#include "shelltestsupport.h"
#include "uitestsupport.h"

#include "ui/kit/label.h"
#include "ui/shell/exitdialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

class TestExitDialog : public QObject
{
    Q_OBJECT
private slots:
    void rulesQuestionAndFocus();
    void answers();
    void textsRetranslate();
    void picture();
};

void TestExitDialog::rulesQuestionAndFocus()
{
    ExitDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("ExitDialog"));
    QVERIFY(dialog.isModal());
    QCOMPARE(dialog.windowTitle(), QCoreApplication::applicationName());
    QVERIFY(!dialog.windowTitle().isEmpty());
    const QList<QPair<const char*, QString>> texts{
        {"label_2", QStringLiteral("Five safety rules")},
        {"label_4", QStringLiteral("1. De-energise")},
        {"label_5", QStringLiteral("2. Protect against re-energising")},
        {"label_6", QStringLiteral("3. Confirm absence of voltage")},
        {"label_7", QStringLiteral("4. Ground and short-circuit")},
        {"label_9", QStringLiteral("5. Cover up or bar-off neighbouring energised parts")},
        {"label_3", QStringLiteral("Do you really want to exit?")}};
    for (const auto& text : texts) {
        auto* label = dialog.findChild<Label*>(QString::fromLatin1(text.first));
        // Stops with the label's object name as the message, before the null pointer would be
        // used.
        QVERIFY2(label, text.first);
        QCOMPARE(label->text(), text.second);
    }
    QVERIFY(dialog.findChild<Label*>(QStringLiteral("label_2"))->font().bold());
    QCOMPARE(dialog.findChild<Label*>(QStringLiteral("label_9"))->font().pointSize(), 8);
    auto* icon = dialog.findChild<Label*>(QStringLiteral("exitIcon"));
    QVERIFY(icon && icon->text().isEmpty());
    QCOMPARE(icon->minimumSize(), QSize(100, 100));

    // Fixed to its size hint: it cannot be resized.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    dialog.show();
    // Size and focus are settled by the window system, so the checks that follow need a window
    // that is really exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize before = dialog.size();
    // Equal minimum and maximum sizes make resize() clamp the request, so asking for 200 by 100
    // pixels more must change nothing.
    dialog.resize(before + QSize(200, 100));
    QCOMPARE(dialog.size(), before);

    QPushButton* no = dialog.buttonBox()->button(QDialogButtonBox::No);
    QPushButton* yes = dialog.buttonBox()->button(QDialogButtonBox::Yes);
    QVERIFY(yes && no);
    QCOMPARE(yes->text(), QStringLiteral("Yes"));
    QCOMPARE(no->text(), QStringLiteral("No"));
    // No holds the focus, so a hasty press of the space bar doesn't end the program. The focus
    // arrives with window activation, hence the polling.
    QTRY_VERIFY(no->hasFocus());
}

void TestExitDialog::answers()
{
    {
        ExitDialog dialog;
        // Has to exist before exec(), which doesn't return until the dialog is closed; the answer
        // comes from inside its event loop.
        ModalAnswer answer(QStringLiteral("Yes"));
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(answer.answered());
    }
    {
        ExitDialog dialog;
        ModalAnswer answer(QStringLiteral("No"));
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
    {
        // Escape counts as No.
        ExitDialog dialog;
        // A zero timer fires once exec() has started its event loop. The key goes to the widget
        // holding the focus, as a real key press would, or to the dialog itself when nothing has
        // the focus yet.
        QTimer::singleShot(0, &dialog, [&dialog] {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget()
                                                        : static_cast<QWidget*>(&dialog),
                            Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
    {
        // So does closing the window.
        ExitDialog dialog;
        QTimer::singleShot(0, &dialog, &QDialog::close);
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
}

void TestExitDialog::textsRetranslate()
{
    ExitDialog dialog;
    MarkingTranslator translator({QStringLiteral("ExitDialog")});
    // The language change reaches the widgets through events, so the texts are polled for and not
    // compared straight away.
    switchLanguage(&translator, true);
    QTRY_COMPARE(
        dialog.findChild<Label*>(QStringLiteral("label_4"))->text(),
        MarkingTranslator::marked(QStringLiteral("ExitDialog"), QStringLiteral("1. De-energise")));
    // The button box renames its standard buttons when the language change reaches it, which
    // may come after the labels' change; the dialog names them again after that.
    QTRY_COMPARE(dialog.buttonBox()->button(QDialogButtonBox::No)->text(),
                 MarkingTranslator::marked(QStringLiteral("ExitDialog"), QStringLiteral("No")));
    switchLanguage(&translator, false);
    QTRY_COMPARE(dialog.buttonBox()->button(QDialogButtonBox::No)->text(), QStringLiteral("No"));
}

void TestExitDialog::picture()
{
    ExitDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = grabImage(&dialog);
    QVERIFY(!saveTestImage(image, QStringLiteral("exitdialog.png")).isEmpty());
    // The bulb is drawn: the icon's area holds more than its background.
    auto* icon = dialog.findChild<Label*>(QStringLiteral("exitIcon"));
    // Maps the icon into dialog coordinates, since the grabbed image covers the whole dialog.
    const QRect area(icon->mapTo(&dialog, QPoint(0, 0)), icon->size());
    const QColor background = image.pixelColor(area.topLeft());
    // The icon's top left pixel stands for the background. For an icon of 100 by 100 pixels, fewer
    // than 9000 of the 10000 may match it, so a blank icon fails.
    QVERIFY(countPixels(image, area, background, 30) < area.width() * area.height() * 9 / 10);
}

CORVANE_SHELL_TEST_MAIN(TestExitDialog, QStringList())
#include "tst_exitdialog.moc"
