#include "batchedloglines.h"

#include <QElapsedTimer>
#include <QLatin1Char>

#include <utility>
#include <limits>

BatchedLogLines::BatchedLogLines(QObject* parent)
    : QObject(parent)
{
    // One tick per pass of the event loop: it ends the pass's allowance of direct lines and
    // inserts what waits.
    m_pass.setSingleShot(true);
    m_pass.setInterval(0);
    connect(&m_pass, &QTimer::timeout, this, &BatchedLogLines::endOfPass);
}

int BatchedLogLines::addView(Sink sink)
{
    m_views.push_back({std::move(sink), {}});
    return int(m_views.size()) - 1;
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
