#pragma once

// Helpers for tests that drive widgets: answering modal dialogs, rendering widgets into images
// and reading their pixels, waiting for signals with a bound, and switching to a marked
// "translation" that shows which texts a widget retranslates.

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTranslator>

#include <functional>

class QComboBox;
class QWidget;

// Clicks the button with the given text (mnemonic ampersands ignored) of the next modal dialog
// or message box that opens while the object lives, at most once, looking for it every 20 ms
// until the timeout. Create it before the call that opens the dialog.
class ModalAnswer : public QObject
{
    Q_OBJECT
public:
    explicit ModalAnswer(const QString& buttonText, int timeoutMs = 10000);

    bool answered() const { return m_answered; }
    // Still looking for a dialog: neither answered nor timed out.
    bool isWaiting() const { return m_timer.isActive(); }
    // Window title and, for a message box, its text of the dialog that was answered.
    QString dialogTitle() const { return m_title; }
    QString dialogText() const { return m_text; }

private:
    void poll();

    QString m_buttonText;
    QTimer m_timer;
    int m_remainingPolls = 0;
    bool m_answered = false;
    QString m_title;
    QString m_text;
};

// Clicks the button of the text in every message box that shows while the object lives.
class BoxAnswer : public QObject
{
public:
    explicit BoxAnswer(const QString& buttonText)
        : m_buttonText(buttonText)
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton* button : box->buttons()) {
                if (button->text().remove(QLatin1Char('&')) == m_buttonText) {
                    m_titles << box->windowTitle();
                    button->click();
                    return;
                }
            }
        });
        m_timer.start(20);
    }
    QStringList titles() const { return m_titles; }

private:
    QString m_buttonText;
    QTimer m_timer;
    QStringList m_titles;
};

// Keeps the log lines (Qt messages of any thread) that hold a text, while the object lives; the
// lines still reach the handler installed before the first watch. Watches may overlap.
class LogWatch
{
public:
    explicit LogWatch(const QString& text);
    ~LogWatch();
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    int count() const;
    // The lines kept, in the order they came.
    QStringList lines() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QString m_text;
    QStringList m_lines;
};

// The parent's descendant of that type and object name (a form's widget), null with a warning
// when there is none.
template <typename T> T* named(const QObject* parent, const char* name)
{
    T* child = parent ? parent->findChild<T*>(QLatin1String(name)) : nullptr;
    if (!child)
        qWarning("no %s named %s", T::staticMetaObject.className(), name);
    return child;
}

// Renders the widget as it would show on screen (also when it is not shown).
QImage grabImage(QWidget* widget);

// Saves the image as a PNG into the test's working folder and returns the file's path; an
// empty text when it could not be written.
QString saveTestImage(const QImage& image, const QString& fileName);

// Whether every channel (alpha included) differs by at most the tolerance.
bool colorsClose(const QColor& a, const QColor& b, int tolerance = 12);

// Pixels of the rectangle (clipped to the image) close to the colour.
int countPixels(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 12);
inline int countPixels(const QImage& image, const QColor& color, int tolerance = 12)
{
    return countPixels(image, image.rect(), color, tolerance);
}

// Waits, within the bound, until the signal has come; true when it came.
template <typename Sender, typename Signal>
bool waitForSignal(const Sender* sender, Signal signal, int timeoutMs = 5000)
{
    QSignalSpy spy(sender, signal);
    return spy.wait(timeoutMs);
}

// Runs the trigger and waits, within the bound, for the signal it should cause (also when it
// comes at once, inside the trigger).
template <typename Sender, typename Signal>
bool waitForSignal(const Sender* sender, Signal signal, const std::function<void()>& trigger,
                   int timeoutMs = 5000)
{
    QSignalSpy spy(sender, signal);
    trigger();
    return !spy.isEmpty() || spy.wait(timeoutMs);
}

// A translation that marks every text of the given contexts as "[context] source", so a test
// can see which texts were translated; every context when the list is empty.
class MarkingTranslator : public QTranslator
{
    Q_OBJECT
public:
    explicit MarkingTranslator(const QStringList& contexts = {}, QObject* parent = nullptr);

    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;

    static QString marked(const QString& context, const QString& source);

private:
    QStringList m_contexts;
};

// Installs or removes the translator and announces the language change the way the program
// does, through the configuration's languageChanged and languageLoaded signals.
void switchLanguage(QTranslator* translator, bool install);

// Opens the combo box's list and clicks the entry with the text, as an operator does; false
// when the list did not show such an entry.
bool clickComboEntry(QComboBox* combo, const QString& text);
// Turns the mouse wheel over the widget's centre by whole notches (positive: up).
void turnWheel(QWidget* widget, int notches);
