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
    qRegisterMetaType<LonSocketData>("LonSocketData");
    ui->setupUi(this);
    ui->lblState->clear();
    ui->lblSmState->clear();
    connect(ui->btnClear, &QPushButton::clicked, ui->consoleBrowser, &QPlainTextEdit::clear);
    ui->checkShowNetworkPackes->setChecked(m_showPackets);
    showAutoScroll();
    // Each line a paragraph of its own, as plain text.
    m_packetView = m_packetLines.addView([this](const QString& lines) {
        QTextDocument* document = ui->textNetwork->document();
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        if (!document->isEmpty())
            cursor.insertBlock();
        cursor.insertText(lines);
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
    const int end = data.indexOf('\0');
    const QByteArray text = end < 0 ? data : data.left(end);
    ui->consoleBrowser->textCursor().insertText(QString::fromUtf8(text));
}

void DampexDebugWidget::onSignal(const QString& text)
{
    ui->textSignals->textCursor().insertText(text + QLatin1Char('\n'));
}

void DampexDebugWidget::onNetworkPacket(const LonSocketData& packet, bool received)
{
    if (m_showPackets)
        m_packetLines.add(m_packetView, packetLine(packet, received));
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
    m_packetLines.flush();
    QApplication::clipboard()->setText(ui->textNetwork->toPlainText(), QClipboard::Clipboard);
}

void DampexDebugWidget::on_btnClearNetwork_clicked()
{
    m_packetLines.dropAll();
    ui->textNetwork->clear();
}

void DampexDebugWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    const QString state = ui->lblState->text();
    const QString smState = ui->lblSmState->text();
    ui->retranslateUi(this);
    ui->lblState->setText(state);
    ui->lblSmState->setText(smState);
    showAutoScroll();
}
