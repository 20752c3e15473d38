#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <vector>

class QPlainTextEdit;

// Lines for the text views of a debug page, as fast as a device reports them. The first few
// lines of a pass of the event loop go into their view at once; the rest wait for the loop and
// go in a few at a time, each view's lines in order and joined into one insertion, for at most
// a few milliseconds per event. So a burst of lines never holds the GUI thread longer than a
// frame, and a line that comes alone is shown before the call returns. A view that keeps at most
// a number of lines (its line limit) never has more than that many waiting: a flood costs no
// more memory than the view would hold, the oldest waiting lines go at once (counted), and the
// view ends with the same newest lines, in order, as if every line had reached it. GUI thread
// only.
class BatchedLogLines : public QObject
{
public:
    // Puts one or more lines (joined by '\n') at the end of a view.
    using Sink = std::function<void(const QString& lines)>;

    // Lines appended at once in one pass of the event loop, before the rest wait.
    static constexpr int DirectLines = 8;
    // Lines joined into one insertion, and the time after which a pass stops inserting.
    static constexpr int ChunkLines = 16;
    static constexpr int BudgetMs = 4;

    explicit BatchedLogLines(QObject* parent = nullptr);

    // A sink that appends to a plain-text view as appendPlainText() does and keeps the view's
    // maximum block count itself, at a cost that does not grow with the view: the text view's
    // own trimming lays out every block it removes and, as it goes, may measure every block of
    // the view again, a stall of several milliseconds per insertion in a full view of 10 000
    // wrapped lines.
    static Sink plainTextSink(QPlainTextEdit* view);
    // What that sink does.
    static void appendToPlainText(QPlainTextEdit* view, const QString& lines);

    // A view to write to; the number names it in add() and drop(). A line limit above 0 is the
    // most lines the view keeps (its oldest going first, as a text view with a maximum block
    // count does); 0 for a view that keeps every line.
    int addView(Sink sink, int lineLimit = 0);
    void setLineLimit(int view, int lineLimit);
    void add(int view, const QString& line);
    // Forgets the lines still waiting for a view (the view was cleared).
    void drop(int view);
    // Forgets every waiting line.
    void dropAll();
    // Inserts every waiting line now.
    void flush();
    bool isWaiting() const { return m_waitingLines > 0; }
    // The lines waiting for a view, and the lines of a view that were dropped while waiting
    // because the view would not have kept them (0 for an unknown view).
    size_t waiting(int view) const;
    quint64 dropped(int view) const;

private:
    struct View
    {
        Sink sink;
        size_t lineLimit = 0;
        std::deque<QString> waiting;
        quint64 dropped = 0;
    };

    // Inserts waiting lines, the views in turn, until none is left or the time is up; true when
    // none is left.
    bool insertSome(qint64 budgetNs);
    void endOfPass();
    void dropOldest(View& view);

    std::vector<View> m_views;
    size_t m_waitingLines = 0;
    size_t m_nextView = 0;
    int m_directThisPass = 0;
    QTimer m_pass;
};
