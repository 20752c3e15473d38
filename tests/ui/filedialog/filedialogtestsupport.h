#pragma once

// Fixtures of the file dialog tests: places that are folders of the test's temporary folder,
// workers that answer as told or hang until released, and disk facts set by the test.

#include "ui/filedialog/filedialog.h"
#include "ui/filedialog/fileinfochecker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QListWidget>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <functional>
#include <memory>

// Answers with a fixed availability.
class ScriptedWorker : public AbstractFileInfoWorker
{
public:
    ScriptedWorker(const QString& path, bool available)
        : AbstractFileInfoWorker(path)
        , m_available(available)
    {}
    void doWork() override { emit finished(m_available); }

private:
    bool m_available;
};

// Blocks in its check until the gate opens (bounded, so a failing test still ends), then
// answers available.
class HangingWorker : public AbstractFileInfoWorker
{
public:
    HangingWorker(const QString& path, QSemaphore* gate, std::atomic<bool>* answered)
        : AbstractFileInfoWorker(path)
        , m_gate(gate)
        , m_answered(answered)
    {}
    void doWork() override
    {
        m_gate->tryAcquire(1, 30000);
        emit finished(true);
        m_answered->store(true);
    }

private:
    QSemaphore* m_gate;
    std::atomic<bool>* m_answered;
};

// What the injected seams answer; shared with the lambdas, changed by the test at will.
struct SeamState
{
    QMutex mutex;
    QStringList places;
    QSet<QString> unreadable;
    QSet<QString> hanging;
    QHash<QString, int> workersMade;
    int placeListCalls = 0;
    DiskFacts facts{true, true, qint64(1) << 40};
    QSemaphore gate;
    std::atomic<bool> hangAnswered{false};

    int made(const QString& path)
    {
        QMutexLocker locker(&mutex);
        return workersMade.value(path);
    }
    int runs()
    {
        QMutexLocker locker(&mutex);
        return placeListCalls;
    }
};

inline std::shared_ptr<SeamState> installSeams(const QStringList& places)
{
    auto state = std::make_shared<SeamState>();
    state->places = places;
    FileDialogSeams seams;
    seams.placeList = [state]() {
        QMutexLocker locker(&state->mutex);
        ++state->placeListCalls;
        return state->places;
    };
    seams.createWorker = [state](const QString& path) -> AbstractFileInfoWorker* {
        QMutexLocker locker(&state->mutex);
        ++state->workersMade[path];
        if (state->hanging.contains(path))
            return new HangingWorker(path, &state->gate, &state->hangAnswered);
        return new ScriptedWorker(path,
                                  !state->unreadable.contains(path) && QFileInfo::exists(path));
    };
    seams.diskFacts = [state](const QString&) {
        QMutexLocker locker(&state->mutex);
        return state->facts;
    };
    FileDialog::setSeams(seams);
    return state;
}

template <typename T> T* part(const FileDialog& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QLatin1String(name));
    if (!widget)
        qWarning("no widget %s", name);
    return widget;
}

inline QStringList tableNames(const FileDialog& dialog)
{
    auto* table = part<QTableWidget>(dialog, "filesTableWidget");
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

inline QStringList listNames(const FileDialog& dialog)
{
    auto* list = part<QListWidget>(dialog, "imageListWidget");
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->item(i)->text());
    return names;
}

inline QTreeWidgetItem* treeItemWithPath(const FileDialog& dialog, const QString& path)
{
    auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
    QList<QTreeWidgetItem*> all =
        tree->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive);
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        all.append(tree->topLevelItem(i));
    for (QTreeWidgetItem* item : all) {
        const QString stored = item->data(0, Qt::UserRole).toString();
        if (!stored.isEmpty() && QDir(stored) == QDir(path))
            return item;
    }
    return nullptr;
}

// Clicks the item as the operator would; while the tree still animates an expansion a click
// goes nowhere, so it is repeated (bounded) until the item has taken it.
inline bool clickTreeItem(const FileDialog& dialog, QTreeWidgetItem* item)
{
    auto* tree = part<QTreeWidget>(dialog, "dirTreeWidget");
    tree->scrollToItem(item);
    return QTest::qWaitFor(
        [tree, item]() {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualItemRect(item).center());
            return tree->currentItem() == item;
        },
        5000);
}

inline int tableRowOf(const FileDialog& dialog, const QString& name)
{
    auto* table = part<QTableWidget>(dialog, "filesTableWidget");
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->text() == name)
            return row;
    }
    return -1;
}

inline void clickTableRow(const FileDialog& dialog, const QString& name, bool dbl = false)
{
    auto* table = part<QTableWidget>(dialog, "filesTableWidget");
    const int row = tableRowOf(dialog, name);
    QTableWidgetItem* item = table->item(row, 0);
    table->scrollToItem(item);
    const QPoint centre = table->visualItemRect(item).center();
    if (dbl) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    } else {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    }
}

// Acts on the next file dialog that opens as an operator would, once it shows the folder: the
// dialog takes a folder only after it has listed its places, which its own threads do after it
// opened (seconds on a loaded machine), and until then it may also move to the folder it was
// last left in, which an earlier test may have removed. So the folder is set until the dialog
// shows it; once ready(dialog) holds too (by default at once), act(dialog) runs. A dialog still
// open after that, or not that far within timeoutMs, is rejected, so a failing test still ends.
// Polls every 20 ms; the bound runs from the test's call until the dialog opens and from then on.
inline void actOnNextFileDialog(const QString& folder, std::function<void(FileDialog&)> act,
                                std::function<bool(FileDialog&)> ready = {},
                                qint64 timeoutMs = 30000)
{
    auto* poll = new QTimer;
    poll->setInterval(20);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto seen = std::make_shared<QPointer<FileDialog>>();
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
        if (dialog && *seen != dialog) {
            *seen = dialog;
            clock->restart();
        }
        const bool inFolder = dialog && dialog->setDirectory(folder);
        const bool done = inFolder && (!ready || ready(*dialog));
        if (!done && clock->elapsed() < timeoutMs)
            return;
        poll->stop();
        poll->deleteLater();
        if (!dialog)
            return;
        if (done)
            act(*dialog);
        else
            qWarning("the file dialog %s", inFolder ? "never got ready" : "never took the folder");
        if (dialog->isVisible())
            dialog->reject();
    });
    poll->start();
}

inline bool writeImage(const QString& path, const QColor& color, const QSize& size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image.save(path, "PNG");
}

inline bool writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
