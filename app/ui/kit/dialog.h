#pragma once

#include <QDialog>
#include <QString>

// A dialog that stores its geometry under its settings name when its window is closed. Closing
// through accept or reject does not pass here and stores nothing.
class Dialog : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog(QWidget* parent = nullptr);
    Dialog(const QString& settingsName, QWidget* parent = nullptr);

    // The geometry is stored under this name followed by "/Geometry".
    QString settingsName() const { return m_settingsName; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_settingsName;
};
