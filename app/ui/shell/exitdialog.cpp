/*
 * Builds a modal question of fixed size, with an icon and the safety rules above a line and the
 * Yes and No buttons below it. The constructor creates the widgets, connects the buttons, sets the
 * texts and fixes the size last. Yes ends in accept and No in reject, so the answer is the
 * dialog's result. A language change sets the texts twice, once immediately and once from the
 * event loop.
 */
#include "ui/shell/exitdialog.h"

#include "ui/shell/shellwidgets.h"

#include "ui/kit/label.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using ShellWidgets::setBold;

Label* ruleLabel(const char* name, QWidget* parent)
{
    return ShellWidgets::namedLabel(name, parent);
}

void setPointSize(QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

} // namespace

ExitDialog::ExitDialog(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ExitDialog"));
    resize(448, 224);
    setModal(true);

    m_verticalLayout = new QVBoxLayout(this);
    m_verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    m_horizontalLayout = new QHBoxLayout;
    m_horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_exitIcon = new Label(this);
    m_exitIcon->setObjectName(QStringLiteral("exitIcon"));
    m_exitIcon->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_exitIcon->setMinimumSize(100, 100);
    m_exitIcon->setPixmap(QPixmap(QStringLiteral(":/icons/default/misc/idea-100.png")));
    m_horizontalLayout->addWidget(m_exitIcon);

    m_widget = new QWidget(this);
    m_widget->setObjectName(QStringLiteral("widget"));
    // The rules take the spare width, while the icon keeps its fixed size.
    m_widget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* rules = new QVBoxLayout(m_widget);
    // Only the left margin is set, as a gap to the icon; the others are read back and kept.
    rules->setContentsMargins(10, rules->contentsMargins().top(), rules->contentsMargins().right(),
                              rules->contentsMargins().bottom());
    m_label2 = ruleLabel("label_2", m_widget);
    setBold(m_label2);
    m_label4 = ruleLabel("label_4", m_widget);
    m_label5 = ruleLabel("label_5", m_widget);
    m_label6 = ruleLabel("label_6", m_widget);
    m_label7 = ruleLabel("label_7", m_widget);
    setPointSize(m_label7, 8);
    m_label9 = ruleLabel("label_9", m_widget);
    setPointSize(m_label9, 8);
    // This order is the order on screen: the title, then rules 1 to 5. The numbers in the label
    // names have gaps and do not match the rule numbers; label_9, for example, holds rule 5.
    for (Label* label : {m_label2, m_label4, m_label5, m_label6, m_label7, m_label9})
        rules->addWidget(label);
    m_horizontalLayout->addWidget(m_widget);
    m_verticalLayout->addLayout(m_horizontalLayout);

    m_line = new QFrame(this);
    m_line->setObjectName(QStringLiteral("line"));
    m_line->setFrameShape(QFrame::HLine);
    m_line->setFrameShadow(QFrame::Sunken);
    m_verticalLayout->addWidget(m_line);

    m_horizontalLayout2 = new QHBoxLayout;
    m_horizontalLayout2->setObjectName(QStringLiteral("horizontalLayout_2"));
    m_label3 = ruleLabel("label_3", this);
    setBold(m_label3);
    m_horizontalLayout2->addWidget(m_label3);
    m_buttonBox = new QDialogButtonBox(this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_buttonBox->setOrientation(Qt::Horizontal);
    m_buttonBox->setStandardButtons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    m_buttonBox->setCenterButtons(false);
    m_horizontalLayout2->addWidget(m_buttonBox);
    m_verticalLayout->addLayout(m_horizontalLayout2);

    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &ExitDialog::on_buttonBox_accepted);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &ExitDialog::on_buttonBox_rejected);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Has to follow the creation of the button box, because it looks up both buttons, and has to
    // precede the size calculation below.
    retranslateUi();

    // Keyboard input starts on No, so a key pressed too early does not confirm the exit.
    if (QPushButton* no = m_buttonBox->button(QDialogButtonBox::No))
        no->setFocus(Qt::OtherFocusReason);
    setWindowTitle(QCoreApplication::applicationName());
    // Replaces the size set at the top. The hint depends on texts and fonts, so anything that
    // changes them in the constructor belongs before this line.
    setFixedSize(sizeHint());
}

// Can be called any number of times: it overwrites texts and tooltips and carries the button
// shortcuts over.
void ExitDialog::retranslateUi()
{
    m_label2->setText(tr("Five safety rules"));
    m_label4->setText(tr("1. De-energise"));
    m_label5->setText(tr("2. Protect against re-energising"));
    m_label6->setText(tr("3. Confirm absence of voltage"));
    m_label7->setText(tr("4. Ground and short-circuit"));
    m_label9->setText(tr("5. Cover up or bar-off neighbouring energised parts"));
    m_label3->setText(tr("Do you really want to exit?"));
    // The buttons keep their shortcuts when they get their translated texts.
    for (const auto& entry :
         {qMakePair(QDialogButtonBox::Yes, tr("Yes")), qMakePair(QDialogButtonBox::No, tr("No"))}) {
        if (QPushButton* button = m_buttonBox->button(entry.first)) {
            // Must be read before setText, because Qt then replaces the shortcut with the mnemonic
            // of the new text, and a text without an ampersand clears it. With Alt+Y on the Yes
            // button, setText("Yes") drops it, the next step restores it and the tooltip becomes
            // "Yes (Alt+Y)".
            const QKeySequence shortcut = button->shortcut();
            button->setText(entry.second);
            // A saved shortcut wins over a mnemonic in the translation. Without a saved one, the
            // mnemonic that setText found stays.
            if (!shortcut.isEmpty())
                button->setShortcut(shortcut);
            button->setToolTip(
                shortcut.isEmpty()
                    ? QString()
                    : QStringLiteral("%1 (%2)").arg(entry.second,
                                                    shortcut.toString(QKeySequence::NativeText)));
        }
    }
}

void ExitDialog::on_buttonBox_accepted()
{
    accept();
}

void ExitDialog::on_buttonBox_rejected()
{
    reject();
}

void ExitDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // Updates the labels at once; the queued call below repeats the work so that the button
        // texts set here are the ones that remain.
        retranslateUi();
        // The button box renames its standard buttons when the event reaches it, after this.
        QMetaObject::invokeMethod(this, &ExitDialog::retranslateUi, Qt::QueuedConnection);
    }
    QDialog::changeEvent(event);
}
