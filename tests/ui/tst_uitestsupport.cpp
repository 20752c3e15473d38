/*
 * Runs the shared GUI helpers against small widgets whose outcome is known beforehand, so a
 * failure here points at the helper and not at a screen. A ModalAnswer is set up before exec()
 * blocks and presses the button from within the dialog's event loop. The layout check is driven by
 * a table: its _data function names a kind of damage and a piece of the expected message, and the
 * test builds, shows and inspects one window per row.
 */
#include "../core/coretestsupport.h"
#include "layoutcheck.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

// The shared GUI test helpers do what later screen tests rely on.
class TestUiTestSupport : public QObject
{
    Q_OBJECT
private slots:
    void answersMessageBoxByButtonText();
    void answersDialogAndIgnoresOtherButtons();
    void noDialogMeansNoAnswer();
    void grabsAndCountsPixels();
    void waitsForSignals();
    void marksTranslations();
    void layoutCheckFindsWhatIsUnreadable_data();
    void layoutCheckFindsWhatIsUnreadable();
};

void TestUiTestSupport::answersMessageBoxByButtonText()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete"),
                    QStringLiteral("Delete the cable?"), QMessageBox::Yes | QMessageBox::No);
    // The text carries a mnemonic marker while the answer below asks for plain "No", so the match
    // has to disregard the ampersand. Setting it also keeps the test independent of the style's
    // own label.
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    ModalAnswer answer(QStringLiteral("No"));
    QCOMPARE(box.exec(), int(QMessageBox::No));
    QVERIFY(answer.answered());
    QCOMPARE(answer.dialogTitle(), QStringLiteral("Delete"));
    QCOMPARE(answer.dialogText(), QStringLiteral("Delete the cable?"));
}

void TestUiTestSupport::answersDialogAndIgnoresOtherButtons()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* hidden = new QPushButton(QStringLiteral("Apply"), &dialog);
    hidden->hide();
    // Gives the hidden button a result of its own: if it were clicked, exec() would return 7 and
    // the comparison with Rejected would fail.
    connect(hidden, &QPushButton::clicked, &dialog, [&] { dialog.done(7); });
    layout->addWidget(hidden);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    ModalAnswer answer(QStringLiteral("Cancel"));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(answer.answered());
}

void TestUiTestSupport::noDialogMeansNoAnswer()
{
    ModalAnswer answer(QStringLiteral("OK"), 100);
    QVERIFY(answer.isWaiting());
    // No dialog is opened, so the wait has to end by itself. The macro keeps the event loop
    // turning for up to 5000 ms, which leaves room on a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!answer.isWaiting(), 5000);
    QVERIFY(!answer.answered());
}

