#pragma once

#include <QDateTime>
#include <QMetaObject>
#include <QUuid>
#include <QWidget>

#include <memory>

class Task;
class TaskImportItem;

namespace Ui {
class TaskInfoWidget;
}

// The form of one task of the import on the import wizard's task page: whether it is imported,
// its tester and station, and for a task that exists locally which version is kept. It shows
// and edits its item, which holds what the page reads.
class TaskInfoWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TaskInfoWidget(TaskImportItem* item, QWidget* parent = nullptr);
    ~TaskInfoWidget() override;

    TaskImportItem* item() const { return m_item; }
    Task* task() const;
    QUuid taskId() const;
    bool isImportEnabled() const;
    bool isComplete() const;
    bool isImportVersionChosen() const;
    bool isUpdateNeeded() const;

    // The height of the form in its parent, with and without the frame of the two versions,
    // for the places of the forms not made yet. The form is polished for it.
    int heightWith(bool versions);

private:
    void showState();
    void onCableIdChanged(QUuid cableId);
    void onCreatedAtChanged(const QDateTime& dateTime);
    void onMeasuredAtChanged(int index);

    std::unique_ptr<Ui::TaskInfoWidget> m_form;
    TaskImportItem* m_item = nullptr;
    QMetaObject::Connection m_stationChoice;
};
