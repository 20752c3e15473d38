#pragma once

// The open-file dialog of a firmware update answered in a scene as the operator answers it.

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>

// Answers the next open-file dialog titled "Select firmware file" with the path, as the
// operator would: the file typed into the name entry, then "Open". Create it before the click
// that opens the dialog.
class FileDialogPick
{
public:
    explicit FileDialogPick(const QString& path, int timeoutMs = 20000)
        : m_path(path)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
        m_polls = timeoutMs / 20;
    }
    bool picked() const { return m_picked; }
    QString fault() const { return m_fault; }

private:
    void poll()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (--m_polls <= 0) {
                m_fault = QStringLiteral("no file dialog opened");
                m_timer.stop();
            }
            return;
        }
        m_timer.stop();
        if (dialog->windowTitle() != QLatin1String("Select firmware file") ||
            !dialog->nameFilters().contains(QStringLiteral("Firmware (*.kelfw)"))) {
            m_fault = QStringLiteral("the dialog \"%1\" offers %2")
                          .arg(dialog->windowTitle(), dialog->nameFilters().join(", "));
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!name || !open) {
            m_fault = QStringLiteral("the dialog has no name entry or no \"Open\"");
            dialog->reject();
            return;
        }
        name->setFocus();
        QTest::keyClicks(name, m_path);
        QTest::mouseClick(open, Qt::LeftButton);
        m_picked = true;
    }

    QString m_path;
    QTimer m_timer;
    int m_polls = 0;
    bool m_picked = false;
    QString m_fault;
};

