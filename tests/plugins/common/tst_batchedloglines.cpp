#include "common/batchedloglines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include <numeric>

#include <unistd.h>

namespace {

// The line numbered n: a fixed-width number and a tail that makes it as long as a trace line.
QString line(int n)
{
    return QStringLiteral("%1 NVD_WATCH 0x00 0x5c 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f")
        .arg(n, 7, 10, QLatin1Char('0'));
}

QStringList lines(int first, int count)
{
    QStringList list;
    for (int n = first; n < first + count; ++n)
        list << line(n);
    return list;
}

QStringList shown(const QPlainTextEdit& view)
{
    QStringList list;
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next())
        list << block.text();
    return list;
}

// The resident memory of the process in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * sysconf(_SC_PAGESIZE) : -1;
}

struct View
{
    explicit View(BatchedLogLines& batches, int limit, bool toldTheLimit = true)
    {
        edit.setMaximumBlockCount(limit);
        id = batches.addView([this](const QString& text) { edit.appendPlainText(text); },
                             toldTheLimit ? limit : 0);
    }
    QPlainTextEdit edit;
    int id = -1;
};

} // namespace

class TestBatchedLogLines : public QObject
{
    Q_OBJECT

private slots:
    void floodInOnePassWaitsNoFurtherThanTheViewKeeps();
    void linesWithinTheLimitAllArrive_data();
    void linesWithinTheLimitAllArrive();
    void lowerLimitDropsAtOnce();
    void plainTextSinkKeepsWhatTheViewWould_data();
    void plainTextSinkKeepsWhatTheViewWould();
};

// A device that floods: 200 000 lines in one pass of the event loop into a view that keeps
// 10 000. No more than those wait, memory stays flat while the flood goes on, the dropped ones
// are counted, and the view ends with the newest lines in order, as if all had reached it. A
// view without a limit beside it gets every one of its own lines.
void TestBatchedLogLines::floodInOnePassWaitsNoFurtherThanTheViewKeeps()
{
    BatchedLogLines batches;
    const int limit = 10000;
    const int flood = 200000;
    View trace(batches, limit);
    View other(batches, 0);

    // Warm up: the allocator holds about what a full queue needs before the baseline.
    for (int n = 0; n < 2 * limit; ++n)
        batches.add(trace.id, line(n));
    batches.dropAll();
    trace.edit.clear();
    // A new pass: its first lines go to the view at once.
    QCoreApplication::processEvents();
    const quint64 droppedBefore = batches.dropped(trace.id);

    const qint64 before = residentBytes();
    size_t mostWaiting = 0;
    for (int n = 0; n < flood; ++n) {
        batches.add(trace.id, line(n));
        if (n % 1000 == 999)
            batches.add(other.id, line(n / 1000));
        mostWaiting = std::max(mostWaiting, batches.waiting(trace.id));
    }
    const qint64 grown = residentBytes() - before;
    QCOMPARE(mostWaiting, size_t(limit));
    QCOMPARE(batches.dropped(trace.id) - droppedBefore,
             quint64(flood - limit - BatchedLogLines::DirectLines));
    QCOMPARE(batches.dropped(other.id), quint64(0));
    // 200 000 lines of ~80 characters waiting would hold more than 30 MB.
    QVERIFY2(before > 0 && grown < 8 * 1024 * 1024,
             qPrintable(QStringLiteral("grew by %1 bytes").arg(grown)));

    // What a "Copy" of the view after a flush takes: the newest lines, in order.
    batches.flush();
    QVERIFY(!batches.isWaiting());
    QCOMPARE(trace.edit.toPlainText(), lines(flood - limit, limit).join(QLatin1Char('\n')));
    QCOMPARE(shown(other.edit), lines(0, flood / 1000));
}

void TestBatchedLogLines::linesWithinTheLimitAllArrive_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("burst");
    QTest::newRow("fewer than the limit in one pass") << 100 << 99 << 99;
    QTest::newRow("the direct ones and a limit's worth") << 100 << 108 << 108;
    QTest::newRow("one more than that") << 100 << 109 << 109;
    QTest::newRow("bursts of the limit's size") << 50 << 1000 << 50;
    QTest::newRow("bursts above the limit") << 50 << 1000 << 333;
    QTest::newRow("a limit of one") << 1 << 40 << 7;
}

