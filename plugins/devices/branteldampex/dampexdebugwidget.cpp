/*
 * Shows what the controller reports while it runs and passes typed commands back to it. Packets,
 * console text and signals do not go to their text areas at once: each goes to its own view of one
 * batching object, whose callbacks, set in the constructor, insert a whole batch. Console output
 * is cut at its line ends on the way in and put together again in its callback, with a queue of
 * flags kept in step with the pieces. The two state labels are set directly.
 */
#include "dampexdebugwidget.h"

#include "ui_dampexdebugwidget.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

void moveCursorToEnd(QPlainTextEdit* edit)
{
    QTextCursor cursor = edit->textCursor();
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
}

} // namespace

DampexDebugWidget::DampexDebugWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::DampexDebugWidget)
{
    // Packets are delivered by a queued signal from another thread, which needs the type known
    // under this name.
    qRegisterMetaType<LonSocketData>("LonSocketData");
    ui->setupUi(this);
    ui->lblState->clear();
    ui->lblSmState->clear();
    connect(ui->btnClear, &QPushButton::clicked, this, &DampexDebugWidget::clearConsole);
    ui->checkShowNetworkPackes->setChecked(m_showPackets);
    showAutoScroll();
    // Each line a paragraph of its own, as plain text.
    m_packetView = m_lines.addView([this](const QString& lines) {
        QTextDocument* document = ui->textNetwork->document();
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        // An empty document already has its first block; a block inserted there would leave a
        // blank line at the top.
        if (!document->isEmpty())
            cursor.insertBlock();
        cursor.insertText(lines);
    });
    // Console output and signals land where the view's cursor is, as they did one by one.
    m_consoleView =
        m_lines.addView([this](const QString& pieces) { insertConsoleText(pieces); });
    m_signalView = m_lines.addView([this](const QString& lines) {
        // A batch has no line end after its last line; the one added here lets the next batch
        // start on a new line.
        ui->textSignals->textCursor().insertText(lines + QLatin1Char('\n'));
    });
}

DampexDebugWidget::~DampexDebugWidget()
{
    delete ui;
}

QString DampexDebugWidget::packetLine(const LonSocketData& packet, bool received)
{
    const QString body = QStringLiteral("%1 0x%2%3 %4")
                             .arg(packet.timestamp().toString(Qt::TextDate))
                             .arg(packet.selector().node(), 2, 16, QLatin1Char(' '))
                             .arg(packet.selector().nv(), 2, 16, QLatin1Char(' '))
                             .arg(QString::fromLatin1(packet.data().toHex()));
    return (received ? QStringLiteral("Ctrl -> PC: ") : QStringLiteral("PC -> Ctrl: ")) + body;
}

void DampexDebugWidget::onConsoleData(const QByteArray& data)
{
    // The text ends at the first zero byte; what follows it in the same data is dropped.
    const int end = data.indexOf('\0');
    const QString text = QString::fromUtf8(end < 0 ? data : data.left(end));
    if (text.isEmpty())
        return;
    // The batches join their pieces with '\n'; each piece's own line end is remembered, so the
    // console shows exactly the text that came.
    const QStringList pieces = text.split(QLatin1Char('\n'));
    for (int i = 0; i < pieces.size(); ++i) {
        const bool lineEnd = i + 1 < pieces.size();
        // Text ending in a line end leaves an empty last piece, which is no line: "a\nb\n" adds
        // "a" and "b", both flagged true. For "a\nb" the flag of "b" is false, and the next data
        // continues that line.
        if (!lineEnd && pieces.at(i).isEmpty())
            break;
        m_consoleLineEnds.push_back(lineEnd);
        m_lines.add(m_consoleView, pieces.at(i));
    }
}

void DampexDebugWidget::insertConsoleText(const QString& pieces)
{
    QString text;
    text.reserve(pieces.size() + 1);
    // The first piece goes with the first flag, and so on. The '\n' between pieces is a mere
    // separator: "ab" and "c" with the flags false and true become "abc\n".
    for (const QStringRef& piece : pieces.splitRef(QLatin1Char('\n'))) {
        text += piece;
        if (!m_consoleLineEnds.empty()) {
            if (m_consoleLineEnds.front())
                text += QLatin1Char('\n');
            m_consoleLineEnds.pop_front();
        }
    }
    ui->consoleBrowser->textCursor().insertText(text);
}

void DampexDebugWidget::clearConsole()
{
    // The output still on its way is dropped with the shown text.
    m_lines.drop(m_consoleView);
    // The flags belong to the pieces just dropped; left here, they would shift the line ends of
    // later output.
    m_consoleLineEnds.clear();
    ui->consoleBrowser->clear();
}

void DampexDebugWidget::onSignal(const QString& text)
{
    m_lines.add(m_signalView, text);
}

void DampexDebugWidget::onNetworkPacket(const LonSocketData& packet, bool received)
{
    // A packet that comes while the box is off is not kept, so switching it on shows later packets
    // only.
    if (m_showPackets)
        m_lines.add(m_packetView, packetLine(packet, received));
}

void DampexDebugWidget::on_textCommand_textChanged()
{
    const QString line = ui->textCommand->textCursor().block().text();
    if (!line.isEmpty())
        emit consoleCmd(line);
}

void DampexDebugWidget::on_consoleBrowser_textChanged()
{
    if (m_autoScroll)
        moveCursorToEnd(ui->consoleBrowser);
}

void DampexDebugWidget::on_btnAutoScroll_clicked()
{
    m_autoScroll = !m_autoScroll;
    showAutoScroll();
    if (m_autoScroll)
        moveCursorToEnd(ui->consoleBrowser);
}

void DampexDebugWidget::showAutoScroll()
{
    // The button names what a click will do, the opposite of the present state.
    ui->btnAutoScroll->setText(m_autoScroll ? tr("no auto scroll") : tr("auto scroll"));
}

void DampexDebugWidget::onDeviceState(const QString& state)
{
    ui->lblState->setText(state);
}

void DampexDebugWidget::onSmState(const QString& state)
{
    ui->lblSmState->setText(state);
}

void DampexDebugWidget::on_textSignals_textChanged()
{
    if (m_autoScroll)
        moveCursorToEnd(ui->textSignals);
}

void DampexDebugWidget::on_checkShowNetworkPackes_clicked(bool checked)
{
    m_showPackets = checked;
}

void DampexDebugWidget::on_btnCopyNetwork_clicked()
{
    // Lines still waiting for their batch are written first, so that the copy includes them.
    m_lines.flush();
    QApplication::clipboard()->setText(ui->textNetwork->toPlainText(), QClipboard::Clipboard);
}

void DampexDebugWidget::on_btnClearNetwork_clicked()
{
    m_lines.drop(m_packetView);
    ui->textNetwork->clear();
}

void DampexDebugWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // retranslateUi puts the form's own texts back into the labels, so both states are carried
    // over it.
    const QString state = ui->lblState->text();
    const QString smState = ui->lblSmState->text();
    ui->retranslateUi(this);
    ui->lblState->setText(state);
    ui->lblSmState->setText(smState);
    showAutoScroll();
}
