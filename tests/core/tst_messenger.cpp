/*
 * Tests the message store, the defaults of a message and the table model that shows the store.
 * Messages go through the one Messenger instance, which keeps them for the life of the process, so
 * rows of earlier tests are still present in later ones and row counts are compared with a count
 * taken first. The model follows the messenger's announcements: at once for messages added on its
 * own thread, through the event loop for those of another thread.
 */
#include "core/message.h"
#include "core/messagetablemodel.h"
#include "core/messenger.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

class TestMessenger : public QObject
{
    Q_OBJECT
private slots:
    // Must stay the first test: it relies on no message having been made in this process.
    void idsStartAtZeroWhateverTheType();
    void defaultAndUnknownTypes();
    void modelPassesTesterAndShowsMessages();
    void messagesFromAnotherThreadAreAnnouncedBeforeViewsSeeThem();
    void headerData();
};

void TestMessenger::idsStartAtZeroWhateverTheType()
{
    Messenger* messenger = Messenger::instance();
    QSignalSpy newMessages(messenger, &Messenger::newMessage);
    QSignalSpy counts(messenger, &Messenger::messageCountChanged);

    // The two types differ on purpose: ids come from one counter, 0 and then 1, not from a counter
    // for each type.
    messenger->addMessage(Message::Error, QStringLiteral("A"), QStringLiteral("first"));
    messenger->addMessage(Message::Debug, QStringLiteral("B"), QStringLiteral("second"));

    const QList<Message> messages = messenger->messages();
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).id(), 0);
    QCOMPARE(messages.at(1).id(), 1);
    QVERIFY(messages.at(0).isPosted());
    QCOMPARE(messages.at(0).count(), 0);
    QCOMPARE(newMessages.size(), 2);
    QCOMPARE(newMessages.at(1).at(0).value<Message>().text(), QStringLiteral("second"));
    // The signal carries the new total, so the two additions announce 1 and then 2.
    QCOMPARE(counts.at(0).at(0).toInt(), 1);
    QCOMPARE(counts.at(1).at(0).toInt(), 2);
}

void TestMessenger::defaultAndUnknownTypes()
{
    const Message none;
    // The first posted message has id 0 as well, so the id cannot tell an empty message from a
    // real one; isPosted() can.
    QCOMPARE(none.id(), 0);
    QCOMPARE(none.type(), 5);
    QVERIFY(!none.isPosted());
    QVERIFY(!none.time().isValid());
    QVERIFY(Message::typeText(5).isEmpty());
    QCOMPARE(Message::typeText(2), QStringLiteral("Success"));
    QVERIFY(!none.color().isValid());
    QCOMPARE(Message(Message::Warning, {}, {}, true).color(), QColor(Qt::yellow));
    QCOMPARE(Message(Message::Debug, {}, {}, true).color(), QColor(Qt::blue));
}

void TestMessenger::modelPassesTesterAndShowsMessages()
{
    MessageTableModel model;
    // The tester listens to the model's signals and turns a broken rule, such as a row count that
    // changes unannounced, into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int before = model.rowCount();

    Messenger* messenger = Messenger::instance();
    for (int i = 0; i < 3; ++i) {
        messenger->addMessage(Message::Warning, QStringLiteral("Title %1").arg(i),
                              QStringLiteral("Text %1").arg(i));
    }
    QCOMPARE(model.rowCount(), before + 3);
    QCOMPARE(model.columnCount(), 4);

    // New messages are appended, so the last of the three sits at before + 2 and carries the
    // number 2 in its texts.
    const int row = before + 2;
    const Message last = messenger->messages().last();
    const QString date = model.index(row, 1).data().toString();
    // Compares just the time at the end, which leaves the form of the date before it open.
    QVERIFY2(date.endsWith(last.time().toString(QStringLiteral("hh:mm:ss.zzz"))), qPrintable(date));
    QCOMPARE(model.index(row, 2).data().toString(), QStringLiteral("Title 2"));
    QCOMPARE(model.index(row, 3).data().toString(), QStringLiteral("Text 2"));
    // The first column has no text: it shows the type by its background and hands out the number
    // under UserRole.
    QVERIFY(!model.index(row, 0).data().isValid());
    QCOMPARE(model.index(row, 0).data(Qt::UserRole).toInt(), int(Message::Warning));
    QCOMPARE(model.index(row, 1).data(Qt::UserRole).toLongLong(), last.time().toMSecsSinceEpoch());
    QCOMPARE(model.index(row, 0).data(Qt::BackgroundRole).value<QBrush>().color(),
             QColor(Qt::yellow));
    QVERIFY(!model.index(row, 1).data(Qt::BackgroundRole).isValid());
    QVERIFY(!model.index(row, 2).data(Qt::DecorationRole).isValid());
}

void TestMessenger::messagesFromAnotherThreadAreAnnouncedBeforeViewsSeeThem()
{
    MessageTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    const int before = model.rowCount();

    // Several messages posted at once from another thread reach the model queued, when the
    // messenger already holds all of them.
    QThread* poster = QThread::create([] {
        for (int i = 0; i < 5; ++i)
            Messenger::instance()->addMessage(Message::Info, QStringLiteral("T"), QString());
    });
    poster->start();
    // wait() blocks without running this thread's event loop, so the announcements stay queued and
    // the row count below is still the old one.
    QVERIFY(poster->wait(10000));
    delete poster;

    QCOMPARE(model.rowCount(), before);
    // The wait runs the event loop, which delivers the announcements. A model that took its row
    // count straight from the messenger would show five rows before announcing them, and the
    // tester would object.
    QTRY_COMPARE(model.rowCount(), before + 5);
    QCOMPARE(model.rowCount(), Messenger::instance()->messageCount());
}

void TestMessenger::headerData()
{
    MessageTableModel model;
    // The model has four columns, 0 to 3: the first has no title, and section 4 is the first one
    // out of range.
    QVERIFY(!model.headerData(0, Qt::Horizontal).isValid());
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Date"));
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Message"));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(1, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

QTEST_MAIN(TestMessenger)
#include "tst_messenger.moc"
