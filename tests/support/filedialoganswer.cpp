#include "filedialoganswer.h"

#include "uitestsupport.h"

#include "ui/filedialog/filedialog.h"
#include "ui/kit/combobox.h"
#include "ui/kit/pushbutton.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace {

constexpr int PollMs = 20;

int rowOf(QTableWidget* table, const QString& name)
{
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0) && table->item(row, 0)->text() == name)
            return row;
    }
    return -1;
}

} // namespace

FileDialogAnswer::FileDialogAnswer(const QString& folder, const QString& fileName, int timeoutMs)
    : m_folder(folder)
    , m_fileName(fileName)
    , m_remainingPolls(std::max(1, timeoutMs / PollMs))
    , m_previousSeams(FileDialog::seams())
{
    // The dialog enters only folders below its places: the folder is made one.
    FileDialogSeams seams = FileDialogSeams::system();
    const QString place = QDir(folder).absolutePath();
    const auto systemPlaces = seams.placeList;
    seams.placeList = [place, systemPlaces] { return QStringList{place} + systemPlaces(); };
    FileDialog::setSeams(seams);
    m_timer.setInterval(PollMs);
    connect(&m_timer, &QTimer::timeout, this, &FileDialogAnswer::poll);
    m_timer.start();
}

FileDialogAnswer::~FileDialogAnswer()
{
    FileDialog::setSeams(m_previousSeams);
}

void FileDialogAnswer::giveUp()
{
    m_timer.stop();
    if (m_dialog && m_dialog->isVisible())
        m_dialog->reject();
}

void FileDialogAnswer::poll()
{
    if (--m_remainingPolls <= 0) {
        giveUp();
        return;
    }
    if (!m_dialog) {
        auto* dialog = qobject_cast<FileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        m_dialog = dialog;
        m_title = dialog->windowTitle();
        if (auto* types = dialog->findChild<ComboBox*>(QStringLiteral("filetypeComboBox")))
            m_filter = types->currentText();
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filenameLineEdit")))
            m_proposedName = name->text();
        if (m_fileName.isEmpty()) {
            m_timer.stop();
            m_answered = true;
            dialog->reject();
            return;
        }
    }
    // Answered once the dialog has closed; until then every poll tries again, since the dialog
    // checks its places and folders in the background and may refill its table or keep OK
    // disabled for a while.
    if (m_tried && !m_dialog->isVisible()) {
        m_timer.stop();
        m_answered = true;
        return;
    }
    // The folder tree fills in the background: the folder can be entered once its place is
    // there.
    if (!m_entered) {
        m_entered = m_dialog->navigateTo(QDir(m_folder));
        return;
    }
    // A folder is chosen by entering it and confirming.
    if (m_dialog->mode() == FileDialog::SelectFolder) {
        auto* ok = m_dialog->findChild<PushButton*>(QStringLiteral("okPushButton"));
        if (!ok->isEnabled())
            return;
        m_tried = true;
        QTest::mouseClick(ok, Qt::LeftButton);
        return;
    }
    if (m_dialog->mode() == FileDialog::Save) {
        auto* name = m_dialog->findChild<QLineEdit*>(QStringLiteral("filenameLineEdit"));
        if (name->text() != m_fileName) {
            name->selectAll();
            QTest::keyClicks(name, m_fileName);
        }
        auto* ok = m_dialog->findChild<PushButton*>(QStringLiteral("okPushButton"));
        if (!ok->isEnabled())
            return;
        m_tried = true;
        ModalAnswer overwrite(QStringLiteral("Yes"), 2000);
        QTest::mouseClick(ok, Qt::LeftButton);
        return;
    }
    auto* table = m_dialog->findChild<QTableWidget*>(QStringLiteral("filesTableWidget"));
    const int row = rowOf(table, m_fileName);
    if (row < 0)
        return;
    m_tried = true;
    QTableWidgetItem* item = table->item(row, 0);
    table->scrollToItem(item);
    const QPoint centre = table->visualItemRect(item).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
}
