/*
 * Drives widgets and observes them for tests. ModalAnswer works from a timer, so it can act inside
 * the event loop of a dialog that blocks its caller. LogWatch objects share one message handler
 * and one list behind a mutex, because log lines may come from any thread. The rest renders
 * widgets and compares pixels, marks translations, and sends mouse and wheel input to widgets.
 */
#include "uitestsupport.h"

#include "core/globalconfiguration.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMessageBox>
#include <QMutex>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

// The bound is counted in ticks of 20 ms: 10000 gives 500, of which the last only stops the timer.
ModalAnswer::ModalAnswer(const QString& buttonText, int timeoutMs)
    : m_buttonText(buttonText)
    , m_remainingPolls(qMax(1, timeoutMs / 20))
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswer::poll);
    m_timer.start();
}

void ModalAnswer::poll()
{
    if (--m_remainingPolls <= 0) {
        m_timer.stop();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const auto buttons = modal->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        QString text = button->text();
        text.remove(QLatin1Char('&'));
        if (text != m_buttonText || !button->isVisible() || !button->isEnabled())
            continue;
        // Stopped before the click, since the click may run another event loop in which a further
        // tick would press a button again. Title and text are also read first, as the dialog may
        // be gone afterwards.
        m_timer.stop();
        m_answered = true;
        m_title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            m_text = box->text();
        button->click();
        return;
    }
}

namespace {

QMutex logWatchMutex;
QList<LogWatch*> logWatches;
QtMessageHandler logWatchPrevious = nullptr;

} // namespace

LogWatch::LogWatch(const QString& text)
    : m_text(text)
{
    QMutexLocker locker(&logWatchMutex);
    // Only the first of the overlapping watches installs the handler; installing it again would
    // return handle itself as the previous one, and it would then call itself without end.
    if (logWatches.isEmpty())
        logWatchPrevious = qInstallMessageHandler(&LogWatch::handle);
    logWatches.append(this);
}

LogWatch::~LogWatch()
{
    QMutexLocker locker(&logWatchMutex);
    logWatches.removeOne(this);
    if (logWatches.isEmpty())
        qInstallMessageHandler(logWatchPrevious);
}

int LogWatch::count() const
{
    QMutexLocker locker(&logWatchMutex);
    return m_lines.size();
}

QStringList LogWatch::lines() const
{
    QMutexLocker locker(&logWatchMutex);
    return m_lines;
}

void LogWatch::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&logWatchMutex);
        for (LogWatch* watch : qAsConst(logWatches)) {
            if (message.contains(watch->m_text))
                watch->m_lines.append(message);
        }
        previous = logWatchPrevious;
    }
    // Called with the lock released: the mutex is not recursive, so a handler that itself reads or
    // creates a watch would otherwise block.
    if (previous)
        previous(type, context, message);
}

QImage grabImage(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QString saveTestImage(const QImage& image, const QString& fileName)
{
    const QString path = QDir::current().filePath(fileName);
    return image.save(path, "PNG") ? path : QString();
}

bool colorsClose(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance && qAbs(a.alpha() - b.alpha()) <= tolerance;
}

int countPixels(const QImage& image, const QRect& rect, const QColor& color, int tolerance)
{
    // A rectangle wholly outside the image leaves an empty area, whose bottom lies above its top,
    // so the loops do not run and the count is 0.
    const QRect area = rect.intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (colorsClose(image.pixelColor(x, y), color, tolerance))
                ++count;
        }
    }
    return count;
}

MarkingTranslator::MarkingTranslator(const QStringList& contexts, QObject* parent)
    : QTranslator(parent)
    , m_contexts(contexts)
{}

QString MarkingTranslator::marked(const QString& context, const QString& source)
{
    return QStringLiteral("[%1] %2").arg(context, source);
}

QString MarkingTranslator::translate(const char* context, const char* sourceText, const char*,
                                     int) const
{
    const QString name = QString::fromUtf8(context);
    // A null text tells Qt that this translator has no entry, so the lookup goes on to other
    // translators and then to the source text.
    if (!m_contexts.isEmpty() && !m_contexts.contains(name))
        return QString();
    return marked(name, QString::fromUtf8(sourceText));
}

void switchLanguage(QTranslator* translator, bool install)
{
    // The translator changes first, so that slots of the two signals already look up the new
    // texts.
    if (install)
        QCoreApplication::installTranslator(translator);
    else
        QCoreApplication::removeTranslator(translator);
    GlobalConfiguration* config = GlobalConfiguration::instance();
    emit config->languageChanged();
    emit config->languageLoaded();
}

bool clickComboEntry(QComboBox* combo, const QString& text)
{
    const int row = combo->findText(text, Qt::MatchExactly);
    if (row < 0 || !combo->isEnabled())
        return false;
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    if (!QTest::qWaitForWindowExposed(view->window(), 5000))
        return false;
    const QModelIndex index = combo->model()->index(row, combo->modelColumn());
    // An entry further down a long list has to be scrolled into the viewport before a click at its
    // rectangle can reach it.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    if (!rect.isValid())
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return QTest::qWaitFor([&] { return !view->isVisible(); }, 5000) &&
           combo->currentIndex() == row;
}

void turnWheel(QWidget* widget, int notches)
{
    const QPoint centre = widget->rect().center();
    for (int i = 0; i < qAbs(notches); ++i) {
        // Angles are in eighths of a degree, 120 for a common notch of 15 degrees: -3 notches send
        // three events of -120, and 0 sends none.
        QWheelEvent event(centre, widget->mapToGlobal(centre), QPoint(),
                          QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }
}
