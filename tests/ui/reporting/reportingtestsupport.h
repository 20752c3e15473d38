#pragma once

// Shared by the reporting screen tests: outside programs replaced by a recording script, PDFs
// whose pages carry their number in a form a picture can be read back from, folders nothing can
// be written into, and answers to the touch file dialog.

#include "../filedialog/filedialogtestsupport.h"

#include "ui/filedialog/filedialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <unistd.h>

namespace ReportingTest {

// An outside program replaced by tests/ui/reporting/fixtures/faketool.sh under the given name,
// in a folder put first on the executable search path while the object lives.
class FakeTool
{
public:
    FakeTool(const QString& folder, const QString& name)
        : m_path(QDir(folder).absoluteFilePath(name))
        , m_oldPath(qgetenv("PATH"))
    {
        QDir().mkpath(folder);
        QFile::remove(m_path);
        m_ok = QFile::copy(
                   QStringLiteral(CORVANE_SOURCE_DIR "/tests/ui/reporting/fixtures/faketool.sh"),
                   m_path) &&
               QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
        qputenv("PATH", QFile::encodeName(QDir(folder).absolutePath()) + ':' + m_oldPath);
    }
    ~FakeTool() { qputenv("PATH", m_oldPath); }

    bool isReady() const { return m_ok; }
    QString path() const { return m_path; }
    void setStatus(int status) { write(QStringLiteral(".status"), QByteArray::number(status)); }
    void setSleep(int seconds) { write(QStringLiteral(".sleep"), QByteArray::number(seconds)); }
    void setErrorOutput(const QByteArray& text) { write(QStringLiteral(".stderr"), text); }
    bool wasRun() const { return QFileInfo::exists(m_path + QStringLiteral(".args")); }
    // The arguments of the last run, one per entry.
    QStringList arguments() const
    {
        QFile file(m_path + QStringLiteral(".args"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

private:
    void write(const QString& suffix, const QByteArray& content)
    {
        QFile file(m_path + suffix);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    QString m_path;
    QByteArray m_oldPath;
    bool m_ok = false;
};

// Replaces the executable search path while it lives.
class SearchPath
{
public:
    explicit SearchPath(const QString& path)
        : m_old(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~SearchPath() { qputenv("PATH", m_old); }

private:
    QByteArray m_old;
};

// Makes a folder (and, when asked, the files in it) impossible to write into while it lives: no
// write permission for an ordinary user, the immutable attribute for the superuser. False when
// neither works here.
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const QString& folder, bool withFiles = false)
    {
        QStringList paths{folder};
        if (withFiles) {
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                paths << file.absoluteFilePath();
        }
        m_attribute = geteuid() == 0;
        m_ok = true;
        for (const QString& path : qAsConst(paths)) {
            const bool done = m_attribute ? QProcess::execute(QStringLiteral("chattr"),
                                                              {QStringLiteral("+i"), path}) == 0
                                          : QFile::setPermissions(path, locked(path));
            if (done)
                m_locked << path;
            m_ok = m_ok && done;
        }
    }
    ~ReadOnlyFolder()
    {
        for (const QString& path : qAsConst(m_locked)) {
            if (m_attribute)
                QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
            else
                QFile::setPermissions(path, locked(path) | QFile::WriteOwner);
        }
    }
    bool ok() const { return m_ok; }

private:
    static QFileDevice::Permissions locked(const QString& path)
    {
        return QFileInfo(path).isDir() ? QFile::ReadOwner | QFile::ExeOwner : QFile::ReadOwner;
    }

    QStringList m_locked;
    bool m_ok = false;
    bool m_attribute = false;
};

// The six squares along the top of a numbered page: bit b of the page number is a black square.
constexpr int PageNumberBits = 6;
inline QRectF pageNumberSquare(int bit, const QSizeF& page)
{
    const double side = page.width() * 0.1;
    return QRectF(page.width() * (0.08 + 0.14 * bit), page.height() * 0.05, side, side);
}

// How long a viewer may take for both runs over such a PDF. The second run renders every page at
// 300 dpi, over a second of processor time a page; with many tests beside it a 12-page PDF has
// taken longer than a minute.
constexpr int PdfRenderTimeoutMs = 300000;

// A PDF of A4 pages, each showing its number in large digits and as the bit squares; with
// report set, a heading, lines of text and a table below them, as a printed report has.
inline bool writeNumberedPdf(const QString& path, int pages, bool report = false)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(72);
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    const QSizeF size(writer.width(), writer.height());
    QFont font = painter.font();
    font.setPixelSize(int(size.height() / 5));
    painter.setFont(font);
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        for (int bit = 0; bit < PageNumberBits; ++bit) {
            const QRectF square = pageNumberSquare(bit, size);
            if (page & (1 << bit))
                painter.fillRect(square, Qt::black);
            else
                painter.drawRect(square);
        }
        painter.setPen(Qt::black);
        if (!report) {
            painter.drawText(QRectF(0, size.height() * 0.3, size.width(), size.height() * 0.4),
                             Qt::AlignCenter, QString::number(page));
            continue;
        }
        QFont heading = font;
        heading.setPixelSize(int(size.height() / 30));
        painter.setFont(heading);
        painter.drawText(QRectF(size.width() * 0.08, size.height() * 0.18, size.width() * 0.84,
                                size.height() * 0.05),
                         Qt::AlignLeft,
                         QStringLiteral("PD test report K-4711 \u2013 page %1").arg(page));
        QFont text = font;
        text.setPixelSize(int(size.height() / 70));
        painter.setFont(text);
        for (int line = 0; line < 16; ++line)
            painter.drawText(QPointF(size.width() * 0.08, size.height() * (0.27 + 0.022 * line)),
                             QStringLiteral("Phase L%1: PD level %2 pC at %3 kV rms, site at %4 m")
                                 .arg(line % 3 + 1)
                                 .arg(5 + line * 7 % 40)
                                 .arg(12 + line % 4)
                                 .arg(120 + 37 * line));
        const QRectF table(size.width() * 0.08, size.height() * 0.66, size.width() * 0.84,
                           size.height() * 0.24);
        for (int row = 0; row <= 8; ++row)
            painter.drawLine(QPointF(table.left(), table.top() + row * table.height() / 8),
                             QPointF(table.right(), table.top() + row * table.height() / 8));
        for (int column = 0; column <= 4; ++column)
            painter.drawLine(QPointF(table.left() + column * table.width() / 4, table.top()),
                             QPointF(table.left() + column * table.width() / 4, table.bottom()));
        painter.setFont(font);
    }
    return painter.end();
}

// The page number a numbered page shows inside the picture, read from its bit squares; the
// page is the picture's area of the given size, centred. -1 when no page is there.
inline int readPageNumber(const QImage& picture, const QSize& pageSize)
{
    if (pageSize.isEmpty())
        return -1;
    const QPoint origin((picture.width() - pageSize.width()) / 2,
                        (picture.height() - pageSize.height()) / 2);
    int number = 0;
    for (int bit = 0; bit < PageNumberBits; ++bit) {
        const QPointF centre = pageNumberSquare(bit, QSizeF(pageSize)).center() + origin;
        const QColor colour = picture.pixelColor(centre.toPoint());
        if (colour.lightness() < 80)
            number |= 1 << bit;
    }
    return number;
}

// Acts on the next touch file dialog once it shows the folder: typed name and OK, or, with an
// empty name, the dialog rejected.
inline void answerNextFileDialog(const QString& folder, const QString& name)
{
    actOnNextFileDialog(folder, [name](FileDialog& dialog) {
        auto* line = dialog.findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"));
        auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("okPushButton"));
        if (name.isEmpty() || !line || !ok)
            return;
        line->setText(name);
        if (ok->isEnabled())
            ok->click();
        else
            qWarning("the file dialog offers no OK for %s", qPrintable(name));
    });
}

// Answers every message box that opens while it lives, questions excepted, with its default
// button (else its first), keeping what each said.
class MessageBoxWatch : public QObject
{
public:
    MessageBoxWatch()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == m_last || box->icon() == QMessageBox::Question)
                return;
            m_last = box;
            titles << box->windowTitle();
            texts << box->text();
            QAbstractButton* button = box->defaultButton();
            if (!button && !box->buttons().isEmpty())
                button = box->buttons().first();
            if (button)
                button->click();
        });
        m_timer.start();
    }

    QStringList titles;
    QStringList texts;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_last;
};

} // namespace ReportingTest