// In every case the view ends with what it would hold had each line reached it at once.
void TestBatchedLogLines::linesWithinTheLimitAllArrive()
{
    QFETCH(int, limit);
    QFETCH(int, count);
    QFETCH(int, burst);
    BatchedLogLines batches;
    View told(batches, limit);
    View untold(batches, limit, false);
    for (int n = 0; n < count;) {
        for (int i = 0; i < burst && n < count; ++i, ++n) {
            batches.add(told.id, line(n));
            batches.add(untold.id, line(n));
        }
        QVERIFY(batches.waiting(told.id) <= size_t(limit));
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(!batches.isWaiting());
    const QStringList expected = lines(std::max(0, count - limit), std::min(count, limit));
    QCOMPARE(shown(told.edit), expected);
    QCOMPARE(shown(untold.edit), expected);
    QCOMPARE(batches.dropped(untold.id), quint64(0));
}

void TestBatchedLogLines::lowerLimitDropsAtOnce()
{
    BatchedLogLines batches;
    View view(batches, 0);
    for (int n = 0; n < 500; ++n)
        batches.add(view.id, line(n));
    QCOMPARE(batches.waiting(view.id), size_t(500 - BatchedLogLines::DirectLines));
    batches.setLineLimit(view.id, 20);
    view.edit.setMaximumBlockCount(20);
    QCOMPARE(batches.waiting(view.id), size_t(20));
    QCOMPARE(batches.dropped(view.id), quint64(500 - BatchedLogLines::DirectLines - 20));
    batches.flush();
    QCOMPARE(shown(view.edit), lines(480, 20));
    // Unknown views are ignored.
    batches.setLineLimit(7, 1);
    QCOMPARE(batches.waiting(-1), size_t(0));
    QCOMPARE(batches.dropped(7), quint64(0));
}

void TestBatchedLogLines::plainTextSinkKeepsWhatTheViewWould_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("no limit") << 0 << QList<int>{1, 5, 16, 3};
    QTest::newRow("below the limit") << 50 << QList<int>{1, 16, 16, 16};
    QTest::newRow("up to the limit exactly") << 50 << QList<int>{16, 16, 16, 2};
    QTest::newRow("one over") << 50 << QList<int>{16, 16, 16, 3};
    QTest::newRow("single lines past the limit") << 10 << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("chunks past the limit") << 20 << QList<int>{16, 16, 16, 7, 16, 1};
    QTest::newRow("a chunk larger than the limit") << 10 << QList<int>{3, 16, 2, 25};
    QTest::newRow("a limit of one") << 1 << QList<int>{1, 3, 1, 2};
}

// The sink's own trimming ends exactly as the view's: the newest lines up to the view's maximum
// block count, in order, the view scrolled to its end.
void TestBatchedLogLines::plainTextSinkKeepsWhatTheViewWould()
{
    QFETCH(int, limit);
    QFETCH(QList<int>, chunks);
    QPlainTextEdit ours;
    QPlainTextEdit reference;
    for (QPlainTextEdit* view : {&ours, &reference}) {
        view->setMaximumBlockCount(limit);
        view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        view->resize(300, 200);
        view->show();
    }
    const BatchedLogLines::Sink sink = BatchedLogLines::plainTextSink(&ours);
    int next = 0;
    for (int size : chunks) {
        const QString text = lines(next, size).join(QLatin1Char('\n'));
        next += size;
        sink(text);
        reference.appendPlainText(text);
        QCOMPARE(shown(ours), shown(reference));
        QCoreApplication::processEvents();
    }
    const int total = std::accumulate(chunks.begin(), chunks.end(), 0);
    const int kept = limit > 0 ? std::min(limit, total) : total;
    QCOMPARE(shown(ours), lines(total - kept, kept));
    QCOMPARE(ours.verticalScrollBar()->value(), ours.verticalScrollBar()->maximum());
    // A view that is gone takes nothing.
    auto* gone = new QPlainTextEdit;
    const BatchedLogLines::Sink late = BatchedLogLines::plainTextSink(gone);
    delete gone;
    late(line(0));
}

QTEST_MAIN(TestBatchedLogLines)
#include "tst_batchedloglines.moc"
