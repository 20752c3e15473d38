/*
 * Checks how message pop-ups are shown, stacked, coloured and removed on a real window, and how
 * the log dialog lists the same messages. A message reaches the container either directly or
 * through the Messenger singleton's signal, and the container makes one pop-up for it, whose
 * place, look and timer are then measured. Each test gets a fresh window and container, while the
 * configuration and the messenger live for the whole run, so changed settings are put back and
 * message counts are taken relative to an earlier count. The data folder has to be removed before
 * the configuration is first asked for, because the timeout tests depend on a start without stored
 * values.
 */
#include "../../core/coretestsupport.h"
#include "uitestsupport.h"
#include "datafolder.h"

#include "core/globalconfiguration.h"
#include "core/messagetablemodel.h"
#include "core/messenger.h"
#include "ui/kit/label.h"
#include "ui/kit/notificationcontainer.h"
#include "ui/kit/notificationlogdialog.h"
#include "ui/kit/notificationwidget.h"
#include "ui/kit/tableview.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTimer>

namespace {
// Messages made in one millisecond would tie in the log's time order.
void nextMillisecond()
{
    // Spins until the clock shows any other value, which takes about a millisecond at most.
    // Testing for inequality rather than "later" also ends the loop if the clock is set back.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    while (QDateTime::currentMSecsSinceEpoch() == now) {
    }
}

// Waits before building, so the message gets a later time than one made just before it. Messages
// from here are handed straight to a container and do not add to the messenger's count.
Message makeMessage(int type, const QString& title, const QString& text = QString())
{
    nextMillisecond();
    return Message(type, title, text, true);
}

// An empty name matches any timer, so the type and the direct-child limit do the selecting; timers
// deeper down, inside a label for instance, are not considered. Callers use the result unchecked,
// so the pop-up must own such a timer.
QTimer* autoCloseTimer(NotificationWidget* widget)
{
    return widget->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
}

// The point is in the named part's own coordinates. The whole widget is grabbed and the point
// mapped into it, so the colour is the one finally seen there, with parents and children painted.
// The part must exist, and the mapped point serves directly as a pixel index.
QColor colorAt(QWidget* widget, const char* name, QPoint point)
{
    auto* part = widget->findChild<QWidget*>(QLatin1String(name));
    return grabImage(widget).pixelColor(part->mapTo(widget, point));
}
} // namespace

// Qt Test runs the slots in the order declared here, with init() and cleanup() around every test
// and every data row.
class TestNotifications : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartWritesTimeouts();
    void popUpForm();
    void popUpsStackAndSlideUp();
    void popUpsKeepClearOfTheTaskBand();
    void colourAndIconByType_data();
    void colourAndIconByType();
    void messageWithoutText();
    void markupIsShownAsText();
    void noPopUpWhileWindowIsAway();
    void popUpsLeaveTheActiveWindowActive();
    void visibilityOnlyOnWindows();
    void logDialog();

private:
    // Parent of the container, the pop-ups and the dialogs, so deleting it takes them all down.
    QWidget* m_window = nullptr;
    // Owned by m_window and therefore not deleted on its own.
    NotificationContainer* m_container = nullptr;
};

void TestNotifications::initTestCase()
{
    // A first start: the configuration is made anew from nothing.
    QVERIFY(DataFolder::remove(QDir::current().filePath(QStringLiteral("data"))));
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // The second argument is the value returned when nothing is stored, so getting -1 back shows
    // that no timeout exists yet. This has to run before init() builds the first container.
    for (int type = 0; type <= 5; ++type)
        QCOMPARE(config->notificationTimeout(type, -1), -1);
}