void TestUiTestSupport::grabsAndCountsPixels()
{
    QWidget widget;
    widget.setAutoFillBackground(true);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    widget.setPalette(palette);
    widget.resize(8, 4);
    const QImage image = grabImage(&widget);
    QCOMPARE(image.size(), QSize(8, 4));
    // The tolerance applies to each colour channel: 12, 22, 32 is off by 2 in each from the
    // painted 10, 20, 30, so 2 matches all 8 x 4 = 32 pixels and 1 matches none.
    QCOMPARE(countPixels(image, QColor(12, 22, 32), 2), 32);
    // The rectangle reaches past the image and is cut to it: columns 6 and 7 over 4 rows leave 8
    // pixels.
    QCOMPARE(countPixels(image, QRect(6, 0, 10, 10), QColor(10, 20, 30), 0), 8);
    QCOMPARE(countPixels(image, QColor(12, 22, 32), 1), 0);
    const QString path = saveTestImage(image, QStringLiteral("support.png"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(QImage(path).size(), QSize(8, 4));
}

void TestUiTestSupport::waitsForSignals()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(10);
    QVERIFY(waitForSignal(&timer, &QTimer::timeout, [&] { timer.start(); }));
    // A signal emitted inside the trigger counts too.
    QObject object;
    QVERIFY(waitForSignal(
        &object, &QObject::objectNameChanged, [&] { object.setObjectName(QStringLiteral("x")); },
        10));
    // Without a trigger nothing renames the object, so the wait has to run out and report false.
    QVERIFY(!waitForSignal(&object, &QObject::objectNameChanged, 20));
}

void TestUiTestSupport::marksTranslations()
{
    MarkingTranslator only({QStringLiteral("A")});
    QCOMPARE(only.translate("A", "text"), QStringLiteral("[A] text"));
    // An empty result is how a QTranslator says it has no entry, which lets Qt go on to the source
    // text.
    QVERIFY(only.translate("B", "text").isEmpty());
    switchLanguage(&only, true);
    QCOMPARE(QCoreApplication::translate("A", "word"), QStringLiteral("[A] word"));
    switchLanguage(&only, false);
    QCOMPARE(QCoreApplication::translate("A", "word"), QStringLiteral("word"));
}

// One window with one fault each (or none): the check names the fault and the widget.
void TestUiTestSupport::layoutCheckFindsWhatIsUnreadable_data()
{
    // kind picks the branch that damages the window; fault is a fragment the message must contain,
    // and an empty one means that no fault may be reported.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fault");
    QTest::newRow("readable") << "none" << QString();
    QTest::newRow("label too narrow") << "narrow label"
                                      << "draws its text";
    QTest::newRow("button too narrow") << "narrow button"
                                       << "needs";
    QTest::newRow("tiny font") << "tiny font"
                               << "below 7/10";
    QTest::newRow("sideways scrolling") << "wide list"
                                        << "scrolls sideways";
    QTest::newRow("covered text") << "covered"
                                  << "painted over";
    QTest::newRow("faint text") << "faint"
                                << "contrast";
    QTest::newRow("shortened text") << "shortened"
                                    << "shortened";
}

void TestUiTestSupport::layoutCheckFindsWhatIsUnreadable()
{
    QFETCH(QString, kind);
    QFETCH(QString, fault);
    QWidget window;
    window.setFixedSize(400, 300);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(palette);
    auto* label = new QLabel(QStringLiteral("Cable number"), &window);
    label->setObjectName(QStringLiteral("subject"));
    label->move(10, 10);
    label->adjustSize();
    if (kind == QLatin1String("narrow label"))
        label->resize(label->width() / 2, label->height());
    if (kind == QLatin1String("narrow button")) {
        auto* button = new QPushButton(QStringLiteral("Save all changes"), &window);
        button->setObjectName(QStringLiteral("subject"));
        button->setGeometry(10, 60, 40, 40);
    }
    if (kind == QLatin1String("tiny font")) {
        QFont tiny = label->font();
        // Half the size is below the 7/10 limit. The label keeps the size it got for the larger
        // font, so the text still fits and only the font is reported.
        tiny.setPointSizeF(label->font().pointSizeF() * 0.5);
        label->setFont(tiny);
    }
    if (kind == QLatin1String("wide list")) {
        auto* list = new QListWidget(&window);
        list->setObjectName(QStringLiteral("subject"));
        list->addItem(QString(60, QLatin1Char('W')));
        list->setGeometry(10, 60, 150, 100);
    }
    if (kind == QLatin1String("covered")) {
        auto* cover = new QWidget(&window);
        // Without this a plain QWidget paints no background and would cover nothing. Being created
        // after the label, it lies above it.
        cover->setAutoFillBackground(true);
        QPalette grey = cover->palette();
        grey.setColor(QPalette::Window, Qt::darkGray);
        cover->setPalette(grey);
        // Only the left edge moves, so the cover hides the right half of the label.
        cover->setGeometry(label->geometry().adjusted(label->width() / 2, 0, 0, 0));
    }
    if (kind == QLatin1String("faint")) {
        QPalette faint = label->palette();
        // Light grey on white has a contrast of only about 1.7 to 1.
        faint.setColor(QPalette::WindowText, QColor(0xc8, 0xc8, 0xc8));
        label->setPalette(faint);
    }
    if (kind == QLatin1String("shortened")) {
        // The text itself ends in an ellipsis; adjusting the size afterwards makes it fit, so it
        // is reported as shortened and not as too narrow.
        label->setText(QStringLiteral("Last Me") + QChar(0x2026));
        label->adjustSize();
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QStringList faults = GuiTest::layoutFaults({&window});
    if (fault.isEmpty()) {
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        return;
    }
    // Exactly one: the damage must not set off a second finding as well.
    QCOMPARE(faults.size(), 1);
    QVERIFY2(faults.first().contains(QStringLiteral("#subject")) && faults.first().contains(fault),
             qPrintable(faults.first()));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestUiTestSupport)
#include "tst_uitestsupport.moc"
