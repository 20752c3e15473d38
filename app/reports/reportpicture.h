#pragma once

#include <QFuture>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <functional>

class QImage;

// A report's pictures are drawn in the GUI thread, where widgets live, and encoded and written
// off it, so that a print holds the GUI thread for the drawing only. While a print's generators
// run, its writer encodes and writes the pictures on helper threads, a few at a time, and the
// print waits for them before the engine reads them; without a writer a picture is written at
// once by its caller.
namespace ReportPicture {

class Writer
{
public:
    Writer();
    // Waits for what is still queued.
    ~Writer();

    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Queues a write of fileName, which `write` does and answers true for; blocks while too many
    // pictures are waiting, so that memory stays bounded.
    void queue(const QString& fileName, const std::function<bool()>& write);
    // Waits for the write of fileName when one is queued.
    void waitFor(const QString& fileName);
    // Waits for every queued write; the files that were not written.
    QStringList wait();

private:
    void collect(int keep);

    QThreadPool m_pool;
    QList<QPair<QString, QFuture<bool>>> m_pending;
    QStringList m_failed;
};

// Makes a writer the one of the print running on the calling thread while it lives.
class Scope
{
public:
    explicit Scope(Writer* writer);
    ~Scope();

    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Writer* m_previous;
};

// Writes fileName with `write`: queued with the calling thread's writer (true), at once without
// one (its result).
bool write(const QString& fileName, const std::function<bool()>& write);
// The picture in fileName, once a write of it that is queued has finished; null when it cannot
// be read.
QImage read(const QString& fileName);

// Tests compare the pictures with those made the older way: drawn and written in one GUI-thread
// call.
void setWrittenInGuiThreadForTests(bool inGuiThread);
bool writtenInGuiThread();

} // namespace ReportPicture