void TestNotifications::init()
{
    m_window = new QWidget;
    m_window->setGeometry(100, 80, 900, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Made only once the window is exposed, since messages that arrive while the window is hidden
    // or minimized get no pop-up.
    m_container = new NotificationContainer(m_window);
}

void TestNotifications::cleanup()
{
    // Also destroys the container, and with it any connection from the messenger that a failed
    // check left in place by returning early. Without that, the next test's messages would reach
    // an old container.
    delete m_window;
    m_window = nullptr;
    m_container = nullptr;
}

void TestNotifications::firstStartWritesTimeouts()
{
    GlobalConfiguration* config = GlobalConfiguration::instance();
    // Indexed by the message type's number, in milliseconds. initTestCase() found none of these
    // stored; since then init() has built a container.
    const int expected[] = {4000, 8000, 4000, 8000, 4000, 4000};
    for (int type = 0; type <= 5; ++type)
        QCOMPARE(config->notificationTimeout(type, -1), expected[type]);

    // A configured timeout is kept and used.
    config->setNotificationTimeout(Message::Warning, 2000);
    // Built after the change to 2000, to show that a new container leaves a stored timeout alone
    // and only supplies what is absent.
    NotificationContainer another(m_window);
    QCOMPARE(config->notificationTimeout(Message::Warning, -1), 2000);
    another.newNotification(makeMessage(Message::Warning, QStringLiteral("Disk")));
    another.newNotification(makeMessage(Message::Error, QStringLiteral("Device")));
    // The pop-ups are listed in order of arrival: the first takes the changed 2000, the second the
    // untouched 8000 for errors.
    QCOMPARE(autoCloseTimer(another.notifications().at(0))->interval(), 2000);
    QCOMPARE(autoCloseTimer(another.notifications().at(1))->interval(), 8000);
    QVERIFY(autoCloseTimer(another.notifications().at(0))->isActive());
    // The configuration is shared by all later tests, and a new container would not overwrite the
    // 2000.
    config->setNotificationTimeout(Message::Warning, 8000);
}

void TestNotifications::popUpForm()
{
    m_container->newNotification(makeMessage(Message::Info, QStringLiteral("Saved")));
    NotificationWidget* widget = m_container->notifications().first();
    QCOMPARE(widget->objectName(), QStringLiteral("NotificationWidget"));
    QCOMPARE(widget->minimumWidth(), 300);
    // The names are part of what is checked: other tests here find the frame and the labels by
    // them. Passing the name to QVERIFY2 makes a failure say which part is absent.
    for (const char* name : {"verticalLayout", "horizontalLayout", "verticalLayout_2",
                             "verticalLayout_3", "horizontalLayout_2"})
        QVERIFY2(widget->findChild<QLayout*>(QLatin1String(name)), name);
    for (const char* name : {"contentFrame", "widget", "messageFrame", "buttonWidget"})
        QVERIFY2(widget->findChild<QWidget*>(QLatin1String(name)), name);
    for (const char* name : {"titleLabel", "textLabel", "sideLabel"})
        QVERIFY2(widget->findChild<Label*>(QLatin1String(name)), name);
    auto* title = widget->findChild<Label*>(QStringLiteral("titleLabel"));
    QCOMPARE(title->minimumHeight(), 30);
    QVERIFY(title->font().bold());
    QCOMPARE(widget->findChild<Label*>(QStringLiteral("sideLabel"))->minimumWidth(), 20);
    // The button row is present but hidden for a plain message like this one.
    QVERIFY(widget->findChild<QWidget*>(QStringLiteral("buttonWidget"))->isHidden());
    QVERIFY(widget->windowFlags() & Qt::Tool);
    QVERIFY(widget->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(widget->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(widget->testAttribute(Qt::WA_TranslucentBackground));
    QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    // The pop-up is a child of the window in ownership only. Its flags make it a window of its
    // own, so its pos() is in screen coordinates, which the position tests rely on.
    QCOMPARE(widget->parentWidget(), m_window);
    QVERIFY(widget->isVisible());
    QVERIFY(m_container->isVisible());
}

void TestNotifications::popUpsStackAndSlideUp()
{
    const int topBarHeight = 50;
    // Offsets count from the window's top left corner. With the window at 100,80 the first pop-up
    // belongs at x = 100 + 6 = 106 and y = 80 + 50 + 38 = 168.
    m_container->setTopOffset(topBarHeight + 38);
    m_container->setLeftOffset(6);
    connect(Messenger::instance(), &Messenger::newMessage, m_container,
            &NotificationContainer::newNotification);
    // Sender and receiver share a thread, so each call has run the container's slot by the time it
    // returns and the list can be read without waiting.
    Messenger::instance()->addMessage(Message::Info, QStringLiteral("One"), QStringLiteral("a"));
    Messenger::instance()->addMessage(Message::Warning, QStringLiteral("Two"), QString());
    Messenger::instance()->addMessage(Message::Error, QStringLiteral("Three"),
                                      QStringLiteral("b\nc"));
    const QList<NotificationWidget*> shown = m_container->notifications();
    QCOMPARE(shown.size(), 3);

    // Read back from the window instead of reusing the numbers from init(), because a window
    // manager may place it elsewhere.
    const int x = m_window->geometry().x() + 6;
    int y = m_window->geometry().y() + topBarHeight + 38;
    for (NotificationWidget* widget : shown) {
        QCOMPARE(widget->pos(), QPoint(x, y));
        // The hint is raised to the minimum in each direction: a hint of 180 x 60 with the minimum
        // width of 300 gives 300 x 60.
        QCOMPARE(widget->size(), widget->sizeHint().expandedTo(widget->minimumSize()));
        // The next pop-up starts exactly where this one ends, with no gap.
        y += widget->height();
    }

    // The oldest leaves after its fade-out; the others slide up in its place.
    // Asked twice (its timer and a button), it still leaves once.
    QSignalSpy finished(shown.at(0), &NotificationWidget::finished);
    shown.at(0)->hideNotification();
    shown.at(0)->on_acceptButton_clicked();
    QVERIFY(finished.wait(5000));
    // The signal carries the message's id, which tells the receiver which pop-up is done.
    QCOMPARE(finished.first().at(0).toInt(), shown.at(0)->messageId());
    QCOMPARE(m_container->notifications().size(), 2);
    const int top = m_window->geometry().y() + topBarHeight + 38;
    // The list was copied before the removal, so indexes 1 and 2 still mean the second and third
    // pop-up. The slide is animated, hence the polling.
    QTRY_COMPARE_WITH_TIMEOUT(shown.at(1)->pos(), QPoint(x, top), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(shown.at(2)->pos(), QPoint(x, top + shown.at(1)->height()), 2000);
    // Counted only after the slide, which gives a second signal from the double request time to
    // turn up.
    QCOMPARE(finished.count(), 1);

    // Moving the window takes the column along.
    m_window->move(300, 200);
    // Unlike the slide after a removal, this places the pop-ups at once, so the next check does
    // not wait.
    m_container->refreshNotificationPosition();
    QCOMPARE(shown.at(1)->pos(),
             QPoint(m_window->geometry().x() + 6, m_window->geometry().y() + topBarHeight + 38));
    disconnect(Messenger::instance(), nullptr, m_container, nullptr);
}

// While the band the pop-ups keep clear of is shown they stand below it, covering none of it;
// with its page hidden they stand below the top bar again.
void TestNotifications::popUpsKeepClearOfTheTaskBand()
{
    const int topBarHeight = 50;
    // The usual place lies inside the band on purpose: the column would start 88 below the
    // window's top, while the band covers 50 to 170. Without the clearance the first pop-up would
    // overlap it.
    m_container->setTopOffset(topBarHeight + 38);
    m_container->setLeftOffset(6);
    auto* page = new QWidget(m_window);
    page->setGeometry(0, topBarHeight, m_window->width(), m_window->height() - topBarHeight);
    auto* band = new QLabel(QStringLiteral("K-2041  Riverside substation  Uo: 14.14 kV"), page);
    band->setGeometry(0, 0, page->width(), 120);
    page->show();
    m_container->setKeepClear(band);

    connect(Messenger::instance(), &Messenger::newMessage, m_container,
            &NotificationContainer::newNotification);
    Messenger::instance()->addMessage(Message::Warning, QStringLiteral("Over the band?"),
                                      QString());
    Messenger::instance()->addMessage(Message::Info, QStringLiteral("Second"), QString());
    disconnect(Messenger::instance(), nullptr, m_container, nullptr);
    const QList<NotificationWidget*> shown = m_container->notifications();
    QCOMPARE(shown.size(), 2);
    // Mapped to the screen because the pop-ups' frames are in screen coordinates while the band's
    // own geometry is relative to its page.
    const QRect bandArea(band->mapToGlobal(QPoint(0, 0)), band->size());
    for (NotificationWidget* widget : shown)
        QVERIFY2(!widget->frameGeometry().intersects(bandArea),
                 qPrintable(QStringLiteral("pop-up at %1,%2 over the band down to %3")
                                .arg(widget->x())
                                .arg(widget->y())
                                .arg(bandArea.bottom())));
    QCOMPARE(shown.at(1)->y(), shown.at(0)->y() + shown.at(0)->height());

    // Another screen: the column moves up at once.
    page->hide();
    // Only the page was hidden, not the band itself, so the container has to react to the band
    // vanishing along with its parent.
    QCOMPARE(shown.at(0)->pos(), QPoint(m_window->geometry().x() + 6,
                                        m_window->geometry().y() + topBarHeight + 38));
    // The band taller, shown again: the column follows it.
    band->setFixedHeight(200);
    page->show();
    // The band now ends 50 + 200 = 250 below the window's top, and the column starts 4 further
    // down, at 254.
    QCOMPARE(shown.at(0)->y(), band->mapToGlobal(QPoint(0, band->height())).y() + 4);
}

void TestNotifications::colourAndIconByType_data()
{
    // The type is the input. "content" and "side" are the expected backgrounds of the frame and
    // the side label, "text" is the tint of the icon and "icon" the first part of its resource
    // name.
    QTest::addColumn<int>("type");
    QTest::addColumn<QColor>("content");
    QTest::addColumn<QColor>("side");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QString>("icon");
    const QColor blue(0x07, 0xAB, 0xFB), darkBlue(0x00, 0x66, 0x99), blueText(0x00, 0x2A, 0x3E);
    QTest::newRow("info") << int(Message::Info) << blue << darkBlue << blueText
                          << QStringLiteral("Info");
    QTest::newRow("warning") << int(Message::Warning) << QColor(0xFF, 0xAF, 0x5A)
                             << QColor(0xF7, 0x8E, 0x1E) << QColor(0x41, 0x27, 0x0C)
                             << QStringLiteral("Warning");
    // Success has no look of its own: it shares the colours and the icon of Info. Debug shares
    // only the colours.
    QTest::newRow("success") << int(Message::Success) << blue << darkBlue << blueText
                             << QStringLiteral("Info");
    QTest::newRow("error") << int(Message::Error) << QColor(0xFF, 0x2B, 0x2B)
                           << QColor(0xCC, 0x00, 0x00) << QColor(0x32, 0x04, 0x04)
                           << QStringLiteral("Error");
    QTest::newRow("debug") << int(Message::Debug) << blue << darkBlue << blueText
                           << QStringLiteral("Debug");
}

void TestNotifications::colourAndIconByType()
{
    QFETCH(int, type);
    QFETCH(QColor, content);
    QFETCH(QColor, side);
    QFETCH(QColor, text);
    QFETCH(QString, icon);

    m_container->newNotification(makeMessage(type, QStringLiteral("Title"), QStringLiteral("x")));
    NotificationWidget* widget = m_container->notifications().first();
    saveTestImage(grabImage(widget), QStringLiteral("popup-%1.png").arg(QTest::currentDataTag()));
    QCOMPARE(widget->property("Type").toInt(), type);
    // Away from the texts: the middle of the frame's bottom edge.
    const QSize frame = widget->findChild<QWidget*>(QStringLiteral("contentFrame"))->size();
    // For a frame of 300 x 60 this is the point 150,56.
    const QPoint plain(frame.width() / 2, frame.height() - 4);
    // Compared with a small tolerance, and the colour found is printed with its alpha, so a
    // see-through frame can be told from a wrongly coloured one.
    QVERIFY2(colorsClose(colorAt(widget, "contentFrame", plain), content, 2),
             qPrintable(colorAt(widget, "contentFrame", plain).name(QColor::HexArgb)));
    QVERIFY(colorsClose(colorAt(widget, "sideLabel", QPoint(1, 1)), side, 2));

    // The side label shows the type's icon, tinted in the label's text colour.
    auto* sideLabel = widget->findChild<Label*>(QStringLiteral("sideLabel"));
    QCOMPARE(sideLabel->palette().color(QPalette::WindowText), text);
    const QImage shown = sideLabel->pixmap(Qt::ReturnByValue).toImage();
    // Built from the resource in two steps, scaled to 16 x 16 and then recoloured, so the
    // comparison can be exact pixel by pixel.
    const QImage expected =
        recolorPixmap(QPixmap(QStringLiteral(":/icons/%1-26.png").arg(icon))
                          .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                      text)
            .toImage();
    QCOMPARE(shown.size(), QSize(16, 16));
    // Both sides are brought to one format, so that a difference in how the pixels are stored does
    // not count as a difference in the picture.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
}

void TestNotifications::messageWithoutText()
{
    m_container->newNotification(makeMessage(Message::Info, QStringLiteral("Title"),
                                             QStringLiteral("Some text\nover two lines")));
    m_container->newNotification(makeMessage(Message::Info, QStringLiteral("Title")));
    const QList<NotificationWidget*> shown = m_container->notifications();
    QVERIFY(!shown.at(0)->findChild<Label*>(QStringLiteral("textLabel"))->isHidden());
    QVERIFY(shown.at(1)->findChild<Label*>(QStringLiteral("textLabel"))->isHidden());
    // A hidden label takes no room in the layout, so a pop-up with a title alone must come out
    // shorter, not just with an empty gap.
    QVERIFY(shown.at(1)->height() < shown.at(0)->height());
}

void TestNotifications::markupIsShownAsText()
{
    const QString title = QStringLiteral("<img src=\":/startmenu/0.png\"> <a href=\"x\">open</a>");
    // Makes sure the sample is a real trial: a label left to detect the format itself would render
    // this title as rich text.
    QVERIFY(Qt::mightBeRichText(title));
    m_container->newNotification(makeMessage(Message::Error, title, QStringLiteral("<b>b</b>")));
    NotificationWidget* widget = m_container->notifications().first();
    auto* titleLabel = widget->findChild<Label*>(QStringLiteral("titleLabel"));
    auto* textLabel = widget->findChild<Label*>(QStringLiteral("textLabel"));
    QCOMPARE(titleLabel->textFormat(), Qt::PlainText);
    QCOMPARE(textLabel->textFormat(), Qt::PlainText);
    // Shown as it came, also after a theme change refreshed the labels.
    QPalette palette = titleLabel->palette();
    // Setting a changed palette sends the label a palette change event, the same kind of event a
    // new theme causes.
    palette.setColor(QPalette::Text, Qt::green);
    titleLabel->setPalette(palette);
    QCOMPARE(titleLabel->text(), title);
    QCOMPARE(textLabel->text(), QStringLiteral("<b>b</b>"));
}

void TestNotifications::noPopUpWhileWindowIsAway()
{
    // Earlier tests have already put messages into the shared messenger, so only the growth can be
    // checked.
    const int before = Messenger::instance()->messageCount();
    connect(Messenger::instance(), &Messenger::newMessage, m_container,
            &NotificationContainer::newNotification);
    // Hidden and minimized are tried separately because a minimized window still counts as visible
    // in Qt.
    m_window->hide();
    Messenger::instance()->addMessage(Message::Error, QStringLiteral("Hidden"), QString());
    QVERIFY(m_container->notifications().isEmpty());

    m_window->showMinimized();
    QTRY_VERIFY(m_window->isMinimized());
    Messenger::instance()->addMessage(Message::Error, QStringLiteral("Minimized"), QString());
    QVERIFY(m_container->notifications().isEmpty());

    m_window->showNormal();
    QTRY_VERIFY(!m_window->isMinimized() && m_window->isVisible());
    Messenger::instance()->addMessage(Message::Info, QStringLiteral("Back"), QString());
    // One and not three: the two messages that came while the window was away are not shown
    // afterwards.
    QCOMPARE(m_container->notifications().size(), 1);

    // Nothing is lost: the messenger and so the log hold all three.
    QCOMPARE(Messenger::instance()->messageCount(), before + 3);
    // Created only now, so its rows come from what the messenger has kept, not from signals it
    // received.
    MessageTableModel model;
    QCOMPARE(model.rowCount(), before + 3);
    disconnect(Messenger::instance(), nullptr, m_container, nullptr);
}

// A pop-up never takes the activation: a dialog that enables its buttons only while it is the
// active window (the import and export wizards) keeps them through a burst of messages.
void TestNotifications::popUpsLeaveTheActiveWindowActive()
{
    auto* dialog = new QWidget(m_window, Qt::Dialog);
    dialog->resize(400, 300);
    dialog->show();
    dialog->activateWindow();
    // The dialog must really be active before the burst, or the later check would say nothing
    // about keeping the activation.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), dialog, 5000);
    for (int i = 0; i < 3; ++i)
        m_container->newNotification(makeMessage(Message::Warning, QStringLiteral("Device")));
    // Waits until each pop-up is on screen, since a window system can move the activation only
    // once it shows the window.
    for (NotificationWidget* widget : m_container->notifications())
        QVERIFY(QTest::qWaitForWindowExposed(widget));
    // A window system that activates a shown pop-up all the same gets the activation back.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), dialog, 5000);
    for (NotificationWidget* widget : m_container->notifications()) {
        // The attribute covers the moment of showing, the flag any later attempt to focus the
        // pop-up, such as a click.
        QVERIFY(widget->testAttribute(Qt::WA_ShowWithoutActivating));
        QVERIFY(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    }
}

void TestNotifications::visibilityOnlyOnWindows()
{
    // States the condition for the rest: the expectations below hold only where this is false.
    QVERIFY(!GlobalConfiguration::instance()->isWindows());
    m_container->newNotification(makeMessage(Message::Info, QStringLiteral("Shown")));
    // The request to hide has no effect here, neither on the container nor on the pop-up already
    // shown.
    m_container->setVisible(false);
    QVERIFY(m_container->isVisible());
    QVERIFY(m_container->notifications().first()->isVisible());
    m_container->showNotifiactions(false);
    // A pop-up made after the call must appear as well, so the call leaves no state behind that
    // holds back new ones.
    m_container->newNotification(makeMessage(Message::Info, QStringLiteral("Still shown")));
    QVERIFY(m_container->notifications().last()->isVisible());
}

void TestNotifications::logDialog()
{
    for (int i = 0; i < 3; ++i) {
        // The messenger stamps the messages itself here, so the wait goes before each call to keep
        // the order of the rows definite.
        nextMillisecond();
        Messenger::instance()->addMessage(Message::Warning, QStringLiteral("Log %1").arg(i),
                                          QStringLiteral("text %1").arg(i));
    }
    auto* dialog = new NotificationLogDialog(m_window);
    // Closing the dialog deletes it, which is why it lives on the heap and is later watched
    // through a guarded pointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* model = new MessageTableModel(dialog);
    dialog->setModel(model);
    QCOMPARE(dialog->objectName(), QStringLiteral("NotificationLogDialog"));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Log"));
    QCOMPARE(dialog->minimumSize(), QSize(600, 400));
    auto* table = dialog->findChild<TableView*>(QStringLiteral("tableView"));
    QVERIFY(table);
    QVERIFY(dialog->findChild<QWidget*>(QStringLiteral("buttonBox")));

    // Every message, newest first.
    const int count = Messenger::instance()->messageCount();
    QCOMPARE(table->model()->rowCount(), count);
    // Column 2 holds the title. The last message added stands in row 0 and the one before it in
    // row 1.
    QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("Log 2"));
    QCOMPARE(table->model()->index(1, 2).data().toString(), QStringLiteral("Log 1"));
    nextMillisecond();
    Messenger::instance()->addMessage(Message::Info, QStringLiteral("Later"), QString());
    // The open log follows the messenger: the new row appears without the model being set again,
    // and on top, not at the end.
    QCOMPARE(table->model()->rowCount(), count + 1);
    QCOMPARE(table->model()->index(0, 2).data().toString(), QStringLiteral("Later"));
    QVERIFY(table->verticalHeader()->isHidden());
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Never larger than 80 % of the screen.
    const QRect screen = dialog->screen()->geometry();
    // The cast drops the fraction: a screen of 1366 x 768 gives 1092.8 and 614.4, so the limit is
    // 1092 x 614.
    const QSize limit(int(screen.width() * 0.8), int(screen.height() * 0.8));
    QCOMPARE(dialog->maximumSize(), limit);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    // Asks for twice the screen in both directions, so the size is bound to run into the maximum.
    dialog->resize(screen.size() * 2);
    QVERIFY(dialog->width() <= limit.width() && dialog->height() <= limit.height());
    saveTestImage(grabImage(dialog), QStringLiteral("log-dialog.png"));

    // Its geometry is stored when it closes.
    QPointer<NotificationLogDialog> guard(dialog);
    // Deletion on close is deferred to the event loop, so the guard is polled until it turns null.
    // The dialog pointer must not be used after this.
    dialog->close();
    QTRY_VERIFY(guard.isNull());
    // Read after the dialog is gone, so the value must have reached the configuration by then.
    QVERIFY(!GlobalConfiguration::instance()
                 ->value(QStringLiteral("NotificationLogDialog/Geometry"))
                 .toByteArray()
                 .isEmpty());
}

// Widgets need a QApplication, so it is named here. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
CORVANE_TEST_MAIN_WITH(QApplication, TestNotifications)
#include "tst_notifications.moc"
