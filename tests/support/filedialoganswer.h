#pragma once

// Answers the next touch file dialog (FileDialog) that opens, as an operator would: it enters
// the folder, then in open mode double-clicks the file's row (by the text it shows), in save
// mode types the name and confirms, answering an overwrite question with "Yes", and in folder
// mode confirms the folder entered. With an empty file name it cancels.
// Create it before the click that opens the dialog; it looks for the dialog every 20 ms and
// gives up (cancelling the dialog) after the timeout.

#include "ui/filedialog/filedialog.h"
#include "ui/filedialog/placelist.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class FileDialogAnswer : public QObject
{
    Q_OBJECT
public:
    FileDialogAnswer(const QString& folder, const QString& fileName, int timeoutMs = 15000);
    ~FileDialogAnswer() override;

    // The dialog was answered as asked and has closed (cancelled when no name was given).
    bool answered() const
    {
        return m_answered || (m_tried && (!m_dialog || !m_dialog->isVisible()));
    }
    // What the dialog showed: its window title, the current name filter and, in save mode, the
    // name it proposed.
    QString title() const { return m_title; }
    QString filter() const { return m_filter; }
    QString proposedName() const { return m_proposedName; }

private:
    void poll();
    void giveUp();

    QString m_folder;
    QString m_fileName;
    QTimer m_timer;
    int m_remainingPolls = 0;
    QPointer<FileDialog> m_dialog;
    bool m_entered = false;
    bool m_tried = false;
    bool m_answered = false;
    QString m_title;
    QString m_filter;
    QString m_proposedName;
    FileDialogSeams m_previousSeams;
};
