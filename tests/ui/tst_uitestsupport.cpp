#include "../core/coretestsupport.h"
#include "uitestsupport.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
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
};

void TestUiTestSupport::answersMessageBoxByButtonText()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Delete"),
                    QStringLiteral("Delete the cable?"), QMessageBox::Yes | QMessageBox::No);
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
    QCOMPARE(countPixels(image, QColor(12, 22, 32), 2), 32);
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
    QVERIFY(!waitForSignal(&object, &QObject::objectNameChanged, 20));
}

void TestUiTestSupport::marksTranslations()
{
    MarkingTranslator only({QStringLiteral("A")});
    QCOMPARE(only.translate("A", "text"), QStringLiteral("[A] text"));
    QVERIFY(only.translate("B", "text").isEmpty());
    switchLanguage(&only, true);
    QCOMPARE(QCoreApplication::translate("A", "word"), QStringLiteral("[A] word"));
    switchLanguage(&only, false);
    QCOMPARE(QCoreApplication::translate("A", "word"), QStringLiteral("word"));
}

CORVANE_TEST_MAIN_WITH(QApplication, TestUiTestSupport)
#include "tst_uitestsupport.moc"
