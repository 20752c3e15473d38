/*
 * Wraps a rich text edit and reports its content as HTML when the edit loses focus. The
 * constructor builds the form and installs this widget as the event filter of the edit, and
 * eventFilter turns each focus-out into focusLost. The slots write straight into the same edit and
 * do not emit focusLost themselves.
 */
#include "ui/reporting/basetexteditor.h"

#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"

#include <QEvent>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

BaseTextEditor::BaseTextEditor(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BaseTextEditor"));
    resize(524, 300);
    auto* layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setSpacing(4);
    layout->setContentsMargins(0, 0, 0, 0);

    m_toolbarWidget = new QWidget(this);
    m_toolbarWidget->setObjectName(QStringLiteral("toolbarWidget"));
    auto* tools = new QHBoxLayout(m_toolbarWidget);
    tools->setObjectName(QStringLiteral("horizontalLayout_2"));
    tools->setSpacing(4);
    tools->setContentsMargins(0, 0, 0, 0);
    m_fontCombo = new QFontComboBox(m_toolbarWidget);
    m_fontCombo->setObjectName(QStringLiteral("fontCombo"));
    tools->addWidget(m_fontCombo);
    m_fontSizeCombo = new ComboBox(m_toolbarWidget);
    m_fontSizeCombo->setObjectName(QStringLiteral("fontSizeCombo"));
    m_fontSizeCombo->setEditable(true);
    tools->addWidget(m_fontSizeCombo);
    m_boldButton = new PushButton(QStringLiteral("B"), m_toolbarWidget);
    m_boldButton->setObjectName(QStringLiteral("boldButton"));
    tools->addWidget(m_boldButton);
    QWidget* previous = m_boldButton;
    // The array order, not the number in the name, sets both the place in the bar and the tab
    // order.
    const char* const names[] = {"pushButton_2", "pushButton_3", "pushButton_6", "pushButton_5",
                                 "pushButton_4"};
    QList<QWidget*> order{m_fontCombo, m_fontSizeCombo, m_boldButton};
    for (const char* name : names) {
        auto* button = new PushButton(m_toolbarWidget);
        button->setObjectName(QLatin1String(name));
        tools->addWidget(button);
        order << button;
    }
    tools->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addWidget(m_toolbarWidget);

    m_textEdit = new QTextEdit(this);
    m_textEdit->setObjectName(QStringLiteral("textEdit"));
    m_textEdit->setAcceptRichText(true);
    layout->addWidget(m_textEdit);

    // Tab order is linked pair by pair, from the text edit through the bar from left to right, so
    // previous has to move on with each step.
    previous = m_textEdit;
    for (QWidget* next : order) {
        setTabOrder(previous, next);
        previous = next;
    }

    // A child hidden explicitly stays hidden when its parent is shown.
    m_toolbarWidget->hide();
    for (int size : QFontDatabase::standardSizes())
        m_fontSizeCombo->addItem(QString::number(size));
    m_textEdit->installEventFilter(this);
}

void BaseTextEditor::setPlaceholderText(const QString& text)
{
    m_textEdit->setPlaceholderText(text);
}

bool BaseTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_textEdit) {
        // The reason for the focus loss is not looked at, so opening a context menu or switching
        // windows reports the text too. The utf-8 argument only adds a charset declaration to the
        // HTML.
        if (event->type() == QEvent::FocusOut)
            emit focusLost(m_textEdit->document()->toHtml(QByteArrayLiteral("utf-8")));
        // The filter only watches; returning true would keep the edit from handling its own
        // events.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void BaseTextEditor::clear()
{
    // QTextEdit drops the undo history along with the text.
    m_textEdit->clear();
}

void BaseTextEditor::setHtmlText(const QString& text)
{
    m_textEdit->setHtml(text);
}

void BaseTextEditor::setPlainText(const QString& text)
{
    // With the cursor at the end of "abc", passing "d" gives "abcd"; call clear first to replace
    // the whole text.
    m_textEdit->insertPlainText(text);
}

void BaseTextEditor::setText(const QString& text)
{
    m_textEdit->setText(text);
}
