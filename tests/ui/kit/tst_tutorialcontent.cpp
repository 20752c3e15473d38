#include "../../core/coretestsupport.h"
#include "uitestsupport.h"

#include "core/globalconfiguration.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/label.h"
#include "ui/kit/pushbutton.h"
#include "ui/kit/startmenu.h"
#include "ui/kit/tutorialcontent.h"

#include <QApplication>
#include <QSignalSpy>

class TestTutorialContent : public QObject
{
    Q_OBJECT
private slots:
    void headerButtonAndCheckBox();
    void menuDisabledWhileShown();
    void closesByButtonAndEscape();
    void checkBoxWritesTheSetting();
    void withoutMenu();
};

void TestTutorialContent::headerButtonAndCheckBox()
{
    TutorialContent content(QSize(800, 600), nullptr);
    QCOMPARE(content.size(), QSize(800, 600));
    auto* header = content.findChild<Label*>(QStringLiteral("headerLabel"));
    QVERIFY(header);
    QCOMPARE(header->geometry(), QRect(0, 0, 800, 90));
    QCOMPARE(header->alignment(), Qt::AlignCenter);
    QCOMPARE(header->text(), QStringLiteral("Welcome!<br>Let's start with a short introduction."));

    auto* button = content.findChild<PushButton*>(QStringLiteral("continueButton"));
    auto* box = content.findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"));
    QVERIFY(button && box);
    QCOMPARE(button->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    QCOMPARE(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    // Below the header, with room for the steps between them.
    QVERIFY(button->y() >= 2 * TutorialContent::HeaderHeight);
    QVERIFY(box->y() > button->y());
    QVERIFY(qAbs(button->geometry().center().x() - content.width() / 2) <= 2);
    content.resize(1000, 700);
    QCOMPARE(header->geometry(), QRect(0, 0, 1000, 90));
}

void TestTutorialContent::menuDisabledWhileShown()
{
    StartMenu menu(QSize(100, 100), QSize(64, 64));
    menu.item(StartMenuItem::IndexReport)->setEnabled(false);
    {
        TutorialContent content(QSize(800, 600), &menu);
        for (int i = 0; i < StartMenuItem::IndexCount; ++i)
            QVERIFY(!menu.item(static_cast<StartMenuItem::Index>(i))->isEnabled());
        emit content.closeTutorial();
    }
    QVERIFY(menu.item(StartMenuItem::IndexSettings)->isEnabled());
    QVERIFY(!menu.item(StartMenuItem::IndexReport)->isEnabled());
}

void TestTutorialContent::closesByButtonAndEscape()
{
    TutorialContent content(QSize(800, 600), nullptr);
    content.show();
    QVERIFY(QTest::qWaitForWindowExposed(&content));
    QSignalSpy closed(&content, &TutorialContent::closeTutorial);
    QTest::mouseClick(content.findChild<PushButton*>(QStringLiteral("continueButton")),
                      Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QTest::keyClick(&content, Qt::Key_Escape);
    QCOMPARE(closed.count(), 2);
    QTest::keyClick(&content, Qt::Key_A);
    QCOMPARE(closed.count(), 2);
}

void TestTutorialContent::checkBoxWritesTheSetting()
{
    GlobalConfiguration* configuration = GlobalConfiguration::instance();
    configuration->setShowTutorial(true);
    TutorialContent content(QSize(800, 600), nullptr);
    auto* box = content.findChild<CheckBox*>(QStringLiteral("dontShowCheckbox"));
    box->setChecked(true);
    QVERIFY(!configuration->showTutorial());
    box->setChecked(false);
    QVERIFY(configuration->showTutorial());
    box->setChecked(true);
    QTest::keyClick(&content, Qt::Key_Escape);
    QVERIFY(!configuration->showTutorial());
    configuration->setShowTutorial(true);
}

void TestTutorialContent::withoutMenu()
{
    TutorialContent content(QSize(300, 200), nullptr);
    QSignalSpy closed(&content, &TutorialContent::closeTutorial);
    emit content.closeTutorial();
    QCOMPARE(closed.count(), 1);
}

CORVANE_TEST_MAIN_WITH(QApplication, TestTutorialContent)
#include "tst_tutorialcontent.moc"
