#include "batchedloglines.h"

#include <QElapsedTimer>
#include <QLatin1Char>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <utility>

BatchedLogLines::BatchedLogLines(QObject* parent)
    : QObject(parent)
{
    // One tick per pass of the event loop: it ends the pass's allowance of direct lines and
    // inserts what waits.
    m_pass.setSingleShot(true);
    m_pass.setInterval(0);
    connect(&m_pass, &QTimer::timeout, this, &BatchedLogLines::endOfPass);
}

BatchedLogLines::Sink BatchedLogLines::plainTextSink(QPlainTextEdit* view)
{
    return [view = QPointer<QPlainTextEdit>(view)](const QString& lines) {
        if (view)
            appendToPlainText(view, lines);
    };
}

void BatchedLogLines::appendToPlainText(QPlainTextEdit* view, const QString& lines)
{
    QTextDocument* document = view->document();
    const int limit = document->maximumBlockCount();
    const int blocks = document->blockCount();
    // Each line of the text becomes a block behind the ones there (an empty view has one empty
    // block, which the first line fills).
    const int incoming = int(lines.count(QLatin1Char('\n'))) + (document->isEmpty() ? 0 : 1);
    const int excess = limit > 0 ? std::min(blocks + incoming - limit, blocks - 1) : 0;
    if (excess > 0) {
        // The oldest blocks go in one removal, found by number and selected by position: inside
        // an edit block the cursor neither lays out nor measures what it passes.
        QTextCursor cursor(document);
        cursor.beginEditBlock();
        cursor.setPosition(document->findBlockByNumber(excess).position(),
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
    }
    view->appendPlainText(lines);
}

int BatchedLogLines::addView(Sink sink, int lineLimit)
{
    m_views.push_back({std::move(sink), size_t(std::max(lineLimit, 0)), {}, 0});
    return int(m_views.size()) - 1;
}

void BatchedLogLines::setLineLimit(int view, int lineLimit)
{
    if (view < 0 || view >= int(m_views.size()))
        return;
    View& target = m_views[size_t(view)];
    target.lineLimit = size_t(std::max(lineLimit, 0));
    while (target.lineLimit > 0 && target.waiting.size() > target.lineLimit)
        dropOldest(target);
}

size_t BatchedLogLines::waiting(int view) const
{
    return view < 0 || view >= int(m_views.size()) ? 0 : m_views[size_t(view)].waiting.size();
}

quint64 BatchedLogLines::dropped(int view) const
{
    return view < 0 || view >= int(m_views.size()) ? 0 : m_views[size_t(view)].dropped;
}

void BatchedLogLines::dropOldest(View& view)
{
    view.waiting.pop_front();
    --m_waitingLines;
    ++view.dropped;
}

void BatchedLogLines::add(int view, const QString& line)
{
    if (view < 0 || view >= int(m_views.size()))
        return;
    if (!m_pass.isActive())
        m_pass.start();
    View& target = m_views[size_t(view)];
    // Once a line of a view waits, its later lines wait behind it: each view keeps its order.
    if (target.waiting.empty() && m_directThisPass < DirectLines) {
        ++m_directThisPass;
        target.sink(line);
        return;
    }
    // Each line is at least one line of the view: once a full view's worth waits, the oldest
    // waiting line would be pushed out of the view by the ones behind it, so it goes now.
    if (target.lineLimit > 0 && target.waiting.size() >= target.lineLimit)
        dropOldest(target);
    target.waiting.push_back(line);
    ++m_waitingLines;
}

void BatchedLogLines::drop(int view)
{
    if (view < 0 || view >= int(m_views.size()))
        return;
    m_waitingLines -= m_views[size_t(view)].waiting.size();
    m_views[size_t(view)].waiting.clear();
}

void BatchedLogLines::dropAll()
{
    for (View& view : m_views)
        view.waiting.clear();
    m_waitingLines = 0;
}

void BatchedLogLines::flush()
{
    insertSome(std::numeric_limits<qint64>::max());
}

void BatchedLogLines::endOfPass()
{
    m_directThisPass = 0;
    if (!insertSome(qint64(BudgetMs) * 1000000))
        m_pass.start();
}

bool BatchedLogLines::insertSome(qint64 budgetNs)
{
    QElapsedTimer clock;
    clock.start();
    while (m_waitingLines > 0) {
        View& view = m_views[m_nextView];
        m_nextView = (m_nextView + 1) % m_views.size();
        if (view.waiting.empty())
            continue;
        // The next lines of this view, joined into one insertion.
        QString lines = std::move(view.waiting.front());
        view.waiting.pop_front();
        size_t taken = 1;
        for (; taken < ChunkLines && !view.waiting.empty(); ++taken) {
            lines += QLatin1Char('\n');
            lines += view.waiting.front();
            view.waiting.pop_front();
        }
        m_waitingLines -= taken;
        view.sink(lines);
        if (clock.nsecsElapsed() >= budgetNs)
            break;
    }
    return m_waitingLines == 0;
}
